// The palette learning a person's habits: a seeded user with a few dozen favourite entries of a
// real catalog, chosen with a Zipf-like frequency, runs a few thousand searches inside a host,
// each typing the short query of their habit (two or three letters: initials or a first word's
// start) and choosing the entry they meant, which the run-time records. Reports the mean
// reciprocal rank of the intended entry and the keystrokes, with the history and without, and
// the same without history for fzf --filter over the catalog's titles.
//
// Usage: learning_replay CATALOG_FILE TITLES_FILE [FAVOURITES SEARCHES SEED]
// Prints one Markdown table row: catalog entries | favourites | searches | MRR without | MRR
// with | MRR fzf | first, chosen 3+ times | keystrokes without | with | fzf | never-used
// two-letter queries whose first 20 hits come in the same order with the history as without.
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host_functions.h"
#include "tyrt.h"

namespace {

// The hits a person reads down to; beyond them the entry counts as not found.
constexpr int kVisible = 20;
constexpr int kDeepest = 200;

struct Entry {
  std::string title;
  std::string location;
  int32_t kind = 0;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (line[i] == '|') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  for (std::string& f : fields) {
    const size_t a = f.find_first_not_of(" \t");
    const size_t b = f.find_last_not_of(" \t");
    f = a == std::string::npos ? "" : f.substr(a, b - a + 1);
  }
  return fields;
}

std::vector<Entry> ReadCatalog(const char* path) {
  std::vector<Entry> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 4 || f[0] == "hide") continue;
    entries.push_back({f[1], f[2], f[0] == "control" ? 0 : 1});
  }
  return entries;
}

// The words of a title: runs of letters and digits, folded to lower case.
std::vector<QString> Words(const std::string& title) {
  std::vector<QString> words;
  QString word;
  for (QChar c : QString::fromStdString(title)) {
    if (c.isLetterOrNumber()) {
      word += c.toLower();
    } else if (!word.isEmpty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.isEmpty()) words.push_back(word);
  return words;
}

// The short queries of a person's habit for a title, shortest first.
std::vector<std::string> HabitQueries(const std::string& title) {
  const std::vector<QString> words = Words(title);
  std::vector<std::string> queries;
  if (words.size() >= 2) queries.push_back(QString(words[0][0]).append(words[1][0]).toStdString());
  if (!words.empty() && words[0].size() >= 2) queries.push_back(words[0].left(2).toStdString());
  if (words.size() >= 3) {
    queries.push_back(QString(words[0][0]).append(words[1][0]).append(words[2][0]).toStdString());
  }
  if (!words.empty() && words[0].size() >= 3) queries.push_back(words[0].left(3).toStdString());
  return queries;
}

std::u16string Utf16(const std::string& text) {
  return QString::fromStdString(text).toStdU16String();
}

// The 1-based rank of `title` among the run-time's hits for `query` (duplicates left out, as
// the tool shows them), or 0 beyond kDeepest; `location` gets the location of that hit.
int RuntimeRank(const std::string& query, const std::string& title, std::string* location) {
  void* search = PaletteSearchNew(nullptr, 2);
  const std::u16string text = Utf16(query);
  PaletteSearchSetQuery(search, text.c_str(), 2, 0, 0, 1);
  PaletteInfo* info = nullptr;
  PaletteInfoNew(&info);
  const std::u16string wanted = Utf16(title);
  int rank = 0;
  int32_t more = 0;
  for (int n = 1; n <= kDeepest && PaletteSearchGetNext(search, info, 0, &more) == 0 && more; ++n) {
    if (wanted == info->title) {
      rank = n;
      if (location != nullptr) *location = QString::fromUtf16(info->location).toStdString();
      break;
    }
  }
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
  return rank;
}

// The rank of `title` in fzf's order of the titles file for `query`, or 0 beyond kDeepest.
int FzfRank(const char* titles, const std::string& query, const std::string& title) {
  const std::string command =
      "fzf --filter '" + query + "' < '" + titles + "' | head -n " + std::to_string(kDeepest);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  int rank = 0, n = 0;
  char line[8192];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    ++n;
    std::string got(line);
    if (!got.empty() && got.back() == '\n') got.pop_back();
    if (rank == 0 && got == title) rank = n;
  }
  pclose(pipe);
  return rank;
}

// What a search costs in keys: the habitual query typed a letter at a time until the entry is
// first (`rankAt(k)` is its rank after k letters), then Enter; when it is not first after the
// whole query, the arrows down to it if it is among the visible hits, else the whole title typed
// instead.
template <typename RankAt>
int Keystrokes(const std::string& query, const std::string& title, RankAt rankAt, size_t* typed) {
  const size_t letters = static_cast<size_t>(QString::fromStdString(query).size());
  for (size_t k = 1; k <= letters; ++k) {
    if (rankAt(k) == 1) {
      *typed = k;
      return static_cast<int>(k) + 1;
    }
  }
  *typed = letters;
  const int rank = rankAt(letters);
  if (rank >= 1 && rank <= kVisible) return static_cast<int>(letters) + rank;
  return static_cast<int>(letters + QString::fromStdString(title).size()) + 1;
}

std::string Prefix(const std::string& query, size_t letters) {
  return QString::fromStdString(query).left(static_cast<qsizetype>(letters)).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr,
                 "usage: learning_replay CATALOG_FILE TITLES_FILE [FAVOURITES SEARCHES SEED]\n");
    return 2;
  }
  const int favouriteCount = argc == 6 ? std::atoi(argv[3]) : 40;
  const int searches = argc == 6 ? std::atoi(argv[4]) : 3000;
  const unsigned seed = argc == 6 ? static_cast<unsigned>(std::atoi(argv[5])) : 27;
  char error[512];
  if (TYRT_LoadCatalog(argv[1], error, sizeof error) != 0) {
    std::fprintf(stderr, "learning_replay: %s\n", error);
    return 1;
  }
  const std::vector<Entry> entries = ReadCatalog(argv[1]);

  // Favourites: entries that read like commands (two to five words, at most 40 characters),
  // drawn at random; each gets the shortest habitual query that no more frequent one has.
  std::mt19937 random(seed);
  std::vector<size_t> candidates;
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t words = Words(entries[i].title).size();
    if (words >= 2 && words <= 5 && QString::fromStdString(entries[i].title).size() <= 40) {
      candidates.push_back(i);
    }
  }
  std::shuffle(candidates.begin(), candidates.end(), random);
  struct Favourite {
    std::string title;
    std::string query;
  };
  std::vector<Favourite> favourites;
  std::set<std::string> titles, queries;
  for (size_t i : candidates) {
    if (static_cast<int>(favourites.size()) == favouriteCount) break;
    const Entry& e = entries[i];
    if (!titles.insert(e.title).second) continue;
    for (const std::string& q : HabitQueries(e.title)) {
      if (queries.insert(q).second) {
        favourites.push_back({e.title, q});
        break;
      }
    }
  }
  std::vector<double> zipf;
  for (size_t r = 1; r <= favourites.size(); ++r) zipf.push_back(1.0 / static_cast<double>(r));
  std::discrete_distribution<size_t> pick(zipf.begin(), zipf.end());
  std::vector<size_t> replay;
  for (int s = 0; s < searches; ++s) replay.push_back(pick(random));

  // Without history, and fzf, each rank depends on the query alone.
  std::map<std::string, int> plain, fzf;
  const auto plainRank = [&](const Favourite& f, size_t k) {
    const std::string q = Prefix(f.query, k);
    const auto it = plain.find(q + '\n' + f.title);
    if (it != plain.end()) return it->second;
    return plain[q + '\n' + f.title] = RuntimeRank(q, f.title, nullptr);
  };
  const auto fzfRank = [&](const Favourite& f, size_t k) {
    const std::string q = Prefix(f.query, k);
    const auto it = fzf.find(q + '\n' + f.title);
    if (it != fzf.end()) return it->second;
    return fzf[q + '\n' + f.title] = FzfRank(argv[2], q, f.title);
  };
  double rrPlain = 0, rrFzf = 0, rrHistory = 0;
  long keysPlain = 0, keysFzf = 0, keysHistory = 0;
  size_t typed = 0;
  for (size_t f : replay) {
    const Favourite& fav = favourites[f];
    const size_t letters = static_cast<size_t>(QString::fromStdString(fav.query).size());
    const int p = plainRank(fav, letters);
    const int z = fzfRank(fav, letters);
    rrPlain += p > 0 ? 1.0 / p : 0.0;
    rrFzf += z > 0 ? 1.0 / z : 0.0;
    keysPlain += Keystrokes(
        fav.query, fav.title, [&](size_t k) { return plainRank(fav, k); }, &typed);
    keysFzf += Keystrokes(
        fav.query, fav.title, [&](size_t k) { return fzfRank(fav, k); }, &typed);
  }

  // With history: a fresh history file, every choice recorded as the palette records it.
  char folder[] = "/tmp/learning_replay_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string historyFile = std::string(folder) + "/history";
  if (TYRT_AttachHistory(historyFile.c_str(), error, sizeof error) != 0) {
    std::fprintf(stderr, "learning_replay: %s\n", error);
    return 1;
  }
  std::vector<int> chosen(favourites.size(), 0);
  std::set<std::string> used;  // the queries choices were recorded for
  long habitual = 0, habitualFirst = 0;
  for (size_t f : replay) {
    const Favourite& fav = favourites[f];
    const size_t letters = static_cast<size_t>(QString::fromStdString(fav.query).size());
    std::string location;
    const int rank = RuntimeRank(fav.query, fav.title, &location);
    rrHistory += rank > 0 ? 1.0 / rank : 0.0;
    if (chosen[f] >= 3) {
      ++habitual;
      habitualFirst += rank == 1;
    }
    keysHistory += Keystrokes(
        fav.query, fav.title,
        [&](size_t k) {
          return k == letters ? rank : RuntimeRank(Prefix(fav.query, k), fav.title, nullptr);
        },
        &typed);
    // The entry is chosen from the hits of what was typed; one out of sight is found by its
    // title, as a person would type it.
    const std::string typedQuery = Prefix(fav.query, typed);
    if (RuntimeRank(typedQuery, fav.title, &location) == 0) {
      RuntimeRank(fav.title, fav.title, &location);
    }
    if (!location.empty()) {
      used.insert(typedQuery);
      TYRT_RecordChoice(2, Utf16(fav.title).c_str(), Utf16(location).c_str(),
                        Utf16(typedQuery).c_str(), error, sizeof error);
    }
    ++chosen[f];
  }
  // Queries never used, nor any prefix of them: the same order as without history.
  std::vector<std::string> fresh;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const std::string q{a, b};
      if (used.count(q.substr(0, 1)) == 0 && used.count(q) == 0) fresh.push_back(q);
    }
  }
  const auto orderOf = [](const std::string& q) {
    std::vector<std::u16string> order;
    void* search = PaletteSearchNew(nullptr, 2);
    const std::u16string text = Utf16(q);
    PaletteSearchSetQuery(search, text.c_str(), 2, 0, 0, 1);
    PaletteInfo* info = nullptr;
    PaletteInfoNew(&info);
    int32_t more = 0;
    for (int n = 0; n < kVisible && PaletteSearchGetNext(search, info, 0, &more) == 0 && more;
         ++n) {
      order.emplace_back(info->title);
      order.back() += u'@';
      order.back() += info->location;
    }
    PaletteInfoDelete(info);
    PaletteSearchClose(search);
    return order;
  };
  std::vector<std::vector<std::u16string>> learnt;
  for (const std::string& q : fresh) learnt.push_back(orderOf(q));
  TYRT_DetachHistory();
  size_t same = 0;
  for (size_t i = 0; i < fresh.size(); ++i) same += learnt[i] == orderOf(fresh[i]);
  unlink(historyFile.c_str());
  unlink((historyFile + ".lock").c_str());
  rmdir(folder);

  const double n = static_cast<double>(replay.size());
  std::printf(
      "| %zu | %zu | %zu | %.3f | %.3f | %.3f | %.1f%% (%ld) | %.2f | %.2f | %.2f | %zu of %zu |\n",
      entries.size(), favourites.size(), replay.size(), rrPlain / n, rrHistory / n, rrFzf / n,
      habitual > 0 ? 100.0 * static_cast<double>(habitualFirst) / habitual : 0.0, habitual,
      static_cast<double>(keysPlain) / n, static_cast<double>(keysHistory) / n,
      static_cast<double>(keysFzf) / n, same, fresh.size());
  return 0;
}

// What a history of choices costs a search inside a host: SyncSearch for 20 hits over a catalog
// loaded once, with a history of CHOICES recorded choices attached and with none, interleaved
// round by round. A tenth of the choices were made for the measured queries or their prefixes,
// so that the history lifts some of their hits; the others for random two- and three-letter
// queries. Attaching the history, which reads the file and finds its entries in the catalog, is
// timed apart: the first time, and again; so is recording a choice.
//
// Usage: history_cost_bench CATALOG_FILE CHOICES ROUNDS QUERY...
// Prints: sync_without_us sync_with_us ratio ratio_of_the_first_search_after_an_attach
//         first_attach_us later_attach_us record_us
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "bench_timing.h"
#include "TYPaletteSearch.h"
#include "tyrt.h"

namespace {

using bench_timing::Clock;
using bench_timing::Median;
using bench_timing::Micros;

std::string QueryXml(const std::string& text) {
  return "<query optionA=\"false\" optionB=\"false\"><domain name=\"Palette\"/>"
         "<kind>ControlAndFunction</kind><terms><term>" +
         text + "</term></terms></query>";
}

struct Line {
  std::string kind, title, location;
};

// The entries' kind, title and location as the catalog file writes them; the titles the
// generator writes have no escapes.
std::vector<Line> ReadEntries(const char* path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("hide", 0) == 0) continue;
    std::vector<std::string> f(1);
    for (char c : line) {
      if (c == '|') {
        f.emplace_back();
      } else {
        f.back() += c;
      }
    }
    if (f.size() < 4) continue;
    for (std::string& s : f) {
      const size_t a = s.find_first_not_of(' ');
      const size_t b = s.find_last_not_of(' ');
      s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
    lines.push_back({f[0], f[1], f[2]});
  }
  return lines;
}

std::string Escaped(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == '\\' || c == '\t') out += '\\';
    out += c == '\t' ? 't' : c;
  }
  return out;
}

double TimedSearch(const std::string& xml) {
  SearchSession* session = InitSearch(nullptr);
  char* result = nullptr;
  const Clock::time_point start = Clock::now();
  if (SyncSearch(session, xml.c_str(), &result, 20) != 0) {
    std::fprintf(stderr, "history_cost_bench: SyncSearch failed\n");
    std::exit(1);
  }
  const double us = Micros(Clock::now() - start);
  KRSearch_Release(result);
  FinishSearch(session);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: history_cost_bench CATALOG_FILE CHOICES ROUNDS QUERY...\n");
    return 2;
  }
  const size_t choices = static_cast<size_t>(std::atol(argv[2]));
  const int rounds = std::max(1, std::atoi(argv[3]));
  const std::vector<std::string> queries(argv + 4, argv + argc);
  char error[512];
  if (TYRT_LoadCatalog(argv[1], error, sizeof error) != 0) {
    std::fprintf(stderr, "history_cost_bench: %s\n", error);
    return 1;
  }
  const std::vector<Line> entries = ReadEntries(argv[1]);

  // The history file: distinct entries, each chosen once in the last days.
  std::mt19937 random(27);
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  std::string text = "palette-search history 1\n";
  const size_t kept = std::min(choices, entries.size());
  for (size_t c = 0; c < kept; ++c) {
    const Line& e = entries[order[c]];
    std::string query;
    if (c % 10 == 0) {
      const std::string& q = queries[(c / 10) % queries.size()];
      query = q.substr(0, std::max<size_t>(2, q.size() - (c / 10) % 2));
    } else {
      const size_t letters = 2 + random() % 2;
      for (size_t k = 0; k < letters; ++k) query += static_cast<char>('a' + random() % 26);
    }
    text += std::to_string(now - static_cast<long long>(random() % 864000000)) + "\t1\t" +
            (e.kind == "control" ? "c" : "f") + "\t" + query + "\t" + Escaped(e.title) + "\t" +
            Escaped(e.location) + "\n";
  }
  text += "end " + std::to_string(kept) + "\n";
  char folder[] = "/tmp/history_cost_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string file = std::string(folder) + "/history";
  std::ofstream(file, std::ios::binary) << text;

  std::vector<double> without, with, afterAttach, first, again;
  for (const std::string& q : queries) {
    const std::string xml = QueryXml(q);
    std::vector<double> a, b, c;
    TimedSearch(xml);  // warm
    for (int round = 0; round < rounds; ++round) {
      TYRT_DetachHistory();
      a.push_back(TimedSearch(xml));
      const Clock::time_point start = Clock::now();
      if (TYRT_AttachHistory(file.c_str(), error, sizeof error) != 0) {
        std::fprintf(stderr, "history_cost_bench: %s\n", error);
        return 1;
      }
      // Reading the file and finding its entries in the catalog: the first attach passes over
      // the catalog, the later ones find them among those known.
      (first.empty() ? first : again).push_back(Micros(Clock::now() - start));
      // The first search after it, whose heap the attach has just churned, then the next.
      c.push_back(TimedSearch(xml));
      b.push_back(TimedSearch(xml));
    }
    without.push_back(Median(a));
    with.push_back(Median(b));
    afterAttach.push_back(Median(c));
  }
  // A choice recorded: the file read again under its lock, written and flushed, and the new
  // history's entries found among those known.
  std::vector<double> records;
  for (int r = 0; r < 9; ++r) {
    const Line& e = entries[order[r]];
    const std::u16string title(e.title.begin(), e.title.end());
    const std::u16string location(e.location.begin(), e.location.end());
    const Clock::time_point start = Clock::now();
    if (TYRT_RecordChoice(2, title.c_str(), location.c_str(), u"bld", error, sizeof error) != 0) {
      std::fprintf(stderr, "history_cost_bench: %s\n", error);
      return 1;
    }
    records.push_back(Micros(Clock::now() - start));
  }
  TYRT_DetachHistory();
  unlink(file.c_str());
  unlink((file + ".lock").c_str());
  rmdir(folder);
  std::vector<double> ratios, firstRatios;
  for (size_t i = 0; i < without.size(); ++i) {
    ratios.push_back(with[i] / without[i]);
    firstRatios.push_back(afterAttach[i] / without[i]);
  }
  std::printf("%.0f %.0f %.3f %.3f %.0f %.0f %.0f\n", Median(without), Median(with), Median(ratios),
              Median(firstRatios), Median(first), Median(again), Median(records));
  return 0;
}

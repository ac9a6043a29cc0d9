#include "history.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "catalog_store.h"
#include "folded_text.h"
#include "history_store.h"
#include "utf8/utf16.h"
#include "utf8/utf8.h"

namespace tyrt {
namespace {

std::string Utf8Of(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t *at = text.data(), *end = at + text.size(); at < end;) {
    typs::utf8::Append(typs::utf16::Decode(at, end), &out);
  }
  return out;
}

// An entry as the history knows it.
struct EntryKey {
  uint8_t kind = 0;
  std::string title;
  std::u16string location;  // as the catalog keeps it
};

// A history as searches read it: its choices, each naming one of its distinct entries.
struct HistoryIndex {
  std::vector<Choice> choices;
  std::vector<uint32_t> entryOf;  // per choice
  std::vector<EntryKey> entries;

  explicit HistoryIndex(History history) : choices(std::move(history.choices)) {
    std::unordered_map<std::string, uint32_t> ids;
    entryOf.reserve(choices.size());
    for (const Choice& c : choices) {
      std::string key = std::string(1, static_cast<char>(c.kind)) + c.title + '\0' + c.location;
      const auto [it, added] = ids.emplace(std::move(key), static_cast<uint32_t>(entries.size()));
      if (added) entries.push_back(EntryKey{c.kind, c.title, typs::utf16::FromUtf8(c.location)});
      entryOf.push_back(it->second);
    }
  }
};

bool SameEntry(const Catalog& catalog, const CatalogEntry& entry, const EntryKey& key,
               bool anyKind) {
  return (anyKind || static_cast<uint8_t>(entry.kind) == key.kind) &&
         entry.titleSize == key.title.size() &&
         std::memcmp(entry.title, key.title.data(), key.title.size()) == 0 &&
         catalog.locations[catalog.places[entry.place].location] == key.location;
}

// The catalog index of `key`'s entry, or kNoIndex; one pass over the catalog.
uint32_t FindEntry(const Catalog& catalog, const EntryKey& key, bool anyKind) {
  for (const auto& shared : catalog.parts) {
    const CatalogPart& part = *shared;
    for (size_t i = 0; i < part.entries.size(); ++i) {
      if (SameEntry(catalog, part.entries[i], key, anyKind)) {
        return static_cast<uint32_t>(part.first + i);
      }
    }
  }
  return kNoIndex;
}

// Where in a catalog each entry of a history is. Entries found once are remembered for the
// catalog, so that a choice recorded later costs a pass for its own entry at most, not one for
// the whole history.
struct Resolution {
  std::weak_ptr<const Catalog> catalog;
  std::unordered_map<std::string, uint32_t> known;  // kind, title, NUL, location: index
  std::shared_ptr<const HistoryIndex> history;
  std::shared_ptr<const std::vector<uint32_t>> where;  // per entry of `history`
};

struct HistoryState {
  std::mutex lock;  // guards the members below; never held during file input and output
  std::string path;
  std::shared_ptr<const HistoryIndex> history;  // null: none
  Resolution resolution;
  std::mutex recordLock;  // one choice recorded at a time in this process
};

// Never destroyed, as searches may still run while the process exits; in static storage, so
// that a search without a history allocates nothing for it.
HistoryState& State() {
  alignas(HistoryState) static unsigned char storage[sizeof(HistoryState)];
  static HistoryState* const state = new (storage) HistoryState;
  return *state;
}

std::string KnownKey(const EntryKey& key) {
  std::string out(1, static_cast<char>(key.kind));
  out += key.title;
  out += '\0';
  for (char16_t c : key.location) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Under the state's lock.
std::shared_ptr<const std::vector<uint32_t>> Resolve(
    Resolution& r, const std::shared_ptr<const HistoryIndex>& history,
    const std::shared_ptr<const Catalog>& catalog) {
  if (r.catalog.lock() != catalog) {
    r = Resolution{};
    r.catalog = catalog;
  }
  if (r.history == history && r.where != nullptr) return r.where;
  auto where = std::make_shared<std::vector<uint32_t>>(history->entries.size(), kNoIndex);
  std::vector<uint32_t> missing;
  for (size_t e = 0; e < history->entries.size(); ++e) {
    const auto it = r.known.find(KnownKey(history->entries[e]));
    if (it != r.known.end()) {
      (*where)[e] = it->second;
    } else {
      missing.push_back(static_cast<uint32_t>(e));
    }
  }
  if (missing.size() <= 4) {
    for (uint32_t e : missing) (*where)[e] = FindEntry(*catalog, history->entries[e], false);
  } else {
    // One pass for all of them, by title.
    std::unordered_map<std::string_view, std::vector<uint32_t>> byTitle;
    for (uint32_t e : missing) byTitle[history->entries[e].title].push_back(e);
    for (const auto& shared : catalog->parts) {
      const CatalogPart& part = *shared;
      for (size_t i = 0; i < part.entries.size(); ++i) {
        const CatalogEntry& entry = part.entries[i];
        const auto it = byTitle.find(std::string_view(entry.title, entry.titleSize));
        if (it == byTitle.end()) continue;
        for (uint32_t e : it->second) {
          if (SameEntry(*catalog, entry, history->entries[e], false)) {
            (*where)[e] = static_cast<uint32_t>(part.first + i);
          }
        }
      }
    }
  }
  for (uint32_t e : missing) r.known.emplace(KnownKey(history->entries[e]), (*where)[e]);
  r.history = history;
  r.where = where;
  return where;
}

// Puts `history` in use and finds its entries in the catalog in use now, so that the searches
// after a choice or an attach do not have to.
void Publish(History history) {
  auto index = std::make_shared<const HistoryIndex>(std::move(history));
  const std::shared_ptr<const Catalog> catalog = CurrentCatalog();
  HistoryState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.history = std::move(index);
  Resolve(state.resolution, state.history, catalog);
}

History Unindexed(const HistoryIndex* index) {
  History history;
  if (index == nullptr) return history;
  history.choices = index->choices;
  for (const Choice& c : history.choices) history.lastStamp = std::max(history.lastStamp, c.stamp);
  return history;
}

}  // namespace

std::string HistoryQueryKey(std::u16string_view text) {
  const FoldedText folded = FoldText(text);
  std::string out;
  for (char32_t c : folded.text) typs::utf8::Append(c, &out);
  return out;
}

void PrepareHistory(const std::shared_ptr<const Catalog>& catalog, std::u16string_view text,
                    HistoryLifts& out) {
  out.Clear();
  HistoryState& state = State();
  std::shared_ptr<const HistoryIndex> history;
  std::shared_ptr<const std::vector<uint32_t>> where;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.history == nullptr || state.history->choices.empty()) return;
    history = state.history;
    where = Resolve(state.resolution, history, catalog);
  }
  const std::string query = HistoryQueryKey(text);
  const size_t count = catalog->size();
  if (query.empty()) {
    // Each entry chosen, at its latest choice for any query.
    std::vector<std::pair<int64_t, uint32_t>> latest;
    for (size_t c = 0; c < history->choices.size(); ++c) {
      const uint32_t index = (*where)[history->entryOf[c]];
      if (index != kNoIndex) latest.emplace_back(history->choices[c].stamp, index);
    }
    if (latest.empty()) return;
    std::sort(latest.begin(), latest.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second < b.second : a.first > b.first;
    });
    latest.erase(std::unique(latest.begin(), latest.end(),
                             [](const auto& a, const auto& b) { return a.second == b.second; }),
                 latest.end());
    std::sort(latest.begin(), latest.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    out.bits_.assign((count + 63) / 64, 0);
    for (const auto& [stamp, index] : latest) {
      out.recent_.push_back(index);
      out.bits_[index / 64] |= uint64_t{1} << (index % 64);
    }
    return;
  }
  // The choices made for this query or for a shorter one it starts with.
  const int64_t now = NowMs();
  std::vector<std::pair<uint32_t, double>>& lifts = out.lifts_;
  uint32_t lastIndex = kNoIndex;
  size_t lastLength = 0;
  int64_t lastStamp = 0;
  for (size_t c = 0; c < history->choices.size(); ++c) {
    const Choice& choice = history->choices[c];
    if (choice.query.empty() || choice.query.size() > query.size() ||
        query.compare(0, choice.query.size(), choice.query) != 0) {
      continue;
    }
    const uint32_t index = (*where)[history->entryOf[c]];
    if (index == kNoIndex) continue;
    const bool same = choice.query.size() == query.size();
    lifts.emplace_back(index, WeightAt(choice, now) * (same ? 1.0 : 0.5));
    if (choice.query.size() > lastLength ||
        (choice.query.size() == lastLength && choice.stamp > lastStamp)) {
      lastIndex = index;
      lastLength = choice.query.size();
      lastStamp = choice.stamp;
    }
  }
  if (lifts.empty()) return;
  std::sort(lifts.begin(), lifts.end());
  size_t kept = 0;
  for (size_t i = 0; i < lifts.size(); ++i) {
    if (kept > 0 && lifts[kept - 1].first == lifts[i].first) {
      lifts[kept - 1].second += lifts[i].second;
    } else {
      lifts[kept++] = lifts[i];
    }
  }
  lifts.resize(kept);
  out.bits_.assign((count + 63) / 64, 0);
  for (auto& [index, weight] : lifts) {
    weight = kHistoryLift * weight / (weight + 1.0) + (index == lastIndex ? kLastChoiceLift : 0.0);
    out.bits_[index / 64] |= uint64_t{1} << (index % 64);
  }
}

void FindHistoryEntries(const std::shared_ptr<const Catalog>& catalog) noexcept {
  HistoryState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.history == nullptr || state.history->choices.empty()) return;
  try {
    Resolve(state.resolution, state.history, catalog);
  } catch (...) {
    // The catalog is in use already; its first search tries again.
  }
}

AttachResult AttachHistory(const std::string& path, std::string& error) {
  HistoryState& state = State();
  std::lock_guard<std::mutex> recording(state.recordLock);
  HistoryRead read = ReadHistoryFile(path);
  error = read.error;
  Publish(std::move(read.history));
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.path = path;
  }
  switch (read.state) {
    case HistoryFileState::kRead:
      return AttachResult::kRead;
    case HistoryFileState::kMissing:
      return AttachResult::kMissing;
    case HistoryFileState::kUnusable:
      break;
  }
  return AttachResult::kUnusable;
}

void DetachHistory() {
  HistoryState& state = State();
  std::lock_guard<std::mutex> recording(state.recordLock);
  std::lock_guard<std::mutex> guard(state.lock);
  state.path.clear();
  state.history.reset();
}

bool RecordChoice(int32_t kind, std::u16string_view title, std::u16string_view location,
                  std::u16string_view query, std::string& error, bool& unknown) {
  unknown = false;
  error.clear();
  EntryKey key{static_cast<uint8_t>(kind == 1 ? 1 : 0), Utf8Of(title), std::u16string(location)};
  if (kind == 2) {
    const std::shared_ptr<const Catalog> catalog = CurrentCatalog();
    const uint32_t index = FindEntry(*catalog, key, true);
    if (index == kNoIndex) {
      unknown = true;
      return false;
    }
    key.kind = static_cast<uint8_t>(catalog->Entry(index).kind);
  }
  const std::string locationUtf8 = Utf8Of(location);
  const std::string queryKey = HistoryQueryKey(query);
  HistoryState& state = State();
  std::lock_guard<std::mutex> recording(state.recordLock);
  std::string path;
  std::shared_ptr<const HistoryIndex> current;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    path = state.path;
    current = state.history;
  }
  const int64_t now = NowMs();
  History written;
  if (!path.empty() &&
      RecordInHistoryFile(path, key.kind, key.title, locationUtf8, queryKey, now, written, error)) {
    Publish(std::move(written));
    return true;
  }
  // No file, or one that could not be written: the choice counts in this process.
  History history = Unindexed(current.get());
  history.Add(key.kind, key.title, locationUtf8, queryKey, now);
  Publish(std::move(history));
  return path.empty();
}

}  // namespace tyrt

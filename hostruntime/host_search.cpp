#include "host_search.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "catalog_store.h"
#include "cpus.h"
#include "large_blocks/large_blocks.h"
#include "matcher.h"
#include "utf8/utf8.h"

namespace tyrt {
namespace {

// A catalog is split across threads only when each thread gets at least this many entries:
// below that, starting threads costs more than it saves.
constexpr size_t kEntriesPerThread = 32768;
// A run of entries that one thread of a scan scores at a time (whole 64-entry words).
constexpr size_t kEntriesPerRun = 16384;

bool KindWanted(QueryKind wanted, EntryKind kind) {
  switch (wanted) {
    case QueryKind::kControl:
      return kind == EntryKind::kControl;
    case QueryKind::kFunction:
      return kind == EntryKind::kFunction;
    case QueryKind::kControlAndFunction:
      return true;
  }
  return false;
}

struct Match {
  double score;
  uint32_t tie;  // coverage, then shortness: higher is better
  uint32_t entry;
};

bool Better(const Match& a, const Match& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.tie != b.tie) return a.tie > b.tie;
  return a.entry < b.entry;
}

// The heaps' order: the best match on top.
bool Worse(const Match& a, const Match& b) { return Better(b, a); }

size_t CharCount(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The prepared query and what each thread of a scan needs.
struct PreparedQuery {
  FoldedText foldedText;
  FoldedText looseText;
  QueryForm folded;
  QueryForm loose;
  bool looseDiffers;

  explicit PreparedQuery(std::u16string_view text)
      : foldedText(FoldText(text)),
        looseText(StripAccents(foldedText)),
        folded(foldedText),
        loose(looseText),
        looseDiffers(looseText.text != foldedText.text) {}

  // The letter-mask tests made before any comparison, for a text of letter mask `mask` (its
  // accent-free form's, for the loose and typo tiers). The folded query has a letter it lacks:
  bool FoldedLacks(uint64_t mask) const { return (folded.mask & ~mask) != 0; }
  // the accent-free query has one it lacks:
  bool LooseLacks(uint64_t mask) const { return (loose.mask & ~mask) != 0; }
  // more than one, which no single typo makes up for (not std::popcount, which is a library
  // call on the baseline x86-64 this is built for):
  bool BeyondOneTypo(uint64_t mask) const {
    const uint64_t missing = loose.mask & ~mask;
    return (missing & (missing - 1)) != 0;
  }
};

class EntryScorer {
 public:
  EntryScorer(const PreparedQuery& query, const QueryOptions& options)
      : query_(query), options_(options), folded_(query.folded), loose_(query.loose) {}

  // Room for texts of up to `textChars` characters, made before the scan.
  void Reserve(size_t textChars) {
    folded_.Reserve(textChars);
    loose_.Reserve(textChars);
  }

  // The part whose entries are scored next.
  void UsePart(const CatalogPart& part) { part_ = &part; }

  // The tiers above the typo tier, the loose-accents tier included.
  MatchResult Tiers(uint64_t mask, const char* bytes, size_t size, uint32_t forms) {
    const FoldedForms* f = forms != kNoIndex ? &part_->forms[forms] : nullptr;
    if (!query_.FoldedLacks(mask)) {
      const MatchResult r = f == nullptr ? folded_.Tiers(Ascii(bytes, size), whole(), nullptr)
                                         : folded_.Tiers(Wide(part_->Folded(*f)), whole(), nullptr);
      if (r.score > 0.0) return r;
    }
    const bool titleLoose = f != nullptr && f->looseSize != 0;
    if (!query_.looseDiffers && !titleLoose) return {};
    if (query_.LooseLacks(titleLoose ? f->looseMask : mask)) return {};
    MatchResult r = f == nullptr
                        ? loose_.Tiers(Ascii(bytes, size), whole(), nullptr)
                        : loose_.Tiers(Wide(titleLoose ? part_->Loose(*f) : part_->Folded(*f)),
                                       whole(), nullptr);
    if (r.score > 0.0) r.score = LooseAccentsScore(r.score);
    return r;
  }

  MatchResult Typo(uint64_t mask, const char* bytes, size_t size, uint32_t forms) {
    const FoldedForms* f = forms != kNoIndex ? &part_->forms[forms] : nullptr;
    const bool titleLoose = f != nullptr && f->looseSize != 0;
    if (query_.BeyondOneTypo(titleLoose ? f->looseMask : mask)) return {};
    return f == nullptr ? loose_.Typo(Ascii(bytes, size), whole(), nullptr)
                        : loose_.Typo(Wide(titleLoose ? part_->Loose(*f) : part_->Folded(*f)),
                                      whole(), nullptr);
  }

  // The entry's relevance: its title's, or with keywords the best of its title's and its
  // keywords' at half weight.
  MatchResult Score(const CatalogEntry& entry, bool typos) {
    const EntryExtra* extra = entry.extra != kNoIndex ? &part_->extras[entry.extra] : nullptr;
    const uint32_t titleForms = extra != nullptr ? extra->titleForms : kNoIndex;
    MatchResult best = typos ? Typo(entry.mask, entry.title, entry.titleSize, titleForms)
                             : Tiers(entry.mask, entry.title, entry.titleSize, titleForms);
    if (!options_.matchKeywords || extra == nullptr || best.score >= kExactScore) return best;
    for (uint32_t k = 0; k < extra->keywordCount; ++k) {
      const Keyword& keyword = part_->keywords[extra->firstKeyword + k];
      const uint64_t mask = keyword.forms != kNoIndex
                                ? part_->forms[keyword.forms].foldedMask
                                : PlainLetterMask(std::string_view(keyword.bytes, keyword.size));
      MatchResult r = typos ? Typo(mask, keyword.bytes, keyword.size, keyword.forms)
                            : Tiers(mask, keyword.bytes, keyword.size, keyword.forms);
      r.score *= kKeywordWeight;
      if (r.score > best.score) best = r;
    }
    return best;
  }

 private:
  static AsciiText Ascii(const char* bytes, size_t size) {
    return AsciiText{reinterpret_cast<const unsigned char*>(bytes), size};
  }
  static WideText Wide(std::u32string_view chars) { return WideText{chars.data(), chars.size()}; }
  bool whole() const { return options_.wholeWords; }

  const CatalogPart* part_ = nullptr;
  const PreparedQuery& query_;
  const QueryOptions& options_;
  Scorer folded_;
  Scorer loose_;
};

// Room for a match of every entry of the catalog, made when the query is set. Kept from query to
// query, and given back only for a much smaller catalog. Large blocks are mapped pages, so room
// that no match reaches costs address space only.
class MatchRoom {
 public:
  MatchRoom() = default;
  MatchRoom(const MatchRoom&) = delete;
  MatchRoom& operator=(const MatchRoom&) = delete;
  ~MatchRoom() { typs::large_blocks::Free(data_); }

  void Reserve(size_t matches) {
    if (matches <= capacity_ && capacity_ <= 4 * matches + 4096) return;
    void* made = typs::large_blocks::Allocate(std::max<size_t>(matches, 1) * sizeof(Match));
    if (made == nullptr) throw std::bad_alloc();
    typs::large_blocks::Free(data_);
    data_ = static_cast<Match*>(made);
    capacity_ = std::max<size_t>(matches, 1);
  }
  Match* data() const { return data_; }

 private:
  Match* data_ = nullptr;
  size_t capacity_ = 0;
};

// The scan's threads: each scores runs of entries in turn.
struct ScanPlan {
  unsigned threads = 1;
  size_t runs = 1;
  size_t perRun = 0;

  // The runs follow from the count alone, the threads from the CPUs of the calling thread too.
  explicit ScanPlan(size_t count) : perRun(count) {
    if (count < 2 * kEntriesPerThread) return;
    threads = static_cast<unsigned>(
        std::min<size_t>({UsableCpus(), kMaxThreads, count / kEntriesPerThread}));
    // Runs of whole 64-entry words, so that no two threads write one word of `matched`, taken
    // by the threads in turn: the CPUs of a shared machine do not all run at one speed, and a
    // scan split in one range a thread would end with the slowest.
    runs = (count + kEntriesPerRun - 1) / kEntriesPerRun;
    perRun = kEntriesPerRun;
  }
};

}  // namespace

// The prepared query, the scan's scorers and the room for its matches, all made when the query is
// set; the matches still to deliver, one heap (best first); and the namesake bookkeeping.
struct HostSearch::Ranking {
  std::unique_ptr<PreparedQuery> query;
  std::vector<EntryScorer> scorers;  // one per thread of the scan
  MatchRoom matches;
  // Run r of a scan writes its matches from r * perRun on; the scan then closes them up.
  std::vector<size_t> runMatches;
  size_t heapSize = 0;
  std::vector<uint64_t> matched;        // per entry, one bit: the first stage matched it
  std::vector<uint32_t> matchesPerSet;  // per namesake set: its matches in this stage
  std::vector<uint8_t> setDelivered;    // per namesake set
};

HostSearch::HostSearch() = default;
HostSearch::~HostSearch() = default;

void HostSearch::SetQuery(std::u16string_view text, const QueryOptions& options) {
  ClearQuery();
  catalog_ = CurrentCatalog();
  text_.assign(text);
  options_ = options;
  if (ranking_ == nullptr) ranking_ = std::make_unique<Ranking>();
  Ranking& ranking = *ranking_;
  const Catalog& catalog = *catalog_;
  const size_t count = catalog.size();
  const size_t sets = catalog.namesakeSizes.size();
  // Everything the enumeration needs, so that out of memory is reported here: in the middle of
  // the entries it would end them as if there were no more.
  ranking.setDelivered.reserve(sets);
  titleRoom_.reserve(kMaxCatalogLineBytes);  // a title's UTF-16 units are at most its bytes
  ranking.query = std::make_unique<PreparedQuery>(text_);
  if (!ranking.query->folded.compact.empty()) {
    const ScanPlan plan(count);
    const uint32_t longest = catalog.LongestText();
    ranking.scorers.reserve(plan.threads);
    for (unsigned t = 0; t < plan.threads; ++t) {
      ranking.scorers.emplace_back(*ranking.query, options_);
      ranking.scorers.back().Reserve(longest);
    }
    ranking.matches.Reserve(count);
    ranking.runMatches.reserve(plan.runs);
    ranking.matched.reserve((count + 63) / 64);
    ranking.matchesPerSet.reserve(sets);
  }
  stage_ = Stage::kQueried;
}

void HostSearch::ClearQuery() {
  catalog_.reset();
  text_.clear();
  if (ranking_ != nullptr) {
    ranking_->scorers.clear();  // they refer to the query
    ranking_->query.reset();
    ranking_->heapSize = 0;
  }
  nextEntry_ = 0;
  stage_ = Stage::kNone;
}

bool HostSearch::Wanted(const CatalogEntry& entry) const {
  return KindWanted(options_.kind, entry.kind) &&
         !(options_.hideHidden && catalog_->IsHidden(entry));
}

void HostSearch::Rank(bool typos) {
  Ranking& ranking = *ranking_;
  const Catalog& catalog = *catalog_;
  const size_t count = catalog.size();
  // With keywords an entry's namesakes may match in different tiers, so both stages run at
  // once and the duplicate flags see every match; without, namesakes always match alike.
  const bool bothStages = options_.matchKeywords;
  if (!typos && !bothStages) ranking.matched.assign((count + 63) / 64, 0);

  // The same plan as when the room was made, so every run has its room.
  const ScanPlan plan(count);
  const unsigned threads = std::min<unsigned>(plan.threads, ranking.scorers.size());
  const size_t runs = plan.runs;
  const size_t per = plan.perRun;
  ranking.runMatches.assign(runs, 0);
  std::atomic<size_t> nextRun{0};
  Match* const room = ranking.matches.data();
  // A plain title that lacks letters the query needs cannot match when keywords are not
  // matched: the test Score makes first, made here before the entry's place is read.
  const PreparedQuery& query = *ranking.query;
  const auto cannotMatch = [&](const CatalogEntry& entry) {
    if (bothStages || !entry.plain) return false;
    if (typos) return query.BeyondOneTypo(entry.mask);
    return query.FoldedLacks(entry.mask) && (!query.looseDiffers || query.LooseLacks(entry.mask));
  };
  const auto scan = [&](size_t t) {
    EntryScorer& scorer = ranking.scorers[t];
    for (size_t run; (run = nextRun.fetch_add(1)) < runs;) {
      const size_t begin = std::min(count, run * per);
      const size_t end = std::min(count, (run + 1) * per);
      Match* const out = room + begin;  // at most end - begin matches
      size_t found = 0;
      for (const CatalogPart& part : catalog.parts) {
        const size_t from = std::max<size_t>(begin, part.first);
        const size_t to = std::min(end, part.first + part.entries.size());
        if (from >= to) continue;
        scorer.UsePart(part);
        for (size_t i = from; i < to; ++i) {
          const CatalogEntry& entry = part.entries[i - part.first];
          if (cannotMatch(entry) || !Wanted(entry)) continue;
          if (typos && (ranking.matched[i / 64] >> (i % 64) & 1) != 0) continue;
          MatchResult r = scorer.Score(entry, typos);
          if (r.score <= 0.0 && bothStages) r = scorer.Score(entry, true);
          if (r.score <= 0.0) continue;
          if (!typos && !bothStages) ranking.matched[i / 64] |= uint64_t{1} << (i % 64);
          const size_t length = entry.plain ? entry.titleSize : CharCount(catalog.TitleOf(entry));
          const auto coverage = static_cast<uint32_t>(r.coverage * 65535.0 + 0.5);
          const auto shortness = static_cast<uint32_t>(65535 - std::min<size_t>(length, 65535));
          out[found++] = {r.score, coverage << 16 | shortness, static_cast<uint32_t>(i)};
        }
      }
      ranking.runMatches[run] = found;
    }
  };
  // By reference: a std::function made of the lambda itself would allocate.
  ForEachInParallel(threads, threads, std::ref(scan));

  // The runs' matches closed up into one heap.
  size_t total = 0;
  for (size_t run = 0; run < runs; ++run) {
    const size_t found = ranking.runMatches[run];
    if (found != 0 && run * per != total) {
      std::memmove(room + total, room + run * per, found * sizeof(Match));
    }
    total += found;
  }
  ranking.heapSize = total;
  std::make_heap(room, room + total, Worse);
  // An entry is a duplicate when a namesake of it matches too.
  ranking.matchesPerSet.assign(catalog.namesakeSizes.size(), 0);
  for (size_t m = 0; m < total; ++m) {
    const uint32_t set = catalog.Entry(room[m].entry).namesakes;
    if (set != kNoIndex) ++ranking.matchesPerSet[set];
  }
  if (!typos) ranking.setDelivered.assign(catalog.namesakeSizes.size(), 0);
}

void HostSearch::Deliver(InfoRecord& record, const CatalogEntry& entry, double relevance,
                         bool duplicate) {
  if (record.pinned != catalog_) record.pinned = catalog_;
  const Catalog& catalog = *catalog_;
  const Place& place = catalog.places[entry.place];
  record.title.clear();
  const std::string_view title = catalog.TitleOf(entry);
  // The search's room when the record's own is too small: no allocation, but for a second
  // record that needs room after the first took it.
  if (record.title.capacity() < title.size() && titleRoom_.capacity() >= title.size()) {
    record.title.swap(titleRoom_);
  }
  if (entry.plain) {
    // Not assign(begin, end), which builds the converted string aside first.
    record.title.resize(title.size());
    std::copy(title.begin(), title.end(), record.title.begin());
  } else {
    for (size_t i = 0; i < title.size();) {
      const typs::utf8::Decoded d = typs::utf8::Decode(title, i);
      const char32_t c = d.ok() ? d.code_point : U'\uFFFD';
      i += d.ok() ? d.length : 1;
      if (c > 0xFFFF) {
        record.title.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        record.title.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        record.title.push_back(static_cast<char16_t>(c));
      }
    }
  }
  PaletteInfo& info = record.info;
  info.relevance = relevance;
  info.location = catalog.locations[place.location].c_str();
  info.title = record.title.c_str();
  info.category = catalog.categories[place.category].c_str();
  info.isDuplicateName = duplicate ? u"true" : u"false";
}

bool HostSearch::Next(InfoRecord& record, bool includeDuplicates) {
  if (stage_ == Stage::kQueried) {
    if (ranking_->query->folded.compact.empty()) {
      stage_ = Stage::kEveryEntry;
      ranking_->setDelivered.assign(catalog_->namesakeSizes.size(), 0);
    } else {
      Rank(false);
      stage_ = Stage::kRanked;
    }
  }
  const Catalog& catalog = *catalog_;
  if (stage_ == Stage::kEveryEntry) {
    // Every entry of the kind, in catalog order, with relevance 0.
    const std::vector<uint32_t>& sizes =
        options_.hideHidden ? catalog.namesakeVisibleSizes : catalog.namesakeSizes;
    while (nextEntry_ < catalog.size()) {
      const CatalogEntry& entry = catalog.Entry(static_cast<uint32_t>(nextEntry_++));
      if (!Wanted(entry)) continue;
      const uint32_t set = entry.namesakes;
      if (set != kNoIndex) {
        if (!includeDuplicates && ranking_->setDelivered[set]) continue;
        ranking_->setDelivered[set] = 1;
      }
      Deliver(record, entry, 0.0, set != kNoIndex && sizes[set] > 1);
      return true;
    }
    stage_ = Stage::kEnded;
    return false;
  }
  while (stage_ == Stage::kRanked || stage_ == Stage::kTypos) {
    Ranking& ranking = *ranking_;
    Match* const heap = ranking.matches.data();
    while (ranking.heapSize > 0) {
      std::pop_heap(heap, heap + ranking.heapSize, Worse);
      const Match match = heap[--ranking.heapSize];
      const CatalogEntry& entry = catalog.Entry(match.entry);
      const uint32_t set = entry.namesakes;
      if (set != kNoIndex) {
        if (!includeDuplicates && ranking.setDelivered[set]) continue;
        ranking.setDelivered[set] = 1;
      }
      Deliver(record, entry, match.score, set != kNoIndex && ranking.matchesPerSet[set] > 1);
      return true;
    }
    if (stage_ == Stage::kRanked && !options_.matchKeywords) {
      // Only now that every better match is delivered: the typo tier.
      Rank(true);
      stage_ = Stage::kTypos;
    } else {
      stage_ = Stage::kEnded;
    }
  }
  return false;
}

}  // namespace tyrt

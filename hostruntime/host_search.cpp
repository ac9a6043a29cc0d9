#include "host_search.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "catalog_store.h"
#include "large_blocks/large_blocks.h"
#include "matcher.h"
#include "parallel_for.h"
#include "utf8/utf16.h"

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
  uint32_t tie;  // coverage, then shortness, then an early start: higher is better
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
  bool typos;  // a query word is long enough for the typo form

  explicit PreparedQuery(std::u16string_view text)
      : foldedText(FoldText(text)),
        looseText(StripAccents(foldedText)),
        folded(foldedText),
        loose(looseText),
        looseDiffers(looseText.text != foldedText.text),
        typos(std::any_of(loose.words.begin(), loose.words.end(),
                          [](const Word& w) { return w.length >= kMinTypoWordLetters; })) {}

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

// Whether the typo form waits for a stage of its own (see Rank).
bool TwoStages(const PreparedQuery& query, const QueryOptions& options) {
  return !options.matchKeywords && query.typos;
}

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

  // The text's relevance: the best of its match as typed, its accent-free match and (with
  // `typos`) its typo match, tried in that order, each only where it could score higher
  // (`TYRT_MatchPositions` makes the same choice without the shortcuts).
  MatchResult Text(uint64_t mask, const char* bytes, size_t size, uint32_t forms, bool typos) {
    const FoldedForms* f = forms != kNoIndex ? &part_->forms[forms] : nullptr;
    MatchResult best;
    if (!query_.FoldedLacks(mask)) {
      best = f == nullptr ? folded_.Match(Ascii(bytes, size), whole(), nullptr)
                          : folded_.Match(Wide(part_->Folded(*f)), whole(), nullptr);
    }
    const bool titleLoose = f != nullptr && f->looseSize != 0;
    const uint64_t looseMask = titleLoose ? f->looseMask : mask;
    if (best.score < kExactScore - kAccentPenalty && (query_.looseDiffers || titleLoose) &&
        !query_.LooseLacks(looseMask)) {
      MatchResult r = f == nullptr
                          ? loose_.Match(Ascii(bytes, size), whole(), nullptr)
                          : loose_.Match(Wide(titleLoose ? part_->Loose(*f) : part_->Folded(*f)),
                                         whole(), nullptr);
      r.score = AccentFreeScore(r.score, query_.looseDiffers);
      if (r.score > best.score) best = r;
    }
    if (typos && query_.typos && TypoWanted(best.score) && !query_.BeyondOneTypo(looseMask)) {
      const MatchResult r =
          f == nullptr ? loose_.Typo(Ascii(bytes, size), whole(), nullptr)
                       : loose_.Typo(Wide(titleLoose ? part_->Loose(*f) : part_->Folded(*f)),
                                     whole(), nullptr);
      if (r.score > best.score) best = r;
    }
    return best;
  }

  // The entry's relevance: its title's, or with keywords the best of its title's and its
  // keywords' at half weight.
  MatchResult Score(const CatalogEntry& entry, bool typos) {
    const EntryExtra* extra = entry.extra != kNoIndex ? &part_->extras[entry.extra] : nullptr;
    const uint32_t titleForms = extra != nullptr ? extra->titleForms : kNoIndex;
    MatchResult best = Text(entry.mask, entry.title, entry.titleSize, titleForms, typos);
    if (!options_.matchKeywords || extra == nullptr || best.score >= kExactScore) return best;
    for (uint32_t k = 0; k < extra->keywordCount; ++k) {
      const Keyword& keyword = part_->keywords[extra->firstKeyword + k];
      const uint64_t mask = keyword.forms != kNoIndex
                                ? part_->forms[keyword.forms].foldedMask
                                : PlainLetterMask(std::string_view(keyword.bytes, keyword.size));
      MatchResult r = Text(mask, keyword.bytes, keyword.size, keyword.forms, typos);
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
  // The typo stage's runs write here, as the first stage's matches not yet delivered are still
  // in `matches`; they are then closed up after them. Made only for a query with two stages.
  MatchRoom typoMatches;
  // Run r of a scan writes its matches from r * perRun on; the scan then closes them up.
  std::vector<size_t> runMatches;
  size_t heapSize = 0;
  std::vector<uint64_t> matched;        // per entry, one bit: the first stage delivers it
  bool typosPending = false;            // the typo stage is still to come
  std::vector<uint32_t> matchesPerSet;  // per namesake set: its matches, of both stages
  std::vector<uint8_t> setDelivered;    // per namesake set
};

HostSearch::HostSearch() = default;
HostSearch::~HostSearch() = default;

void HostSearch::SetQuery(std::u16string_view text, const QueryOptions& options) {
  ClearQuery();
  catalog_ = CurrentCatalog();
  text_.assign(text);
  options_ = options;
  PrepareHistory(catalog_, text_, history_);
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
    if (TwoStages(*ranking.query, options_)) ranking.typoMatches.Reserve(count);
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
  history_.Clear();
  nextRecent_ = 0;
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
  const PreparedQuery& query = *ranking.query;
  // The first stage keeps the matches that no typo match can outrank (those above the best
  // typo score are delivered before the typo stage runs; word matches are never tried for a
  // typo); the second scores the other entries with every form. With keywords an entry's
  // namesakes may match in different stages, so both run at once and the duplicate flags see
  // every match; so do they for a query that has no word long enough for a typo.
  const bool bothStages = !TwoStages(query, options_);
  const bool firstStage = !typos && !bothStages;
  if (firstStage) ranking.matched.assign((count + 63) / 64, 0);
  ranking.typosPending = firstStage;

  // The same plan as when the room was made, so every run has its room.
  const ScanPlan plan(count);
  const unsigned threads = std::min<unsigned>(plan.threads, ranking.scorers.size());
  const size_t runs = plan.runs;
  const size_t per = plan.perRun;
  ranking.runMatches.assign(runs, 0);
  std::atomic<size_t> nextRun{0};
  Match* const room = typos ? ranking.typoMatches.data() : ranking.matches.data();
  // A plain title that lacks letters the query needs cannot match when keywords are not
  // matched: the test Score makes first, made here before the entry's place is read.
  const bool withTypos = typos || bothStages;
  const auto cannotMatch = [&](const CatalogEntry& entry) {
    if (options_.matchKeywords || !entry.plain || !query.FoldedLacks(entry.mask)) return false;
    if (query.looseDiffers && !query.LooseLacks(entry.mask)) return false;
    return !withTypos || !query.typos || query.BeyondOneTypo(entry.mask);
  };
  const auto scan = [&](size_t t) {
    EntryScorer& scorer = ranking.scorers[t];
    for (size_t run; (run = nextRun.fetch_add(1)) < runs;) {
      const size_t begin = std::min(count, run * per);
      const size_t end = std::min(count, (run + 1) * per);
      Match* const out = room + begin;  // at most end - begin matches
      size_t found = 0;
      for (const std::shared_ptr<CatalogPart>& shared : catalog.parts) {
        const CatalogPart& part = *shared;
        const size_t from = std::max<size_t>(begin, part.first);
        const size_t to = std::min(end, part.first + part.entries.size());
        if (from >= to) continue;
        scorer.UsePart(part);
        for (size_t i = from; i < to; ++i) {
          const CatalogEntry& entry = part.entries[i - part.first];
          if (cannotMatch(entry) || !Wanted(entry)) continue;
          if (typos && (ranking.matched[i / 64] >> (i % 64) & 1) != 0) continue;
          // A lifted entry is scored with every form at once: its lift may put it above matches
          // that the typo stage would otherwise wait for. History orders the matches by the sum;
          // the relevance delivered is capped at 1.
          const double lift = history_.HasLifts() ? history_.LiftOf(static_cast<uint32_t>(i)) : 0.0;
          MatchResult r = scorer.Score(entry, withTypos || lift > 0.0);
          if (r.score <= 0.0 || (firstStage && lift == 0.0 && TypoWanted(r.score))) continue;
          r.score += lift;
          if (firstStage) ranking.matched[i / 64] |= uint64_t{1} << (i % 64);
          const size_t length = entry.plain ? entry.titleSize : CharCount(catalog.TitleOf(entry));
          const auto coverage = static_cast<uint32_t>(r.coverage * 65535.0 + 0.5);
          const auto shortness = static_cast<uint32_t>(1023 - std::min<size_t>(length, 1023));
          const auto earliness = static_cast<uint32_t>(63 - std::min<uint32_t>(r.lead, 63));
          out[found++] = {r.score, coverage << 16 | shortness << 6 | earliness,
                          static_cast<uint32_t>(i)};
        }
      }
      ranking.runMatches[run] = found;
    }
  };
  // By reference: a std::function made of the lambda itself would allocate.
  ForEachInParallel(threads, threads, std::ref(scan));

  // The runs' matches closed up into one heap: the first stage's from the start, the typo
  // stage's after the first stage's matches still to deliver (no entry matches in both, so
  // together they fit the room of every entry).
  Match* const heap = ranking.matches.data();
  const size_t earlier = typos ? ranking.heapSize : 0;
  size_t total = earlier;
  for (size_t run = 0; run < runs; ++run) {
    const size_t found = ranking.runMatches[run];
    if (found != 0 && room + run * per != heap + total) {
      std::memmove(heap + total, room + run * per, found * sizeof(Match));
    }
    total += found;
  }
  // An entry is a duplicate when a namesake of it matches too, in either stage. Counted before
  // the heap is made, while this stage's matches are still the ones after `earlier`.
  if (!typos) ranking.matchesPerSet.assign(catalog.namesakeSizes.size(), 0);
  for (size_t m = earlier; m < total; ++m) {
    const uint32_t set = catalog.Entry(heap[m].entry).namesakes;
    if (set != kNoIndex) ++ranking.matchesPerSet[set];
  }
  ranking.heapSize = total;
  std::make_heap(heap, heap + total, Worse);
  if (!typos) ranking.setDelivered.assign(catalog.namesakeSizes.size(), 0);
}

void HostSearch::Deliver(InfoRecord& record, const CatalogEntry& entry, uint32_t index,
                         double relevance, bool duplicate) {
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
    typs::utf16::AppendUtf8(title, &record.title);
  }
  PaletteInfo& info = record.info;
  info.relevance = relevance;
  if (catalog.numbered) {
    // Written in place: the record has room for any line's number (PaletteInfoNew).
    char digits[kLineNumberDigits + 1];
    const auto written = std::to_chars(digits, digits + sizeof digits, uint64_t{index} + 1);
    record.location.assign(digits, written.ptr);
    info.location = record.location.c_str();
  } else {
    info.location = catalog.locations[place.location].c_str();
  }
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
    // Every entry of the kind, with relevance 0: those chosen lately first, then the others in
    // catalog order.
    const std::vector<uint32_t>& sizes =
        options_.hideHidden ? catalog.namesakeVisibleSizes : catalog.namesakeSizes;
    const std::vector<uint32_t>& recent = history_.recent();
    while (nextRecent_ < recent.size() || nextEntry_ < catalog.size()) {
      const bool fromHistory = nextRecent_ < recent.size();
      const auto index = static_cast<uint32_t>(fromHistory ? recent[nextRecent_++] : nextEntry_++);
      if (!fromHistory && history_.IsRecent(index)) continue;
      const CatalogEntry& entry = catalog.Entry(index);
      if (!Wanted(entry)) continue;
      const uint32_t set = entry.namesakes;
      if (set != kNoIndex) {
        if (!includeDuplicates && ranking_->setDelivered[set]) continue;
        ranking_->setDelivered[set] = 1;
      }
      Deliver(record, entry, index, 0.0, set != kNoIndex && sizes[set] > 1);
      return true;
    }
    stage_ = Stage::kEnded;
    return false;
  }
  while (stage_ == Stage::kRanked || stage_ == Stage::kTypos) {
    Ranking& ranking = *ranking_;
    Match* const heap = ranking.matches.data();
    while (ranking.heapSize > 0) {
      if (stage_ == Stage::kRanked && ranking.typosPending && heap[0].score <= kTypoCeiling) {
        break;
      }
      std::pop_heap(heap, heap + ranking.heapSize, Worse);
      const Match match = heap[--ranking.heapSize];
      const CatalogEntry& entry = catalog.Entry(match.entry);
      const uint32_t set = entry.namesakes;
      if (set != kNoIndex) {
        if (!includeDuplicates && ranking.setDelivered[set]) continue;
        ranking.setDelivered[set] = 1;
      }
      Deliver(record, entry, match.entry, std::min(match.score, 1.0),
              set != kNoIndex && ranking.matchesPerSet[set] > 1);
      return true;
    }
    if (stage_ == Stage::kRanked && ranking.typosPending) {
      // Only now that every match above the best typo score is delivered: the typo stage.
      Rank(true);
      stage_ = Stage::kTypos;
    } else {
      stage_ = Stage::kEnded;
    }
  }
  return false;
}

}  // namespace tyrt

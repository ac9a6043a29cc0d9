// Namesakes across the parts of a catalog being joined: the sets of entries of one kind and
// title, found bucket by bucket, and the first entry that repeats another at its location.
#ifndef HOSTRUNTIME_CATALOG_NAMESAKES_H
#define HOSTRUNTIME_CATALOG_NAMESAKES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "catalog.h"
#include "title_buckets.h"

namespace tyrt {

class NamesakeFinder {
 public:
  // `buckets`: each part's entries by their titles' hashes, the parts in catalog order;
  // `lineOf`: the line of the entry of a catalog index, for a repeat's message.
  NamesakeFinder(Catalog& catalog, std::vector<TitleBuckets*> buckets,
                 std::function<uint32_t(uint32_t)> lineOf);

  // First each bucket's sets and repeats (any threads, a bucket each), then the sets' numbers
  // across buckets (one thread), then each entry's set and each set's sizes (a bucket each).
  void FindSets(size_t bucket);
  void NumberSets();
  void MarkEntries(size_t bucket);

  // The first entry in line order that repeats another, once every bucket's sets are found.
  std::optional<CatalogError> FirstRepeat();

 private:
  struct Member {
    uint32_t entry;
    uint32_t set;  // within the bucket
  };
  struct Bucket {
    std::vector<Member> members;  // kept from the first step to the second, so 8 bytes each
    uint32_t sets = 0;
    uint32_t firstSet = 0;
    std::optional<CatalogError> repeat;
  };
  // An entry's title, at hand for comparing namesakes.
  struct Text {
    const char* bytes;
    uint16_t size;
    EntryKind kind;
    uint32_t place;
  };
  // A title of the same hash as an earlier one.
  struct Match {
    uint32_t title;    // in the bucket's titles
    uint32_t earlier;  // the first title of the same hash
  };

  // The bucket's titles in catalog order, and their texts; the lists read are given back.
  void GatherTitles(size_t bucket, std::vector<HashedTitle>& titles, std::vector<Text>& texts);
  // The titles that share their title with an earlier one.
  static std::vector<Match> MatchTitles(const std::vector<HashedTitle>& titles,
                                        const std::vector<Text>& texts);
  // Sets numbered within the bucket, and the first entry that repeats another's location.
  void GroupMatches(Bucket& bucket, const std::vector<HashedTitle>& titles,
                    const std::vector<Text>& texts, const std::vector<Match>& matches);

  Catalog& c_;
  std::vector<TitleBuckets*> parts_;
  std::function<uint32_t(uint32_t)> lineOf_;
  std::vector<Bucket> buckets_ = std::vector<Bucket>(kTitleBuckets);
  // Buckets whose lists are read, per run of kReleasedTogether buckets.
  static constexpr size_t kReleasedTogether = 32;
  std::atomic<size_t> read_[kTitleBuckets / kReleasedTogether] = {};
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_NAMESAKES_H

// Hits and hit lists: a hit keeps copies of all its values in one buffer of its own.
#ifndef SEARCHCLIENT_SEARCH_HIT_H
#define SEARCHCLIENT_SEARCH_HIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KRSearchClient.h"

namespace krsearch {

// One hit: a score (0 until set) and named attributes in the order they were first set.
//
// The attributes live in one growing buffer of UTF-16 records, each a header of two 32-bit
// lengths (name, value; kNoValue for a null value) followed by the name's and the value's code
// units, so a typical hit costs one allocation for all its values.
class Hit final : public SearchHit {
 public:
  static constexpr uint32_t kNoValue = 0xFFFFFFFFu;

  Hit() = default;
  Hit(const Hit&) = delete;
  Hit& operator=(const Hit&) = delete;
  ~Hit();

  int32_t SetScore(double score) override;
  // Copies both strings. A null value records the attribute without a value; setting a name
  // again replaces its value and keeps its position. A null name: nonzero, nothing recorded.
  int32_t SetAttribute(const char16_t* name, const char16_t* value) override;

  double score() const { return score_; }
  uint32_t attribute_count() const { return count_; }
  size_t code_units() const { return size_; }

  // Calls visit(name, name_length, value, value_length) per attribute in order; value is null
  // for an attribute without a value.
  template <typename Visit>
  void ForEachAttribute(Visit&& visit) const;

  // Marks the hit as held by a list; false when some list already holds it.
  bool Adopt() {
    if (adopted_) return false;
    adopted_ = true;
    return true;
  }

 private:
  static constexpr uint32_t kHeaderUnits = 4;

  static uint32_t ReadLength(const char16_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 16);
  }
  static void WriteLength(char16_t* at, uint32_t length) {
    at[0] = static_cast<char16_t>(length & 0xFFFF);
    at[1] = static_cast<char16_t>(length >> 16);
  }
  bool Reserve(size_t units);

  double score_ = 0.0;
  char16_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  bool adopted_ = false;
};

template <typename Visit>
void Hit::ForEachAttribute(Visit&& visit) const {
  const char16_t* at = data_;
  const char16_t* end = data_ + size_;
  while (at < end) {
    const uint32_t name_length = ReadLength(at);
    const uint32_t value_length = ReadLength(at + 2);
    const char16_t* name = at + kHeaderUnits;
    const char16_t* value = name + name_length;
    if (value_length == kNoValue) {
      visit(name, size_t{name_length}, static_cast<const char16_t*>(nullptr), size_t{0});
      at = value;
    } else {
      visit(name, size_t{name_length}, value, size_t{value_length});
      at = value + value_length;
    }
  }
}

// A list that owns its hits, in the order they were added.
class HitList final : public SearchHitList {
 public:
  HitList() = default;
  HitList(const HitList&) = delete;
  HitList& operator=(const HitList&) = delete;
  ~HitList() { Clear(); }

  bool IsEmpty() override { return hits_.empty(); }
  int32_t Clear() override;
  // Takes `hit` over. Null, or a hit some list already holds: nonzero, ignored.
  int32_t Add(SearchHit* hit) override;

  const std::vector<Hit*>& hits() const { return hits_; }

 private:
  std::vector<Hit*> hits_;
};

}  // namespace krsearch

#endif  // SEARCHCLIENT_SEARCH_HIT_H

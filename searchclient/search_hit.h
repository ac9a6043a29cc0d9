// Hits and hit lists: a hit keeps copies of all its values in one buffer of its own.
#ifndef SEARCHCLIENT_SEARCH_HIT_H
#define SEARCHCLIENT_SEARCH_HIT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "KRSearchClient.h"

namespace krsearch {

// One hit under construction: a score (0 until set) and named attributes in the order they were
// first set. Once a list takes it over the hit is the list's, and the object goes back to a pool
// of the calling thread's, so that building the next hit allocates nothing.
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

  // A hit from the calling thread's pool of hits that lists took over, or a new one; null when
  // out of memory.
  static Hit* Make();
  // True while the hit is being built: from Make until a list takes it over.
  bool building() const { return building_; }
  // The list has copied the values: empties the hit and keeps it for a later Make.
  void Recycle();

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
  bool building_ = true;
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

// A list of hits in the order they were added. Add copies a hit's values into the list's own
// arena, one compact record per hit with the attribute names interned once per list, and takes
// the hit object back for reuse; Clear rewinds the arena and keeps its memory for the next
// batch. The list also keeps the exact size of its XML up to date as hits are added, so that
// the rendering writes once into one allocation of exactly that size.
class HitList final : public SearchHitList {
 public:
  // One hit as the list holds it, for the writer.
  struct View {
    const char* score_text;  // the score as WriteScore spells it, not NUL-terminated
    size_t score_length;
    uint32_t count;              // attributes
    const uint32_t* attributes;  // per attribute: name id, value length (Hit::kNoValue: none)
    const char16_t* values;      // the values' code units, back to back
  };
  // One interned name, followed by kTextPadding NULs in `padded`, and its escaped UTF-8 size.
  struct Name {
    std::u16string padded;
    size_t length;
    size_t escaped_bytes;
    std::u16string_view text() const { return {padded.data(), length}; }
  };

  HitList() = default;
  HitList(const HitList&) = delete;
  HitList& operator=(const HitList&) = delete;
  ~HitList();

  bool IsEmpty() override { return count_ == 0; }
  int32_t Clear() override;
  // Takes `hit` over. Null, or a hit some list already took: nonzero, ignored. Out of memory:
  // nonzero, and the hit is gone all the same (the caller gave it up).
  int32_t Add(SearchHit* hit) override;

  uint64_t size() const { return count_; }
  // The bytes of the list's XML, exactly, NUL aside.
  size_t xml_bytes() const { return xml_bytes_; }
  const Name& name(uint32_t id) const { return names_[id]; }

  // Calls visit(const View&) per hit in order.
  template <typename Visit>
  void ForEachHit(Visit&& visit) const;

 private:
  struct Chunk {
    Chunk* next;
    size_t capacity;  // bytes of data
    size_t used;
    alignas(8) unsigned char data[1];
  };
  // A record: the attribute count and the values' code units as variable-length numbers, the
  // score's text after its length byte, then (4-byte aligned) a name id and a value length per
  // attribute, then the values; records are 4-byte aligned.
  static size_t VarintSize(uint32_t value) {
    size_t size = 1;
    while (value >= 0x80) {
      value >>= 7;
      ++size;
    }
    return size;
  }
  static unsigned char* WriteVarint(unsigned char* at, uint32_t value) {
    while (value >= 0x80) {
      *at++ = static_cast<unsigned char>(value | 0x80);
      value >>= 7;
    }
    *at++ = static_cast<unsigned char>(value);
    return at;
  }
  static const unsigned char* ReadVarint(const unsigned char* at, uint32_t* value) {
    uint32_t result = 0;
    for (int shift = 0;; shift += 7) {
      const unsigned char byte = *at++;
      result |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    *value = result;
    return at;
  }
  static size_t AlignTo4(size_t offset) { return (offset + 3) & ~size_t{3}; }

  // Room for `bytes` (a multiple of 8) in the arena; null when out of memory.
  unsigned char* Allocate(size_t bytes);
  // The id of `name` (`length` units), the attribute's position `hint` tried first; throws
  // std::bad_alloc when it cannot be stored.
  uint32_t Intern(const char16_t* name, size_t length, uint32_t hint);

  Chunk* first_ = nullptr;
  Chunk* current_ = nullptr;
  uint64_t count_ = 0;
  size_t xml_bytes_ = 0;
  std::deque<Name> names_;  // stable addresses for the views in names_by_text_
  std::unordered_map<std::u16string_view, uint32_t> names_by_text_;
};

template <typename Visit>
void HitList::ForEachHit(Visit&& visit) const {
  for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
    const unsigned char* at = chunk->data;
    const unsigned char* end = chunk->data + chunk->used;
    while (at < end) {
      const unsigned char* const record = at;
      View view;
      uint32_t units;
      at = ReadVarint(at, &view.count);
      at = ReadVarint(at, &units);
      view.score_length = *at++;
      view.score_text = reinterpret_cast<const char*>(at);
      at = record + AlignTo4(static_cast<size_t>(at + view.score_length - record));
      view.attributes = reinterpret_cast<const uint32_t*>(at);
      view.values = reinterpret_cast<const char16_t*>(at + 8 * size_t{view.count});
      visit(view);
      at = record +
           AlignTo4(static_cast<size_t>(at - record) + 8 * size_t{view.count} + 2 * size_t{units});
    }
    if (chunk == current_) break;  // chunks past the current one are kept for reuse, empty
  }
}

}  // namespace krsearch

#endif  // SEARCHCLIENT_SEARCH_HIT_H

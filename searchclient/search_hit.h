// Hits and hit lists: a hit keeps copies of all its values in one buffer of its own.
#ifndef SEARCHCLIENT_SEARCH_HIT_H
#define SEARCHCLIENT_SEARCH_HIT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KRSearchClient.h"

namespace krsearch {

// One hit under construction: a score (0 until set) and named attributes in the order they were
// first set. Once a list takes it over the hit is the list's, and the object goes back to a pool
// of the calling thread's, so that building the next hit allocates nothing.
//
// Each value is escaped once, as it is set, into the UTF-8 the hit-list XML writes it in; the
// names are kept as UTF-16, since names that differ may be written alike. Both go into buffers
// that the object keeps from hit to hit.
class Hit final : public SearchHit {
 public:
  static constexpr size_t kNoValue = SIZE_MAX;

  struct Attribute {
    size_t nameAt;      // units into names()
    size_t nameLength;  // units
    size_t valueAt;     // bytes into values()
    size_t valueBytes;  // escaped; kNoValue for an attribute without a value
    size_t valueUnits;  // as set
  };

  Hit() = default;
  Hit(const Hit&) = delete;
  Hit& operator=(const Hit&) = delete;
  ~Hit();

  int32_t SetScore(double score) override;
  // Copies both strings. A null value records the attribute without a value; setting a name
  // again replaces its value and keeps its position. A null name: nonzero, nothing recorded.
  int32_t SetAttribute(const char16_t* name, const char16_t* value) override;

  double score() const { return score_; }
  uint32_t attributeCount() const { return count_; }
  const Attribute& attribute(uint32_t index) const { return attributes_[index]; }
  // The names back to back, readable kTextPadding units past each name's end.
  const char16_t* names() const { return names_; }
  // The escaped values back to back in the order of their attributes, readable kValueSlack
  // bytes past each value's end.
  const char* values() const { return values_; }
  size_t valuesBytes() const { return valuesSize_; }

  // Bytes past a value's end that values() may read.
  static constexpr size_t kValueSlack = 32;

  // A hit from the calling thread's pool of hits that lists took over, or a new one; null when
  // out of memory.
  static Hit* Make();
  // True while the hit is being built: from Make until a list takes it over.
  bool building() const { return building_; }
  // The list has copied the values: empties the hit and keeps it for a later Make.
  void Recycle();

 private:
  // Room for `more` units past the names, `more` bytes past the values, one more attribute.
  bool ReserveNames(size_t more) {
    return namesSize_ + more <= namesCapacity_ || GrowNames(namesSize_ + more);
  }
  bool ReserveValues(size_t more) {
    return valuesSize_ + more <= valuesCapacity_ || GrowValues(valuesSize_ + more);
  }
  bool ReserveAttribute() { return count_ < attributeCapacity_ || GrowAttributes(); }
  bool GrowNames(size_t units);
  bool GrowValues(size_t bytes);
  bool GrowAttributes();
  // Escapes `value` past the values' end, up to its NUL or `limit` units: its escaped bytes in
  // `*bytes`, the units read in `*units`. False when out of memory.
  bool AppendValue(const char16_t* value, size_t limit, size_t* bytes, size_t* units);

  double score_ = 0.0;
  Attribute* attributes_ = nullptr;
  uint32_t count_ = 0;
  uint32_t attributeCapacity_ = 0;
  char16_t* names_ = nullptr;
  size_t namesSize_ = 0;
  size_t namesCapacity_ = 0;
  char* values_ = nullptr;
  size_t valuesSize_ = 0;
  size_t valuesCapacity_ = 0;
  // Code units as a hit's size is bounded: 4 per attribute, its name's and its value's.
  size_t units_ = 0;
  // The attributes of this object's last hit, whose entries and names are kept until
  // overwritten, and whether every attribute so far has the name the last hit had there.
  uint32_t previousCount_ = 0;
  bool namesAsBefore_ = true;
  bool building_ = true;
};

// A list of hits in the order they were added. Add escapes a hit's values into the list's own
// arena once, as the UTF-8 they are written in, one compact record per hit with the attribute
// names interned once per list, and takes the hit object back for reuse; Clear rewinds the arena
// and keeps its memory for the next batch. The list also keeps the exact size of its XML up to
// date as hits are added, so that the rendering copies the records once into one allocation of
// that size.
class HitList final : public SearchHitList {
 public:
  // Bytes past a record's end, and past the end of a name's markup, that the rendering may read.
  static constexpr size_t kReadSlack = 32;

  // One interned name, in one block with its data: its text, followed by kTextPadding NULs, and
  // the markup that opens its attribute, `<attribute name="NAME" value="`, escaped, followed by
  // kReadSlack bytes.
  struct Name {
    size_t length;  // units of text
    size_t markupBytes;
    const char16_t* text;
    const char* markup;
    std::u16string_view view() const { return {text, length}; }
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
  size_t xmlBytes() const { return xmlBytes_; }
  const Name& name(size_t id) const { return *names_[id]; }

  // A record: the attribute count as a variable-length number, the score's text after its
  // length byte, then per attribute a variable-length number, the name id times two plus one
  // when the attribute has a value, and for a value its escaped UTF-8 size as a variable-length
  // number and the bytes. Calls visit(record) per hit in order, each followed by kReadSlack
  // readable bytes.
  template <typename Visit>
  void ForEachRecord(Visit&& visit) const;

  static const unsigned char* ReadVarint(const unsigned char* at, size_t* value) {
    size_t result = *at++;
    if (result < 0x80) {
      *value = result;
      return at;
    }
    result &= 0x7F;
    for (int shift = 7;; shift += 7) {
      const unsigned char byte = *at++;
      result |= static_cast<size_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    *value = result;
    return at;
  }

 private:
  struct Chunk {
    Chunk* next;
    size_t capacity;  // bytes of data, kReadSlack past them aside
    size_t used;
    alignas(8) unsigned char data[1];
  };
  static size_t VarintSize(size_t value) {
    size_t size = 1;
    while (value >= 0x80) {
      value >>= 7;
      ++size;
    }
    return size;
  }
  static unsigned char* WriteVarint(unsigned char* at, size_t value) {
    while (value >= 0x80) {
      *at++ = static_cast<unsigned char>(value | 0x80);
      value >>= 7;
    }
    *at++ = static_cast<unsigned char>(value);
    return at;
  }

  // At least `bytes` writable bytes at the arena's end, not yet taken; null when out of memory.
  unsigned char* Room(size_t bytes);
  // The id of `name` (`length` units, readable kTextPadding units past its end), a new one when
  // the list has not met it; throws std::bad_alloc when it cannot be stored.
  uint32_t Intern(const char16_t* name, size_t length);

  Chunk* first_ = nullptr;
  Chunk* current_ = nullptr;
  uint64_t count_ = 0;
  size_t xmlBytes_ = 0;
  struct FreeName {
    void operator()(Name* name) const { std::free(name); }
  };
  // A list that met only a few names looks them up one by one; past kLinearNames it indexes
  // them, and an empty index means the names are looked up one by one.
  static constexpr size_t kLinearNames = 8;
  std::vector<std::unique_ptr<Name, FreeName>> names_;
  std::unordered_map<std::u16string_view, uint32_t> namesByText_;
};

template <typename Visit>
void HitList::ForEachRecord(Visit&& visit) const {
  for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
    const unsigned char* at = chunk->data;
    const unsigned char* const end = chunk->data + chunk->used;
    while (at < end) at = visit(at);
    if (chunk == current_) break;  // chunks past the current one are kept for reuse, empty
  }
}

}  // namespace krsearch

#endif  // SEARCHCLIENT_SEARCH_HIT_H

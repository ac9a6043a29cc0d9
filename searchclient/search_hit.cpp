#include "search_hit.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hit_list_writer.h"
#include "krsearch_result_codes.h"
#include "large_blocks/large_blocks.h"
#include "page_reads/page_reads.h"
#include "thread_slot.h"
#include "utf.h"
#include "xml_escape.h"

namespace krsearch {
namespace {

// Room for a typical palette hit's five attributes, so that each buffer is allocated once.
constexpr size_t kInitialAttributes = 8;
constexpr size_t kInitialNameUnits = 128;
constexpr size_t kInitialValueBytes = 1024;
// The most code units one hit holds, counting kHeaderUnits per attribute: the size of a hit fits
// in 32 bits on every machine, with room for one more attribute's header. Past it SetAttribute
// fails as out of memory.
constexpr size_t kMaxUnits = 0xFFFFFFF0u;
constexpr size_t kHeaderUnits = 4;

// The most bytes the variable-length numbers of one attribute's record take, 7 bits a byte: its
// field (a 32-bit name id, doubled, plus one: 33 bits) and its value's size (64 bits).
constexpr size_t kMaxFieldBytes = 5;
constexpr size_t kMaxValueSizeBytes = 10;

// Names repeat from batch to batch, so Clear keeps them; a list that met more than this many
// (a host that names its attributes anew for every hit) lets them go, which bounds its memory.
constexpr size_t kMostNamesKept = 4096;

// Hits that lists took over, kept per thread for the next hits built there. A handful suffice:
// a search builds one hit at a time.
class HitPool {
 public:
  HitPool() = default;
  HitPool(const HitPool&) = delete;
  HitPool& operator=(const HitPool&) = delete;
  // A hit built or added later in the thread's exit, by another thread-local object's
  // destructor, is allocated and freed on its own.
  ~HitPool() {
    for (size_t i = 0; i < size_; ++i) delete hits_[i];
    size_ = 0;
    closed_ = true;
  }
  Hit* Take() { return size_ == 0 ? nullptr : hits_[--size_]; }
  // False when full: the caller deletes the hit.
  bool Keep(Hit* hit) {
    if (size_ == kCapacity || closed_) return false;
    hits_[size_++] = hit;
    return true;
  }

 private:
  static constexpr size_t kCapacity = 8;
  Hit* hits_[kCapacity] = {};
  size_t size_ = 0;
  bool closed_ = false;

 public:
  // Every live pool, so that a leak checker at exit sees the pools of threads still ending as
  // held (a thread key's values are not among the roots it scans).
  HitPool* previous_ = nullptr;
  HitPool* next_ = nullptr;
};

std::mutex gLivePoolsLock;
HitPool* gLivePools = nullptr;

void Enlist(HitPool* pool) {
  std::lock_guard<std::mutex> guard(gLivePoolsLock);
  pool->next_ = gLivePools;
  if (gLivePools != nullptr) gLivePools->previous_ = pool;
  gLivePools = pool;
}

void Unlist(HitPool* pool) {
  std::lock_guard<std::mutex> guard(gLivePoolsLock);
  if (pool->previous_ != nullptr) {
    pool->previous_->next_ = pool->next_;
  } else {
    gLivePools = pool->next_;
  }
  if (pool->next_ != nullptr) pool->next_->previous_ = pool->previous_;
}

void FreePool(void* value) {
  auto* pool = static_cast<HitPool*>(value);
  Unlist(pool);
  delete pool;
}

// Per thread, made at the thread's first recycled hit; without one, hits are simply deleted.
ThreadSlot gPools(FreePool);

HitPool* PoolOfThisThread(bool make) {
  auto* pool = static_cast<HitPool*>(gPools.get());
  if (pool != nullptr || !make) return pool;
  pool = new (std::nothrow) HitPool;
  if (pool != nullptr && !gPools.set(pool)) {
    delete pool;
    return nullptr;
  }
  if (pool != nullptr) Enlist(pool);
  return pool;
}

// The arena grows by chunks of at least this many bytes, doubling up to the largest size.
constexpr size_t kFirstChunkBytes = size_t{64} << 10;
constexpr size_t kLargestChunkBytes = size_t{4} << 20;

}  // namespace

Hit* Hit::Make() {
  HitPool* pool = PoolOfThisThread(false);
  if (Hit* hit = pool != nullptr ? pool->Take() : nullptr) {
    hit->building_ = true;
    hit->namesAsBefore_ = true;
    return hit;
  }
  return new (std::nothrow) Hit();
}

void Hit::Recycle() {
  score_ = 0.0;
  previousCount_ = count_;
  count_ = 0;
  namesSize_ = 0;
  valuesSize_ = 0;
  units_ = 0;
  building_ = false;
  // A hit that grew far beyond a typical one gives its buffers back rather than keep them idle.
  if (namesCapacity_ > 4 * kInitialNameUnits) {
    std::free(names_);
    names_ = nullptr;
    namesCapacity_ = 0;
    previousCount_ = 0;
  }
  if (valuesCapacity_ > 4 * kInitialValueBytes) {
    std::free(values_);
    values_ = nullptr;
    valuesCapacity_ = 0;
  }
  if (attributeCapacity_ > 4 * kInitialAttributes) {
    std::free(attributes_);
    attributes_ = nullptr;
    attributeCapacity_ = 0;
    previousCount_ = 0;
  }
  HitPool* pool = PoolOfThisThread(true);
  if (pool == nullptr || !pool->Keep(this)) delete this;
}

Hit::~Hit() {
  std::free(attributes_);
  std::free(names_);
  std::free(values_);
}

int32_t Hit::SetScore(double score) {
  if (!building_) return kInvalidArgument;
  score_ = score;
  return kOk;
}

namespace {

// Grows `*data` (`*capacity` elements of `size` bytes, `padding` more past them) to hold at least
// `needed` elements, doubling from `initial`; false when out of memory.
bool Grow(void** data, size_t* capacity, size_t needed, size_t initial, size_t size,
          size_t padding) {
  if (needed <= *capacity) return true;
  size_t grown = *capacity == 0 ? initial : *capacity * 2;
  if (grown < needed) grown = needed;
  if (grown > (SIZE_MAX - padding) / size) return false;
  void* moved = std::realloc(*data, grown * size + padding);
  if (moved == nullptr) return false;
  *data = moved;
  *capacity = grown;
  return true;
}

}  // namespace

bool Hit::GrowNames(size_t units) {
  void* data = names_;
  const bool ok = Grow(&data, &namesCapacity_, units, kInitialNameUnits, sizeof(char16_t),
                       kTextPadding * sizeof(char16_t));
  names_ = static_cast<char16_t*>(data);
  return ok;
}

bool Hit::GrowValues(size_t bytes) {
  void* data = values_;
  const bool ok = Grow(&data, &valuesCapacity_, bytes, kInitialValueBytes, 1, kValueSlack);
  values_ = static_cast<char*>(data);
  return ok;
}

bool Hit::GrowAttributes() {
  size_t capacity = attributeCapacity_;
  void* data = attributes_;
  const bool ok =
      Grow(&data, &capacity, size_t{count_} + 1, kInitialAttributes, sizeof(Attribute), 0);
  attributes_ = static_cast<Attribute*>(data);
  attributeCapacity_ = static_cast<uint32_t>(capacity);
  return ok;
}

namespace {

// Copies the units of `text` up to its NUL or `limit` units to `out`, which has room for `limit`
// units and kTextPadding more that may be overwritten; yields the units copied.
inline size_t CopyUntilNul(char16_t* out, const char16_t* text, size_t limit) {
  size_t at = 0;
  while (at < limit) {
#if defined(__SSE2__)
    if (typs::page_reads::BlockStaysInPage(text + at)) {
      const __m128i block = typs::page_reads::LoadBlockInPage(text + at);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), block);
      const unsigned nul =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, _mm_setzero_si128())));
      const size_t count = limit - at < 8 ? limit - at : 8;
      const size_t before = nul == 0 ? 8 : static_cast<size_t>(__builtin_ctz(nul)) / 2;
      if (before < count) return at + before;
      at += count;
      continue;
    }
#endif
    if (text[at] == 0) return at;
    out[at] = text[at];
    ++at;
  }
  return at;
}

}  // namespace

namespace {

// Whether `a` and `b` hold the same `length` units; both are readable kTextPadding units past
// their ends.
inline bool SameUnitsPadded(const char16_t* a, const char16_t* b, size_t length) {
#if defined(__SSE2__)
  for (size_t at = 0; at < length; at += 8) {
    const __m128i same = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
    const size_t count = length - at < 8 ? length - at : 8;
    const unsigned wanted = (1u << (2 * count)) - 1;
    if ((static_cast<unsigned>(_mm_movemask_epi8(same)) & wanted) != wanted) return false;
  }
  return true;
#else
  return std::memcmp(a, b, length * sizeof(char16_t)) == 0;
#endif
}

}  // namespace

// Whether the NUL-terminated `name` is the `length` units at `kept`, which is readable
// kTextPadding units past them.
inline bool SameAsKept(const char16_t* name, const char16_t* kept, size_t length) {
#if defined(__SSE2__)
  for (size_t at = 0;; at += 8) {
    if (!typs::page_reads::BlockStaysInPage(name + at)) break;
    const __m128i block = typs::page_reads::LoadBlockInPage(name + at);
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + at)))));
    const size_t left = length - at;
    if (left >= 8) {
      if (same != 0xFFFF) return false;
      continue;
    }
    const unsigned wanted = (1u << (2 * left)) - 1;
    const unsigned nul =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, _mm_setzero_si128())));
    return (same & wanted) == wanted && ((nul >> (2 * left)) & 1) != 0;
  }
#endif
  for (size_t at = 0; at < length; ++at) {
    if (name[at] != kept[at]) return false;  // a NUL in `name` too
  }
  return name[length] == 0;
}

bool Hit::AppendValue(const char16_t* value, size_t limit, size_t* bytes, size_t* units) {
  const char16_t* at = value;
  size_t written = 0;
  // Also an empty value gets a buffer to be copied from.
  if (!ReserveValues(2 * xml_escape::kEscapeStepRoom)) return false;
  for (;;) {
    char* const start = values_ + valuesSize_;
    written = static_cast<size_t>(
        xml_escape::EscapeUntilNul(start + written, values_ + valuesCapacity_, value, &at, limit) -
        start);
    if (*at == 0 || static_cast<size_t>(at - value) >= limit) break;
    if (!ReserveValues(written + 2 * xml_escape::kEscapeStepRoom)) return false;
  }
  *bytes = written;
  *units = static_cast<size_t>(at - value);
  return true;
}

int32_t Hit::SetAttribute(const char16_t* name, const char16_t* value) {
  if (name == nullptr || !building_) return kInvalidArgument;
  size_t nameLength = 0;
  Attribute* found = nullptr;
  // A name that this object's last hit had at the same place is in the names already, where it
  // goes now, and differs from the names before it: neither copied nor compared again.
  if (namesAsBefore_ && count_ < previousCount_ &&
      SameAsKept(name, names_ + attributes_[count_].nameAt, attributes_[count_].nameLength)) {
    nameLength = attributes_[count_].nameLength;
  } else {
    namesAsBefore_ = false;
    // The name goes at the names' end first; it stays there only when it is new.
    for (;;) {
      if (!ReserveNames(nameLength + kInitialNameUnits / 4)) return kOutOfMemory;
      const size_t room = namesCapacity_ - namesSize_ - nameLength;
      const size_t copied = CopyUntilNul(names_ + namesSize_ + nameLength, name + nameLength, room);
      nameLength += copied;
      if (copied < room) break;
      if (nameLength > kMaxUnits) return kOutOfMemory;
    }
    if (nameLength > kMaxUnits) return kOutOfMemory;
    const char16_t* const copiedName = names_ + namesSize_;
    for (uint32_t i = 0; i < count_; ++i) {
      Attribute& attribute = attributes_[i];
      if (attribute.nameLength == nameLength &&
          SameUnitsPadded(names_ + attribute.nameAt, copiedName, nameLength)) {
        found = &attribute;
        break;
      }
    }
  }
  // The units this hit may still take: a new attribute takes its header and name too; a
  // replaced value gives its units back.
  size_t units = units_;
  if (found != nullptr) {
    units -= found->valueUnits;
  } else {
    units += kHeaderUnits + nameLength;
    if (units > kMaxUnits) return kOutOfMemory;
    if (!ReserveAttribute()) return kOutOfMemory;
  }

  size_t valueBytes = kNoValue;
  size_t valueUnits = 0;
  size_t escaped = 0;
  if (value != nullptr) {
    if (!AppendValue(value, kMaxUnits - units, &escaped, &valueUnits) || value[valueUnits] != 0) {
      return kOutOfMemory;
    }
    valueBytes = escaped;
  }
  if (found == nullptr) {
    Attribute& attribute = attributes_[count_++];
    attribute.nameAt = namesSize_;
    attribute.nameLength = nameLength;
    attribute.valueAt = valuesSize_;
    attribute.valueBytes = valueBytes;
    attribute.valueUnits = valueUnits;
    namesSize_ += nameLength;
    valuesSize_ += escaped;
  } else {
    // The values stay back to back in the order of their attributes: the new value, escaped
    // past the end, goes in place of the old one, and the values behind it move.
    char* const oldValue = values_ + found->valueAt;
    const size_t oldBytes = found->valueBytes == kNoValue ? 0 : found->valueBytes;
    char* const behind = oldValue + oldBytes;
    char* const end = values_ + valuesSize_;
    std::rotate(oldValue, behind, end + escaped);  // behind, new value, old value
    std::rotate(oldValue, oldValue + (end - behind), oldValue + (end - behind) + escaped);
    for (Attribute* later = found + 1; later < attributes_ + count_; ++later) {
      later->valueAt = later->valueAt - oldBytes + escaped;
    }
    valuesSize_ = valuesSize_ - oldBytes + escaped;
    found->valueBytes = valueBytes;
    found->valueUnits = valueUnits;
  }
  units_ = units + valueUnits;
  return kOk;
}

HitList::~HitList() {
  for (Chunk* chunk = first_; chunk != nullptr;) {
    Chunk* next = chunk->next;
    typs::large_blocks::Free(chunk);
    chunk = next;
  }
}

int32_t HitList::Clear() {
  // Every chunk: a record too large for one chunk may have left it empty and gone to a later one.
  for (Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) chunk->used = 0;
  current_ = first_;
  count_ = 0;
  xmlBytes_ = 0;
  if (names_.size() > kMostNamesKept) {
    namesByText_.clear();
    names_.clear();
  }
  return kOk;
}

unsigned char* HitList::Room(size_t bytes) {
  // The current chunk, else the next one kept from before a Clear, else a new one.
  while (current_ != nullptr && current_->capacity - current_->used < bytes) {
    if (current_->next == nullptr) break;
    current_ = current_->next;
  }
  if (current_ == nullptr || current_->capacity - current_->used < bytes) {
    size_t capacity = current_ == nullptr ? kFirstChunkBytes : current_->capacity * 2;
    if (capacity > kLargestChunkBytes) capacity = kLargestChunkBytes;
    if (capacity < bytes) capacity = bytes;
    if (capacity > SIZE_MAX - offsetof(Chunk, data) - kReadSlack) return nullptr;
    auto* chunk = static_cast<Chunk*>(
        typs::large_blocks::Allocate(offsetof(Chunk, data) + capacity + kReadSlack));
    if (chunk == nullptr) return nullptr;
    chunk->next = nullptr;
    chunk->capacity = capacity;
    chunk->used = 0;
    if (current_ == nullptr) {
      first_ = chunk;
    } else {
      current_->next = chunk;  // current_ is the last chunk here
    }
    current_ = chunk;
  }
  return current_->data + current_->used;
}

uint32_t HitList::Intern(const char16_t* name, size_t length) {
  if (namesByText_.empty()) {
    for (size_t id = 0; id < names_.size(); ++id) {
      if (names_[id]->length == length && SameUnitsPadded(names_[id]->text, name, length)) {
        return static_cast<uint32_t>(id);
      }
    }
  } else {
    auto found = namesByText_.find(std::u16string_view(name, length));
    if (found != namesByText_.end()) return found->second;
  }
  // The block below takes fewer than 16 bytes a unit and 64 more: its size cannot overflow.
  if (length > (SIZE_MAX / 16) - kAttributeOpen.size() - kAttributeValue.size() - 64) {
    throw std::bad_alloc();
  }
  const size_t textBytes = (length + kTextPadding) * sizeof(char16_t);
  // Room for the escaping's slack past the markup too.
  const size_t markupRoom =
      kAttributeOpen.size() + EscapedUtf8Room(length) + kAttributeValue.size() + kReadSlack;
  if (names_.capacity() == 0) names_.reserve(kLinearNames);
  auto* made = static_cast<Name*>(std::malloc(sizeof(Name) + textBytes + markupRoom));
  if (made == nullptr) throw std::bad_alloc();
  auto* text = reinterpret_cast<char16_t*>(made + 1);
  std::memcpy(text, name, length * sizeof(char16_t));
  std::fill(text + length, text + length + kTextPadding, u'\0');
  char* const markup = reinterpret_cast<char*>(text) + textBytes;
  char* at = markup;
  std::memcpy(at, kAttributeOpen.data(), kAttributeOpen.size());
  at = WriteEscapedUtf8Padded(at + kAttributeOpen.size(), text, length);
  std::memcpy(at, kAttributeValue.data(), kAttributeValue.size());
  at += kAttributeValue.size();
  std::memset(at, 0, kReadSlack);
  *made = Name{length, static_cast<size_t>(at - markup), text, markup};
  std::unique_ptr<Name, FreeName> owned(made);
  const auto id = static_cast<uint32_t>(names_.size());
  names_.push_back(std::move(owned));
  if (names_.size() > kLinearNames) {
    try {
      if (namesByText_.empty()) {
        for (size_t i = 0; i < names_.size(); ++i) {
          namesByText_.emplace(names_[i]->view(), static_cast<uint32_t>(i));
        }
      } else {
        namesByText_.emplace(names_.back()->view(), id);
      }
    } catch (const std::bad_alloc&) {
      // Without its index the list looks its names up one by one, which finds them all.
      namesByText_.clear();
    }
  }
  return id;
}

int32_t HitList::Add(SearchHit* hit) {
  if (hit == nullptr) return kInvalidArgument;
  Hit* own = static_cast<Hit*>(hit);
  if (!own->building()) return kInvalidArgument;
  const uint32_t count = own->attributeCount();
  // The score's text is made here, once: its length sizes the XML exactly.
  // Room for the copy's slack too.
  char scoreText[kScoreTextRoom + kReadSlack];
  const auto scoreLength = static_cast<size_t>(WriteScore(scoreText, own->score()) - scoreText);
  // Room for the most the record can take, then one pass that interns the names and writes:
  // the record counts only once it is whole, so a failure leaves nothing half-written behind.
  // The copies write up to kReadSlack bytes past what they keep.
  unsigned char* record = nullptr;
  size_t xml = kHitMarkupBytes + scoreLength;
  unsigned char* at = nullptr;
  try {
    // The count, the score's length byte and text, each attribute's numbers and value.
    record = Room(VarintSize(count) + 1 + scoreLength +
                  size_t{count} * (kMaxFieldBytes + kMaxValueSizeBytes) + own->valuesBytes() +
                  kReadSlack);
    if (record != nullptr) {
      at = WriteVarint(record, count);
      *at++ = static_cast<unsigned char>(scoreLength);
      at = CopyWithSlack(at, scoreText, scoreLength);
      const char* const values = own->values();
      for (uint32_t i = 0; i < count; ++i) {
        const Hit::Attribute& attribute = own->attribute(i);
        const char16_t* const name = own->names() + attribute.nameAt;
        // Hits of one list mostly have the same names in the same order.
        uint32_t id = i;
        if (i >= names_.size() || names_[i]->length != attribute.nameLength ||
            !SameUnitsPadded(names_[i]->text, name, attribute.nameLength)) {
          id = Intern(name, attribute.nameLength);
        }
        const size_t markup = names_[id]->markupBytes;
        if (attribute.valueBytes == Hit::kNoValue) {
          at = WriteVarint(at, size_t{id} * 2);
          xml += kAttributeMarkupBytes + markup - kAttributeOpen.size() - kAttributeValue.size();
          continue;
        }
        at = WriteVarint(WriteVarint(at, size_t{id} * 2 + 1), attribute.valueBytes);
        at = CopyWithSlack(at, values + attribute.valueAt, attribute.valueBytes);
        xml += kAttributeMarkupBytes + markup - kAttributeOpen.size() + attribute.valueBytes;
      }
    }
  } catch (const std::bad_alloc&) {
    record = nullptr;
  }
  if (record == nullptr) {
    own->Recycle();  // the caller gave it up; keeping it nowhere would leak it
    return kOutOfMemory;
  }
  const auto bytes = static_cast<size_t>(at - record);
  current_->used += bytes;
  xmlBytes_ += xml;
  ++count_;
  own->Recycle();
  return kOk;
}

}  // namespace krsearch

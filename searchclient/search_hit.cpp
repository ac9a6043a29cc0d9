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
#include "thread_slot.h"
#include "unit_blocks.h"
#include "utf.h"
#include "xml_escape.h"

namespace krsearch {
namespace {

// Room for a typical palette hit's five attributes, so that each buffer is allocated once.
constexpr size_t kInitialAttributes = 8;
constexpr size_t kInitialNameUnits = 128;
constexpr size_t kInitialValueBytes = 1024;
// The most code units one hit holds, counting kHeaderUnits per attribute.
constexpr size_t kMaxUnits = 0xFFFFFFF0u;
constexpr size_t kHeaderUnits = 4;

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
    hit->names_as_before_ = true;
    return hit;
  }
  return new (std::nothrow) Hit();
}

void Hit::Recycle() {
  score_ = 0.0;
  previous_count_ = count_;
  count_ = 0;
  names_size_ = 0;
  values_size_ = 0;
  units_ = 0;
  building_ = false;
  // A hit that grew far beyond a typical one gives its buffers back rather than keep them idle.
  if (names_capacity_ > 4 * kInitialNameUnits) {
    std::free(names_);
    names_ = nullptr;
    names_capacity_ = 0;
    previous_count_ = 0;
  }
  if (values_capacity_ > 4 * kInitialValueBytes) {
    std::free(values_);
    values_ = nullptr;
    values_capacity_ = 0;
  }
  if (attribute_capacity_ > 4 * kInitialAttributes) {
    std::free(attributes_);
    attributes_ = nullptr;
    attribute_capacity_ = 0;
    previous_count_ = 0;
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
  const bool ok = Grow(&data, &names_capacity_, units, kInitialNameUnits, sizeof(char16_t),
                       kTextPadding * sizeof(char16_t));
  names_ = static_cast<char16_t*>(data);
  return ok;
}

bool Hit::GrowValues(size_t bytes) {
  void* data = values_;
  const bool ok = Grow(&data, &values_capacity_, bytes, kInitialValueBytes, 1, kValueSlack);
  values_ = static_cast<char*>(data);
  return ok;
}

bool Hit::GrowAttributes() {
  size_t capacity = attribute_capacity_;
  void* data = attributes_;
  const bool ok =
      Grow(&data, &capacity, size_t{count_} + 1, kInitialAttributes, sizeof(Attribute), 0);
  attributes_ = static_cast<Attribute*>(data);
  attribute_capacity_ = static_cast<uint32_t>(capacity);
  return ok;
}

namespace {

// Copies the units of `text` up to its NUL or `limit` units to `out`, which has room for `limit`
// units and 8 more that may be overwritten; yields the units copied.
inline size_t CopyUntilNul(char16_t* out, const char16_t* text, size_t limit) {
  size_t at = 0;
  while (at < limit) {
#if defined(__SSE2__)
    if (BlockStaysInPage(text + at)) {
      const __m128i block = LoadBlockInPage(text + at);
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
    if (!BlockStaysInPage(name + at)) break;
    const __m128i block = LoadBlockInPage(name + at);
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
    char* const start = values_ + values_size_;
    written = static_cast<size_t>(
        xml_escape::EscapeUntilNul(start + written, values_ + values_capacity_, value, &at, limit) -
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
  size_t name_length = 0;
  Attribute* found = nullptr;
  // A name that this object's last hit had at the same place is in the names already, where it
  // goes now, and differs from the names before it: neither copied nor compared again.
  if (names_as_before_ && count_ < previous_count_ &&
      SameAsKept(name, names_ + attributes_[count_].name_at, attributes_[count_].name_length)) {
    name_length = attributes_[count_].name_length;
  } else {
    names_as_before_ = false;
    // The name goes at the names' end first; it stays there only when it is new.
    for (;;) {
      if (!ReserveNames(name_length + kInitialNameUnits / 4)) return kOutOfMemory;
      const size_t room = names_capacity_ - names_size_ - name_length;
      const size_t copied =
          CopyUntilNul(names_ + names_size_ + name_length, name + name_length, room);
      name_length += copied;
      if (copied < room) break;
      if (name_length > kMaxUnits) return kOutOfMemory;
    }
    if (name_length > kMaxUnits) return kOutOfMemory;
    const char16_t* const copied_name = names_ + names_size_;
    for (uint32_t i = 0; i < count_; ++i) {
      Attribute& attribute = attributes_[i];
      if (attribute.name_length == name_length &&
          SameUnitsPadded(names_ + attribute.name_at, copied_name, name_length)) {
        found = &attribute;
        break;
      }
    }
  }
  // The units this hit may still take: a new attribute takes its header and name too; a
  // replaced value gives its units back.
  size_t units = units_;
  if (found != nullptr) {
    units -= found->value_units;
  } else {
    units += kHeaderUnits + name_length;
    if (units > kMaxUnits) return kOutOfMemory;
    if (!ReserveAttribute()) return kOutOfMemory;
  }

  size_t value_bytes = kNoValue;
  size_t value_units = 0;
  size_t escaped = 0;
  if (value != nullptr) {
    if (!AppendValue(value, kMaxUnits - units, &escaped, &value_units) || value[value_units] != 0) {
      return kOutOfMemory;
    }
    value_bytes = escaped;
  }
  if (found == nullptr) {
    Attribute& attribute = attributes_[count_++];
    attribute.name_at = names_size_;
    attribute.name_length = name_length;
    attribute.value_at = values_size_;
    attribute.value_bytes = value_bytes;
    attribute.value_units = value_units;
    names_size_ += name_length;
    values_size_ += escaped;
  } else {
    // The values stay back to back in the order of their attributes: the new value, escaped
    // past the end, goes in place of the old one, and the values behind it move.
    char* const old_value = values_ + found->value_at;
    const size_t old_bytes = found->value_bytes == kNoValue ? 0 : found->value_bytes;
    char* const behind = old_value + old_bytes;
    char* const end = values_ + values_size_;
    std::rotate(old_value, behind, end + escaped);  // behind, new value, old value
    std::rotate(old_value, old_value + (end - behind), old_value + (end - behind) + escaped);
    for (Attribute* later = found + 1; later < attributes_ + count_; ++later) {
      later->value_at = later->value_at - old_bytes + escaped;
    }
    values_size_ = values_size_ - old_bytes + escaped;
    found->value_bytes = value_bytes;
    found->value_units = value_units;
  }
  units_ = units + value_units;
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
  xml_bytes_ = 0;
  // Names repeat from batch to batch; only a list that met very many lets them go.
  if (names_.size() > 4096) {
    names_by_text_.clear();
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
  if (names_by_text_.empty()) {
    for (size_t id = 0; id < names_.size(); ++id) {
      if (names_[id]->length == length && SameUnitsPadded(names_[id]->text, name, length)) {
        return static_cast<uint32_t>(id);
      }
    }
  } else {
    auto found = names_by_text_.find(std::u16string_view(name, length));
    if (found != names_by_text_.end()) return found->second;
  }
  constexpr std::string_view kOpen = "<attribute name=\"";
  constexpr std::string_view kValue = "\" value=\"";
  if (length > (SIZE_MAX / 16) - kOpen.size() - kValue.size() - 64) throw std::bad_alloc();
  const size_t text_bytes = (length + kTextPadding) * sizeof(char16_t);
  // Room for the escaping's slack past the markup too.
  const size_t markup_room = kOpen.size() + 6 * length + 8 + kValue.size() + kReadSlack;
  if (names_.capacity() == 0) names_.reserve(kLinearNames);
  auto* made = static_cast<Name*>(std::malloc(sizeof(Name) + text_bytes + markup_room));
  if (made == nullptr) throw std::bad_alloc();
  auto* text = reinterpret_cast<char16_t*>(made + 1);
  std::memcpy(text, name, length * sizeof(char16_t));
  std::fill(text + length, text + length + kTextPadding, u'\0');
  char* const markup = reinterpret_cast<char*>(text) + text_bytes;
  char* at = markup;
  std::memcpy(at, kOpen.data(), kOpen.size());
  at = WriteEscapedUtf8Padded(at + kOpen.size(), text, length);
  std::memcpy(at, kValue.data(), kValue.size());
  at += kValue.size();
  std::memset(at, 0, kReadSlack);
  *made = Name{length, static_cast<size_t>(at - markup), text, markup};
  std::unique_ptr<Name, FreeName> owned(made);
  const auto id = static_cast<uint32_t>(names_.size());
  names_.push_back(std::move(owned));
  if (names_.size() > kLinearNames) {
    try {
      if (names_by_text_.empty()) {
        for (size_t i = 0; i < names_.size(); ++i) {
          names_by_text_.emplace(names_[i]->view(), static_cast<uint32_t>(i));
        }
      } else {
        names_by_text_.emplace(names_.back()->view(), id);
      }
    } catch (const std::bad_alloc&) {
      // Without its index the list looks its names up one by one, which finds them all.
      names_by_text_.clear();
    }
  }
  return id;
}

int32_t HitList::Add(SearchHit* hit) {
  if (hit == nullptr) return kInvalidArgument;
  Hit* own = static_cast<Hit*>(hit);
  if (!own->building()) return kInvalidArgument;
  const uint32_t count = own->attribute_count();
  // The score's text is made here, once: its length sizes the XML exactly.
  // Room for the copy's slack too.
  char score_text[kScoreTextRoom + 32];
  const auto score_length = static_cast<size_t>(WriteScore(score_text, own->score()) - score_text);
  // Room for the most the record can take, then one pass that interns the names and writes:
  // the record counts only once it is whole, so a failure leaves nothing half-written behind.
  // The copies write up to kReadSlack bytes past what they keep.
  unsigned char* record = nullptr;
  size_t xml = kHitMarkupBytes + score_length;
  unsigned char* at = nullptr;
  try {
    record = Room(VarintSize(count) + 1 + score_length + size_t{count} * (5 + 10) +
                  own->values_bytes() + kReadSlack);
    if (record != nullptr) {
      at = WriteVarint(record, count);
      *at++ = static_cast<unsigned char>(score_length);
      at = CopyWithSlack(at, score_text, score_length);
      const char* const values = own->values();
      for (uint32_t i = 0; i < count; ++i) {
        const Hit::Attribute& attribute = own->attribute(i);
        const char16_t* const name = own->names() + attribute.name_at;
        // Hits of one list mostly have the same names in the same order.
        uint32_t id = i;
        if (i >= names_.size() || names_[i]->length != attribute.name_length ||
            !SameUnitsPadded(names_[i]->text, name, attribute.name_length)) {
          id = Intern(name, attribute.name_length);
        }
        const size_t markup = names_[id]->markup_bytes;
        if (attribute.value_bytes == Hit::kNoValue) {
          at = WriteVarint(at, size_t{id} * 2);
          xml += kAttributeMarkupBytes + markup - kAttributeOpenBytes - kValueMarkupBytes;
          continue;
        }
        at = WriteVarint(WriteVarint(at, size_t{id} * 2 + 1), attribute.value_bytes);
        at = CopyWithSlack(at, values + attribute.value_at, attribute.value_bytes);
        xml += kAttributeMarkupBytes + markup - kAttributeOpenBytes + attribute.value_bytes;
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
  xml_bytes_ += xml;
  ++count_;
  own->Recycle();
  return kOk;
}

}  // namespace krsearch

#include "search_hit.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "hit_list_writer.h"
#include "krsearch_result_codes.h"
#include "thread_slot.h"
#include "utf.h"

namespace krsearch {
namespace {

// Room for a typical palette hit's five attributes, so that it needs one allocation.
constexpr size_t kInitialUnits = 256;
// Records are indexed with 32-bit lengths.
constexpr size_t kMaxUnits = 0xFFFFFFF0u;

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
    return hit;
  }
  return new (std::nothrow) Hit();
}

void Hit::Recycle() {
  score_ = 0.0;
  size_ = 0;
  count_ = 0;
  building_ = false;
  // A hit that grew far beyond a typical one gives its buffer back rather than keep it idle.
  if (capacity_ > 4 * kInitialUnits) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
  HitPool* pool = PoolOfThisThread(true);
  if (pool == nullptr || !pool->Keep(this)) delete this;
}

Hit::~Hit() { std::free(data_); }

int32_t Hit::SetScore(double score) {
  if (!building_) return kInvalidArgument;
  score_ = score;
  return kOk;
}

bool Hit::Reserve(size_t units) {
  if (units <= capacity_) return true;
  if (units > kMaxUnits) return false;
  size_t capacity = capacity_ == 0 ? kInitialUnits : size_t{capacity_} * 2;
  if (capacity < units) capacity = units;
  if (capacity > kMaxUnits) capacity = kMaxUnits;
  // The padding past the capacity lets a list read the last value 8 units at a time.
  void* grown = std::realloc(data_, (capacity + kTextPadding) * sizeof(char16_t));
  if (grown == nullptr) return false;
  data_ = static_cast<char16_t*>(grown);
  capacity_ = static_cast<uint32_t>(capacity);
  return true;
}

int32_t Hit::SetAttribute(const char16_t* name, const char16_t* value) {
  if (name == nullptr || !building_) return kInvalidArgument;
  const size_t name_length = Utf16Length(name);
  const size_t value_length = value == nullptr ? 0 : Utf16Length(value);
  if (name_length > kMaxUnits || value_length > kMaxUnits) return kOutOfMemory;
  const uint32_t value_field = value == nullptr ? kNoValue : static_cast<uint32_t>(value_length);

  for (uint32_t at = 0; at < size_;) {
    const uint32_t found_name = ReadLength(data_ + at);
    const uint32_t found_field = ReadLength(data_ + at + 2);
    const uint32_t found_value = found_field == kNoValue ? 0 : found_field;
    const uint32_t value_at = at + kHeaderUnits + found_name;
    if (found_name == name_length &&
        std::memcmp(data_ + at + kHeaderUnits, name, name_length * sizeof(char16_t)) == 0) {
      // Replaces the value in place, moving the records behind it.
      const size_t new_size = size_t{size_} - found_value + value_length;
      if (!Reserve(new_size)) return kOutOfMemory;
      std::memmove(data_ + value_at + value_length, data_ + value_at + found_value,
                   (size_ - value_at - found_value) * sizeof(char16_t));
      if (value_length != 0) std::memcpy(data_ + value_at, value, value_length * sizeof(char16_t));
      WriteLength(data_ + at + 2, value_field);
      size_ = static_cast<uint32_t>(new_size);
      return kOk;
    }
    at = value_at + found_value;
  }

  const size_t new_size = size_t{size_} + kHeaderUnits + name_length + value_length;
  if (!Reserve(new_size)) return kOutOfMemory;
  char16_t* record = data_ + size_;
  WriteLength(record, static_cast<uint32_t>(name_length));
  WriteLength(record + 2, value_field);
  if (name_length != 0) {
    std::memcpy(record + kHeaderUnits, name, name_length * sizeof(char16_t));
  }
  if (value_length != 0) {
    std::memcpy(record + kHeaderUnits + name_length, value, value_length * sizeof(char16_t));
  }
  size_ = static_cast<uint32_t>(new_size);
  ++count_;
  return kOk;
}

HitList::~HitList() {
  for (Chunk* chunk = first_; chunk != nullptr;) {
    Chunk* next = chunk->next;
    std::free(chunk);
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

unsigned char* HitList::Allocate(size_t bytes) {
  // The current chunk, else the next one kept from before a Clear, else a new one.
  while (current_ != nullptr && current_->capacity - current_->used < bytes) {
    if (current_->next == nullptr) break;
    current_ = current_->next;
  }
  if (current_ == nullptr || current_->capacity - current_->used < bytes) {
    size_t capacity = current_ == nullptr ? kFirstChunkBytes : current_->capacity * 2;
    if (capacity > kLargestChunkBytes) capacity = kLargestChunkBytes;
    if (capacity < bytes) capacity = bytes;
    // The padding lets the escaping read the last value of the chunk 8 units at a time.
    auto* chunk = static_cast<Chunk*>(
        std::malloc(offsetof(Chunk, data) + capacity + kTextPadding * sizeof(char16_t)));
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
  unsigned char* at = current_->data + current_->used;
  current_->used += bytes;
  return at;
}

uint32_t HitList::Intern(const char16_t* name, size_t length, uint32_t hint) {
  if (hint < names_.size() && names_[hint].length == length &&
      std::memcmp(names_[hint].padded.data(), name, length * sizeof(char16_t)) == 0) {
    return hint;
  }
  const std::u16string_view text(name, length);
  auto found = names_by_text_.find(text);
  if (found != names_by_text_.end()) return found->second;
  const auto id = static_cast<uint32_t>(names_.size());
  std::u16string padded(text);
  padded.append(kTextPadding, u'\0');
  names_.push_back(Name{std::move(padded), length, EscapedUtf8Size(name, length)});
  try {
    names_by_text_.emplace(names_.back().text(), id);
  } catch (...) {
    names_.pop_back();
    throw;
  }
  return id;
}

int32_t HitList::Add(SearchHit* hit) {
  if (hit == nullptr) return kInvalidArgument;
  Hit* own = static_cast<Hit*>(hit);
  if (!own->building()) return kInvalidArgument;
  const uint32_t count = own->attribute_count();
  size_t units = 0;
  own->ForEachAttribute([&](const char16_t*, size_t, const char16_t*, size_t value_length) {
    units += value_length;
  });
  // The score's text is made here, once: its length sizes the XML exactly.
  char score_text[kScoreTextRoom];
  const auto score_length = static_cast<size_t>(WriteScore(score_text, own->score()) - score_text);
  const auto units32 = static_cast<uint32_t>(units);
  const size_t attributes_at = AlignTo4(VarintSize(count) + VarintSize(units32) + 1 + score_length);
  const size_t bytes = AlignTo4(attributes_at + 8 * size_t{count} + 2 * units);
  // Names first: a failure then leaves no half-written record behind.
  uint32_t name_ids_on_stack[8];
  std::unique_ptr<uint32_t[]> name_ids_on_heap;
  uint32_t* name_ids = name_ids_on_stack;
  unsigned char* record = nullptr;
  try {
    if (count > 8) {
      name_ids_on_heap.reset(new uint32_t[count]);
      name_ids = name_ids_on_heap.get();
    }
    uint32_t index = 0;
    own->ForEachAttribute([&](const char16_t* name, size_t name_length, const char16_t*, size_t) {
      name_ids[index] = Intern(name, name_length, index);
      ++index;
    });
    record = Allocate(bytes);
  } catch (const std::bad_alloc&) {
    record = nullptr;
  }
  if (record == nullptr) {
    own->Recycle();  // the caller gave it up; keeping it nowhere would leak it
    return kOutOfMemory;
  }
  unsigned char* at = WriteVarint(WriteVarint(record, count), units32);
  *at++ = static_cast<unsigned char>(score_length);
  std::memcpy(at, score_text, score_length);
  auto* attributes = reinterpret_cast<uint32_t*>(record + attributes_at);
  auto* values = reinterpret_cast<char16_t*>(record + attributes_at + 8 * size_t{count});
  size_t xml = kHitMarkupBytes + score_length;
  uint32_t index = 0;
  own->ForEachAttribute([&](const char16_t*, size_t, const char16_t* value, size_t value_length) {
    const uint32_t id = name_ids[index];
    attributes[2 * index] = id;
    xml += kAttributeMarkupBytes + names_[id].escaped_bytes;
    if (value == nullptr) {
      attributes[2 * index + 1] = Hit::kNoValue;
    } else {
      attributes[2 * index + 1] = static_cast<uint32_t>(value_length);
      std::memcpy(values, value, value_length * sizeof(char16_t));
      // From the hit's own buffer, which is padded too: the copy just stored is read back
      // only later.
      xml += kValueMarkupBytes + EscapedUtf8SizePadded(value, value_length);
      values += value_length;
    }
    ++index;
  });
  xml_bytes_ += xml;
  ++count_;
  own->Recycle();
  return kOk;
}

}  // namespace krsearch

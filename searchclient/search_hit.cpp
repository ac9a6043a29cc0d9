#include "search_hit.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "result_codes.h"
#include "utf.h"

namespace krsearch {
namespace {

// Room for a typical palette hit's five attributes, so that it needs one allocation.
constexpr size_t kInitialUnits = 256;
// Records are indexed with 32-bit lengths.
constexpr size_t kMaxUnits = 0xFFFFFFF0u;

}  // namespace

Hit::~Hit() { std::free(data_); }

int32_t Hit::SetScore(double score) {
  score_ = score;
  return kOk;
}

bool Hit::Reserve(size_t units) {
  if (units <= capacity_) return true;
  if (units > kMaxUnits) return false;
  size_t capacity = capacity_ == 0 ? kInitialUnits : size_t{capacity_} * 2;
  if (capacity < units) capacity = units;
  if (capacity > kMaxUnits) capacity = kMaxUnits;
  void* grown = std::realloc(data_, capacity * sizeof(char16_t));
  if (grown == nullptr) return false;
  data_ = static_cast<char16_t*>(grown);
  capacity_ = static_cast<uint32_t>(capacity);
  return true;
}

int32_t Hit::SetAttribute(const char16_t* name, const char16_t* value) {
  if (name == nullptr) return kInvalidArgument;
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

int32_t HitList::Clear() {
  for (Hit* hit : hits_) delete hit;
  hits_.clear();
  return kOk;
}

int32_t HitList::Add(SearchHit* hit) {
  if (hit == nullptr) return kInvalidArgument;
  Hit* own = static_cast<Hit*>(hit);
  if (!own->Adopt()) return kInvalidArgument;
  try {
    hits_.push_back(own);
  } catch (...) {
    delete own;  // the caller gave it up; keeping it nowhere would leak it
    return kOutOfMemory;
  }
  return kOk;
}

}  // namespace krsearch

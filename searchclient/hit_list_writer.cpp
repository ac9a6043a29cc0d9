#include "hit_list_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace krsearch {
namespace {

// How an ASCII character is written in an attribute value: the bytes, padded to 8 so that one
// fixed-size copy writes any of them.
struct AsciiForm {
  uint8_t length;
  char bytes[8];
};

constexpr AsciiForm MakeForm(std::string_view text) {
  AsciiForm form{static_cast<uint8_t>(text.size()), {}};
  for (size_t i = 0; i < text.size(); ++i) form.bytes[i] = text[i];
  return form;
}

struct AsciiTable {
  AsciiForm forms[128];
};

constexpr AsciiTable MakeAsciiTable() {
  AsciiTable table{};
  for (int c = 0; c < 128; ++c) {
    table.forms[c] = AsciiForm{1, {static_cast<char>(c)}};
  }
  for (int c = 0; c < 0x20; ++c) table.forms[c] = MakeForm("\xEF\xBF\xBD");
  table.forms[int{'\t'}] = MakeForm("&#9;");
  table.forms[int{'\n'}] = MakeForm("&#10;");
  table.forms[int{'\r'}] = MakeForm("&#13;");
  table.forms[int{'&'}] = MakeForm("&amp;");
  table.forms[int{'<'}] = MakeForm("&lt;");
  table.forms[int{'>'}] = MakeForm("&gt;");
  table.forms[int{'"'}] = MakeForm("&quot;");
  return table;
}

constexpr AsciiTable kAscii = MakeAsciiTable();

inline char* WriteReplacement(char* out) {
  out[0] = '\xEF';
  out[1] = '\xBF';
  out[2] = '\xBD';
  return out + 3;
}

// A malloc'd output that grows by doubling; every write first makes room for its worst case.
class Output {
 public:
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  explicit Output(size_t capacity) { Grow(capacity); }
  ~Output() { std::free(data_); }

  bool ok() const { return data_ != nullptr; }

  // Room for `bytes` more bytes at cursor(); false (and the buffer dropped) when out of memory.
  bool Room(size_t bytes) {
    if (capacity_ - size_ >= bytes) return true;
    size_t wanted = size_ + bytes;
    size_t capacity = capacity_ * 2;
    return Grow(capacity < wanted ? wanted : capacity);
  }
  char* cursor() { return data_ + size_; }
  void Advance(char* end) { size_ = static_cast<size_t>(end - data_); }
  void Append(std::string_view text) {
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  // Yields the NUL-terminated text; the output no longer owns it.
  char* Release() {
    data_[size_] = 0;
    char* text = data_;
    data_ = nullptr;
    return text;
  }

 private:
  bool Grow(size_t capacity) {
    void* grown = std::realloc(data_, capacity + 1);  // + 1 for the NUL
    if (grown == nullptr) {
      std::free(data_);
      data_ = nullptr;
      return false;
    }
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return true;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n";
constexpr std::string_view kTail = "</hits>\n";
constexpr std::string_view kHitOpen = "<hit score=\"";
constexpr std::string_view kHitOpenEnd = "\">";
constexpr std::string_view kHitClose = "</hit>\n";
constexpr std::string_view kAttributeName = "<attribute name=\"";
constexpr std::string_view kAttributeValue = "\" value=\"";
constexpr std::string_view kAttributeClose = "\"/>";
constexpr size_t kScoreRoom = 32;

}  // namespace

char* WriteEscapedUtf8(char* out, const char16_t* text, size_t length) {
  const char16_t* end = text + length;
  while (text < end) {
    const char16_t unit = *text++;
    if (unit < 0x80) {
      const AsciiForm& form = kAscii.forms[unit];
      if (form.length == 1) {
        *out++ = static_cast<char>(unit);
      } else {
        std::memcpy(out, form.bytes, sizeof form.bytes);
        out += form.length;
      }
    } else if (unit < 0x800) {
      out[0] = static_cast<char>(0xC0 | (unit >> 6));
      out[1] = static_cast<char>(0x80 | (unit & 0x3F));
      out += 2;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      if (unit < 0xDC00 && text < end && *text >= 0xDC00 && *text < 0xE000) {
        const uint32_t code_point =
            0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (*text++ - 0xDC00);
        out[0] = static_cast<char>(0xF0 | (code_point >> 18));
        out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
        out += 4;
      } else {
        out = WriteReplacement(out);  // a lone surrogate
      }
    } else if (unit >= 0xFFFE) {
      out = WriteReplacement(out);
    } else {
      out[0] = static_cast<char>(0xE0 | (unit >> 12));
      out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (unit & 0x3F));
      out += 3;
    }
  }
  return out;
}

char* WriteScore(char* out, double score) {
  std::string_view special;
  if (std::isnan(score)) {
    special = "NaN";
  } else if (std::isinf(score)) {
    special = score > 0 ? "INF" : "-INF";
  } else {
    return std::to_chars(out, out + kScoreRoom, score).ptr;
  }
  std::memcpy(out, special.data(), special.size());
  return out + special.size();
}

char* RenderHitList(const HitList& list) {
  // An estimate for ASCII values; other text grows the buffer.
  size_t estimate = kHead.size() + kTail.size();
  for (const Hit* hit : list.hits()) {
    estimate += kHitOpen.size() + kHitOpenEnd.size() + kHitClose.size() + 24 + hit->code_units() +
                hit->attribute_count() *
                    (kAttributeName.size() + kAttributeValue.size() + kAttributeClose.size());
  }
  Output output(estimate);
  if (!output.ok()) return nullptr;
  output.Append(kHead);
  for (const Hit* hit : list.hits()) {
    if (!output.Room(kHitOpen.size() + kScoreRoom + kHitOpenEnd.size())) return nullptr;
    output.Append(kHitOpen);
    output.Advance(WriteScore(output.cursor(), hit->score()));
    output.Append(kHitOpenEnd);
    bool ok = true;
    hit->ForEachAttribute(
        [&](const char16_t* name, size_t name_length, const char16_t* value, size_t value_length) {
          if (!ok) return;
          const size_t room = kAttributeName.size() + kAttributeValue.size() +
                              kAttributeClose.size() + 6 * (name_length + value_length) + 16;
          if (!output.Room(room)) {
            ok = false;
            return;
          }
          output.Append(kAttributeName);
          output.Advance(WriteEscapedUtf8(output.cursor(), name, name_length));
          if (value != nullptr) {
            output.Append(kAttributeValue);
            output.Advance(WriteEscapedUtf8(output.cursor(), value, value_length));
          }
          output.Append(kAttributeClose);
        });
    if (!ok || !output.Room(kHitClose.size())) return nullptr;
    output.Append(kHitClose);
  }
  if (!output.Room(kTail.size())) return nullptr;
  output.Append(kTail);
  return output.Release();
}

}  // namespace krsearch

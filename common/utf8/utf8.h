// UTF-8, read and written in one place: a strict decoder that names the fault of an ill-formed
// sequence, a whole-text validator, a lenient decoder and code-point iterator that read each
// ill-formed byte as U+FFFD, an encoder, and a cut at a sequence boundary. Well-formed means what
// the Unicode standard's table of well-formed byte sequences allows: no overlong form, no
// surrogate, nothing above U+10FFFF, no truncated sequence.
#ifndef COMMON_UTF8_UTF8_H
#define COMMON_UTF8_UTF8_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace typs::utf8 {

// Where an ill-formed sequence begins and why it is ill-formed.
struct Error {
  size_t offset = 0;        // byte offset of the sequence's first byte
  const char* reason = "";  // static text
};

// One sequence read by Decode.
struct Decoded {
  char32_t code_point = 0;      // the scalar value; 0 when ill-formed
  size_t length = 0;            // bytes the sequence takes; 0 when ill-formed
  const char* error = nullptr;  // static text naming the fault; null when well-formed

  bool ok() const { return error == nullptr; }
};

// The fault texts Decode reports.
inline constexpr const char kOverlong[] = "overlong UTF-8 encoding";
inline constexpr const char kSurrogate[] = "surrogate code point encoded in UTF-8";
inline constexpr const char kAboveMaximum[] = "UTF-8 sequence above U+10FFFF";
inline constexpr const char kTruncated[] = "truncated UTF-8 sequence";
inline constexpr const char kStrayContinuation[] = "UTF-8 continuation byte without a lead byte";
inline constexpr const char kNeverOccurs[] = "byte that never occurs in UTF-8";

// Decodes the sequence that begins at `text[offset]` (`offset < text.size()`), reading no byte
// past the end of `text`. A sequence cut short by the end of the text or by a byte that is not a
// continuation byte is truncated; a truncated sequence is reported before the range of its second
// byte is judged, so "\xE0\x41" is truncated rather than overlong.
Decoded Decode(std::string_view text, size_t offset);

// The first ill-formed sequence in `text`, or nothing when all of it is well-formed.
std::optional<Error> FindError(std::string_view text);

// What the lenient readers give for an ill-formed byte.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `text[pos]` (`pos < text.size()`) and advances `pos` past it. An
// ill-formed sequence reads as kReplacementCharacter and advances `pos` by one byte, so that the
// bytes after it are read as they come; `*valid` is then set to false when given. Inline, with
// ASCII taking no call: the catalog and the folding read every title through it.
inline char32_t DecodeLenient(std::string_view text, size_t& pos, bool* valid = nullptr) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const Decoded decoded = Decode(text, pos);
  if (!decoded.ok()) {
    if (valid != nullptr) *valid = false;
    ++pos;
    return kReplacementCharacter;
  }
  pos += decoded.length;
  return decoded.code_point;
}

// The code points of a text as DecodeLenient reads them, for a range-for:
//   for (char32_t c : CodePoints(text)) ...
// The iterator also tells the byte offset of the code point it stands at.
class CodePoints {
 public:
  class Iterator {
   public:
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    char32_t operator*() const { return current_; }
    Iterator& operator++() {
      offset_ = next_;
      Read();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    // Iterators of the same text compare by position.
    bool operator==(const Iterator& other) const { return offset_ == other.offset_; }
    // The byte offset in the text of the current code point's first byte.
    size_t offset() const { return offset_; }

   private:
    friend class CodePoints;
    Iterator(std::string_view text, size_t offset) : text_(text), offset_(offset), next_(offset) {
      Read();
    }
    void Read() {
      if (next_ < text_.size()) current_ = DecodeLenient(text_, next_);
    }

    std::string_view text_;
    size_t offset_ = 0;  // of the current code point
    size_t next_ = 0;    // past it
    char32_t current_ = 0;
  };

  explicit CodePoints(std::string_view text) : text_(text) {}
  Iterator begin() const { return Iterator(text_, 0); }
  Iterator end() const { return Iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

// Writes the UTF-8 form of `codePoint`, which must be a scalar value (at most U+10FFFF and not
// a surrogate), at `out`, which has room for 4 bytes; returns the end of what it wrote. Inline:
// the search client's hit-list writer calls it for every character outside ASCII.
inline char* Encode(char32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// How many bytes Encode writes for `codePoint`.
constexpr size_t EncodedLength(char32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 form of `codePoint`, a scalar value, as Encode writes it.
void Append(char32_t codePoint, std::string* out);

// The length of the longest prefix of `text` of at most `limit` bytes that ends at a sequence
// boundary: where a text is cut short for a message, so that the cut never splits a character.
// `text` itself when it is no longer than `limit`. Ill-formed bytes count as whole sequences.
size_t PrefixLength(std::string_view text, size_t limit);

}  // namespace typs::utf8

#endif  // COMMON_UTF8_UTF8_H

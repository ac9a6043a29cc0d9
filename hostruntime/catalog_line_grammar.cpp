#include <emmintrin.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "catalog_internal.h"
#include "utf8/utf8.h"

namespace tyrt {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string CatalogBuilder::PartParser::AddLine(std::string_view line) {
  const size_t number = ++part_.lines;
  forecast_.readBytes += line.size() + 1;
  if (number % 4096 == 0 && forecast_.MoreToCome()) {
    part_.data.arena.ExpectGrowth(forecast_.Whole(1.0));
  }
  if (first_ && number == 1 && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() > kMaxCatalogLineBytes) {
    return "line longer than " + std::to_string(kMaxCatalogLineBytes) + " bytes";
  }
  CatalogLine read;
  if (quick_.Read(line, read)) {
    fieldsInLine_ = true;
    // Beyond ASCII, the title is looked at again: the blanks alone do not tell whether it is
    // plain.
    linePrintable_ = !quick_.beyondAscii();
    titleRunKnown_ = !quick_.beyondAscii();
    titleBlankRun_ = quick_.titleBlankRun();
    AddEntry(read.kind, read.title, read.location, read.category, read.keywords);
    return {};
  }
  if (std::string reason = grammar_.Read(line, read); !reason.empty()) return reason;
  if (read.what == CatalogLine::kHide) {
    part_.hiddenNames.emplace(read.category);
  } else if (read.what == CatalogLine::kEntry) {
    fieldsInLine_ = grammar_.fieldsInLine();
    linePrintable_ = grammar_.printable();
    AddEntry(read.kind, read.title, read.location, read.category, read.keywords);
  }
  return {};
}

std::string LineGrammar::Read(std::string_view line, CatalogLine& read) {
  read = CatalogLine();
  printable_ = IsPrintableAscii(line);
  if (!printable_) {
    bool beyondAscii = false;
    size_t control = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      beyondAscii |= c >= 0x80;
      if (((c < 0x20 && c != '\t') || c == 0x7F) && control == std::string_view::npos) {
        control = i;
      }
    }
    if (beyondAscii) {
      if (std::optional<typs::utf8::Error> bad = typs::utf8::FindError(line)) {
        return "invalid UTF-8 at byte " + std::to_string(bad->offset + 1);
      }
    }
    if (control != std::string_view::npos) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[control]));
      return std::string("control character ") + code + " at byte " + std::to_string(control + 1);
    }
  }
  const std::string_view content = Trim(line);
  if (content.empty() || content.front() == '#') return {};  // a comment or a blank line
  if (std::string reason = SplitFields(content); !reason.empty()) return reason;
  return ReadRecord(read);
}

std::string LineGrammar::SplitFields(std::string_view line) {
  fields_.clear();
  fieldCount_ = 0;
  // One pass over the line finds the separators; lines with escapes take the long way.
  // Sixteen bytes at a time: the separators are found from a bit mask of each block.
  fieldsInLine_ = true;
  size_t start = 0;
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (size_t base = 0; base < line.size(); base += 16) {
    __m128i block;
    if (line.size() - base >= 16) {
      block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + base));
    } else {
      // The last bytes, copied: the line's end may be the end of readable memory.
      alignas(16) char tail[16] = {};
      std::memcpy(tail, line.data() + base, line.size() - base);
      block = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)) != 0) {
      fieldsInLine_ = false;
      break;
    }
    for (auto bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bar)));
         bars != 0; bars &= bars - 1) {
      const size_t i = base + static_cast<size_t>(__builtin_ctz(bars));
      AddField(Trim(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (fieldsInLine_) {
    AddField(Trim(line.substr(start)));
    return {};
  }
  fields_.clear();
  fieldCount_ = 0;
  for (std::string& s : unescaped_) s.clear();
  size_t field = 0;
  const auto current = [&]() -> std::string& {
    if (unescaped_.size() <= field) unescaped_.resize(field + 1);
    return unescaped_[field];
  };
  current();
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '|') {
      ++field;
      current();
    } else if (c == '\\') {
      if (i + 1 == line.size()) return "backslash at the end of the line";
      const char next = line[i + 1];
      if (next != '|' && next != '\\') {
        size_t length = 1;
        while (i + 1 + length < line.size() &&
               (static_cast<unsigned char>(line[i + 1 + length]) & 0xC0) == 0x80) {
          ++length;
        }
        return "unknown escape " + Quote(line.substr(i, 1 + length)) +
               " (only \\| and \\\\ are escapes)";
      }
      current().push_back(next);
      ++i;
    } else {
      current().push_back(c);
    }
  }
  for (size_t f = 0; f <= field; ++f) AddField(Trim(unescaped_[f]));
  return {};
}

void LineGrammar::AddField(std::string_view field) {
  ++fieldCount_;
  if (fields_.size() <= kMaxFields) fields_.push_back(field);
}

std::string_view LineGrammar::Field(size_t i) const {
  return i < fields_.size() ? fields_[i] : std::string_view();
}

std::string LineGrammar::ReadRecord(CatalogLine& read) {
  const std::string_view kind = Field(0);
  if (AsciiEqualsLower(kind, "hide")) {
    if (Field(1).empty()) return "missing category";
    if (fieldCount_ > 2) return "too many fields (hide takes one category)";
    read.what = CatalogLine::kHide;
    read.category = Field(1);
    return {};
  }
  EntryKind entryKind;
  if (AsciiEqualsLower(kind, "control")) {
    entryKind = EntryKind::kControl;
  } else if (AsciiEqualsLower(kind, "function")) {
    entryKind = EntryKind::kFunction;
  } else if (kind.empty()) {
    return "missing kind (expected control, function or hide)";
  } else {
    return "unknown kind " + Quote(kind) + " (expected control, function or hide)";
  }
  const std::string_view title = Field(1);
  const std::string_view location = Field(2);
  const std::string_view category = Field(3);
  if (title.empty()) return "missing title";
  if (location.empty()) return "missing location";
  if (category.empty()) return "missing category";
  if (fieldCount_ > kMaxFields) return "too many fields (at most 5)";
  if (HasEmptySegment(location)) return "empty segment in location " + Quote(location);
  read = {CatalogLine::kEntry, entryKind, title, location, category, Field(4)};
  return {};
}

}  // namespace tyrt

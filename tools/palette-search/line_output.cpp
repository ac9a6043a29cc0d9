/*
 * Turns hit lists into plain text, one line per hit. A hit becomes the bytes the line reader kept
 * for it, or else its title, and each list's text is written and flushed before the next is
 * accepted. The sink borrows the client, reader and stream, which must outlive it.
 */
#include "line_output.h"

#include <cctype>
#include <vector>

#include "checked_output.h"

namespace palette_search {
namespace {

constexpr std::string_view kWhat = "the hits";

class LineSink : public OutputSink {
 public:
  LineSink(const SearchClient& client, const LineReader* lines, std::FILE* out)
      : client_(client), lines_(lines), out_(out) {}
  void Accept(const char* xml) override {
    std::string text;
    for (const Hit& hit : ReadHits(client_, xml)) {
      text += LineOf(hit, lines_);
      text += '\n';
      ++count_;
    }
    WriteChecked(out_, text, kWhat);
    FlushChecked(out_, kWhat);
  }
  void Finish() override {}
  size_t HitCount() const override { return count_; }

 private:
  const SearchClient& client_;
  const LineReader* lines_;
  std::FILE* out_;
  size_t count_ = 0;
};

}  // namespace

std::string LineOf(const Hit& hit, const LineReader* lines) {
  const std::string* title = hit.Find("Title");
  const std::string* location = hit.Find("Location");
  // Nineteen digits at most: even 9999999999999999999 fits 64 bits, so std::stoull cannot throw
  // out of range.
  if (lines != nullptr && location != nullptr && !location->empty() && location->size() <= 19) {
    bool digits = true;
    for (const char c : *location) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      // Null means no separate bytes were kept, so the title below stands for the line.
      if (std::optional<std::string> line = lines->Line(std::stoull(*location))) return *line;
    }
  }
  return title != nullptr ? *title : std::string();
}

std::unique_ptr<OutputSink> MakeLineSink(const SearchClient& client, const LineReader* lines,
                                         std::FILE* out) {
  return std::make_unique<LineSink>(client, lines, out);
}

// An explicit format other than kTitle wins even when lines are read.
bool UsesLineOutput(const Options& options, const LineReader* lines) {
  if (options.format == OutputFormat::kTitle) return true;
  return lines != nullptr && !options.formatGiven;
}

// The batch search passes the reader's capped limit: --line-limit 20000000 is reported as
// 10000000.
std::string LineLimitNotice(uint64_t limit) {
  return "palette-search: the list stopped at " + std::to_string(limit) +
         " lines, the limit (--line-limit); the lines after them were not read.\n";
}

}  // namespace palette_search

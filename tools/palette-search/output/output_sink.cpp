#include "output/output_sink.h"

#include <string>
#include <vector>

#include "output/hit_format.h"
#include "output/line_output.h"
#include "shared/checked_output.h"

namespace palette_search {
namespace {

constexpr std::string_view kWhat = "the hits";

// What the three sinks share: the client that reads each hit list back, the stream and the
// count. Each write is flushed at once, so that every batch shows as it arrives, and a failed
// write is reported from the thread that wrote.
class PrintingSink : public OutputSink {
 public:
  PrintingSink(const SearchClient& client, std::FILE* out) : client_(client), out_(out) {}
  size_t HitCount() const override { return count_; }
  void Accept(const char* xml) final { AcceptHits(ReadHits(client_, xml)); }
  // Prints the hits of one hit list, already read.
  virtual void AcceptHits(const std::vector<Hit>& hits) = 0;

 protected:
  void Print(std::string_view text) const {
    WriteChecked(out_, text, kWhat);
    FlushChecked(out_, kWhat);
  }

  size_t count_ = 0;

 private:
  const SearchClient& client_;
  std::FILE* out_;
};

class TextSink : public PrintingSink {
 public:
  using PrintingSink::PrintingSink;
  void AcceptHits(const std::vector<Hit>& hits) override {
    if (hits.empty()) return;
    count_ += hits.size();
    Print(table_.Rows(hits));
  }
  void Finish() override { Print(count_ == 0 ? "No hits.\n" : ""); }

 private:
  TextTableWriter table_;
};

class JsonSink : public PrintingSink {
 public:
  using PrintingSink::PrintingSink;
  void AcceptHits(const std::vector<Hit>& hits) override {
    std::string text;
    for (const Hit& hit : hits) {
      text += count_++ == 0 ? "[\n  " : ",\n  ";
      text += JsonHit(hit);
    }
    Print(text);
  }
  void Finish() override { Print(count_ == 0 ? "[]\n" : "\n]\n"); }
};

// One hit-list document however many hit lists arrive: the head before the first hit, each
// hit as a line of its own, the tail at the end.
class XmlSink : public PrintingSink {
 public:
  using PrintingSink::PrintingSink;
  void AcceptHits(const std::vector<Hit>& hits) override {
    std::string text;
    if (!headWritten_) text = kHitListXmlHead;
    for (const Hit& hit : hits) {
      text += XmlHit(hit);
      ++count_;
    }
    headWritten_ = true;
    Print(text);
  }
  void Finish() override {
    std::string text = headWritten_ ? "" : std::string(kHitListXmlHead);
    headWritten_ = true;
    text += kHitListXmlTail;
    Print(text);
  }

 private:
  bool headWritten_ = false;
};

// The sink of a format other than title.
std::unique_ptr<PrintingSink> MakePrintingSink(OutputFormat format, const SearchClient& client,
                                               std::FILE* out) {
  switch (format) {
    case OutputFormat::kJson:
      return std::make_unique<JsonSink>(client, out);
    case OutputFormat::kXml:
      return std::make_unique<XmlSink>(client, out);
    case OutputFormat::kTitle:
    case OutputFormat::kText:
      break;
  }
  return std::make_unique<TextSink>(client, out);
}

}  // namespace

std::unique_ptr<OutputSink> MakeOutputSink(OutputFormat format, const SearchClient& client,
                                           std::FILE* out) {
  if (format == OutputFormat::kTitle) return MakeLineSink(client, nullptr, out);
  return MakePrintingSink(format, client, out);
}

void PrintHits(OutputFormat format, const SearchClient& client, const std::vector<Hit>& hits,
               std::FILE* out) {
  const std::unique_ptr<PrintingSink> sink = MakePrintingSink(format, client, out);
  sink->AcceptHits(hits);
  sink->Finish();
}

}  // namespace palette_search

#include "output_sink.h"

#include <string>
#include <vector>

#include "checked_output.h"
#include "hit_format.h"

namespace palette_search {
namespace {

constexpr std::string_view kWhat = "the hits";

// Each sink flushes after each hit list, so that every batch shows as it arrives, and reports a
// failed write from the thread that wrote.
class TextSink : public OutputSink {
 public:
  TextSink(const SearchClient& client, std::FILE* out) : client_(client), out_(out) {}
  void Accept(const char* xml) override {
    const std::vector<Hit> hits = ReadHits(client_, xml);
    if (hits.empty()) return;
    count_ += hits.size();
    WriteChecked(out_, table_.Rows(hits), kWhat);
    FlushChecked(out_, kWhat);
  }
  void Finish() override {
    if (count_ == 0) WriteChecked(out_, "No hits.\n", kWhat);
    FlushChecked(out_, kWhat);
  }
  size_t HitCount() const override { return count_; }

 private:
  const SearchClient& client_;
  std::FILE* out_;
  TextTableWriter table_;
  size_t count_ = 0;
};

class JsonSink : public OutputSink {
 public:
  JsonSink(const SearchClient& client, std::FILE* out) : client_(client), out_(out) {}
  void Accept(const char* xml) override {
    std::string text;
    for (const Hit& hit : ReadHits(client_, xml)) {
      text += count_++ == 0 ? "[\n  " : ",\n  ";
      text += JsonHit(hit);
    }
    WriteChecked(out_, text, kWhat);
    FlushChecked(out_, kWhat);
  }
  void Finish() override {
    WriteChecked(out_, count_ == 0 ? "[]\n" : "\n]\n", kWhat);
    FlushChecked(out_, kWhat);
  }
  size_t HitCount() const override { return count_; }

 private:
  const SearchClient& client_;
  std::FILE* out_;
  size_t count_ = 0;
};

// One hit-list document however many hit lists arrive: the head before the first hit, each
// hit as a line of its own, the tail at the end.
class XmlSink : public OutputSink {
 public:
  XmlSink(const SearchClient& client, std::FILE* out) : client_(client), out_(out) {}
  void Accept(const char* xml) override {
    std::string text;
    if (!headWritten_) text = kHitListXmlHead;
    for (const Hit& hit : ReadHits(client_, xml)) {
      text += XmlHit(hit);
      ++count_;
    }
    headWritten_ = true;
    WriteChecked(out_, text, kWhat);
    FlushChecked(out_, kWhat);
  }
  void Finish() override {
    if (!headWritten_) WriteChecked(out_, kHitListXmlHead, kWhat);
    headWritten_ = true;
    WriteChecked(out_, kHitListXmlTail, kWhat);
    FlushChecked(out_, kWhat);
  }
  size_t HitCount() const override { return count_; }

 private:
  const SearchClient& client_;
  std::FILE* out_;
  bool headWritten_ = false;
  size_t count_ = 0;
};

}  // namespace

std::unique_ptr<OutputSink> MakeOutputSink(OutputFormat format, const SearchClient& client,
                                           std::FILE* out) {
  switch (format) {
    case OutputFormat::kJson:
      return std::make_unique<JsonSink>(client, out);
    case OutputFormat::kXml:
      return std::make_unique<XmlSink>(client, out);
    case OutputFormat::kText:
      break;
  }
  return std::make_unique<TextSink>(client, out);
}

}  // namespace palette_search

#include "output_sink.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "hit_format.h"

namespace palette_search {
namespace {

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

class TextSink : public OutputSink {
 public:
  TextSink(const SearchClient& client, std::FILE* out) : client_(client), out_(out) {}
  void Accept(const char* xml) override {
    const std::vector<Hit> hits = ReadHits(client_, xml);
    if (hits.empty()) return;
    anyHits_ = true;
    Write(out_, table_.Rows(hits));
    std::fflush(out_);  // each batch shows as it arrives
  }
  void Finish() override {
    if (!anyHits_) Write(out_, "No hits.\n");
  }

 private:
  const SearchClient& client_;
  std::FILE* out_;
  TextTableWriter table_;
  bool anyHits_ = false;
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
    Write(out_, text);
    std::fflush(out_);
  }
  void Finish() override { Write(out_, count_ == 0 ? "[]\n" : "\n]\n"); }

 private:
  const SearchClient& client_;
  std::FILE* out_;
  size_t count_ = 0;
};

class XmlSink : public OutputSink {
 public:
  explicit XmlSink(std::FILE* out) : out_(out) {}
  void Accept(const char* xml) override {
    const size_t length = std::strlen(xml);
    std::fwrite(xml, 1, length, out_);
    if (length == 0 || xml[length - 1] != '\n') std::fputc('\n', out_);
    std::fflush(out_);
  }
  void Finish() override {}

 private:
  std::FILE* out_;
};

}  // namespace

std::unique_ptr<OutputSink> MakeOutputSink(OutputFormat format, const SearchClient& client,
                                           std::FILE* out) {
  switch (format) {
    case OutputFormat::kJson:
      return std::make_unique<JsonSink>(client, out);
    case OutputFormat::kXml:
      return std::make_unique<XmlSink>(out);
    case OutputFormat::kText:
      break;
  }
  return std::make_unique<TextSink>(client, out);
}

}  // namespace palette_search

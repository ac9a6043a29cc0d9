// Many searches in one process, each exactly as `palette-search --catalog FILE --max N QUERY`
// runs it: the same modules loaded the same way, the same query built from the term with the
// tool's default options, the same synchronous search. Only the output differs: for each query
// a line with the number of hits, then the titles of the hits, one a line, in the order
// delivered (a title holds no line break: the catalog format has none).
//
// Usage: quality_search CATALOG_FILE MAX_HITS < queries (one UTF-8 query a line)
// A query the tool would refuse (not UTF-8, or a character a query cannot carry) counts 0 hits.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "batch/search_runner.h"
#include "output/output_sink.h"
#include "shared/library_loader.h"
#include "shared/options.h"
#include "shared/query_xml.h"

namespace {

using namespace palette_search;

// Collects the titles of the hits, in the order of the hit lists.
class TitleSink : public OutputSink {
 public:
  explicit TitleSink(const SearchClient& client) : client_(client) {}
  void Accept(const char* xml) override {
    if (client_.readHitListXML(xml, &TitleSink::Visit, this) != 0) {
      throw std::runtime_error(std::string("unreadable hit list: ") + client_.lastError());
    }
  }
  void Finish() override {}
  size_t HitCount() const override { return count_; }
  std::string& text() { return text_; }
  void Clear() {
    text_.clear();
    count_ = 0;
  }

 private:
  static void Visit(void* context, double /*score*/, size_t count, const char* const* names,
                    const char* const* values) {
    auto* self = static_cast<TitleSink*>(context);
    for (size_t i = 0; i < count; ++i) {
      if (std::string(names[i]) == "Title") {
        self->text_ += values[i] != nullptr ? values[i] : "";
        self->text_ += '\n';
        ++self->count_;
        return;
      }
    }
  }

  const SearchClient& client_;
  std::string text_;
  size_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quality_search CATALOG_FILE MAX_HITS < queries\n");
    return 2;
  }
  try {
    Options options;
    options.maxHits = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const QueryShape shape;  // the tool's defaults, as a QUERY without options builds them

    const LoadedModules modules = LoadModules(ModuleFolder());
    modules.library.setTYRTModule(modules.hostRuntime.module);
    char error[1024] = "";
    if (modules.hostRuntime.loadCatalog(argv[1], error, sizeof error) != 0) {
      std::fprintf(stderr, "quality_search: %s\n", error);
      return 2;
    }
    TitleSink sink(modules.client);
    std::string query;
    while (std::getline(std::cin, query)) {
      sink.Clear();
      std::string xml;
      try {
        xml = BuildQueryXml(query, shape);
      } catch (const std::exception&) {
        std::fputs("0\n", stdout);
        continue;
      }
      RunSearch(modules, options, xml, "the query built from QUERY", sink);
      std::fprintf(stdout, "%zu\n", sink.HitCount());
      std::fwrite(sink.text().data(), 1, sink.text().size(), stdout);
    }
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quality_search: %s\n", e.what());
    return 2;
  }
  return 0;
}

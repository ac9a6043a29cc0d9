// Rendering 1000 typical palette hits: the client against the fastest direct loop over the same
// data and against a pugixml document; and the cost of building the hits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "hand_xml.h"

namespace {

constexpr int kHits = 1000;
constexpr int kAttributes = 5;
const char16_t* const kNames[kAttributes] = {u"Domain", u"Location", u"Category", u"Title",
                                             u"IsDuplicateName"};

// The host's entries, as the palette-search library would pass them on.
struct Entry {
  double score;
  std::u16string values[kAttributes];
};

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = [] {
    static const char* const kCategories[] = {"Arithmetic", "Comparison",        "Array",
                                              "String",     "Numeric & Boolean", "File I/O"};
    std::vector<Entry> made;
    for (int i = 0; i < kHits; ++i) {
      Entry entry;
      entry.score = 1.0 / (1 + i % 97) + i * 1e-4;
      const std::string category = kCategories[i % 6];
      entry.values[0] = u"Palette";
      entry.values[1] = Widen("Programming/" + category + "/Group " + std::to_string(i % 13) +
                              "/Item " + std::to_string(i));
      entry.values[2] = Widen(category);
      entry.values[3] = Widen("Add Item " + std::to_string(i));
      if (i % 50 == 0) entry.values[3] += u" \u00E9t\u00E9 \u2192 <x>";  // some non-ASCII
      entry.values[4] = i % 10 == 0 ? u"true" : u"false";
      made.push_back(entry);
    }
    return made;
  }();
  return entries;
}

SearchHitList* BuildList() {
  SearchHitList* list = KRSearch_NewHitList();
  for (const Entry& entry : Entries()) {
    SearchHit* hit = KRSearch_NewHit();
    hit->SetScore(entry.score);
    for (int a = 0; a < kAttributes; ++a) hit->SetAttribute(kNames[a], entry.values[a].c_str());
    list->Add(hit);
  }
  return list;
}


// The worst-case size of the hand-written output, so that its loop never checks for room.
size_t WorstCase(const std::vector<Entry>& entries) {
  size_t worst = 64;
  for (const Entry& entry : entries) {
    worst += 64;
    for (int a = 0; a < kAttributes; ++a) {
      worst += 40 + 6 * (std::char_traits<char16_t>::length(kNames[a]) + entry.values[a].size());
    }
  }
  return worst;
}

// Writes into `begin`, which has room for WorstCase(entries) bytes; yields the size.
size_t RenderByHand(const std::vector<Entry>& entries, char* begin) {
  char* out = PUT(begin, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n");
  static std::u16string names[kAttributes];
  if (names[0].empty()) {
    for (int a = 0; a < kAttributes; ++a) names[a] = kNames[a];
  }
  for (const Entry& entry : entries) {
    out = PUT(out, "<hit score=\"");
    out = std::to_chars(out, out + 32, entry.score).ptr;
    out = PUT(out, "\">");
    for (int a = 0; a < kAttributes; ++a) {
      out = PUT(out, "<attribute name=\"");
      out = HandEscape(out, names[a].data(), names[a].size());
      out = PUT(out, "\" value=\"");
      out = HandEscape(out, entry.values[a].data(), entry.values[a].size());
      out = PUT(out, "\"/>");
    }
    out = PUT(out, "</hit>\n");
  }
  out = PUT(out, "</hits>\n");
  *out = 0;
  return static_cast<size_t>(out - begin);
}

std::string Utf8(const std::u16string& text) {
  std::string out(text.size() * 3 + 8, '\0');
  // Escape() writes UTF-8 and XML references; pugixml escapes by itself, so only plain text
  // reaches it here: the benchmark data has no surrogates and no markup in the DOM route's way
  // that would make the two differ in more than their escaping.
  char* end = out.data();
  for (char16_t c : text) {
    if (c < 0x80) {
      *end++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *end++ = static_cast<char>(0xC0 | (c >> 6));
      *end++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *end++ = static_cast<char>(0xE0 | (c >> 12));
      *end++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *end++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

struct StringWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

void BM_ClientConvert(benchmark::State& state) {
  SearchHitList* list = BuildList();
  size_t bytes = 0;
  for (auto _ : state) {
    char* xml = nullptr;
    KRSearch_ConvertHitListToXML(list, &xml);
    benchmark::DoNotOptimize(xml);
    bytes = std::strlen(xml);
    KRSearch_Release(xml);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  KRSearch_ReleaseHitList(list);
}
BENCHMARK(BM_ClientConvert);

void BM_HandWrittenLimit(benchmark::State& state) {
  // The limit writes into one buffer allocated once, and must produce the client's bytes
  // exactly, or it measures something else.
  std::vector<char> buffer(WorstCase(Entries()));
  SearchHitList* list = BuildList();
  char* client = nullptr;
  KRSearch_ConvertHitListToXML(list, &client);
  size_t size = RenderByHand(Entries(), buffer.data());
  const bool same = std::strcmp(client, buffer.data()) == 0;
  KRSearch_Release(client);
  KRSearch_ReleaseHitList(list);
  if (!same) {
    state.SkipWithError("the hand-written loop differs from the client's output");
    return;
  }
  for (auto _ : state) {
    size = RenderByHand(Entries(), buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_HandWrittenLimit);

void BM_PugixmlDom(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node hits = document.append_child("hits");
    for (const Entry& entry : Entries()) {
      pugi::xml_node hit = hits.append_child("hit");
      char score[32];
      *std::to_chars(score, score + 31, entry.score).ptr = 0;
      hit.append_attribute("score") = score;
      for (int a = 0; a < kAttributes; ++a) {
        pugi::xml_node attribute = hit.append_child("attribute");
        attribute.append_attribute("name") = Utf8(kNames[a]).c_str();
        attribute.append_attribute("value") = Utf8(entry.values[a]).c_str();
      }
    }
    StringWriter writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer.text.data());
    size = writer.text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PugixmlDom);

void BM_BuildHits(benchmark::State& state) {
  for (auto _ : state) {
    SearchHitList* list = KRSearch_NewHitList();
    for (const Entry& entry : Entries()) {
      SearchHit* hit = KRSearch_NewHit();
      hit->SetScore(entry.score);
      for (int a = 0; a < kAttributes; ++a) hit->SetAttribute(kNames[a], entry.values[a].c_str());
      list->Add(hit);
    }
    benchmark::DoNotOptimize(list);
    KRSearch_ReleaseHitList(list);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHits));
}
BENCHMARK(BM_BuildHits);

// The baseline for building: the same values copied one std::u16string each, as a plain record
// per hit would hold them.
void BM_CopyStringsBaseline(benchmark::State& state) {
  struct Copy {
    double score;
    std::u16string names[kAttributes];
    std::u16string values[kAttributes];
  };
  for (auto _ : state) {
    std::vector<Copy*> copies;
    for (const Entry& entry : Entries()) {
      Copy* copy = new Copy{entry.score, {}, {}};
      for (int a = 0; a < kAttributes; ++a) {
        copy->names[a] = kNames[a];
        copy->values[a] = entry.values[a].c_str();
      }
      copies.push_back(copy);
    }
    benchmark::DoNotOptimize(copies.data());
    for (Copy* copy : copies) delete copy;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHits));
}
BENCHMARK(BM_CopyStringsBaseline);

}  // namespace

BENCHMARK_MAIN();

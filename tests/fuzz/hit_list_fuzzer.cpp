// Any byte string given as hit-list XML is refused with a reason, or its hits, rendered again,
// read back identical: reading and writing lose nothing that the reader accepts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"

namespace {

// Reads the input as hit-list XML, rebuilds the hits through the client API, writes them as XML
// and reads that again, aborting unless both readings are equal. Collect copies each reported hit
// into a Hit, whose names and values run in parallel and keep a missing value apart from an empty
// one. Utf16 turns the reader's UTF-8 into what SetAttribute takes. A refused input must leave no
// hits and give a reason.
struct Hit {
  double score;
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> values;
  bool operator==(const Hit& other) const {
    // NaN is unequal even to itself, so two NaNs are matched explicitly. Other scores are compared
    // bit by bit, which tells 0.0 from -0.0.
    const bool same_score = (std::isnan(score) && std::isnan(other.score)) ||
                            std::memcmp(&score, &other.score, sizeof score) == 0;
    return same_score && names == other.names && values == other.values;
  }
};

void Collect(void* context, double score, size_t count, const char* const* names,
             const char* const* values) {
  auto* hits = static_cast<std::vector<Hit>*>(context);
  Hit& hit = hits->emplace_back();
  hit.score = score;
  for (size_t i = 0; i < count; ++i) {
    hit.names.emplace_back(names[i]);
    hit.values.push_back(values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
  }
}

// UTF-16 of the reader's output, which is always well-formed UTF-8.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload: for three bytes 0x7F >> 3 is 0x0F, so E2 82 AC gives
    // 2, then 0x82, then 0x20AC.
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // For U+1F600 the remainder is 0xF600: its upper bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader gets a C string, so bytes after a first zero byte have no effect.
  const std::string xml(reinterpret_cast<const char*>(data), size);
  std::vector<Hit> hits;
  if (KRSearch_ReadHitListXML(xml.c_str(), Collect, &hits) != 0) {
    if (!hits.empty() || KRSearch_LastError()[0] == 0) std::abort();
    return 0;
  }
  SearchHitList* list = KRSearch_NewHitList();
  for (const Hit& hit : hits) {
    SearchHit* made = KRSearch_NewHit();
    made->SetScore(hit.score);
    for (size_t i = 0; i < hit.names.size(); ++i) {
      const std::u16string name = Utf16(hit.names[i]);
      const std::u16string value = hit.values[i] ? Utf16(*hit.values[i]) : std::u16string();
      made->SetAttribute(name.c_str(), hit.values[i] ? value.c_str() : nullptr);
    }
    list->Add(made);
  }
  char* again = nullptr;
  if (KRSearch_ConvertHitListToXML(list, &again) != 0) std::abort();
  KRSearch_ReleaseHitList(list);
  std::vector<Hit> reread;
  if (KRSearch_ReadHitListXML(again, Collect, &reread) != 0) std::abort();
  KRSearch_Release(again);
  // Text holding NUL cannot survive the trip; the reader never yields one.
  if (reread != hits) std::abort();
  return 0;
}

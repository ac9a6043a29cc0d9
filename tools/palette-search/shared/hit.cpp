/*
 * Reads hit-list XML into Hit values through the search client. ReadHits passes a ReadState as the
 * context, the client calls CollectHit for each hit, and the hits gather there in call order. An
 * exception in the callback is parked in the state, later hits are skipped, and ReadHits rethrows
 * it once the client has returned.
 */
#include "shared/hit.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "shared/tool_error.h"
#include "utf8/xml_limits.h"

namespace palette_search {
namespace {

struct ReadState {
  std::vector<Hit> hits;
  std::exception_ptr failure;
};

// Called by the client for each hit; no exception may travel back through it.
void CollectHit(void* context, double score, size_t attributeCount, const char* const* names,
                const char* const* values) {
  auto* state = static_cast<ReadState*>(context);
  if (state->failure) return;
  try {
    Hit hit;
    hit.score = score;
    hit.attributes.reserve(attributeCount);
    for (size_t i = 0; i < attributeCount; ++i) {
      std::optional<std::string> value;
      // A null value stays an empty optional, which keeps it apart from an empty string.
      if (values[i] != nullptr) value = values[i];
      hit.attributes.emplace_back(names[i] != nullptr ? names[i] : "", std::move(value));
    }
    state->hits.push_back(std::move(hit));
  } catch (...) {
    state->failure = std::current_exception();
  }
}

}  // namespace

const std::string* Hit::Find(std::string_view name) const {
  // The first attribute of that name decides, even when its value is null.
  for (const auto& [key, value] : attributes) {
    if (key == name) return value ? &*value : nullptr;
  }
  return nullptr;
}

std::vector<Hit> ReadHits(const SearchClient& client, const char* xml) {
  ReadState state;
  const int32_t result = client.readHitListXML(xml, &CollectHit, &state);
  // Looked at before the result code, so that the callback's own exception is not hidden behind
  // the client's reason.
  if (state.failure) std::rethrow_exception(state.failure);
  if (result != 0) {
    // Too many hits, not a fault: the tool's batches fit entries of the reference run-time's size,
    // not a host's larger ones.
    if (std::strlen(xml) > krsearch::kMaxHitListXmlBytes) {
      throw Failure("the hit list is larger than the " +
                    std::to_string(krsearch::kMaxHitListXmlBytes >> 20) +
                    " MiB that the search client reads at once, for hits this large; lower --max "
                    "or --batch");
    }
    const char* reason = client.lastError();
    throw Failure(std::string("cannot read the hit list that the library returned: ") +
                  (reason != nullptr && *reason != '\0' ? reason : "unknown reason") +
                  "; the search client and the library do not agree, so rebuild both");
  }
  // A member is not moved out on return by itself; without std::move the vector would be copied.
  return std::move(state.hits);
}

}  // namespace palette_search

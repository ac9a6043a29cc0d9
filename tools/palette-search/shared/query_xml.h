// The query the tool hands to the library: built from a search term, or read from a file, and
// checked with the search client before any search starts.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_QUERY_XML_H
#define TOOLS_PALETTE_SEARCH_SHARED_QUERY_XML_H

#include <string>
#include <string_view>

#include "shared/library_loader.h"
#include "usable_query/usable_query.h"

namespace palette_search {

// What a query built from a term asks the host for, besides the term.
struct QueryShape {
  typs::ResultKind kind = typs::ResultKind::kControlAndFunction;
  bool includeDuplicates = false;  // false: the host leaves duplicate titles out
  bool matchKeywords = false;      // optionA
  bool wholeWords = false;         // optionB
  bool allCategories = false;      // true: the category filter off, hidden categories shown
};

// The query XML for one term. Throws a usage error when `term` is not valid UTF-8 or holds a
// character that XML cannot carry.
std::string BuildQueryXml(std::string_view term, const QueryShape& shape);
std::string BuildQueryXml(std::string_view term, typs::ResultKind kind, bool includeDuplicates);

// The longest query file the tool reads: the search client's limit on query XML.
inline constexpr size_t kMaxQueryFileBytes = 1 << 20;

// The contents of a query file, or of standard input for "-". Throws a failure when the file
// cannot be read, is a directory, is longer than kMaxQueryFileBytes (of which at most one byte
// more is read) or contains a NUL byte (which would cut the text short without notice).
std::string ReadQueryFile(const std::string& path);

// Whether the library will search with this query: it parses, and has a domain named "Palette",
// a first term and a recognised kind. Throws a failure that says what is wrong; `origin` names
// the query's source in the message. A query that palette-search built itself points at a
// mismatched search client rather than at the user.
enum class QuerySource { kUserFile, kBuiltFromTerm };
void CheckQueryUsable(const SearchClient& client, const std::string& queryXml,
                      const std::string& origin, QuerySource source);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_QUERY_XML_H

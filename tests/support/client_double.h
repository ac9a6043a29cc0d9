// A recording stand-in for the search client, linked into unit tests in place of the real one.
// The next parse yields the scripted query whatever the XML says; every call the library makes
// on the client and its objects is logged, in order.
#ifndef TESTS_SUPPORT_CLIENT_DOUBLE_H
#define TESTS_SUPPORT_CLIENT_DOUBLE_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace client_double {

struct Domain {
  std::u16string name = u"Palette";
  std::vector<std::pair<std::u16string, std::u16string>> attributes;  // absent unless listed
};

struct Query {
  bool optionA = false;
  bool optionB = false;
  std::vector<Domain> domains = {Domain{}};
  std::vector<std::u16string> kinds = {u"Control"};
  std::optional<std::vector<std::u16string>> terms = std::vector<std::u16string>{u"add"};
};

struct Hit {
  double score = 0;
  std::vector<std::pair<std::u16string, std::optional<std::u16string>>> attributes;
};

// Clears the log and the failure settings; the next parse yields `query`, or no query.
void Reset(std::optional<Query> query = Query());
// Log lines such as "NextDomain(true)", "Name", "Attribute(FilterCategory)", "NewHit",
// "ReleaseQuery(null)", "Release(xml)"; hit operations are logged only when enabled.
std::vector<std::string> Log();
void LogHitOperations(bool enabled);
// Called with each log line as it is written (null: none).
void SetObserver(std::function<void(const std::string&)> observer);
// The NewHit call with this index (from 0 since Reset) yields null.
void FailNewHitAt(int index);
void FailNewHitList();
// Out-of-memory results (2), as the real client gives them: the next parse (no query); the
// Convert call with this index from 0 since Reset (no XML); every SetScore and SetAttribute of
// the hit that the NewHit call with this index makes (nothing recorded); the Add call with this
// index (the list takes the hit over and drops it).
void FailParseOutOfMemory();
void FailConvertAt(int index);
void FailSettersOfHitAt(int index);
void FailAddAt(int index);
// Every hit added to any list since Reset, with its score and attributes as set.
std::vector<Hit> AddedHits();
// How many queries, hits, lists and XML texts the double made and nobody released yet.
int LiveObjects();

// The XML the double renders is the titles of the list's hits joined by ',' ("" for an empty
// list), so that tests can compare batches as plain strings.

}  // namespace client_double

#endif  // TESTS_SUPPORT_CLIENT_DOUBLE_H

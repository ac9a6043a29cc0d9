// Where the hit lists of a search go: printed as they arrive.
#ifndef TOOLS_PALETTE_SEARCH_OUTPUT_OUTPUT_SINK_H
#define TOOLS_PALETTE_SEARCH_OUTPUT_OUTPUT_SINK_H

#include <cstdio>
#include <memory>
#include <vector>

#include "output/hit_format.h"
#include "shared/library_loader.h"
#include "shared/options.h"

namespace palette_search {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes one hit-list XML as the library gave it; the text is valid only during the call.
  // Throws a failure when the XML cannot be read or the output cannot be written (the message
  // carries the reason of the failed write, also when the call runs on the library's worker).
  virtual void Accept(const char* xml) = 0;
  // Ends the output after the last hit list, also when the search stopped early.
  virtual void Finish() = 0;
  // How many hits were printed so far.
  virtual size_t HitCount() const = 0;
};

// text: prints an aligned table, each hit list's rows as soon as it arrives; "No hits." at the
// end when none came.
// json: prints one array of hit objects, each object as soon as its hit list arrives.
// xml: prints one hit-list XML document, each hit as soon as its hit list arrives, written as the
// search client writes hit lists: the same document whether the hits came in one list or many.
// Every form is one document of its format, also when the search stopped early.
std::unique_ptr<OutputSink> MakeOutputSink(OutputFormat format, const SearchClient& client,
                                           std::FILE* out);

// Prints `hits` as one document of `format` (text, json or xml; titles one a line are
// line_output's), byte for byte as MakeOutputSink's sink prints a search that found them: for
// entries already read, which need no hit-list XML.
void PrintHits(OutputFormat format, const SearchClient& client, const std::vector<Hit>& hits,
               std::FILE* out);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_OUTPUT_OUTPUT_SINK_H

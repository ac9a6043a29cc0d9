/*
 * Turns a search term, a file or standard input into one string of query XML and tries such a
 * string on the search client. BuildQueryXml and ReadQueryFile produce the text, and
 * CheckQueryUsable parses it, whichever of them it came from. Problems leave as exceptions,
 * UsageError for a bad term and Failure for the rest, so a caller never holds a partial text.
 */
#include "shared/query_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/markup_escape.h"
#include "shared/tool_error.h"
#include "utf8/utf8.h"
#include "utf8/xml_char.h"

namespace palette_search {
namespace {

// The kind's name as the library reads it; the names are ASCII, so each code unit is a byte.
std::string KindName(typs::ResultKind kind) {
  std::string name;
  for (const char16_t* c = typs::ResultKindName(kind); *c != u'\0'; ++c) {
    name += static_cast<char>(*c);
  }
  return name;
}

std::string CodePointName(char32_t codePoint) {
  char name[16];
  // Pads to four digits, so 0x1 gives "U+0001"; even eight digits and the NUL need only 11 of the
  // 16 bytes.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
  return name;
}

// The term as XML character data. Tab, line feed and carriage return go as character
// references so that the parser's end-of-line handling leaves them as they were.
std::string EscapeTerm(std::string_view term) {
  std::string out;
  for (size_t pos = 0; pos < term.size();) {
    bool valid = true;
    const char32_t c = typs::utf8::DecodeLenient(term, pos, &valid);
    // Malformed bytes decode to U+FFFD, which XML accepts, so only this flag tells them from a
    // U+FFFD that is really in the term.
    if (!valid) {
      throw UsageError("QUERY is not valid UTF-8 text; pass the search term in UTF-8");
    }
    if (!typs::xml::IsXmlChar(c)) {
      throw UsageError("QUERY contains the character " + CodePointName(c) +
                       ", which a query cannot carry; remove it from the search term");
    }
    if (c == '\'') {
      out += "&apos;";
    } else {
      AppendXmlEscaped(c, out);
    }
  }
  return out;
}

}  // namespace

std::string BuildQueryXml(std::string_view term, const QueryShape& shape) {
  const auto flag = [](bool on) { return on ? "true" : "false"; };
  // The std::string starts the chain because two char pointers cannot be added with +.
  std::string xml = std::string("<query optionA=\"") + flag(shape.matchKeywords) + "\" optionB=\"" +
                    flag(shape.wholeWords) + "\">\n  <domain name=\"Palette\">\n";
  // Without the attribute the host's default holds: the filter on.
  if (shape.allCategories) xml += "    <attribute name=\"FilterCategory\" value=\"false\"/>\n";
  xml += "    <attribute name=\"Duplicate\" value=\"";
  xml += flag(shape.includeDuplicates);
  xml += "\"/>\n  </domain>\n  <kind>";
  xml += KindName(shape.kind);
  xml += "</kind>\n  <terms><term>";
  // The only part that comes from the user, hence the only one escaped; a bad term throws here and
  // the text built so far is dropped.
  xml += EscapeTerm(term);
  xml += "</term></terms>\n</query>\n";
  return xml;
}

// Leaves keywords, whole words and all categories at false, so the FilterCategory attribute is not
// written.
std::string BuildQueryXml(std::string_view term, typs::ResultKind kind, bool includeDuplicates) {
  QueryShape shape;
  shape.kind = kind;
  shape.includeDuplicates = includeDuplicates;
  return BuildQueryXml(term, shape);
}

std::string ReadQueryFile(const std::string& path) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : "the query file '" + path + "'";
  // Returns the exception for the caller to throw. The reason is already a string when the body
  // runs, so building the message cannot disturb errno first.
  const auto failure = [&](const std::string& reason) {
    return Failure("cannot read " + name + ": " + reason +
                   (standardInput ? "; give the query XML on standard input"
                                  : "; check the path given to --query-xml"));
  };
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure(std::strerror(errno));
  // Closes the file on every way out, throws included, but leaves standard input open for the rest
  // of the process.
  struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) close(fd);
    }
  } closer{fd, !standardInput};
  struct stat info {};
  if (fstat(fd, &info) != 0) throw failure(std::strerror(errno));
  // Opening a directory read-only succeeds, so it has to be caught here to get a plain message.
  if (S_ISDIR(info.st_mode)) throw failure("it is a directory, not a file");
  // One byte past the limit tells a text that is too long, whatever the file is (/dev/zero, a
  // pipe): nothing more is read.
  std::string text;
  char buffer[65536];
  while (text.size() <= kMaxQueryFileBytes) {
    // The loop condition keeps this at 1 or more: with 1048570 bytes held it asks for 7, with
    // exactly 1048576 for 1. A request for 0 bytes would return 0 and pass for the end of the
    // input.
    const size_t wanted = std::min(sizeof buffer, kMaxQueryFileBytes + 1 - text.size());
    const ssize_t n = read(fd, buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failure(std::strerror(errno));
    // Only 0 ends the input; a pipe may deliver fewer bytes than wanted and still have more to
    // come.
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  if (text.size() > kMaxQueryFileBytes) {
    throw Failure(name + " is longer than " + std::to_string(kMaxQueryFileBytes) +
                  " bytes (1 MiB), the longest query XML the search client reads; shorten it");
  }
  if (text.find('\0') != std::string::npos) {
    throw Failure(name + " contains a NUL byte, which XML text cannot hold; save it as UTF-8 XML");
  }
  return text;
}

void CheckQueryUsable(const SearchClient& client, const std::string& queryXml,
                      const std::string& origin, QuerySource source) {
  const bool fromUser = source == QuerySource::kUserFile;
  const std::string mismatch = "the search client does not match palette-search, so rebuild both";
  SearchQuery* query = nullptr;
  client.parseQueryFromXML(queryXml.c_str(), &query);
  if (query == nullptr) {
    const char* lastError = client.lastError();
    // lastError may be null, which std::string cannot be built from; null and empty both get the
    // general reason below.
    std::string reason = lastError != nullptr ? lastError : "";
    if (reason.empty()) reason = "it is not a query";
    throw Failure("the search client cannot read " + origin + ": " + reason + "; " +
                  (fromUser ? "fix the XML in the file" : mismatch));
  }
  // The library's own reading of a query, so that a query passed here is one it searches with.
  typs::UsableQuery usable;
  const char* missing = nullptr;
  switch (typs::ReadUsableQuery(query, &usable)) {
    case typs::QueryLack::kNothing:
      break;
    case typs::QueryLack::kPaletteDomain:
      missing = "a domain named \"Palette\"";
      break;
    case typs::QueryLack::kTerm:
      missing = "a term";
      break;
    case typs::QueryLack::kKind:
      missing = "a kind of Control, Function or ControlAndFunction";
      break;
  }
  // Released before the throw below, so that a rejected query is not leaked; missing points at a
  // string literal and stays valid.
  client.releaseQuery(query);
  if (missing != nullptr) {
    throw Failure(
        origin + " is not usable: it lacks " + std::string(missing) + "; " +
        (fromUser ? "fix the file: a query needs a Palette domain, a term and a kind" : mismatch));
  }
}

}  // namespace palette_search

// Exports of the reference host run-time, libtyrt.so, beyond the six palette-search functions
// (declared in hostlink/include/host_functions.h): what a host calls to manage the palette catalog.
#ifndef HOSTRUNTIME_TYRT_H
#define HOSTRUNTIME_TYRT_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>  // char16_t, a keyword of C++
#endif

#if defined(TYRT_BUILDING_RUNTIME)
#define TYRT_API __attribute__((visibility("default")))
#else
#define TYRT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the catalog with the one in the UTF-8 catalog file at `path`. Returns 0 on success.
// Otherwise returns nonzero, keeps the previous catalog in use, and, when `error` is not null,
// writes a NUL-terminated message "<path>:<line>: <reason>" truncated to `errorSize` bytes.
// Searches already running keep the catalog they started with.
TYRT_API int32_t TYRT_LoadCatalog(const char* path, char* error, size_t errorSize);

// Puts the built-in default catalog back in use.
TYRT_API void TYRT_UseDefaultCatalog(void);

// The number of entries in the catalog in use, every one counted: hidden categories and
// duplicate titles included. What a palette shows as the size of what it searches.
TYRT_API int64_t TYRT_CatalogSize(void);

// Puts an empty list of lines in use as the catalog, to be filled by TYRT_AddLines: each line
// is an entry of kind control whose title is the line (its first 4096 bytes, cut at a
// character's start; malformed UTF-8 is shown and matched as U+FFFD, and delivered so), whose
// location is its number among the entries ("1", "2", ...) and whose category is "Lines". Lines
// that repeat are entries each, never namesakes, so no entry of a list is a duplicate. Searches
// already running keep the catalog they started with. `maxLines` bounds the list (0: the
// run-time's limit of 10,000,000 lines; more is taken as that limit); its titles take at most
// 1 GiB. Returns 0, or nonzero without memory for the list.
TYRT_API int32_t TYRT_BeginLines(uint64_t maxLines);

// Appends the lines in `bytes[0, size)`, each ending in `separator` ('\n' or '\0'; the last may
// end without it) to the list in use; with '\n' a CR before it is no part of the line. Empty
// lines are skipped. The lines are one step: searches that start after the call returns see all
// of them, searches that started before see none. Writes the list's entries to `*entries` when
// not null. Returns 0 when every line was taken, 1 when the list is full (the lines beyond its
// limit are dropped, as are those of later calls), -1 when no list of lines is in use (another
// catalog was put in use since), `bytes` is null with a size, or the separator is another byte;
// -2 without memory (the list is unchanged).
TYRT_API int32_t TYRT_AddLines(const char* bytes, size_t size, int32_t separator, int64_t* entries);

// Writes to `positions` the UTF-16 code-unit indices into `title` of the characters that
// `text` matches under the run-time's ranking (the same matcher, same folding, same tier),
// ascending, at most `capacity` of them; returns how many there are in all (may exceed
// capacity), 0 when the title does not match or the text is empty or blank, -1 for a null
// title or positions with capacity > 0. `wholeWords` is the query's optionB. A null `text` is
// the empty text. Keyword matches give no title positions.
TYRT_API int32_t TYRT_MatchPositions(const char16_t* text, const char16_t* title,
                                     int32_t wholeWords, uint32_t* positions, int32_t capacity);

// The history of choices, which lifts the entries a person chose before (host-runtime.md).
// Attaches the history file at `path` (replacing any attached before): its choices rank the
// searches from now on, and each recorded choice is written to it. Returns 0 when it was read
// or does not exist yet (a new history). Returns -7 when it cannot be read or holds no
// history (cut short, corrupt, another program's): the history starts empty, the file stays as
// it is until the next recorded choice replaces it, and `error` says why ("<path>: <reason>",
// NUL-terminated, at most `errorSize` bytes). -1 for a null path.
TYRT_API int32_t TYRT_AttachHistory(const char* path, char* error, size_t errorSize);

// Forgets the history: searches rank by text alone and choices are kept in memory only.
TYRT_API void TYRT_DetachHistory(void);

// Records that the entry of a hit was chosen after `query` was typed (null: the empty text).
// The entry is its `kind` (0 control, 1 function, or 2: whichever entry of the catalog in use
// has this title and location), `title` and `location`. Written to the attached file at once;
// with none, kept in memory until the process ends. Returns 0; -1 for a null title or location
// or a kind other than 0, 1, 2; -8 when kind 2 names no entry of the catalog; -7 when the file
// could not be written (the choice still counts in this process; `error` says why).
TYRT_API int32_t TYRT_RecordChoice(int32_t kind, const char16_t* title, const char16_t* location,
                                   const char16_t* query, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif

#endif  // HOSTRUNTIME_TYRT_H

// Exports of the reference host run-time, libtyrt.so, beyond the six palette-search functions
// (declared in hostlink/host_functions.h): what a host calls to manage the palette catalog.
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

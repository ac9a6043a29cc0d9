/* Six host functions of the host's own, over a small fixed palette: a host run-time that lives
 * in the executable. The executable must export them and gTYRTVersion, so it is linked with
 * -rdynamic (CMake: ENABLE_EXPORTS); the library then finds them in the executable itself.
 * A title matches when it contains the query's text, ASCII letters compared without case. */
#include <host_functions.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

/* Tells the library that the executable is the host module. Only the name is looked for; the
 * value is never read. */
const int32_t gTYRTVersion = 1;

struct Entry {
  const char16_t* title;
  const char16_t* category;
  int32_t kind; /* 0 a control, 1 a function */
};
static const struct Entry kEntries[] = {
    {u"Add", u"Numeric", 1},          {u"Add Array Element", u"Array", 1},
    {u"Array Constant", u"Array", 0}, {u"Build Array", u"Array", 1},
    {u"Knob", u"Numeric", 0},         {u"Numeric Control", u"Numeric", 0},
};
enum { kEntryCount = sizeof kEntries / sizeof kEntries[0] };

/* One search: its query and how far its enumeration is. */
struct OwnSearch {
  char16_t text[64]; /* copied: the library's text is valid during PaletteSearchSetQuery only */
  int32_t kind;      /* 0 controls, 1 functions, 2 both */
  size_t next;       /* the next entry to test */
};

static char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; }

static int Contains(const char16_t* title, const char16_t* text) {
  for (; *title != 0; ++title) {
    size_t i = 0;
    while (text[i] != 0 && Lower(title[i]) == Lower(text[i])) ++i;
    if (text[i] == 0) return 1;
  }
  return text[0] == 0;
}

void* PaletteSearchNew(void* hostContext, int32_t mode) {
  (void)hostContext;
  if (mode != kPaletteSearchMode) return NULL;
  return calloc(1, sizeof(struct OwnSearch));
}

int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind, int32_t optionA,
                              int32_t optionB, int32_t filterCategory) {
  struct OwnSearch* search = hostSearch;
  (void)optionA, (void)optionB, (void)filterCategory; /* no keywords, words or hidden categories */
  if (search == NULL || kind < 0 || kind > 2) return -1; /* refused: the request's result */
  size_t length = 0;
  while (text != NULL && text[length] != 0) ++length;
  if (length >= sizeof search->text / sizeof search->text[0]) return -2;
  for (size_t i = 0; i < length; ++i) search->text[i] = text[i];
  search->text[length] = 0;
  search->kind = kind;
  search->next = 0; /* a fresh enumeration */
  return 0;
}

int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info, int32_t includeDuplicates,
                             int32_t* more) {
  struct OwnSearch* search = hostSearch;
  (void)includeDuplicates; /* the titles are all different */
  *more = 0;
  while (search->next < kEntryCount) {
    const struct Entry* entry = &kEntries[search->next++];
    if (search->kind != 2 && entry->kind != search->kind) continue;
    if (!Contains(entry->title, search->text)) continue;
    info->relevance = 0.5;
    info->location = u"Own Palette";
    info->title = entry->title;
    info->category = entry->category;
    info->isDuplicateName = u"false";
    *more = 1;
    break;
  }
  return 0; /* with *more 0: the enumeration has ended */
}

int32_t PaletteSearchClose(void* hostSearch) {
  free(hostSearch);
  return 0;
}

int32_t PaletteInfoNew(PaletteInfo** info) {
  *info = calloc(1, sizeof(PaletteInfo));
  return *info == NULL ? -1 : 0;
}

int32_t PaletteInfoDelete(PaletteInfo* info) {
  free(info);
  return 0;
}

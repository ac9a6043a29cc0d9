/* A host in C, linked against the palette-search library, the search client and a host
 * run-time: the reference run-time libtyrt.so, or six host functions of its own
 * (own_host_functions.c). It checks its query, runs a synchronous search and prints the hits'
 * XML, then an asynchronous search in batches of one hit that it aborts at the first batch, and
 * waits for that search's final callback before it closes the session.
 *
 * Usage: c_host [TEXT]   (TEXT defaults to "a") */
#include <KRSearchClient.h>
#include <KRSearchClientExtras.h>
#include <TYPaletteSearch.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Appends `text` at `out`, returns the end. */
static char* Append(char* out, const char* text) {
  const size_t length = strlen(text);
  memcpy(out, text, length);
  return out + length;
}

/* The query for `text` (UTF-8): the palette domain, one kind, one term, `text` escaped for XML.
 * The caller frees it; null when out of memory. */
static char* PaletteQueryXml(const char* text) {
  static const char kHead[] =
      "<query><domain name=\"Palette\"/><kind>ControlAndFunction</kind><terms><term>";
  static const char kTail[] = "</term></terms></query>";
  char* xml = malloc(sizeof kHead + 5 * strlen(text) + sizeof kTail);
  if (xml == NULL) return NULL;
  char* out = Append(xml, kHead);
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&':
        out = Append(out, "&amp;");
        break;
      case '<':
        out = Append(out, "&lt;");
        break;
      case '>':
        out = Append(out, "&gt;");
        break;
      default:
        *out++ = *c;
    }
  }
  strcpy(out, kTail);
  return xml;
}

/* Whether the library will search `xml`, a query that PaletteQueryXml built: it has the
 * domain, the kind and the term, so it is searched when it parses. It does not parse when the
 * text is not UTF-8 or holds a character that XML cannot carry (a control character). */
static int QueryParses(const char* xml) {
  SearchQuery* query = NULL;
  const int32_t result = KRSearch_ParseQueryFromXML(xml, &query);
  if (result != 0) fprintf(stderr, "c_host: query refused: %s\n", KRSearch_LastError());
  KRSearch_ReleaseQuery(query);
  return result == 0;
}

/* The session's host context: what the callbacks and main share. */
struct AsyncSearchState {
  pthread_mutex_t lock;
  pthread_cond_t ended;
  SearchSession* session; /* aborted from the first batch's callback */
  int batches;            /* written by the callbacks only */
  int32_t endCode;        /* 0 until the final callback */
};

/* Runs on the library's worker thread. */
static void OnSearchEvent(void* hostContext, int32_t code, const char* xml) {
  struct AsyncSearchState* state = hostContext;
  switch (code) {
    case kSearchHitsAvailable:
      if (xml == NULL) break; /* the final delivery had no hit left */
      ++state->batches;
      AbortAsyncSearch(state->session); /* seen before the worker's next host entry */
      break;
    case kSearchComplete:
    case kSearchStopped:
      pthread_mutex_lock(&state->lock);
      state->endCode = code;
      pthread_cond_signal(&state->ended);
      pthread_mutex_unlock(&state->lock);
      break;
    default:
      break;
  }
}

int main(int argc, char** argv) {
  char* query = PaletteQueryXml(argc > 1 ? argv[1] : "a");
  if (query == NULL || !QueryParses(query)) {
    free(query);
    return 2;
  }
  struct AsyncSearchState state = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0};
  state.session = InitSearch(&state);
  if (state.session == NULL) {
    free(query);
    return 1;
  }

  char* xml = NULL; /* stays null for a query that is not searched */
  const int32_t result = SyncSearch(state.session, query, &xml, 5); /* 5 hits at most; 0: all */
  if (result == 0 && xml != NULL) {
    printf("%s\n", xml);
    KRSearch_Release(xml);
  } else {
    fprintf(stderr, "c_host: SyncSearch: %d\n", (int)result);
  }

  /* Everything the callbacks touch is ready before the call: they may come before it returns. */
  const int32_t started = AsyncSearch(state.session, query, OnSearchEvent, 0, 1);
  if (started == 0) {
    pthread_mutex_lock(&state.lock);
    while (state.endCode == 0) pthread_cond_wait(&state.ended, &state.lock);
    pthread_mutex_unlock(&state.lock);
    printf("asynchronous search %s after %d batch(es)\n",
           state.endCode == kSearchStopped ? "stopped" : "complete", state.batches);
  } else {
    fprintf(stderr, "c_host: AsyncSearch: %d\n", (int)started);
  }

  FinishSearch(state.session); /* after the final callback: the worker is done with it */
  free(query);
  return result == 0 && started == 0 ? 0 : 1;
}

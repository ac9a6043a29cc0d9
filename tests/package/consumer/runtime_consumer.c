/* A host that links the reference run-time but calls none of its functions: the library finds
 * it among the loaded modules. The project links with --as-needed, under which a run-time that
 * no call references would be dropped and the first search would end the process. */
#include <KRSearchClient.h>
#include <TYPaletteSearch.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  static const char kQuery[] =
      "<query><domain name=\"Palette\"/><kind>ControlAndFunction</kind>"
      "<terms><term>add</term></terms></query>";
  SearchSession* session = InitSearch(NULL);
  if (session == NULL) return 1;
  char* xml = NULL;
  const int32_t result = SyncSearch(session, kQuery, &xml, 1);
  FinishSearch(session);
  if (result != 0 || xml == NULL || strstr(xml, "<hit ") == NULL) return 1;
  KRSearch_Release(xml);
  puts("runtime consumer: searched the linked run-time");
  return 0;
}

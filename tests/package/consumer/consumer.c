/* Compiles the public header as C and calls an export that needs no host. */
#include <TYPaletteSearch.h>
#include <stdio.h>

int main(void) {
  if (AbortAsyncSearch(NULL) != kSearchInvalidArgument) return 1;
  puts("consumer: linked and called the library");
  return 0;
}

// Key 0 is a valid slot key: only -1 turns the slot off. A program of its own, because the first
// key that a process creates is 0 only while nothing else has made one (77: skipped).
#include <pthread.h>
#include <stdio.h>

#include "TYPaletteSearch.h"
#include "host_functions.h"
#include "test_host_modules.h"

using namespace typs::hostlink::test_hosts;

int main() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return 2;
  if (key != 0) {
    printf("first key is %u, not 0: skipped\n", key);
    return 77;
  }
  void* hostA = LoadTestHost("libhost_a.so");
  void* hostB = LoadTestHost("libhost_b.so");
  pthread_setspecific(key, hostB);
  SetTYRTModule(hostA);
  SetTYRTTLSIndex(0);
  int32_t served = PaletteSearchClose(nullptr);
  printf("served by module %d\n", served);
  return served == kHostBId ? 0 : 1;
}

// The platform services that every host call makes, inline, on Linux.
#ifndef HOSTLINK_UNIX_PLATFORM_INLINE_H
#define HOSTLINK_UNIX_PLATFORM_INLINE_H

#include <pthread.h>

#if defined(__has_attribute)
#if __has_attribute(noplt)
// Called straight through its GOT entry rather than through a PLT jump: the slot read is most of
// what a host call with a slot costs beyond the call itself, and the extra jump was a tenth of it.
// The entry is bound when the library is loaded, as a PLT entry is at the first call.
extern "C" void* pthread_getspecific(pthread_key_t key) noexcept __attribute__((noplt));
#endif
#endif

namespace typs::hostlink::platform {

[[gnu::always_inline]] inline void* ThreadSlotValue(int32_t key) {
  // Keys are pthread_key_t values that the host hands over as int32_t; glibc answers null for a
  // key that was never created, so a wrong value finds nothing rather than faulting.
  return pthread_getspecific(static_cast<pthread_key_t>(key));
}

}  // namespace typs::hostlink::platform

#endif  // HOSTLINK_UNIX_PLATFORM_INLINE_H

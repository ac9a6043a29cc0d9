// The platform services that every host call makes, inline, on Linux.
#ifndef HOSTLINK_UNIX_PLATFORM_INLINE_H
#define HOSTLINK_UNIX_PLATFORM_INLINE_H

#include <pthread.h>

namespace typs::hostlink::platform {

[[gnu::always_inline]] inline void* ThreadSlotValue(int32_t key) {
  // Keys are pthread_key_t values that the host hands over as int32_t; glibc answers null for a
  // key that was never created, so a wrong value finds nothing rather than faulting.
  return pthread_getspecific(static_cast<pthread_key_t>(key));
}

}  // namespace typs::hostlink::platform

#endif  // HOSTLINK_UNIX_PLATFORM_INLINE_H

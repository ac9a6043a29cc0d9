// Tells ThreadSanitizer about orderings that Qt establishes inside its uninstrumented code
// (a thread's end seen through QThread::wait, isRunning or isFinished). No-ops otherwise.
#ifndef TYPALETTESEARCH_THREAD_ANNOTATIONS_H
#define TYPALETTESEARCH_THREAD_ANNOTATIONS_H

#if defined(TYPS_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace typs {

// Everything this thread did so far happens before whatever follows a matching
// AnnotateHappensAfter on the same address.
inline void AnnotateHappensBefore(void* address) {
#if defined(TYPS_TSAN)
  __tsan_release(address);
#else
  (void)address;
#endif
}

inline void AnnotateHappensAfter(void* address) {
#if defined(TYPS_TSAN)
  __tsan_acquire(address);
#else
  (void)address;
#endif
}

}  // namespace typs

#endif  // TYPALETTESEARCH_THREAD_ANNOTATIONS_H

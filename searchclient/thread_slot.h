// A per-thread pointer that never ends the process: a POSIX thread key, not a thread_local.
//
// A thread_local with a destructor makes glibc abort when it cannot register that destructor
// ("failed to register TLS destructor"), and the thread-local block of a library loaded with
// dlopen is allocated at a thread's first use, where glibc aborts when the allocation fails.
// Reading or setting a key allocates nothing for the first 32 keys of a process, and any
// failure is an error code.
#ifndef SEARCHCLIENT_THREAD_SLOT_H
#define SEARCHCLIENT_THREAD_SLOT_H

#include <pthread.h>

namespace krsearch {

// One pointer per thread, null until set; `destroy` receives every non-null value that a thread
// still holds when it ends. Meant for objects of static lifetime.
class ThreadSlot {
 public:
  explicit ThreadSlot(void (*destroy)(void*))
      : destroy_(destroy), ready_(pthread_key_create(&key_, destroy) == 0) {}
  // At exit: the calling thread's value goes (a thread that calls exit runs no key destructor).
  // The key itself stays, so that threads still on their way out free their values: the
  // client is linked to stay mapped until the process ends.
  ~ThreadSlot() {
    if (!ready_) return;
    if (void* value = pthread_getspecific(key_)) {
      pthread_setspecific(key_, nullptr);
      destroy_(value);
    }
  }
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* get() const { return ready_ ? pthread_getspecific(key_) : nullptr; }
  // False when the value cannot be stored; the slot keeps its previous value then.
  bool set(void* value) { return ready_ && pthread_setspecific(key_, value) == 0; }

 private:
  void (*destroy_)(void*);
  pthread_key_t key_{};
  bool ready_;
};

}  // namespace krsearch

#endif  // SEARCHCLIENT_THREAD_SLOT_H

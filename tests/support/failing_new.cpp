#include "failing_new.h"

#include <cstdlib>
#include <new>

#if defined(TYPS_TSAN) || defined(TYPS_ASAN)

namespace failing_new {
bool Available() { return false; }
void FailAllocationAfter(int) {}
bool Disarm() { return false; }
}  // namespace failing_new

#else

namespace failing_new {
namespace {

thread_local int countdown = -1;  // -1: nothing armed
thread_local bool failed = false;

bool ShouldFail() {
  if (countdown < 0) return false;
  if (countdown-- > 0) return false;
  failed = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

bool Available() { return true; }

void FailAllocationAfter(int skip) {
  countdown = skip;
  failed = false;
}

bool Disarm() {
  countdown = -1;
  return failed;
}

}  // namespace failing_new

void* operator new(std::size_t size) {
  void* p = failing_new::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return failing_new::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return failing_new::Allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#endif  // sanitizer build

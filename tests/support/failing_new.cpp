/*
 * Replaces the global allocation functions with malloc-backed ones that can fail on request. The
 * operator new forms end in Allocate, which asks Intercept whether the calling thread's armed
 * decision refuses the request; a null result then becomes std::bad_alloc or is returned by the
 * nothrow forms. The armed state is thread-local, so arming one thread leaves the others alone.
 * Under ThreadSanitizer only inert stubs are built.
 */
#include "failing_new.h"

#include <cstdlib>
#include <new>
#include <utility>

#if defined(TYPS_TSAN)

namespace failing_new {
bool Available() { return false; }
void Arm(std::size_t, std::function<Verdict()>) {}
void FailAllocationAfter(int) {}
bool Disarm() { return false; }
}  // namespace failing_new

#else

namespace failing_new {
namespace {

thread_local std::size_t targetSize = 0;
thread_local std::function<Verdict()>* armed = nullptr;
thread_local bool decided = false;

// True when this allocation must fail.
bool Intercept(std::size_t size) {
  if (armed == nullptr || (targetSize != 0 && size != targetSize)) return false;
  // Disarmed before the call, so that allocations inside the decision do not re-enter it; kPass
  // puts the same function back.
  std::function<Verdict()>* decide = std::exchange(armed, nullptr);
  const Verdict verdict = (*decide)();
  if (verdict == Verdict::kPass) {
    armed = decide;
    return false;
  }
  delete decide;
  decided = true;
  return verdict == Verdict::kFail;
}

void* Allocate(std::size_t size) {
  if (Intercept(size)) return nullptr;
  // malloc(0) may return null, which callers would take for a failed allocation.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

bool Available() { return true; }

void Arm(std::size_t size, std::function<Verdict()> decide) {
  Disarm();
  auto* copy = new std::function<Verdict()>(std::move(decide));
  targetSize = size;
  decided = false;
  armed = copy;  // last, so that the hook's own allocations are never intercepted
}

void FailAllocationAfter(int skip) {
  // With skip 2 the decision sees 2, 1, 0: two passes, then the failure.
  Arm(0, [skip]() mutable { return skip-- > 0 ? Verdict::kPass : Verdict::kFail; });
}

bool Disarm() {
  delete std::exchange(armed, nullptr);
  return decided;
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

#endif  // TYPS_TSAN

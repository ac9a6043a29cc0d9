// Linked into a test program, replaces the global operator new so that a test can make chosen
// allocations on its own thread fail with std::bad_alloc (null for the nothrow forms).
#ifndef TESTS_SUPPORT_FAILING_NEW_H
#define TESTS_SUPPORT_FAILING_NEW_H

#include <cstddef>
#include <functional>

namespace failing_new {

// False in the ThreadSanitizer build, whose run-time owns operator new: tests of allocation
// failure skip there and run in the other builds.
bool Available();

enum class Verdict {
  kPass,  // allocate, and ask again at the next matching allocation
  kFail,  // fail this allocation, then disarm
  kDone,  // allocate, then disarm
};

// Every allocation of exactly `size` bytes (any size when 0) on the calling thread asks
// `decide`, which runs disarmed (so it may allocate), until it answers kFail or kDone.
void Arm(std::size_t size, std::function<Verdict()> decide);

// After `skip` more successful allocations on the calling thread, the next one fails.
void FailAllocationAfter(int skip);

// Disarms; true when the armed decision answered kFail or kDone.
bool Disarm();

}  // namespace failing_new

#endif  // TESTS_SUPPORT_FAILING_NEW_H

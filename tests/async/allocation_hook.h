// Linked into a test program, replaces the global operator new so that a test can pick out one
// allocation of a given size on its own thread: make it fail, or act when it happens.
#ifndef TESTS_ASYNC_ALLOCATION_HOOK_H
#define TESTS_ASYNC_ALLOCATION_HOOK_H

#include <cstddef>
#include <functional>

namespace allocation_hook {

enum class Verdict {
  kPass,  // allocate, and ask again at the next allocation of the size
  kFail,  // throw std::bad_alloc (null for the nothrow forms), then disarm
  kDone,  // allocate, then disarm
};

// Every allocation of exactly `size` bytes on the calling thread asks `decide` (which runs
// disarmed, so it may allocate) until it answers kFail or kDone.
void Arm(std::size_t size, std::function<Verdict()> decide);
// Disarms; true when `decide` answered kFail or kDone.
bool Disarm();

}  // namespace allocation_hook

#endif  // TESTS_ASYNC_ALLOCATION_HOOK_H

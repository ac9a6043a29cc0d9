// How many threads a task may use to good effect.
#ifndef HOSTRUNTIME_CPUS_H
#define HOSTRUNTIME_CPUS_H

#include <cstddef>
#include <functional>

namespace tyrt {

// The CPUs this thread may run on (its affinity), not those of the machine; at least 1.
unsigned UsableCpus();

// No more threads than this split one task, however many CPUs there are.
inline constexpr unsigned kMaxThreads = 8;

// Runs task(0) to task(count - 1) on up to `threads` threads, this one among them, and returns
// when all have ended; an exception of a task is rethrown here (the first, if several).
void ForEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& task);

}  // namespace tyrt

#endif  // HOSTRUNTIME_CPUS_H

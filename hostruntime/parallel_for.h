// Splitting a task among threads: how many to use, and running its pieces on them.
#ifndef HOSTRUNTIME_PARALLEL_FOR_H
#define HOSTRUNTIME_PARALLEL_FOR_H

#include <cstddef>
#include <functional>

namespace tyrt {

// The CPUs this thread may run on (its affinity), not those of the machine; at least 1.
unsigned UsableCpus();

// No more threads than this split one task, however many CPUs there are.
inline constexpr unsigned kMaxThreads = 8;

// Where the threads of a task run.
enum class Placement {
  kFree,     // where the scheduler puts them: many small tasks balance themselves
  kCpuEach,  // each on a CPU of its own, while the task runs: for a few long tasks
};

// Runs task(0) to task(count - 1) on up to `threads` threads, this one among them, and returns
// when all have ended; an exception of a task is rethrown here (the first, if several). With
// kCpuEach, and at least as many CPUs as threads, the calling thread keeps to the CPU it is on
// and each other thread to another of the caller's CPUs; the caller's own CPUs are given back
// to it before the call returns.
void ForEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& task,
                       Placement placement = Placement::kFree);

}  // namespace tyrt

#endif  // HOSTRUNTIME_PARALLEL_FOR_H

/*
 * Counts the CPUs open to the calling thread and runs indexed tasks on several threads, which draw
 * their indexes from one shared atomic counter until it reaches the count.
 */
#include "cpus.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tyrt {

unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void ForEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(failureLock);
        if (!failure) failure = std::current_exception();
        // Later draws now give an index past the last task, so each thread stops after the task it
        // is in.
        next = count;
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(std::min(threads, kMaxThreads), count);
  try {
    for (size_t t = 1; t < wanted; ++t) helpers.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for: the ones there are do all the tasks.
  }
  work();
  // work() catches what tasks throw, so every helper is joined before the rethrow.
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tyrt

#include "parallel_for.h"

#include <pthread.h>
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

namespace {

// Each thread of a task on a CPU of its own, while the task runs: a new thread is often placed
// beside a busy one and can share its CPU for tens of milliseconds before the scheduler moves
// it, and a task of a few long parts ends only with its slowest thread. The caller keeps the CPU
// it is on, the helpers take others of the caller's CPUs, and the caller's own set is given
// back at the end. With fewer CPUs than threads nothing is pinned.
class CpuPlan {
 public:
  explicit CpuPlan(size_t threads) {
    CPU_ZERO(&callerSet_);
    const int own = sched_getcpu();
    if (threads < 2 || own < 0 || sched_getaffinity(0, sizeof callerSet_, &callerSet_) != 0) {
      return;
    }
    size_t found = 0;
    cpus_[found++] = own;
    for (int cpu = 0; cpu < CPU_SETSIZE && found < threads; ++cpu) {
      if (cpu != own && CPU_ISSET(cpu, &callerSet_)) cpus_[found++] = cpu;
    }
    if (found < threads) return;
    pinned_ = found;
  }
  ~CpuPlan() {
    if (pinned_ > 0) (void)pthread_setaffinity_np(pthread_self(), sizeof callerSet_, &callerSet_);
  }
  CpuPlan(const CpuPlan&) = delete;
  CpuPlan& operator=(const CpuPlan&) = delete;

  // The CPU of the thread numbered `thread` (the caller is 0), or -1 for none of its own.
  int CpuOf(size_t thread) const { return thread < pinned_ ? cpus_[thread] : -1; }

  // Once the helpers are started: a thread starts with its creator's CPUs, and a helper started
  // while the caller keeps to one CPU would wait there until the caller is taken off it.
  void KeepCaller() const { KeepTo(CpuOf(0)); }

  static void KeepTo(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Best effort: a thread that stays free to move still does its share.
    (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  }

 private:
  cpu_set_t callerSet_;
  int cpus_[kMaxThreads] = {};
  size_t pinned_ = 0;
};

}  // namespace

void ForEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& task,
                       Placement placement) {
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
        next = count;
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(std::min(threads, kMaxThreads), count);
  const CpuPlan plan(placement == Placement::kCpuEach ? wanted : 0);
  try {
    for (size_t t = 1; t < wanted; ++t) {
      helpers.emplace_back([&work, cpu = plan.CpuOf(t)] {
        CpuPlan::KeepTo(cpu);
        work();
      });
    }
  } catch (...) {
    // Fewer threads than asked for: the ones there are do all the tasks.
  }
  plan.KeepCaller();
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tyrt

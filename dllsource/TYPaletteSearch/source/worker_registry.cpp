#include "worker_registry.h"

#include <QMutexLocker>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "loopless_event_dispatcher.h"
#include "thread_annotations.h"

namespace typs {

namespace {

// Set when the registry's destruction begins and never cleared. Constant-initialised and
// trivially destructible, like gStarters, so both stay valid for a search requested at any
// moment of exit, after the registry itself is gone included.
std::atomic<bool> gClosing{false};
// The StartSearchThread calls that passed the gClosing test and still use the registry. The
// destruction waits for them: a worker being started is never deleted under its starter.
std::atomic<int> gStarters{0};
// A worker whose callback ended the process: its thread is the one running the destruction, so
// it is neither waited for nor deleted; kept here so that it is not taken for a leak.
CPaletteSearchThread* gExitingWorker = nullptr;

// Constructed at load, destroyed at process exit (the library is never unmapped earlier).
CPaletteSearchThreadMonitor gWorkerRegistry;

// Counts one StartSearchThread call as using the registry for as long as it lives.
class StarterPass {
 public:
  StarterPass() { gStarters.fetch_add(1, std::memory_order_seq_cst); }
  ~StarterPass() { gStarters.fetch_sub(1, std::memory_order_release); }
  StarterPass(const StarterPass&) = delete;
  StarterPass& operator=(const StarterPass&) = delete;
  // Checked after the count is raised: the destruction sets the flag before it reads the count,
  // so either it waits for this call or this call sees the flag (both orders are seq_cst).
  static bool Refused() { return gClosing.load(std::memory_order_seq_cst); }
};

constexpr std::chrono::milliseconds kSweepInterval{1000};

}  // namespace

CPaletteSearchThreadMonitor& WorkerRegistry() { return gWorkerRegistry; }

// No object name: run names its thread without allocating (see CPaletteSearchThread).
CPaletteSearchThreadMonitor::CPaletteSearchThreadMonitor() : QThread(nullptr) {}

CPaletteSearchThreadMonitor::~CPaletteSearchThreadMonitor() {
  gClosing.store(true, std::memory_order_seq_cst);
  {
    QMutexLocker threadsGuard(&threadsLock);
    std::lock_guard<std::mutex> sleepGuard(sleepLock);
    closing = true;
  }
  sleepWake.notify_all();
  // Requests that came in before the flag finish their start; none comes in after it. They wait
  // for nothing that this thread holds: at most for the lock and for the sweeper, now ending.
  while (gStarters.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();

  // From here on nobody else changes the list. Every running search is asked to stop before any
  // is waited for, so exit takes one poll of each, not whole enumerations; each still makes its
  // final callback (kSearchStopped, or kSearchComplete when its last fetch had begun).
  QMutexLocker threadsGuard(&threadsLock);
  for (CPaletteSearchThread* worker : threads) {
    if (worker != nullptr) worker->RequestStop();
  }
  // The lock is released during each wait, so that a worker whose final callback starts
  // another search is refused instead of blocking on the lock while this destructor waits.
  for (qsizetype i = 0; i < threads.size(); ++i) {
    CPaletteSearchThread* worker = threads[i];
    if (worker == nullptr) continue;
    if (worker->RunsOnCallingThread()) {
      // exit() from inside this worker's callback: waiting would wait for ever, and deleting
      // would pull the thread object out from under the callback still on the stack.
      gExitingWorker = worker;
      continue;
    }
    // Waited for also when it no longer counts as running: a thread on its way out of Qt's code
    // (deleting its dispatcher, say) reports neither running nor finished-and-gone, and wait
    // alone returns only once Qt is done with the object.
    threadsGuard.unlock();
    worker->wait();  // no time limit: the search ends at its next poll
    threadsGuard.relock();
    // Every registered worker has started: its starter finished before the walk began.
    AnnotateHappensAfter(worker);
    delete worker;
  }
  threads.clear();
  threadsGuard.unlock();
  // The sweeper saw `closing` and ends without touching the list again; it may also have been
  // started by a search requested just before closing.
  wait();
  AnnotateHappensAfter(this);
  DropUnusedDispatcher(*this);
}

bool CPaletteSearchThreadMonitor::SleepUntilNextScan() {
  std::unique_lock<std::mutex> sleepGuard(sleepLock);
  return sleepWake.wait_for(sleepGuard, kSweepInterval, [this] { return closing; });
}

void CPaletteSearchThreadMonitor::run() {
  NameCurrentThread("TYPS sweeper");
  for (;;) {
    if (SleepUntilNextScan()) break;
    QMutexLocker threadsGuard(&threadsLock);
    if (closing) break;
    // From the back, so that a removal never moves an entry still to be visited.
    for (qsizetype i = threads.size() - 1; i >= 0; --i) {
      CPaletteSearchThread* worker = threads[i];
      if (worker == nullptr) {
        threads.removeAt(i);
        continue;
      }
      // Finished means started and ended: a worker running or not yet started stays, and so
      // does one whose start StartSearchThread has yet to check.
      if (!worker->isFinished() || starting.contains(worker)) continue;
      // Finished includes a thread still inside Qt's end of it; wait lets that end complete.
      worker->wait();
      AnnotateHappensAfter(worker);
      delete worker;
      threads.removeAt(i);
    }
    if (threads.isEmpty()) {
      sweeperWanted = false;
      break;
    }
  }
  AnnotateHappensBefore(this);
}

std::size_t CPaletteSearchThreadMonitor::RegisteredWorkers() {
  QMutexLocker threadsGuard(&threadsLock);
  return static_cast<std::size_t>(threads.size());
}

std::size_t CPaletteSearchThreadMonitor::RunningWorkers() {
  QMutexLocker threadsGuard(&threadsLock);
  std::size_t running = 0;
  for (CPaletteSearchThread* worker : threads) {
    if (worker != nullptr && !worker->isFinished()) ++running;
  }
  return running;
}

bool CPaletteSearchThreadMonitor::SweeperRunning() const { return isRunning(); }

bool StartSearchThread(AsyncSearchParams* params) {
  StarterPass pass;
  if (StarterPass::Refused()) {
    // The registry is being destroyed, or is gone: touch none of it.
    DiscardSearchParams(params);
    return false;
  }
  CPaletteSearchThreadMonitor& registry = gWorkerRegistry;
  CPaletteSearchThread* worker = nullptr;
  bool startSweeper = false;
  registry.threadsLock.lock();
  try {
    worker = new CPaletteSearchThread;
    worker->params = params;
    registry.threads.append(worker);
    registry.starting.append(worker);
  } catch (const std::bad_alloc&) {
    registry.threads.removeOne(worker);  // null, or not registered
    registry.threadsLock.unlock();
    DiscardSearchParams(params);
    delete worker;  // created but not registered, or null
    return false;
  }
  startSweeper = !registry.sweeperWanted;
  registry.sweeperWanted = true;
  registry.threadsLock.unlock();

  worker->start(QThread::InheritPriority);
  // A thread that could not be created leaves the worker neither running nor finished; it
  // would stay registered forever, holding its session, and never call back.
  registry.threadsLock.lock();
  registry.starting.removeOne(worker);
  const bool threadBegan = worker->isRunning() || worker->isFinished();
  if (!threadBegan) registry.threads.removeOne(worker);
  registry.threadsLock.unlock();
  if (!threadBegan) {
    DiscardSearchParams(params);
    delete worker;
  }
  if (startSweeper) {
    // A sweeper that found the list empty may still be on its way out of its thread; starting
    // a running thread would do nothing, so let it end first. It has no scan left to make.
    registry.wait();
    AnnotateHappensAfter(&registry);
    try {
      GiveLooplessDispatcher(registry);  // each run's dispatcher goes with its end
      registry.start(QThread::InheritPriority);
    } catch (const std::bad_alloc&) {
      // No sweeper this time: the next search tries again, and exit deletes what is left.
      QMutexLocker threadsGuard(&registry.threadsLock);
      registry.sweeperWanted = false;
    }
  }
  return threadBegan;
}

}  // namespace typs

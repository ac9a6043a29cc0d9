#include "worker_registry.h"

#include <QMutexLocker>
#include <chrono>
#include <new>

#include "loopless_event_dispatcher.h"
#include "thread_annotations.h"

namespace {

// Constructed at load, destroyed at process exit (the library is never unmapped earlier).
CPaletteSearchThreadMonitor gRegistry;

constexpr std::chrono::milliseconds kSweepInterval{1000};

}  // namespace

namespace typs {

CPaletteSearchThreadMonitor& WorkerRegistry() { return gRegistry; }

}  // namespace typs

// No object name: run names its thread without allocating (see CPaletteSearchThread).
CPaletteSearchThreadMonitor::CPaletteSearchThreadMonitor() : QThread(nullptr) {}

CPaletteSearchThreadMonitor::~CPaletteSearchThreadMonitor() {
  {
    QMutexLocker threadsGuard(&threadsLock);
    std::lock_guard<std::mutex> sleepGuard(sleepLock);
    closing = true;
  }
  sleepWake.notify_all();
  // From here on nobody else changes the list: StartSearchThread refuses and the sweeper ends.
  // The lock is released during each wait, so that a worker whose final callback starts
  // another search is refused instead of blocking on the lock while this destructor waits.
  QMutexLocker threadsGuard(&threadsLock);
  for (qsizetype i = 0; i < threads.size(); ++i) {
    CPaletteSearchThread* worker = threads[i];
    if (worker == nullptr) continue;
    if (worker->isRunning()) {
      threadsGuard.unlock();
      worker->wait();  // no time limit: the search ends by completing or by an abort
      threadsGuard.relock();
    }
    // A worker not started yet here is one that StartSearchThread is still to start; that
    // only happens when a search is requested while the process exits.
    if (worker->isFinished()) typs::AnnotateHappensAfter(worker);
    delete worker;
  }
  threads.clear();
  threadsGuard.unlock();
  // The sweeper saw `closing` and ends without touching the list again; it may also have been
  // started by a search requested just before closing.
  wait();
  typs::AnnotateHappensAfter(this);
  typs::DropUnusedDispatcher(*this);
}

bool CPaletteSearchThreadMonitor::SleepUntilNextScan() {
  std::unique_lock<std::mutex> sleepGuard(sleepLock);
  return sleepWake.wait_for(sleepGuard, kSweepInterval, [this] { return closing; });
}

void CPaletteSearchThreadMonitor::run() {
  typs::NameCurrentThread("TYPS sweeper");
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
      typs::AnnotateHappensAfter(worker);
      delete worker;
      threads.removeAt(i);
    }
    if (threads.isEmpty()) {
      sweeperWanted = false;
      break;
    }
  }
  typs::AnnotateHappensBefore(this);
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
  CPaletteSearchThreadMonitor& registry = gRegistry;
  CPaletteSearchThread* worker = nullptr;
  bool startSweeper = false;
  registry.threadsLock.lock();
  if (registry.closing) {
    registry.threadsLock.unlock();
    typs::DiscardSearchParams(params);
    return false;
  }
  try {
    worker = new CPaletteSearchThread;
    worker->params = params;
    registry.threads.append(worker);
    registry.starting.append(worker);
  } catch (const std::bad_alloc&) {
    registry.threads.removeOne(worker);  // null, or not registered
    registry.threadsLock.unlock();
    typs::DiscardSearchParams(params);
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
    typs::DiscardSearchParams(params);
    delete worker;
  }
  if (startSweeper) {
    // A sweeper that found the list empty may still be on its way out of its thread; starting
    // a running thread would do nothing, so let it end first. It has no scan left to make.
    registry.wait();
    typs::AnnotateHappensAfter(&registry);
    try {
      typs::GiveLooplessDispatcher(registry);  // each run's dispatcher goes with its end
      registry.start(QThread::InheritPriority);
    } catch (const std::bad_alloc&) {
      // No sweeper this time: the next search tries again, and exit deletes what is left.
      QMutexLocker threadsGuard(&registry.threadsLock);
      registry.sweeperWanted = false;
    }
  }
  return threadBegan;
}

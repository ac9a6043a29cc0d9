// The worker registry: owns every search worker from its creation to its deletion, and the
// sweeper thread that deletes the ended ones.
#ifndef TYPALETTESEARCH_WORKER_REGISTRY_H
#define TYPALETTESEARCH_WORKER_REGISTRY_H

#include <QMutex>
#include <QThread>
#include <QVector>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "search_worker.h"

namespace typs {

// Creates, registers and starts the worker of one search; takes ownership of `params`. True when
// the worker was handed the search. False when the worker or its thread cannot be created, or the
// process is exiting: the record is then dropped with its session hold, and no callback is ever
// made for the search.
bool StartSearchThread(AsyncSearchParams* params);

// The one registry of the library. Its own thread is the sweeper: started on demand, it wakes
// every 1000 ms, deletes the workers that have ended, and ends once none is registered. Its
// destruction at process exit refuses new searches, lets the searches being started finish
// their start, asks every running search to stop, and waits for each (but for the worker whose
// callback is ending the process).
class CPaletteSearchThreadMonitor : private QThread {
 public:
  CPaletteSearchThreadMonitor();
  ~CPaletteSearchThreadMonitor() override;

  CPaletteSearchThreadMonitor(const CPaletteSearchThreadMonitor&) = delete;
  CPaletteSearchThreadMonitor& operator=(const CPaletteSearchThreadMonitor&) = delete;

  // Observations for tests and diagnostics.
  std::size_t RegisteredWorkers();
  std::size_t RunningWorkers();  // registered and not yet ended, not-yet-started ones included
  bool SweeperRunning() const;

 protected:
  void run() override;  // the sweeper

 private:
  friend bool StartSearchThread(AsyncSearchParams* params);

  // Sleeps up to 1000 ms; true when the registry is closing instead.
  bool SleepUntilNextScan();

  // In the order of registration. Only a worker already made is appended, so no entry is null;
  // the walks still pass over a null entry (the sweeper drops it), because a stray null would
  // otherwise be dereferenced under the lock that every search start takes.
  QVector<CPaletteSearchThread*> threads;
  QMutex threadsLock;  // guards threads, starting, sweeperWanted, closing

  // Registered workers whose StartSearchThread has not yet checked that their thread began;
  // the sweeper leaves them alone.
  QVector<CPaletteSearchThread*> starting;

  // True from the StartSearchThread that finds the sweeper idle until the scan that finds the
  // list empty: exactly one caller starts the sweeper, and a worker registered while the
  // sweeper is on its way out still gets a sweeper.
  bool sweeperWanted = false;
  // Set once, at destruction, under both threadsLock and sleepLock: no more workers are taken
  // and the sweeper ends at once.
  bool closing = false;
  std::mutex sleepLock;
  std::condition_variable sleepWake;
};

// The worker registry, the one CPaletteSearchThreadMonitor of the library.
CPaletteSearchThreadMonitor& WorkerRegistry();

}  // namespace typs

#endif  // TYPALETTESEARCH_WORKER_REGISTRY_H

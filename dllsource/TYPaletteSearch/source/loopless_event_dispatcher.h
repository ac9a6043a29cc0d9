// The event dispatcher of a thread that runs no event loop.
#ifndef TYPALETTESEARCH_LOOPLESS_EVENT_DISPATCHER_H
#define TYPALETTESEARCH_LOOPLESS_EVENT_DISPATCHER_H

#include <QAbstractEventDispatcher>

namespace typs {

// Holds no descriptor and allocates nothing while its thread starts or ends: Qt's default
// dispatcher opens a wakeup descriptor for every thread, so a thousand running searches would
// take a thousand of the host's descriptors. Every request finds nothing to do; timers and
// socket notifiers are never registered on the library's threads.
class LooplessEventDispatcher final : public QAbstractEventDispatcher {
 public:
  LooplessEventDispatcher() = default;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                     QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;
};

// Gives `thread`, not running, a LooplessEventDispatcher unless it has one, which Qt deletes when
// the thread ends. Throws std::bad_alloc when the dispatcher cannot be allocated.
void GiveLooplessDispatcher(class QThread& thread);

// Deletes the dispatcher of a thread that never ran; Qt deletes it only when the thread ends.
// Does nothing for a thread that ran, whose dispatcher is gone already.
void DropUnusedDispatcher(class QThread& thread);

}  // namespace typs

#endif  // TYPALETTESEARCH_LOOPLESS_EVENT_DISPATCHER_H

#include "loopless_event_dispatcher.h"

#include <QThread>
#include <memory>
#include <new>

namespace typs {

bool LooplessEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags) { return false; }
void LooplessEventDispatcher::registerSocketNotifier(QSocketNotifier*) {}
void LooplessEventDispatcher::unregisterSocketNotifier(QSocketNotifier*) {}
void LooplessEventDispatcher::registerTimer(int, qint64, Qt::TimerType, QObject*) {}
bool LooplessEventDispatcher::unregisterTimer(int) { return false; }
bool LooplessEventDispatcher::unregisterTimers(QObject*) { return false; }
QList<QAbstractEventDispatcher::TimerInfo> LooplessEventDispatcher::registeredTimers(
    QObject*) const {
  return {};
}
int LooplessEventDispatcher::remainingTime(int) { return -1; }
void LooplessEventDispatcher::wakeUp() {}
void LooplessEventDispatcher::interrupt() {}

void GiveLooplessDispatcher(QThread& thread) {
  // A thread whose start failed keeps the one it was given.
  if (thread.eventDispatcher() != nullptr) return;
  // Ours until the thread holds it: handing it over allocates, and may fail.
  std::unique_ptr<LooplessEventDispatcher> dispatcher(new LooplessEventDispatcher);
  thread.setEventDispatcher(dispatcher.get());
  if (thread.eventDispatcher() != dispatcher.get()) throw std::bad_alloc();
  dispatcher.release();
}

void DropUnusedDispatcher(QThread& thread) {
  // Null once the thread has ended: Qt deleted it on the thread's way out.
  delete thread.eventDispatcher();
}

}  // namespace typs

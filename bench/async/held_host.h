// The control functions of the held host run-time (held_host.cpp).
#ifndef BENCH_ASYNC_HELD_HOST_H
#define BENCH_ASYNC_HELD_HOST_H

// True once `count` searches are held in a fetch; false after `timeoutMs`.
extern "C" bool HeldHost_WaitUntilHeld(int count, int timeoutMs);
// true: fetches from now on are held; false: every held fetch returns, and later ones at once.
extern "C" void HeldHost_Hold(bool hold);

#endif  // BENCH_ASYNC_HELD_HOST_H

// How many threads a task may use to good effect.
#ifndef HOSTRUNTIME_CPUS_H
#define HOSTRUNTIME_CPUS_H

namespace tyrt {

// The CPUs this thread may run on (its affinity), not those of the machine; at least 1.
unsigned UsableCpus();

// No more threads than this split one task, however many CPUs there are.
inline constexpr unsigned kMaxThreads = 8;

}  // namespace tyrt

#endif  // HOSTRUNTIME_CPUS_H

// How many CPUs this process may run on: the affinity mask when the system
// gives one (taskset, cgroups' cpusets), else the hardware threads. And a
// nudge for helper threads that must run beside the thread that made them.
#pragma once

#include <sched.h>

#include <thread>

namespace pava {

inline int UsableCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(hw);
}

// The CPU the calling thread is on, or -1.
inline int CurrentCpu() {
  return sched_getcpu();
}

// Moves the calling thread off `cpu` when it may run on another, then lets
// it run anywhere again: it stays where it was moved until the scheduler
// moves it. For a helper thread at its start, with the CPU of the thread
// it works beside. Some schedulers (virtual machines that pack threads onto
// few virtual CPUs) start a new thread on its maker's CPU and leave it
// there for many milliseconds, so that a decoder and its helpers take
// turns on one CPU while the others idle.
inline void StartAwayFrom(int cpu) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (cpu < 0 || cpu >= CPU_SETSIZE || sched_getaffinity(0, sizeof all, &all) != 0 ||
      !CPU_ISSET(cpu, &all) || CPU_COUNT(&all) < 2)
    return;
  cpu_set_t others = all;
  CPU_CLR(cpu, &others);
  if (sched_setaffinity(0, sizeof others, &others) == 0) sched_setaffinity(0, sizeof all, &all);
}

}  // namespace pava

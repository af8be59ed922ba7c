// How many CPUs this process may run on: the affinity mask when the system
// gives one (taskset, cgroups' cpusets), else the hardware threads.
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

}  // namespace pava

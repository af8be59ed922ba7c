// How many CPUs this process may run on: the affinity mask when the system
// gives one (taskset, cgroups' cpusets), else the hardware threads. And a
// nudge for helper threads that must run beside the thread that made them.
#pragma once

#include <pthread.h>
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

// Starts helper threads away from the CPU of the thread that makes them,
// then lets them run anywhere that thread may. Some schedulers (virtual
// machines that pack threads onto few virtual CPUs) queue a new thread on
// its maker's CPU and, without preemption, leave it queued there while the
// maker runs, for milliseconds on end: a decoder then does its helpers'
// work itself while the other CPUs idle. A helper that moves itself once it
// runs comes too late for that, so the maker moves it as soon as it exists.
class HelperPlacement {
 public:
  // Does nothing.
  HelperPlacement() = default;
  // For helpers of a thread on `makerCpu` (-1: unknown) that may run on
  // `makerCpus`: active when it may run on another CPU too.
  HelperPlacement(int makerCpu, const cpu_set_t& makerCpus) : all_(makerCpus), others_(makerCpus) {
    active_ = makerCpu >= 0 && makerCpu < CPU_SETSIZE && CPU_ISSET(makerCpu, &all_) &&
              CPU_COUNT(&all_) >= 2;
    if (active_) CPU_CLR(makerCpu, &others_);
  }
  // For helpers of the calling thread.
  static HelperPlacement OfCallingThread() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return {};
    return HelperPlacement(sched_getcpu(), cpus);
  }
  bool Active() const { return active_; }
  // The maker, right after making `t`: t may not run on the maker's CPU.
  void MoveOff(std::thread& t) const {
    if (active_) pthread_setaffinity_np(t.native_handle(), sizeof others_, &others_);
  }
  // The helper, once MoveOff has returned for it: it may run anywhere its
  // maker may, and stays where it is until the scheduler moves it.
  void Release() const {
    if (active_) sched_setaffinity(0, sizeof all_, &all_);
  }

 private:
  cpu_set_t all_{};
  cpu_set_t others_{};
  bool active_ = false;
};

}  // namespace pava

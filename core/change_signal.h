// A count that threads of a pipeline wait on: every step of progress bumps
// it, and a thread that has nothing to do waits until it moves. The waiter
// spins for a short while before it sleeps, so that a producer handing on
// work every few tens of microseconds never has to make a system call to
// wake anyone: on virtual machines a futex wake-up of a sleeping thread can
// cost as much as the work it hands on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pava {

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

inline int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class ChangeSignal {
 public:
  // Spinning longer than this before sleeping wastes more than a wake-up
  // costs; a busy machine thereby loses at most this per wait.
  static constexpr int64_t kSpinNs = 100'000;

  // The count to pass to WaitPast: read it before looking for work.
  uint32_t Seen() const { return count_.load(std::memory_order_seq_cst); }

  // Announces progress (after the progress itself is stored).
  void Bump() {
    count_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) count_.notify_all();
  }

  // Returns once the count differs from `seen`.
  void WaitPast(uint32_t seen, int64_t spinNs = kSpinNs) {
    if (count_.load(std::memory_order_acquire) != seen) return;
    const int64_t start = SteadyNowNs();
    for (int i = 0;; ++i) {
      CpuPause();
      if (count_.load(std::memory_order_acquire) != seen) return;
      // The clock is read every few dozen pauses only.
      if ((i & 31) == 31 && SteadyNowNs() - start >= spinNs) break;
    }
    // Either Bump sees the sleeper and wakes it, or the count read here (in
    // wait) has already moved: both are sequentially consistent.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    count_.wait(seen, std::memory_order_seq_cst);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  }

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<int> sleepers_{0};
};

}  // namespace pava

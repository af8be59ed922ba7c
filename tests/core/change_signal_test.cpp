// ChangeSignal: two threads hand a turn back and forth thousands of times,
// each waiting for the other's bump, with the short spin and with none (so
// that every wait goes to sleep). A lost wake-up hangs the hand-over; the
// watchdog turns that into a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/change_signal.h"

namespace {

using pava::ChangeSignal;

// Ends the test program when `done` is not set within a minute.
class Watchdog {
 public:
  Watchdog()
      : t_([this] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!done_.load()) {
            if (std::chrono::steady_clock::now() > end) {
              std::fprintf(stderr, "ChangeSignal: a waiter was never woken\n");
              std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~Watchdog() {
    done_.store(true);
    t_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread t_;
};

TEST(ChangeSignal, TurnsHandedBackAndForthAreNeverLost) {
  for (const int64_t spinNs : {ChangeSignal::kSpinNs, int64_t{0}}) {
    Watchdog dog;
    ChangeSignal signal;
    std::atomic<int> turn{0};  // even: the first thread's, odd: the second's
    constexpr int kTurns = 4000;
    auto player = [&](int parity) {
      for (;;) {
        const uint32_t seen = signal.Seen();
        const int t = turn.load();
        if (t >= kTurns) return;
        if (t % 2 == parity) {
          turn.store(t + 1);
          signal.Bump();
        } else {
          signal.WaitPast(seen, spinNs);
        }
      }
    };
    std::thread other(player, 1);
    player(0);
    other.join();
    EXPECT_EQ(turn.load(), kTurns) << "spin " << spinNs << " ns";
  }
}

TEST(ChangeSignal, WaitReturnsAtOnceWhenTheCountHasMoved) {
  ChangeSignal signal;
  const uint32_t seen = signal.Seen();
  signal.Bump();
  signal.WaitPast(seen, 0);  // would sleep for ever if it missed the bump
  EXPECT_NE(signal.Seen(), seen);
}

}  // namespace

// Helper threads are kept off their maker's CPU until they are released;
// afterwards they may run anywhere their maker may.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>

#include "res/cpu_count.h"

namespace pava {
namespace {

cpu_set_t Mask() {
  cpu_set_t s;
  CPU_ZERO(&s);
  EXPECT_EQ(sched_getaffinity(0, sizeof s, &s), 0);
  return s;
}

// Runs `f` on a thread of its own allowed only `cpus`.
template <class F>
void OnThreadLimitedTo(const cpu_set_t& cpus, F f) {
  std::thread t([&] {
    ASSERT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
    f();
  });
  t.join();
}

// Two CPUs of the process's mask, or a skip.
struct TwoCpus {
  int a = -1, b = -1;
  cpu_set_t both, justA;
};

bool FindTwoCpus(TwoCpus& t) {
  const cpu_set_t process = Mask();
  for (int c = 0; c < CPU_SETSIZE && t.b < 0; ++c)
    if (CPU_ISSET(c, &process)) (t.a < 0 ? t.a : t.b) = c;
  if (t.b < 0) return false;
  CPU_ZERO(&t.both);
  CPU_SET(t.a, &t.both);
  CPU_SET(t.b, &t.both);
  CPU_ZERO(&t.justA);
  CPU_SET(t.a, &t.justA);
  return true;
}

TEST(HelperPlacement, KeepsTheHelperOffItsMakersCpuUntilReleased) {
  TwoCpus t;
  if (!FindTwoCpus(t)) GTEST_SKIP() << "one CPU: nowhere to move to";
  cpu_set_t onlyB;
  CPU_ZERO(&onlyB);
  CPU_SET(t.b, &onlyB);
  struct Case {
    const char* what;
    const cpu_set_t* maker;  // the maker's CPUs, the helper's at its start
    int makerCpu;
    const cpu_set_t* moved;  // the helper's CPUs after MoveOff
  };
  const Case cases[] = {
      {"two CPUs, the maker on the first", &t.both, t.a, &onlyB},
      {"two CPUs, the maker on the second", &t.both, t.b, &t.justA},
      {"one CPU: nowhere else to go", &t.justA, t.a, &t.justA},
      {"the maker on a CPU outside its mask", &t.justA, t.b, &t.justA},
      {"the maker's CPU unknown", &t.both, -1, &t.both},
  };
  for (const Case& c : cases) {
    const HelperPlacement placement(c.makerCpu, *c.maker);
    EXPECT_EQ(placement.Active(), CPU_COUNT(c.moved) < CPU_COUNT(c.maker)) << c.what;
    std::atomic<int> step{0};
    cpu_set_t afterMove, afterRelease;
    CPU_ZERO(&afterMove);
    CPU_ZERO(&afterRelease);
    std::thread helper([&] {
      // A helper starts with its maker's CPUs.
      EXPECT_EQ(sched_setaffinity(0, sizeof *c.maker, c.maker), 0);
      step = 1;
      while (step.load() != 2) std::this_thread::yield();
      afterMove = Mask();
      placement.Release();
      afterRelease = Mask();
    });
    while (step.load() != 1) std::this_thread::yield();
    placement.MoveOff(helper);
    step = 2;
    helper.join();
    EXPECT_TRUE(CPU_EQUAL(&afterMove, c.moved)) << c.what;
    EXPECT_TRUE(CPU_EQUAL(&afterRelease, c.maker)) << c.what;
  }
}

TEST(HelperPlacement, OfTheCallingThreadMovesHelpersOffItsCpu) {
  TwoCpus t;
  if (!FindTwoCpus(t)) GTEST_SKIP() << "one CPU: nowhere to move to";
  OnThreadLimitedTo(t.both, [&] {
    const int before = sched_getcpu();
    const HelperPlacement placement = HelperPlacement::OfCallingThread();
    const int here = sched_getcpu();
    EXPECT_TRUE(placement.Active());
    std::atomic<bool> moved{false};
    int ran = -1;
    std::thread helper([&] {
      while (!moved.load()) std::this_thread::yield();
      ran = sched_getcpu();
      placement.Release();
    });
    placement.MoveOff(helper);
    moved = true;
    helper.join();
    // Unless the maker moved while the placement was taken, the placement
    // holds `here`, which the helper was kept off.
    if (before == here) {
      EXPECT_NE(ran, here);
    }
  });
}

}  // namespace
}  // namespace pava

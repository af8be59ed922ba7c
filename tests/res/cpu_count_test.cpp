// Helper threads may be nudged off their maker's CPU; afterwards they may
// run anywhere they could before.
#include <gtest/gtest.h>

#include <sched.h>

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

TEST(StartAwayFrom, LeavesTheThreadItsWholeMask) {
  const cpu_set_t process = Mask();
  if (CPU_COUNT(&process) < 2) GTEST_SKIP() << "one CPU: nowhere to move to";
  int a = -1, b = -1;
  for (int c = 0; c < CPU_SETSIZE && b < 0; ++c)
    if (CPU_ISSET(c, &process)) (a < 0 ? a : b) = c;
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(a, &two);
  CPU_SET(b, &two);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(a, &one);

  struct Case {
    const char* what;
    const cpu_set_t* allowed;
    int away;
  };
  const Case cases[] = {
      {"two CPUs, away from the first", &two, a},
      {"two CPUs, away from the second", &two, b},
      {"one CPU: nowhere else to go", &one, a},
      {"a CPU the thread may not use", &one, b},
      {"no CPU known", &two, -1},
  };
  for (const Case& c : cases) {
    OnThreadLimitedTo(*c.allowed, [&] {
      StartAwayFrom(c.away);
      const cpu_set_t after = Mask();
      EXPECT_TRUE(CPU_EQUAL(&after, c.allowed)) << c.what;
    });
  }
}

}  // namespace
}  // namespace pava

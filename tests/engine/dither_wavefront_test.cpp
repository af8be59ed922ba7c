// The error-diffusion wavefront with workers that carry on each other's rows
// (a worker taken off its CPU no longer holds up the rows after it): whatever
// the workers' number, patience and ring length, and however they are
// scheduled, the indices are those of the sequential pass.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/dither_rows.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using engine_detail::DitherJob;
using engine_detail::DitherRows;
using engine_detail::WavefrontOptions;

// 27 colours, levels 0, 128 and 255 of each channel.
Palette256 GridPalette() {
  Palette256 pal{};
  for (int i = 0; i < 256; ++i) pal[i] = kUnusedEntry;
  for (int i = 0; i < 27; ++i)
    pal[i] = MakePal(i / 9 * 255 / 2, i / 3 % 3 * 255 / 2, i % 3 * 255 / 2);
  return pal;
}

struct Case {
  const char* name;
  int width, height;
  int workers;
  int64_t helpAfterNs;
  int slots;       // 0: the default ring
  bool frozen;     // some old indices are frozen and move by newIndex
  bool selection;  // dither inside a selection only, or outside it
  bool oneCpu;     // every worker on one CPU: each is taken off it mid-row
};

struct Fixture {
  test::Picture pic;
  Palette256 pal = GridPalette();
  FlagArray oldFlags{};
  FlagArray newIndex{};
  engine_detail::SearchSet set;
  engine_detail::ByRed sorted;
  DitherJob job;

  explicit Fixture(const Case& c) : pic(test::SyntheticPhoto(c.width, c.height, 4242)) {
    set = engine_detail::MakeSearchSet(pal, 27);
    engine_detail::SortByRed(set, sorted);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        pic.SetIndex(x, y, static_cast<uint8_t>((x * 7 + y * 3) % 27));
    if (c.frozen)
      for (int i = 0; i < 27; i += 4) oldFlags[i] = PAL_LOCK2;
    for (int i = 0; i < 256; ++i) newIndex[i] = static_cast<uint8_t>(255 - i);
    job.src = pic.org.data();
    job.srcPitch = DibPitch(c.width, 24);
    job.dst = pic.idx.data();
    job.dstPitch = DibPitch(c.width, 8);
    job.x1 = c.width;
    job.y1 = c.height;
    job.sorted = &sorted;
    job.pal = &pal;
    job.oldFlags = &oldFlags;
    job.newIndex = c.frozen ? &newIndex : nullptr;
    job.spread = 90;
    if (c.selection) {
      job.sel = engine_detail::ClipSelection(
          SelRect{c.width / 5, c.height / 4, c.width * 3 / 4, c.height * 4 / 5}, c.width, c.height);
    }
  }
};

// Runs the job on the calling thread's CPUs, or on just one of them.
bool RunOn(bool oneCpu, const DitherJob& job, const WavefrontOptions& opt) {
  cpu_set_t saved;
  const bool pin = oneCpu && sched_getaffinity(0, sizeof saved, &saved) == 0;
  if (pin) {
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  }
  const bool done = DitherRows(job, opt);
  if (pin) {
    EXPECT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  }
  return done;
}

TEST(DitheringWavefront, HelpersGiveTheSequentialResult) {
  constexpr int64_t kNever = int64_t{1} << 60;
  const Case cases[] = {
      {"waiting only", 600, 180, 4, kNever, 0, true, false, false},
      {"helping at once", 600, 180, 4, 0, 0, true, false, false},
      // The shortest ring: a late worker still inside a finished row holds up
      // the reuse of its slot.
      {"helping at once, shortest ring", 600, 180, 4, 0, 1, true, false, false},
      {"eight workers on one CPU", 500, 150, 8, 0, 0, true, false, true},
      {"eight workers on one CPU, shortest ring", 500, 150, 8, 0, 1, false, false, true},
      {"eight workers on one CPU, patient", 500, 150, 8, 20'000, 0, true, false, true},
      {"inside a selection", 600, 180, 4, 0, 1, true, true, false},
      // Rows narrower than a publishing step: each waits for the whole row
      // before, and helpers carry whole rows.
      {"three columns", 3, 3000, 4, 0, 1, true, false, false},
      {"three columns on one CPU", 3, 2000, 6, 0, 0, false, false, true},
      {"one row", 700, 1, 4, 0, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool insideOnly : {false, true}) {
      if (insideOnly && !c.selection) continue;
      SCOPED_TRACE(insideOnly ? "inside" : "outside");
      Fixture seq(c);
      if (insideOnly) {
        seq.job.x0 = seq.job.sel.x0, seq.job.x1 = seq.job.sel.x1;
        seq.job.y0 = seq.job.sel.row0, seq.job.y1 = seq.job.sel.row1;
      } else {
        seq.job.writeOutsideOnly = c.selection;
      }
      const std::vector<uint8_t> before = seq.pic.idx;
      ASSERT_TRUE(DitherRows(seq.job, WavefrontOptions{1, 0, 0}));
      ASSERT_NE(seq.pic.idx, before);  // the pass did something
      // Several rounds: the workers meet differently each time.
      for (int round = 0; round < 3; ++round) {
        Fixture par(c);
        par.job.x0 = seq.job.x0, par.job.x1 = seq.job.x1;
        par.job.y0 = seq.job.y0, par.job.y1 = seq.job.y1;
        par.job.writeOutsideOnly = seq.job.writeOutsideOnly;
        ASSERT_TRUE(RunOn(c.oneCpu, par.job, WavefrontOptions{c.workers, c.helpAfterNs, c.slots}));
        ASSERT_TRUE(par.pic.idx == seq.pic.idx) << "round " << round;
      }
    }
  }
}

TEST(DitheringWavefront, AbortStopsEveryWorker) {
  const Case c{"abort", 800, 600, 8, 0, 0, true, false, true};
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "before the first row" : "while running");
    Fixture s(c);
    std::atomic<int> abort{early ? 1 : 0};
    s.job.abort = &abort;
    std::thread raiser([&abort] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      abort = 1;
    });
    const bool done = RunOn(c.oneCpu, s.job, WavefrontOptions{c.workers, 0, 1});
    raiser.join();
    if (early) {
      EXPECT_FALSE(done);
    }
    if (done) {
      // It finished before the flag came: then with every row right.
      Fixture seq(c);
      ASSERT_TRUE(DitherRows(seq.job, WavefrontOptions{}));
      EXPECT_TRUE(s.pic.idx == seq.pic.idx);
    }
  }
}

}  // namespace
}  // namespace pava

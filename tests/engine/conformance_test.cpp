// The colour engine against plain, step-by-step writings of its rules: the
// histogram with its three-row ring, the candidate analysis, the peak
// suppression and the level-by-level selection (with its walk past a run
// while nothing of a level has been taken), compared on many small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::Picture;

// Q, the squared colour distance that the reference code here is built on. The cross terms tie the
// channels together, so a grey step of v costs 1510 * v * v. Differences of two 8-bit colours stay
// below 164,000,000 and fit 32 bits; the diffusion passes colours outside 0..255, which is why the
// arithmetic is 64-bit.
int64_t RefQ(int64_t dr, int64_t dg, int64_t db) {
  return 575 * dr * dr + 971 * dg * dg + 425 * db * db + 45 * dr * dg - 292 * dr * db -
         214 * dg * db;
}

// One cell of the 32768 colour cells. While pixels are read, lr, lg and lb are sums of the low
// three bits of each channel; at the end they become averages. An empty cell keeps zeros.
struct RefCell {
  int64_t count = 0, same = 0, lr = 0, lg = 0, lb = 0;
};

// The histogram exactly as described: rows bottom line first, a ring of three
// rows of keys and coarse keys, the middle row processed once its upper row
// has been read. frozen: null, or which indices are left out.
std::vector<RefCell> RefHistogram(const Picture& p, const bool* frozen) {
  std::vector<RefCell> h(32768);
  const int w = p.width;
  // Ring slots start as zeros, but a slot is read only from y = 2 on, when all three have been
  // written.
  std::vector<int32_t> key(3 * w), coarse(3 * w);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = &p.org[DibPitch(w, 24) * y + 3 * x];
      const uint8_t v = p.idx[DibPitch(w, 8) * y + x];
      if (frozen && frozen[v]) {
        // With -1 in both rings a frozen pixel is skipped as a middle pixel and cannot equal a
        // neighbour's coarse key, which is never negative. It adds nothing to any cell.
        key[(y % 3) * w + x] = coarse[(y % 3) * w + x] = -1;
        continue;
      }
      const int b = px[0], g = px[1], r = px[2];
      // Five bits per channel, red on top. Red 200, green 100, blue 50 give fields 25, 12 and 6,
      // so key 25990; the low bits added below are 0, 4 and 2.
      const int k = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      h[k].count += 1;
      h[k].lr += r & 7;
      h[k].lg += g & 7;
      h[k].lb += b & 7;
      key[(y % 3) * w + x] = k;
      // Keys that differ only in bits cleared by the mask count as the same colour for the
      // neighbour test. Blue fields 6 and 7, for instance, both become 6.
      coarse[(y % 3) * w + x] = k & 0x73CE;
    }
    // Only pixels with all four neighbours are examined, so the outer rows and columns never add
    // to same. A picture narrower or lower than three pixels leaves same at 0 everywhere.
    if (y >= 2) {
      // At y = 4 the slots are 0 for row 3, 2 for row 2 and 1 for row 4.
      const int mid = (y - 1) % 3, lo = (y - 2) % 3, hi = y % 3;
      for (int x = 1; x <= w - 2; ++x) {
        const int32_t c = coarse[mid * w + x];
        if (c < 0) continue;
        const int n = (coarse[mid * w + x - 1] == c) + (coarse[mid * w + x + 1] == c) +
                      (coarse[lo * w + x] == c) + (coarse[hi * w + x] == c);
        // The match is made on coarse keys but credited to the pixel's full key, 0 to 4 per pixel.
        h[key[mid * w + x]].same += n;
      }
    }
  }
  // Sums turn into truncated averages, which stay within 0..7 and so can be added to eight times
  // the field later. Empty cells are skipped to avoid dividing by zero.
  for (RefCell& c : h) {
    if (c.count > 0) {
      c.lr /= c.count;
      c.lg /= c.count;
      c.lb /= c.count;
    }
  }
  return h;
}

// One used cell as a palette candidate. Level first holds the dominance 0..26 in its low five bits
// plus a peak mark, 0x40 or 0x20. For the selection the marks become 28 and 27; a taken candidate
// gets 29 and a rejected one -1. Norm is Q measured from black.
struct RefCand {
  int32_t weight, smoothness, score, norm;
  int level;
  int r, g, b;
};

// Besides the palette this keeps the intermediate statistics, so that a mismatch can be traced to
// the analysis rather than the selection. smoothFloor has meaning only when hasFloor is set.
struct RefResult {
  std::vector<uint32_t> palette;
  int colnum = 0;
  int meanSmooth = 0, smoothFloor = 0, minSeparation = 0;
  bool hasFloor = false;
};

// Drops the peak mark and lowers the dominance by one, but not below 0: 0x5A, a marked 26, becomes
// 25.
int Demoted(int level) {
  return std::max((level & 0x1F) - 1, 0);
}

// Builds the palette from the cells in three passes: rate each used cell, thin out peaks that lie
// close together, then pick colours level by level. P is the pixel count that thresholds and
// weights are scaled by; the callers pass the whole picture even when frozen pixels are missing
// from the cells.
RefResult RefGenerate(const std::vector<RefCell>& h, int64_t P, int initColnum) {
  RefResult out;
  // Both thresholds have a floor of 10, so small pictures use 10 for each. One million pixels give
  // T1 = 100 and T2 = 1000.
  const int64_t T1 = std::max<int64_t>(P / 10000, 10), T2 = std::max<int64_t>(P / 1000, 10);
  std::vector<RefCand> cand;
  for (int k = 0; k < 32768; ++k) {
    const int64_t c = h[k].count;
    if (c <= 0) continue;
    const int rf = k >> 10, gf = (k >> 5) & 31, bf = k & 31;
    // Dominance: a plane outside in red counts 9, a row outside in green 3, a cell outside 1.
    int d = 0;
    // Counts how many of the 26 surrounding cells hold no more pixels than this one; ties and
    // empty cells count too. Cells beyond the cube count as beaten, so a lone corner cell still
    // reaches 26: 9 for the missing red plane, 6 for green rows, 4 for blue cells, and 7 real
    // neighbours.
    for (int dr = -1; dr <= 1; ++dr) {
      if (rf + dr < 0 || rf + dr > 31) {
        d += 9;
        continue;
      }
      for (int dg = -1; dg <= 1; ++dg) {
        if (gf + dg < 0 || gf + dg > 31) {
          d += 3;
          continue;
        }
        for (int db = -1; db <= 1; ++db) {
          if (dr == 0 && dg == 0 && db == 0) continue;
          if (bf + db < 0 || bf + db > 31) {
            ++d;
            continue;
          }
          if (h[(rf + dr) << 10 | (gf + dg) << 5 | (bf + db)].count <= c) ++d;
        }
      }
    }
    const int64_t same = h[k].same;
    int level;
    // Full dominance or a large count makes a cell a peak: mark 0x40 when same exceeds T1, 0x20
    // when it is from 1 to T1, and plain level 0 when no neighbour matched. Other cells keep their
    // dominance only if same reaches T1.
    if (d == 26 || c > T2)
      level = same > T1 ? (d | 0x40) : same <= 0 ? 0 : (d | 0x20);
    else
      level = same < T1 ? 0 : d;
    RefCand x{};
    // The cell's colour is its lower corner plus the average low bits, so it is the truncated mean
    // of its pixels and not the cell's centre.
    x.r = 8 * rf + static_cast<int>(h[k].lr);
    x.g = 8 * gf + static_cast<int>(h[k].lg);
    x.b = 8 * bf + static_cast<int>(h[k].lb);
    x.level = level;
    // Scaled so that the whole picture weighs 40000. In a picture of more than 40000 pixels a
    // single pixel truncates to 0, which keeps it out of the statistics and fails the weight test
    // in passes.
    x.weight = static_cast<int32_t>(static_cast<double>(c) * 40000.0 / static_cast<double>(P));
    // Matching neighbours per thousand pixels of the cell, from 0 to 4000.
    x.smoothness = static_cast<int32_t>(same * 1000 / c);
    x.norm = static_cast<int32_t>(RefQ(x.r, x.g, x.b));
    cand.push_back(x);
  }
  // Running mean and sum of squared deviations.
  double m = 0, s2 = 0;
  // Counts just the candidates with a weight. Smoothness 1000 then 2000 moves the mean from 1000
  // to 1500 and makes the sum 1000 * 500 = 500000, using the deviation from the old mean times
  // that from the new one. The deviation is 707 and the floor 1500 - 707 = 793.
  int cnt = 0;
  for (const RefCand& c : cand) {
    if (c.weight <= 0) continue;
    ++cnt;
    const double dlt = c.smoothness - m;
    m += dlt / cnt;
    s2 += dlt * (c.smoothness - m);
  }
  out.meanSmooth = static_cast<int>(m);
  // The sample deviation divides by cnt - 1, so it needs two weighted candidates; with fewer there
  // is no floor.
  out.hasFloor = cnt >= 2;
  if (out.hasFloor) out.smoothFloor = out.meanSmooth - static_cast<int>(std::sqrt(s2 / (cnt - 1)));
  const int n = static_cast<int>(cand.size());
  int K = 0;
  for (const RefCand& c : cand)
    if ((c.level & 0x1F) == 25 || (c.level & 0x1F) == 26) ++K;
  // The guard also keeps K = 0 away from the division. With n = 200, K = 80 gives 100 * (200 -
  // 125) = 7500, K = 50 gives 0, and K = 25 gives -20000. Zero makes passes use its own distances;
  // a negative value makes its distance test accept everything.
  out.minSeparation = 10 * K > n ? 100 * (n - 50 * n / K) : 0;

  // Peak suppression, walking the whole list by weight.
  std::stable_sort(cand.begin(), cand.end(),
                   [](const RefCand& a, const RefCand& b) { return a.weight > b.weight; });
  int bestDark = -1, bestDarkWeight = 0;
  for (int i = 0; i < n; ++i) {
    // The mark is read again at each step because an earlier candidate may have removed it. A peak
    // demoted before its turn suppresses nothing itself, so the walking order affects the result.
    if (!(cand[i].level & 0x60)) continue;
    // Dark peaks lose their mark here and do not suppress others. For greys the limit lies between
    // 57, with norm 4,905,990, and 58, with 5,079,640. The heaviest dark peak is remembered; one
    // of weight 0 never is.
    if (cand[i].norm < 5000000) {
      cand[i].level = Demoted(cand[i].level);
      if (cand[i].weight > bestDarkWeight) bestDarkWeight = cand[i].weight, bestDark = i;
    } else if (cand[i].weight > 0) {
      // The scan covers the whole list, so a lighter peak can also demote a heavier one. A 0x20
      // peak falls within a wider radius, about 36 grey steps, and loses a level; a 0x40 peak
      // falls within about 18 steps and keeps its dominance.
      for (int j = 0; j < n; ++j) {
        if (j == i || !(cand[j].level & 0x60)) continue;
        const int64_t D = RefQ(cand[i].r - cand[j].r, cand[i].g - cand[j].g, cand[i].b - cand[j].b);
        if ((cand[j].level & 0x20) && D < 2000000)
          cand[j].level = Demoted(cand[j].level);
        else if ((cand[j].level & 0x40) && !(cand[j].level & 0x20) && D < 500000)
          cand[j].level &= 0x1F;
      }
    }
  }
  // The mark returns only after the walk, so one dark colour is sure of level 28 without having
  // pushed other peaks out.
  if (bestDark >= 0) cand[bestDark].level |= 0x40;

  // Selection.
  for (RefCand& c : cand)
    if (c.level & 0x40) c.level = 28;
  // Runs after the 0x40 pass. The value 28 has no 0x20 bit, so candidates already raised to 28 are
  // left alone here.
  for (RefCand& c : cand)
    if (c.level & 0x20) c.level = 27;
  std::vector<uint32_t> pal;
  // start is where sorting and searching resume; lastRunStart remembers the last level that had
  // candidates, for the final fill.
  int autoCount = 0, start = 0, lastRunStart = 0;
  int64_t darkLimit = 5000000;
  // Tests a candidate of level 26 or lower against the smoothness floor, the weight and the
  // colours taken so far. A distance equal to minD is enough. Without a picture-wide separation,
  // candidates no smoother than the mean must keep further away, 50000 against 15000.
  auto passes = [&](const RefCand& c) {
    if ((out.hasFloor && c.smoothness < out.smoothFloor) || c.weight < 1) return false;
    int64_t minD = out.minSeparation != 0           ? out.minSeparation
                   : c.smoothness <= out.meanSmooth ? 50000
                                                    : 15000;
    for (uint32_t p : pal)
      if (RefQ(c.r - static_cast<int>(p >> 16 & 255), c.g - static_cast<int>(p >> 8 & 255),
               c.b - static_cast<int>(p & 255)) < minD)
        return false;
    return true;
  };
  for (int L = 28; L >= 0; --L) {
    // The palette holds only level 28 colours at this point. If the loop stops during level 28,
    // autoCount stays 0 and the full count is used at the end.
    if (L == 27) autoCount = static_cast<int>(pal.size());
    // Levels change while a run is worked on, so each level sorts again. Taken candidates (29)
    // move to the front of the range and rejected ones (-1) towards its end.
    std::stable_sort(cand.begin() + start, cand.end(), [](const RefCand& a, const RefCand& b) {
      return a.level != b.level ? a.level > b.level : a.weight > b.weight;
    });
    int j = start;
    while (j < n && cand[j].level != L) ++j;
    // An empty level also skips the lowering of darkLimit below, so the limit follows the number
    // of levels that had candidates and not L itself.
    if (j == n) continue;
    // The run of level L is the half-open range from j to k; scores are kept only for its members.
    int k = j + 1;
    while (k < n && cand[k].level >= L) ++k;
    lastRunStart = j;
    int cur = j;
    bool first = true;
    bool levelEnds = false;
    // Each turn tries cand[cur]. Until something is taken, cur moves on one by one, even past k
    // into lower levels; after that the next try is the run member with the greatest score.
    while (pal.size() < 256 && !levelEnds) {
      RefCand& c = cand[cur];
      bool accept = false;
      // Levels 28 and 27 are taken unconditionally, without the dark, smoothness or separation
      // tests.
      if (L >= 27) {
        accept = true;
      } else if (c.norm <= darkLimit) {
        // A dark colour is postponed and not rejected: one level lower it gets another chance,
        // usually against a lower darkLimit.
        c.level -= 1;
      } else if (passes(c)) {
        accept = true;
      } else {
        c.level = -1;
      }
      if (accept) {
        pal.push_back(static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b));
        c.level = 29;
        for (int mm = j; mm < k; ++mm) {
          if (cand[mm].level != L) continue;
          // Score is the truncated root of the weight times Q / 16: weight 400 at Q 32,000 gives
          // 20 * 2000 = 40,000. The division by 16 keeps the product in 32 bits, since 200 *
          // 10,249,565 is about 2.05 billion at most.
          const int32_t v =
              static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(cand[mm].weight)))) *
              static_cast<int32_t>(RefQ(c.r - cand[mm].r, c.g - cand[mm].g, c.b - cand[mm].b) / 16);
          // The first taken colour sets the scores, replacing values left from an earlier level;
          // later ones can only lower them. Each score thus reflects the nearest colour taken in
          // this level.
          if (first || v < cand[mm].score) cand[mm].score = v;
        }
      } else if (first) {
        // Running off the list ends the level with nothing taken from it.
        if (++cur == n) levelEnds = true;
        continue;
      }
      int best = -1;
      // The strict comparison keeps the earlier, heavier candidate on equal scores. Candidates
      // just taken, lowered or rejected no longer have level L and drop out by themselves.
      for (int mm = j; mm < k; ++mm)
        if (cand[mm].level == L && (best < 0 || cand[mm].score > cand[best].score)) best = mm;
      if (best < 0) {
        levelEnds = true;
      } else {
        cur = best;
        first = false;
      }
    }
    // Falls from 5,000,000 by 625,000 per level that had candidates and rests at 500,000 after
    // eight of them.
    darkLimit = std::max<int64_t>(darkLimit - 625000, 500000);
    // A run that reaches the end of the list ends the selection, even if some of its dark members
    // were just lowered to L - 1.
    if (pal.size() >= 256 || k == n) break;
    // Restarting at j and not at k keeps the members lowered to L - 1 inside the next sort.
    start = j;
  }
  // Free slots are filled with rejected candidates, smoothest first and with no distance test.
  // Level -1 also holds dark colours lowered from level 0.
  if (pal.size() < 256) {
    std::stable_sort(cand.begin() + lastRunStart, cand.end(),
                     [](const RefCand& a, const RefCand& b) {
                       return a.level != b.level ? a.level > b.level : a.smoothness > b.smoothness;
                     });
    int m0 = lastRunStart;
    while (m0 < n && cand[m0].level != -1) ++m0;
    for (int mm = m0; mm < n && pal.size() < 256; ++mm) {
      pal.push_back(static_cast<uint32_t>(cand[mm].r << 16 | cand[mm].g << 8 | cand[mm].b));
      cand[mm].level = 29;
    }
  }
  const int chosen = static_cast<int>(pal.size());
  out.palette = pal;
  // A requested count is capped by what was chosen, so 5 requested with 3 chosen gives 3. With 0
  // the number of level 28 colours decides, or the full count if that is 0.
  out.colnum = initColnum != 0 ? std::min(initColnum, chosen) : autoCount != 0 ? autoCount : chosen;
  return out;
}

// Pictures that reach the less travelled paths: few and many cells, dark
// areas, flat areas, noise, one- and two-line pictures.
std::vector<Picture> TestPictures() {
  std::vector<Picture> pics;
  uint32_t s = 777;
  // A fixed seed makes each run repeat the same pictures. The shift drops the low bits of the
  // generator, which repeat after short periods; the unsigned overflow is well defined.
  auto rnd = [&s](int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
  };
  pics.push_back(test::SyntheticPhoto(120, 90, 3));
  pics.push_back(test::SyntheticPhoto(33, 250, 4));
  // One pixel wide, so no pixel has both side neighbours; the two-line picture after it never
  // reaches the third row of the ring. In both, same stays 0.
  pics.push_back(test::SyntheticPhoto(1, 300, 5));
  pics.push_back(test::SyntheticPhoto(400, 2, 6));
  for (int variant = 0; variant < 6; ++variant) {
    const int w = 40 + rnd(80), h = 30 + rnd(80);
    Picture p(w, h);
    // Blocks of a few base colours (some dark), with noise of varying strength.
    std::vector<uint32_t> base;
    const int nb = 3 + rnd(30);
    for (int i = 0; i < nb; ++i) {
      const int scale = rnd(3) == 0 ? 50 : 256;  // a third of them dark
      // The language does not fix the order of the three calls, so compilers may build different
      // colours. Engine and reference read the same picture, so the comparison still holds.
      base.push_back(static_cast<uint32_t>(rnd(scale) << 16 | rnd(scale) << 8 | rnd(scale)));
    }
    const int block = 2 + rnd(12), noise = variant * 6;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Steps of 7 and 3 through the base colours, so the blocks repeat in a pattern instead of
        // forming plain stripes.
        const uint32_t c = base[((x / block) * 7 + (y / block) * 3) % nb];
        auto ch = [&](int sh) {
          const int v = static_cast<int>(c >> sh & 255) + (noise ? rnd(2 * noise + 1) - noise : 0);
          return std::clamp(v, 0, 255);
        };
        p.Set(x, y, static_cast<uint32_t>(ch(16) << 16 | ch(8) << 8 | ch(0)));
      }
    }
    pics.push_back(std::move(p));
  }
  // Mostly near-black: dark colours are held back level after level.
  {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        p.Set(x, y,
              static_cast<uint32_t>((x / 8) * 9 << 16 | (y / 8) * 7 << 8 |
                                    ((x + y) % 5 == 0 ? 200 : (x * y) % 40)));
    pics.push_back(std::move(p));
  }
  // Far more than 256 cells.
  {
    // Steps of 10 in green and blue always change the five-bit field, so the 24 * 24 = 576 pairs
    // alone exceed the palette, before the random red splits them further.
    Picture p(96, 96);
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x)
        p.Set(x, y, static_cast<uint32_t>(rnd(256) << 16 | (y / 4 * 10) << 8 | (x / 4 * 10)));
    pics.push_back(std::move(p));
  }
  return pics;
}

// The ASSERT macros leave only this helper, so the calling test goes on after a mismatch. Low-bit
// averages are compared for used cells only.
void ExpectSameHistogram(const CColorReducer& e, const std::vector<RefCell>& ref, int pic) {
  for (int k = 0; k < 32768; ++k) {
    const HistCell& c = e.scratch().histogram[k];
    ASSERT_EQ(c.count, ref[k].count) << pic << " key " << k;
    ASSERT_EQ(c.sameNeighbours, ref[k].same) << pic << " key " << k;
    if (c.count == 0) continue;
    ASSERT_EQ(c.lowRed, ref[k].lr) << pic << " key " << k;
    ASSERT_EQ(c.lowGreen, ref[k].lg) << pic << " key " << k;
    ASSERT_EQ(c.lowBlue, ref[k].lb) << pic << " key " << k;
  }
}

void ExpectSameGeneration(const CColorReducer& e, const RefResult& ref, int pic) {
  EXPECT_EQ(e.scratch().meanSmooth, ref.meanSmooth) << pic;
  EXPECT_EQ(e.scratch().hasSmoothFloor, ref.hasFloor) << pic;
  if (ref.hasFloor) {
    EXPECT_EQ(e.scratch().smoothFloor, ref.smoothFloor) << pic;
  }
  EXPECT_EQ(e.scratch().minSeparation, ref.minSeparation) << pic;
  // Must be an ASSERT: the loop below indexes ref.palette by genColnum and would read past its end
  // if the sizes differed.
  ASSERT_EQ(e.state().genColnum, static_cast<int>(ref.palette.size())) << pic;
  EXPECT_EQ(e.state().maxColnum, e.state().genColnum) << pic;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(e.state().genPalette[i], i < e.state().genColnum ? ref.palette[i] : 0u)
        << pic << " entry " << i;
  EXPECT_EQ(e.state().colnum, ref.colnum) << pic;
}

TEST(Conformance, GenerationFollowsTheWrittenRules) {
  const std::vector<Picture> pics = TestPictures();
  for (int i = 0; i < static_cast<int>(pics.size()); ++i) {
    Picture p = pics[i];
    // 0 lets the selection choose the count, 5 caps it. Each run gets a fresh engine, so no state
    // carries over.
    for (int initColnum : {0, 5}) {
      CColorReducer e;
      p.Attach(e);
      ChangeOptions(e, [&](MappingOptions& o) { o.threads = 1; });
      NullReporter rep;
      e.makeHistogram(rep);
      const std::vector<RefCell> h = RefHistogram(p, nullptr);
      ExpectSameHistogram(e, h, i);
      e.makePalette(initColnum);
      ExpectSameGeneration(e, RefGenerate(h, int64_t{p.width} * p.height, initColnum), i);
    }
  }
}

TEST(Conformance, GenerationWithoutFrozenPixelsFollowsTheWrittenRules) {
  const std::vector<Picture> pics = TestPictures();
  for (int i = 0; i < static_cast<int>(pics.size()); ++i) {
    Picture p = pics[i];
    // Freeze the pixels of index 3, spread over the picture in stripes.
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.SetIndex(x, y, (x / 3 + y / 2) % 4 == 0 ? 3 : 1);
    CColorReducer e;
    p.Attach(e);
    e.editState().palette[3] = WithFlags(e.editState().palette[3], PAL_LOCK2);
    e.editState().palette[1] =
        WithFlags(e.editState().palette[1], PAL_LOCK);  // a plain lock does not freeze
    bool frozen[256] = {};
    frozen[3] = true;
    NullReporter rep;
    e.makeHistogramUnlocked(rep);
    const std::vector<RefCell> h = RefHistogram(p, frozen);
    ExpectSameHistogram(e, h, i);
    e.makePalette(0);
    // The pixel count is that of the whole picture although about a quarter of the pixels is
    // frozen; thresholds and weights do not shrink with them.
    ExpectSameGeneration(e, RefGenerate(h, int64_t{p.width} * p.height, 0), i);
  }
}

}  // namespace
}  // namespace pava

namespace pava {
namespace {

// A pixel that still sits on a removed entry (a frozen, switched-off entry when
// the fixed-palette mode ends, or a count that was not kept current) goes to
// its old index minus the removed entries below it: the entry that slides in.
TEST(Conformance, PixelsOfARemovedEntryTakeTheEntryThatSlidesIn) {
  // Two ways of removing entries are checked for the same index rule: dropping switched-off
  // entries, where even the PAL_LOCK2 entry goes, and packing by use counts. In both, old entry 3
  // moves to 1 because two entries below it vanish.
  NullReporter rep;
  {
    Picture p(3, 1);
    CColorReducer e;
    p.Attach(e);
    e.editState().palette.fill(kUnusedEntry);
    e.editState().palette[0] = 0x111111;
    e.editState().palette[1] = WithFlags(0x222222, PAL_OFF);
    e.editState().palette[2] = WithFlags(0x333333, PAL_LOCK2 | PAL_OFF);
    e.editState().palette[3] = 0x444444;
    e.editState().searchCount = e.editState().colnum = 4;
    p.SetIndex(0, 0, 0);
    p.SetIndex(1, 0, 2);
    p.SetIndex(2, 0, 3);
    EXPECT_EQ(e.dropOffEntries(rep), 2);
    EXPECT_EQ(e.state().palette[1], 0x444444u);
    EXPECT_EQ(p.Index(0, 0), 0);
    EXPECT_EQ(p.Index(1, 0), 1);  // 2 - one removed entry below it
    EXPECT_EQ(p.Index(2, 0), 1);
  }
  {
    Picture p(3, 1);
    CColorReducer e;
    p.Attach(e);
    e.editState().palette.fill(kUnusedEntry);
    for (int i = 0; i < 4; ++i) e.editState().palette[i] = MakePal(40 * i, 0, 0);
    e.editState().colnum = e.editState().maxColnum = 4;
    p.SetIndex(0, 0, 0);
    p.SetIndex(1, 0, 1);
    p.SetIndex(2, 0, 3);
    e.editState().useCount.fill(0);
    e.editState().useCount[0] = e.editState().useCount[3] = 1;  // entry 1 counted as unused
    int cur = NO_COLOR;
    EXPECT_EQ(e.packPalette(cur, 0, true, rep), 2);
    EXPECT_EQ(e.state().palette[1], MakePal(120, 0, 0));
    EXPECT_EQ(p.Index(1, 0), 1);  // nothing removed below entry 1
    EXPECT_EQ(p.Index(2, 0), 1);
  }
}

}  // namespace
}  // namespace pava

namespace pava {
namespace {

// Flag bits 0x40 and 0x01 each take an entry out of every reference mapping search.
bool RefEligible(PalEntry e) {
  return (PalFlags(e) & 0x41) == 0;
}

// Per-pixel search: the box pass below 5,000,000, then the full pass.
int RefSearchPixel(const Palette256& pal, int count, int R, int G, int B) {
  uint32_t best = UINT32_MAX;
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (!RefEligible(pal[i])) continue;
    const int dr = R - PalRed(pal[i]), dg = G - PalGreen(pal[i]), db = B - PalBlue(pal[i]);
    // Box and Q limit are separate rules. A difference of 97, 1, 34 has Q 4,936,519, below the
    // limit, yet lies outside the box and is considered only if the first pass finds nothing.
    if (std::abs(dr) > 96 || std::abs(dg) > 71 || std::abs(db) > 114) continue;
    const uint32_t q = static_cast<uint32_t>(RefQ(dr, dg, db));
    // The <= gives equal distances to the highest index; all mapping searches here share this
    // rule.
    if (q < 5000000u && q <= best) best = q, found = i;
  }
  if (found < 0) {
    for (int i = 0; i < count; ++i) {
      if (!RefEligible(pal[i])) continue;
      const uint32_t q = static_cast<uint32_t>(
          RefQ(R - PalRed(pal[i]), G - PalGreen(pal[i]), B - PalBlue(pal[i])));
      if (q <= best) best = q, found = i;
    }
  }
  // 255 stands for no eligible entry.
  return found < 0 ? 255 : found;
}

// The table of one mapping, filled slab by slab for the colours of the picture.
std::vector<uint8_t> RefTable(const Picture& p, const Palette256& pal, int count) {
  static const int kR[16] = {11,  22,  33,  44,  55,  67,  78,  89,
                             100, 111, 122, 134, 145, 156, 167, 178};
  static const int kG[16] = {8, 16, 24, 33, 41, 50, 58, 66, 75, 83, 91, 100, 108, 116, 125, 133};
  static const int kB[16] = {13,  26,  39,  52,  65,  79,  92,  105,
                             118, 131, 144, 158, 171, 184, 197, 210};
  // The index puts blue on top, then red, then green, the order in which the table is filled.
  // Colours absent from the picture are skipped, and that matters: each search starts from the
  // level left by the previous present colour.
  std::vector<bool> present(1 << 24);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.org[DibPitch(p.width, 24) * y + 3 * x];
      present[px[0] << 16 | px[2] << 8 | px[1]] = true;
    }
  std::vector<uint8_t> table(1 << 24, 0);
  for (int s = 0; s < 256; s += 16) {
    // Each slab of 16 blue planes starts with a full search, so its results do not depend on the
    // slab before it.
    int level = 16;
    for (int b = s; b < s + 16; ++b)
      for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
          if (!present[b << 16 | r << 8 | g]) continue;
          uint32_t best = UINT32_MAX;
          int found = -1;
          if (level < 16) {
            // The limit is ((level + 1) * 256) squared, except at level 15, where it is 255 *
            // 65536. If the box holds nothing below it, the full search follows.
            const uint32_t limit = level < 15 ? static_cast<uint32_t>((level + 1) * 256) *
                                                    static_cast<uint32_t>((level + 1) * 256)
                                              : 16711680u;
            for (int i = 0; i < count; ++i) {
              if (!RefEligible(pal[i])) continue;
              const int dr = r - PalRed(pal[i]), dg = g - PalGreen(pal[i]),
                        db = b - PalBlue(pal[i]);
              if (!(-kR[level] < dr && dr < kR[level] && -kG[level] < dg && dg < kG[level] &&
                    -kB[level] < db && db < kB[level]))
                continue;
              const uint32_t q = static_cast<uint32_t>(RefQ(dr, dg, db));
              if (q < limit && q <= best) best = q, found = i;
            }
          }
          if (found < 0) {
            best = UINT32_MAX;
            for (int i = 0; i < count; ++i) {
              if (!RefEligible(pal[i])) continue;
              const uint32_t q = static_cast<uint32_t>(
                  RefQ(r - PalRed(pal[i]), g - PalGreen(pal[i]), b - PalBlue(pal[i])));
              if (q <= best) best = q, found = i;
            }
          }
          table[b << 16 | r << 8 | g] = found < 0 ? 255 : static_cast<uint8_t>(found);
          // The distance just found picks the box for the next colour. A best of 700,000 gives q =
          // 10 and level 3, since 9 <= 10 < 16, whose limit is 1,048,576. Above 255, or with
          // nothing eligible, the next search is a full one.
          const uint32_t q = best >> 16;
          int lv = 0;
          while ((lv + 1) * (lv + 1) <= static_cast<int>(q) && lv < 15) ++lv;
          level = q > 255 ? 16 : lv;
        }
  }
  return table;
}

// One random mapping set-up, given to the reference and the engine alike. oldFlags describes the
// palette the existing indices refer to; newIndex is used only when withNewIndex is set, otherwise
// the engine gets a null pointer.
struct MapCase {
  Palette256 pal;  // the working palette
  int colnum, maxColnum, fixColnum, corrMargin;
  bool useFixed;
  FlagArray oldFlags;
  bool withNewIndex;
  FlagArray newIndex;
  int ditherArea, ditherOnly, spread;
  SelRect sel;
};

// mapImage as described: the corrected copy, the decision table, the
// diffusion over its region, then the plain mapping of its region.
std::vector<uint8_t> RefMapImage(const Picture& p, const MapCase& c) {
  std::vector<uint8_t> idx = p.idx;
  const int W = p.width, H = p.height;
  Palette256 pal = c.pal;
  if (c.useFixed) {
    const int m = c.corrMargin;
    // Pulls a channel into m..256 - m: with m = 20, 10 becomes 20 and 250 becomes 236. With m = 0
    // nothing changes.
    auto pull = [m](int v) { return v < m ? m : v > 256 - m ? 256 - m : v; };
    for (int i = 0; i < c.fixColnum; ++i)
      pal[i] = MakePal(pull(PalRed(pal[i])), pull(PalGreen(pal[i])), pull(PalBlue(pal[i])),
                       PalFlags(pal[i]));
  }
  const int count = c.useFixed ? c.fixColnum : c.colnum;
  const bool hasSel = !c.sel.IsEmpty();
  // Memory rows and columns of the selection.
  const int sr0 = H - c.sel.bottom, sr1 = H - c.sel.top, sx0 = c.sel.left, sx1 = c.sel.right;
  auto inSel = [&](int x, int row) {
    return hasSel && row >= sr0 && row < sr1 && x >= sx0 && x < sx1;
  };
  enum { kNone, kAll, kIn, kOut } diffuse = kNone, plain = kAll;
  // Areas 0 and 4 keep the defaults, plain mapping everywhere. Area 1 diffuses over the whole
  // picture but writes only outside the selection, whose inside is mapped plainly; area 2 diffuses
  // inside and maps outside. Without a selection, 1 and 2 diffuse nothing.
  if (c.ditherArea == 3) {
    diffuse = kAll, plain = kNone;
  } else if (c.ditherArea == 2) {
    diffuse = hasSel ? kIn : kNone;
    plain = c.ditherOnly ? kNone : hasSel ? kOut : kAll;
  } else if (c.ditherArea == 1) {
    diffuse = hasSel ? kAll : kNone;
    plain = c.ditherOnly ? kNone : hasSel ? kIn : kAll;
  }
  const bool frozenWrite = c.withNewIndex;
  if (diffuse != kNone) {
    const int x0 = diffuse == kIn ? sx0 : 0, x1 = diffuse == kIn ? sx1 : W;
    const int y0 = diffuse == kIn ? sr0 : 0, y1 = diffuse == kIn ? sr1 : H;
    const int cols = x1 - x0;
    // Carried error in sixteenths, three values per pixel, with a spare column at each end so that
    // the writes to col - 1 and col + 1 stay in range.
    std::vector<int64_t> a((cols + 2) * 3, 0), b((cols + 2) * 3, 0);
    std::vector<int64_t>*cur = &a, *next = &b;
    for (int y = y0; y < y1; ++y) {
      if (y > y0) {
        std::swap(cur, next);
        std::fill(next->begin(), next->end(), 0);
      }
      for (int x = x0; x < x1; ++x) {
        const bool write = !(c.ditherArea == 1 && inSel(x, y));
        uint8_t& v = idx[DibPitch(W, 8) * y + x];
        const int col = x - x0 + 1;
        // Frozen is decided by the old index, before it is overwritten. Such a pixel passes no
        // error on, and what was carried to it is dropped.
        if (c.oldFlags[v] & PAL_LOCK2) {
          if (frozenWrite && write) v = c.newIndex[v];
          continue;
        }
        const uint8_t* px = &p.org[DibPitch(W, 24) * y + 3 * x];
        // The sums are not clamped to 0..255, so colours can drift far outside when the palette
        // cannot reach them.
        const int64_t ch[3] = {px[2] + (*cur)[col * 3] / 16, px[1] + (*cur)[col * 3 + 1] / 16,
                               px[0] + (*cur)[col * 3 + 2] / 16};
        int64_t best = 0;
        int d = -1;
        for (int i = 0; i < count; ++i) {
          if (!RefEligible(pal[i])) continue;
          const int64_t q =
              RefQ(ch[0] - PalRed(pal[i]), ch[1] - PalGreen(pal[i]), ch[2] - PalBlue(pal[i]));
          if (d < 0 || q <= best) best = q, d = i;
        }
        // With nothing eligible entry 0 is used here, unlike the plain search with its 255, and
        // its error is still spread.
        if (d < 0) d = 0;
        if (write) v = static_cast<uint8_t>(d);
        const int64_t pc[3] = {PalRed(pal[d]), PalGreen(pal[d]), PalBlue(pal[d])};
        for (int k = 0; k < 3; ++k) {
          // Spread is a percentage: a difference of 9 at spread 50 gives err 4, so 28 goes right
          // and 4, 20 and 12 go to the next row. The weights add up to 16. The last slot is
          // assigned and not added to, because no earlier pixel has touched it.
          const int64_t err = c.spread * (ch[k] - pc[k]) / 100;
          (*cur)[(col + 1) * 3 + k] += 7 * err;
          (*next)[(col - 1) * 3 + k] += err;
          (*next)[col * 3 + k] += 5 * err;
          (*next)[(col + 1) * 3 + k] = 3 * err;
        }
      }
    }
  }
  if (plain != kNone) {
    auto inRegion = [&](int x, int row) {
      return plain == kAll ? true : plain == kIn ? inSel(x, row) : !inSel(x, row);
    };
    int64_t pixels = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) pixels += inRegion(x, y);
    const int64_t n = std::max<int64_t>(pixels - c.maxColnum, 1);
    // The table is used only when many pixels meet many colours. For 18,000 pixels with colnum and
    // maxColnum 256, n is 17,744 and 225 + 20 = 245 < 256 chooses the table. The test uses colnum
    // even in fixed mode, and the floor of 1 on n prevents division by zero.
    const bool table = 4000000 / n + 20 < c.colnum;
    const std::vector<uint8_t> t = table ? RefTable(p, pal, count) : std::vector<uint8_t>();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (!inRegion(x, y)) continue;
        uint8_t& v = idx[DibPitch(W, 8) * y + x];
        // The index is still the old one: the diffusion wrote no pixel of this region.
        if (c.oldFlags[v] & PAL_LOCK2) {
          if (frozenWrite) v = c.newIndex[v];
          continue;
        }
        const uint8_t* px = &p.org[DibPitch(W, 24) * y + 3 * x];
        v = table ? t[px[0] << 16 | px[2] << 8 | px[1]]
                  : static_cast<uint8_t>(RefSearchPixel(pal, count, px[2], px[1], px[0]));
      }
  }
  return idx;
}

TEST(Conformance, MappingFollowsTheWrittenRules) {
  uint32_t s = 4242;
  auto rnd = [&s](int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
  };
  const Picture base = test::SyntheticPhoto(150, 120, 8);  // 18,000 pixels
  for (int round = 0; round < 40; ++round) {
    Picture p = base;
    MapCase c{};
    c.useFixed = round % 4 == 3;
    // Every third round has 256 colours, so the table path is reached as well as the per-pixel
    // search.
    c.colnum = round % 3 == 0 ? 256 : 2 + rnd(255);
    c.maxColnum = rnd(3) == 0 ? 0 : c.colnum;
    c.fixColnum = c.useFixed ? 1 + rnd(256) : rnd(256);
    c.corrMargin = c.useFixed ? rnd(128) : 0;
    c.pal.fill(kUnusedEntry);
    const int entries = c.useFixed ? c.fixColnum : c.colnum;
    for (int i = 0; i < entries; ++i) {
      // Colours on a coarse grid, so that equal distances occur; a few copies.
      c.pal[i] = i > 0 && rnd(8) == 0 ? PalRgb(c.pal[rnd(i)])
                                      : MakePal(rnd(9) * 32, rnd(9) * 32, rnd(9) * 32);
      const int f = rnd(12);
      const int flags = f == 0 ? PAL_LOCK2 : f == 1 ? PAL_OFF : f == 2 ? PAL_LOCK : 0;
      c.pal[i] = WithFlags(c.pal[i], flags);
    }
    if (round == 5)  // nothing eligible at all
      for (int i = 0; i < entries; ++i) c.pal[i] = WithFlags(c.pal[i], PAL_OFF);
    for (int i = 0; i < 256; ++i) c.oldFlags[i] = PalFlags(c.pal[i]);
    c.withNewIndex = rnd(2) == 0;
    for (int i = 0; i < 256; ++i) c.newIndex[i] = static_cast<uint8_t>(rnd(entries));
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.SetIndex(x, y, static_cast<uint8_t>(rnd(entries)));
    c.ditherArea = rnd(5);
    c.ditherOnly = rnd(3) == 0;
    c.spread = rnd(3) == 0 ? 100 : rnd(101);
    if (rnd(4) != 0) {
      c.sel.left = rnd(150);
      c.sel.right = c.sel.left + 1 + rnd(150 - c.sel.left);
      c.sel.top = rnd(120);
      c.sel.bottom = c.sel.top + 1 + rnd(120 - c.sel.top);
    }
    const std::vector<uint8_t> expected = RefMapImage(p, c);
    // The result must not depend on the thread setting, so both runs are held to the same expected
    // indices.
    for (int threads : {1, 0}) {
      Picture q = p;
      CColorReducer e;
      q.Attach(e);
      ChangeOptions(e, [&](MappingOptions& o) { o.threads = threads; });
      NullReporter rep;
      e.makeHistogram(rep);
      // Replaces the palette and counts after the histogram has been built, so the engine maps
      // with the case's values.
      e.editState().palette = c.pal;
      e.editState().colnum = c.colnum;
      e.editState().maxColnum = c.maxColnum;
      e.editState().fixColnum = c.fixColnum;
      e.editState().corrMargin = c.corrMargin;
      ChangeOptions(e, [&](MappingOptions& o) {
        o.ditherArea = static_cast<DitherArea>(c.ditherArea);
        o.ditherOnly = c.ditherOnly;
        o.ditherSpread = c.spread;
      });
      // A value other than 0 shows that mapImage resets it.
      e.editState().erasedTotal = 7;
      ASSERT_TRUE(
          e.mapImage(c.useFixed, c.oldFlags, c.withNewIndex ? &c.newIndex : nullptr, true, c.sel));
      ASSERT_EQ(q.idx, expected) << "round " << round << " threads " << threads;
      std::array<int, 256> counts{};
      for (int y = 0; y < q.height; ++y)
        for (int x = 0; x < q.width; ++x) ++counts[q.Index(x, y)];
      EXPECT_EQ(e.state().useCount, counts);
      EXPECT_EQ(e.state().erasedTotal, 0);
      EXPECT_EQ(e.state().searchCount, c.useFixed ? c.fixColnum : c.colnum);
    }
  }
}

}  // namespace
}  // namespace pava

namespace pava {
namespace {

uint32_t Rnd(uint32_t& s, int n) {
  s = s * 1664525u + 1013904223u;
  return (s >> 8) % static_cast<uint32_t>(n);
}

// applyPalette's palette rebuild as described, with a stable sort for the
// order of equal colour values.
struct RefApply {
  Palette256 palette;
  int colnum;
  FlagArray newIndex;
};
// Keeps locked entries, fills up with generated colours and sorts the result. Only PAL_LOCK2
// entries get a value in newIndex; the others stay 255.
RefApply RefApplyPalette(const Palette256& pal, const Palette256& gen, int colnum, int maxColnum) {
  RefApply out{};
  out.newIndex.fill(255);
  std::vector<std::pair<PalEntry, int>> kept;  // entry, old position
  int K2 = 0;
  for (int i = 0; i < 256; ++i) {
    if (PalFlags(pal[i]) & (PAL_LOCK | PAL_LOCK2)) {
      kept.push_back({pal[i], i});
      K2 += (PalFlags(pal[i]) & PAL_LOCK2) != 0;
    }
  }
  const int K = static_cast<int>(kept.size());
  // A maxColnum of 0 leaves only the kept entries. If these already fill the request they set the
  // count, and when all are PAL_LOCK2 one more slot is opened: a request of 1 with three such
  // entries gives 4. With nothing kept and a request of 0 the count becomes 1.
  if (maxColnum == 0) {
    colnum = K;
  } else if (K >= colnum) {
    colnum = K;
    if (K2 == K && K < 256) colnum = K + 1;
  }
  std::vector<std::pair<PalEntry, int>> list = kept;
  if (K == 0) {
    for (int i = 0; i < colnum; ++i) list.push_back({gen[i], -1});
  } else {
    // A generated colour is skipped if it shares the top five bits of every channel with a
    // PAL_LOCK entry; 0x0A and 0x0F match in that sense. PAL_LOCK2 entries do not block it.
    for (int g = 0; g < 256 && static_cast<int>(list.size()) < colnum; ++g) {
      bool skip = false;
      for (const auto& k : kept)
        if ((PalFlags(k.first) & PAL_LOCK) && ((k.first ^ gen[g]) & 0xF8F8F8u) == 0) skip = true;
      if (!skip) list.push_back({gen[g], -1});
    }
    while (static_cast<int>(list.size()) < colnum) list.push_back({kUnusedEntry, -1});
  }
  // Descending by colour value without flags. Stability keeps kept entries ahead of generated ones
  // of equal colour, which fixes the new index of each PAL_LOCK2 entry.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return PalRgb(a.first) > PalRgb(b.first); });
  out.palette.fill(kUnusedEntry);
  for (int i = 0; i < colnum; ++i) {
    out.palette[i] = list[i].first;
    if (list[i].second >= 0 && (PalFlags(pal[list[i].second]) & PAL_LOCK2))
      out.newIndex[list[i].second] = static_cast<uint8_t>(i);
  }
  out.colnum = colnum;
  return out;
}

TEST(Conformance, ApplyPaletteFollowsTheWrittenRules) {
  uint32_t s = 99;
  const Picture base = test::SyntheticPhoto(40, 30, 11);
  for (int round = 0; round < 60; ++round) {
    Picture p = base;
    Palette256 pal, gen{};
    pal.fill(kUnusedEntry);
    const int genColnum = static_cast<int>(Rnd(s, 257));
    for (int i = 0; i < genColnum; ++i)
      gen[i] = MakePal(Rnd(s, 8) * 36 + Rnd(s, 8), Rnd(s, 8) * 36, Rnd(s, 8) * 36);
    const int oldColnum = 1 + static_cast<int>(Rnd(s, 256));
    for (int i = 0; i < oldColnum; ++i) {
      // Odd rounds lock about two entries in three, so the locks often exceed the requested count;
      // even rounds lock about one in ten.
      const int f = static_cast<int>(Rnd(s, round % 2 ? 3 : 20));
      // Locked colours often sit next to a generated colour in the top five bits.
      const PalEntry c = genColnum > 0 && Rnd(s, 2) ? (gen[Rnd(s, genColnum)] ^ Rnd(s, 8))
                                                    : MakePal(Rnd(s, 256), Rnd(s, 256), 7);
      pal[i] = WithFlags(c, f == 0 ? PAL_LOCK : f == 1 ? PAL_LOCK2 : 0);
    }
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.SetIndex(x, y, static_cast<uint8_t>(Rnd(s, oldColnum)));
    const int colnum = round % 7 == 0 ? 1 : static_cast<int>(Rnd(s, genColnum + 1));
    const int maxColnum = round % 11 == 0 ? 0 : genColnum;
    const RefApply ref = RefApplyPalette(pal, gen, colnum, maxColnum);

    CColorReducer e;
    p.Attach(e);
    e.editState().palette = pal;
    e.editState().genPalette = gen;
    e.editState().genColnum = genColnum;
    e.editState().maxColnum = maxColnum;
    e.editState().colnum = colnum;
    ChangeOptions(e, [&](MappingOptions& o) { o.ditherArea = DitherArea::kNone; });
    int trans = static_cast<int>(Rnd(s, oldColnum));
    const int oldTrans = trans;
    const std::vector<uint8_t> before = p.idx;
    e.applyPalette(trans, SelRect{});
    ASSERT_EQ(e.state().colnum, ref.colnum) << round;
    ASSERT_EQ(e.state().palette, ref.palette) << round;
    // The transparent index follows its entry only if that is PAL_LOCK2; otherwise it must stay as
    // it was.
    EXPECT_EQ(trans, (PalFlags(pal[oldTrans]) & PAL_LOCK2) ? ref.newIndex[oldTrans] : oldTrans);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const uint8_t v = before[DibPitch(p.width, 8) * y + x];
        if (PalFlags(pal[v]) & PAL_LOCK2) {
          EXPECT_EQ(p.idx[DibPitch(p.width, 8) * y + x], ref.newIndex[v]);
        }
      }
  }
}

// rankFixedPalette and applyFixedPalette as described.
TEST(Conformance, FixedPaletteFollowsTheWrittenRules) {
  uint32_t s = 5;
  const Picture base = test::SyntheticPhoto(40, 30, 12);
  for (int round = 0; round < 60; ++round) {
    Picture p = base;
    Palette256 fix, gen{};
    fix.fill(kUnusedEntry);
    const int fixColnum = static_cast<int>(Rnd(s, 257));
    const int genColnum = static_cast<int>(Rnd(s, 257));
    for (int i = 0; i < fixColnum; ++i)
      fix[i] = MakePal(Rnd(s, 6) * 50, Rnd(s, 6) * 50, Rnd(s, 6) * 50);  // many equal distances
    for (int i = 0; i < genColnum; ++i) gen[i] = MakePal(Rnd(s, 256), Rnd(s, 256), Rnd(s, 256));

    // Ranking.
    std::array<int, 256> rank;
    rank.fill(255);
    std::array<bool, 256> taken{};
    // Generated colours choose in order, each taking the nearest fixed entry still free, with ties
    // going to the lowest index. Once all are taken, further colours rank nothing.
    for (int g = 0; g < genColnum; ++g) {
      int best = -1;
      int64_t bq = 0;
      for (int e = 0; e < fixColnum; ++e) {
        if (taken[e]) continue;
        const int64_t q = RefQ(PalRed(gen[g]) - PalRed(fix[e]), PalGreen(gen[g]) - PalGreen(fix[e]),
                               PalBlue(gen[g]) - PalBlue(fix[e]));
        if (best < 0 || q < bq) best = e, bq = q;
      }
      if (best >= 0) taken[best] = true, rank[best] = g;
    }
    // Unranked entries follow in index order. The marker 255 cannot be a real rank here, because
    // genColnum is below fixColnum and so at most 255, which makes the largest assigned rank 254.
    if (fixColnum > genColnum) {
      int next = genColnum;
      for (int e = 0; e < fixColnum; ++e)
        if (rank[e] == 255) rank[e] = next++;
    }
    std::array<int, 256> order;
    order.fill(255);
    // The ranks are a permutation of 0..fixColnum - 1, so order is its inverse; slots beyond stay
    // 255.
    for (int e = 0; e < fixColnum; ++e) order[rank[e]] = e;

    CColorReducer e;
    p.Attach(e);
    e.editState().fixPalette = fix;
    for (int i = 0; i < fixColnum; ++i)  // marks left from elsewhere are cleared
      e.editState().fixPalette[i] = WithFlags(fix[i], static_cast<int>(Rnd(s, 2)) * PAL_OFF);
    e.editState().fixColnum = fixColnum;
    e.editState().genPalette = gen;
    e.editState().maxColnum = genColnum;
    e.rankFixedPalette();
    EXPECT_EQ(e.state().maxColnum, fixColnum);
    EXPECT_EQ(e.state().fixPalette, fix);
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(e.state().fixRank[i], rank[i]) << round << " entry " << i;
      ASSERT_EQ(e.state().fixOrder[i], order[i]) << round << " rank " << i;
    }

    // Switching entries on.
    Palette256 work;
    for (int i = 0; i < 256; ++i) {
      const int f = static_cast<int>(Rnd(s, round % 2 ? 4 : 30));
      work[i] = WithFlags(fix[i], f == 0 ? PAL_LOCK : f == 1 ? PAL_LOCK2 : f == 2 ? PAL_OFF : 0);
    }
    const int requested = round % 5 == 0 ? 1 : static_cast<int>(Rnd(s, fixColnum + 1));
    FlagArray oldFlags;
    int L1 = 0, L2 = 0;
    for (int i = 0; i < 256; ++i) {
      oldFlags[i] = PalFlags(work[i]) & ~PAL_OFF;
      L1 += (oldFlags[i] & PAL_LOCK) != 0;
      L2 += (oldFlags[i] & PAL_LOCK2) != 0;
    }
    const int T = L1 + L2;
    int colnum = requested;
    // When locks use up the request, the count becomes the number of locks, plus one if none is a
    // plain PAL_LOCK and a slot is left.
    if (T >= colnum) colnum = L1 == 0 && T < 256 ? T + 1 : T;
    Palette256 expected;
    for (int i = 0; i < 256; ++i)
      expected[i] = WithFlags(fix[i], oldFlags[i] ? oldFlags[i] : PAL_OFF);
    // Unlocked entries start switched off; the n best ranked of them are switched on. The loop may
    // run out of entries before n reaches 0.
    int n = colnum - T;
    for (int k = 0; k < fixColnum && n > 0; ++k)
      if (oldFlags[order[k]] == 0) expected[order[k]] = PalRgb(expected[order[k]]), --n;

    e.editState().palette = work;
    e.editState().colnum = requested;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.SetIndex(x, y, static_cast<uint8_t>(Rnd(s, std::max(fixColnum, 1))));
    const std::vector<uint8_t> before = p.idx;
    e.applyFixedPalette(SelRect{});
    EXPECT_EQ(e.state().colnum, colnum) << round;
    ASSERT_EQ(e.state().palette, expected) << round;
    EXPECT_EQ(e.state().searchCount, fixColnum);
    for (size_t i = 0; i < before.size(); ++i)
      if (oldFlags[before[i]] & PAL_LOCK2) {
        // Fixed entries do not move, so a frozen pixel keeps its index and needs no translation.
        EXPECT_EQ(p.idx[i], before[i]);
      }
  }
}

}  // namespace
}  // namespace pava

namespace pava {
namespace {

// The dithering search for colours far outside 0..255: with a palette that
// cannot reach the colours of a large picture the carried error grows row by
// row, and Q of such a colour no longer fits 64 bits.
TEST(Conformance, DirectSearchOfFarColoursIsExact) {
  uint32_t s = 31337;
  for (int round = 0; round < 200; ++round) {
    Palette256 pal;
    const int n = 1 + static_cast<int>(Rnd(s, 256));
    for (int i = 0; i < 256; ++i)
      pal[i] = MakePal(Rnd(s, 256), Rnd(s, 256), Rnd(s, 256), Rnd(s, 8) == 0 ? PAL_OFF : 0);
    const engine_detail::SearchSet set = engine_detail::MakeSearchSet(pal, n);
    engine_detail::ByRed sorted;
    engine_detail::SortByRed(set, sorted);
    auto channel = [&s] {
      // For exponents below 20 the shift leaves 0 and the channel is an ordinary 0..255 value; 20
      // to 40 give magnitudes up to nearly 2^40. Near and far channels thus mix within one colour.
      const int64_t magnitude = int64_t{1} << Rnd(s, 41);  // up to 2^40
      return (Rnd(s, 2) ? 1 : -1) * static_cast<int64_t>(Rnd(s, 1 << 20)) * (magnitude >> 20) +
             static_cast<int64_t>(Rnd(s, 256));
    };
    const int64_t R = channel(), G = channel(), B = channel();
    int expected = 0;
    // Squares of values near 2^40 need about 80 bits before the coefficients are applied, so the
    // reference uses 128-bit integers.
    __int128 best = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (PalFlags(pal[i]) & PAL_OFF) continue;
      const __int128 dr = R - PalRed(pal[i]), dg = G - PalGreen(pal[i]), db = B - PalBlue(pal[i]);
      const __int128 q = 575 * dr * dr + 971 * dg * dg + 425 * db * db + 45 * dr * dg -
                         292 * dr * db - 214 * dg * db;
      // Equal distances go to the later entry, and with no eligible entry the expected answer
      // stays 0.
      if (!any || q <= best) best = q, expected = i, any = true;
    }
    EXPECT_EQ(engine_detail::SearchDirect(sorted, R, G, B), expected)
        << round << ": " << R << " " << G << " " << B;
  }
}

}  // namespace
}  // namespace pava

namespace pava {
namespace {

// The internal error belongs to a removal that would need a slot above 255;
// with nothing to remove there is no message.
TEST(Conformance, PackingWithNothingToRemoveReportsNothing) {
  Picture p(1, 1);
  CColorReducer e;
  p.Attach(e);
  // One more than an index byte can address. All 256 use counts are set, so the first call has
  // nothing to remove and must leave colnum and cur alone; clearing entry 9 afterwards makes a
  // removal necessary, which must fail with -1 and one message.
  e.editState().colnum = 257;
  e.editState().useCount.fill(1);
  CollectingReporter rep;
  int cur = 4;
  EXPECT_EQ(e.packPalette(cur, 0, true, rep), 0);
  EXPECT_TRUE(rep.messages.empty());
  EXPECT_EQ(e.state().colnum, 257);
  EXPECT_EQ(cur, 4);
  e.editState().useCount[9] = 0;
  EXPECT_EQ(e.packPalette(cur, 0, true, rep), -1);
  ASSERT_EQ(rep.messages.size(), 1u);
  EXPECT_EQ(rep.messages[0], "内部エラー (パレット再編)");
}

}  // namespace
}  // namespace pava

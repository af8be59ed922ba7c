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
#include "engine_fixture.h"

namespace pava {
namespace {

using test::Picture;

int64_t RefQ(int64_t dr, int64_t dg, int64_t db) {
  return 575 * dr * dr + 971 * dg * dg + 425 * db * db + 45 * dr * dg - 292 * dr * db -
         214 * dg * db;
}

struct RefCell {
  int64_t count = 0, same = 0, lr = 0, lg = 0, lb = 0;
};

// The histogram exactly as described: rows bottom line first, a ring of three
// rows of keys and coarse keys, the middle row processed once its upper row
// has been read. frozen: null, or which indices are left out.
std::vector<RefCell> RefHistogram(const Picture& p, const bool* frozen) {
  std::vector<RefCell> h(32768);
  const int w = p.width;
  std::vector<int32_t> key(3 * w), coarse(3 * w);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = &p.org[Pitch24(w) * y + 3 * x];
      const uint8_t v = p.idx[Pitch8(w) * y + x];
      if (frozen && frozen[v]) {
        key[(y % 3) * w + x] = coarse[(y % 3) * w + x] = -1;
        continue;
      }
      const int b = px[0], g = px[1], r = px[2];
      const int k = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      h[k].count += 1;
      h[k].lr += r & 7;
      h[k].lg += g & 7;
      h[k].lb += b & 7;
      key[(y % 3) * w + x] = k;
      coarse[(y % 3) * w + x] = k & 0x73CE;
    }
    if (y >= 2) {
      const int mid = (y - 1) % 3, lo = (y - 2) % 3, hi = y % 3;
      for (int x = 1; x <= w - 2; ++x) {
        const int32_t c = coarse[mid * w + x];
        if (c < 0) continue;
        const int n = (coarse[mid * w + x - 1] == c) + (coarse[mid * w + x + 1] == c) +
                      (coarse[lo * w + x] == c) + (coarse[hi * w + x] == c);
        h[key[mid * w + x]].same += n;
      }
    }
  }
  for (RefCell& c : h) {
    if (c.count > 0) {
      c.lr /= c.count;
      c.lg /= c.count;
      c.lb /= c.count;
    }
  }
  return h;
}

struct RefCand {
  int32_t weight, smoothness, score, norm;
  int level;
  int r, g, b;
};

struct RefResult {
  std::vector<uint32_t> palette;
  int colnum = 0;
  int meanSmooth = 0, smoothFloor = 0, minSeparation = 0;
  bool hasFloor = false;
};

int Demoted(int level) {
  return std::max((level & 0x1F) - 1, 0);
}

RefResult RefGenerate(const std::vector<RefCell>& h, int64_t P, int initColnum) {
  RefResult out;
  const int64_t T1 = std::max<int64_t>(P / 10000, 10), T2 = std::max<int64_t>(P / 1000, 10);
  std::vector<RefCand> cand;
  for (int k = 0; k < 32768; ++k) {
    const int64_t c = h[k].count;
    if (c <= 0) continue;
    const int rf = k >> 10, gf = (k >> 5) & 31, bf = k & 31;
    // Dominance: a plane outside in red counts 9, a row outside in green 3, a cell outside 1.
    int d = 0;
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
    if (d == 26 || c > T2)
      level = same > T1 ? (d | 0x40) : same <= 0 ? 0 : (d | 0x20);
    else
      level = same < T1 ? 0 : d;
    RefCand x{};
    x.r = 8 * rf + static_cast<int>(h[k].lr);
    x.g = 8 * gf + static_cast<int>(h[k].lg);
    x.b = 8 * bf + static_cast<int>(h[k].lb);
    x.level = level;
    x.weight = static_cast<int32_t>(static_cast<double>(c) * 40000.0 / static_cast<double>(P));
    x.smoothness = static_cast<int32_t>(same * 1000 / c);
    x.norm = static_cast<int32_t>(RefQ(x.r, x.g, x.b));
    cand.push_back(x);
  }
  // Running mean and sum of squared deviations.
  double m = 0, s2 = 0;
  int cnt = 0;
  for (const RefCand& c : cand) {
    if (c.weight <= 0) continue;
    ++cnt;
    const double dlt = c.smoothness - m;
    m += dlt / cnt;
    s2 += dlt * (c.smoothness - m);
  }
  out.meanSmooth = static_cast<int>(m);
  out.hasFloor = cnt >= 2;
  if (out.hasFloor) out.smoothFloor = out.meanSmooth - static_cast<int>(std::sqrt(s2 / (cnt - 1)));
  const int n = static_cast<int>(cand.size());
  int K = 0;
  for (const RefCand& c : cand)
    if ((c.level & 0x1F) == 25 || (c.level & 0x1F) == 26) ++K;
  out.minSeparation = 10 * K > n ? 100 * (n - 50 * n / K) : 0;

  // Peak suppression, walking the whole list by weight.
  std::stable_sort(cand.begin(), cand.end(),
                   [](const RefCand& a, const RefCand& b) { return a.weight > b.weight; });
  int bestDark = -1, bestDarkWeight = 0;
  for (int i = 0; i < n; ++i) {
    if (!(cand[i].level & 0x60)) continue;
    if (cand[i].norm < 5000000) {
      cand[i].level = Demoted(cand[i].level);
      if (cand[i].weight > bestDarkWeight) bestDarkWeight = cand[i].weight, bestDark = i;
    } else if (cand[i].weight > 0) {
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
  if (bestDark >= 0) cand[bestDark].level |= 0x40;

  // Selection.
  for (RefCand& c : cand)
    if (c.level & 0x40) c.level = 28;
  for (RefCand& c : cand)
    if (c.level & 0x20) c.level = 27;
  std::vector<uint32_t> pal;
  int autoCount = 0, start = 0, lastRunStart = 0;
  int64_t darkLimit = 5000000;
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
    if (L == 27) autoCount = static_cast<int>(pal.size());
    std::stable_sort(cand.begin() + start, cand.end(), [](const RefCand& a, const RefCand& b) {
      return a.level != b.level ? a.level > b.level : a.weight > b.weight;
    });
    int j = start;
    while (j < n && cand[j].level != L) ++j;
    if (j == n) continue;
    int k = j + 1;
    while (k < n && cand[k].level >= L) ++k;
    lastRunStart = j;
    int cur = j;
    bool first = true;
    bool levelEnds = false;
    while (pal.size() < 256 && !levelEnds) {
      RefCand& c = cand[cur];
      bool accept = false;
      if (L >= 27) {
        accept = true;
      } else if (c.norm <= darkLimit) {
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
          const int32_t v =
              static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(cand[mm].weight)))) *
              static_cast<int32_t>(RefQ(c.r - cand[mm].r, c.g - cand[mm].g, c.b - cand[mm].b) / 16);
          if (first || v < cand[mm].score) cand[mm].score = v;
        }
      } else if (first) {
        if (++cur == n) levelEnds = true;
        continue;
      }
      int best = -1;
      for (int mm = j; mm < k; ++mm)
        if (cand[mm].level == L && (best < 0 || cand[mm].score > cand[best].score)) best = mm;
      if (best < 0) {
        levelEnds = true;
      } else {
        cur = best;
        first = false;
      }
    }
    darkLimit = std::max<int64_t>(darkLimit - 625000, 500000);
    if (pal.size() >= 256 || k == n) break;
    start = j;
  }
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
  out.colnum = initColnum != 0 ? std::min(initColnum, chosen) : autoCount != 0 ? autoCount : chosen;
  return out;
}

// Pictures that reach the less travelled paths: few and many cells, dark
// areas, flat areas, noise, one- and two-line pictures.
std::vector<Picture> TestPictures() {
  std::vector<Picture> pics;
  uint32_t s = 777;
  auto rnd = [&s](int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
  };
  pics.push_back(test::SyntheticPhoto(120, 90, 3));
  pics.push_back(test::SyntheticPhoto(33, 250, 4));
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
      base.push_back(static_cast<uint32_t>(rnd(scale) << 16 | rnd(scale) << 8 | rnd(scale)));
    }
    const int block = 2 + rnd(12), noise = variant * 6;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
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
    Picture p(96, 96);
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x)
        p.Set(x, y, static_cast<uint32_t>(rnd(256) << 16 | (y / 4 * 10) << 8 | (x / 4 * 10)));
    pics.push_back(std::move(p));
  }
  return pics;
}

void ExpectSameHistogram(const CColorReducer& e, const std::vector<RefCell>& ref, int pic) {
  for (int k = 0; k < 32768; ++k) {
    const HistCell& c = e.histogram[k];
    ASSERT_EQ(c.count, ref[k].count) << pic << " key " << k;
    ASSERT_EQ(c.sameNeighbours, ref[k].same) << pic << " key " << k;
    if (c.count == 0) continue;
    ASSERT_EQ(c.lowRed, ref[k].lr) << pic << " key " << k;
    ASSERT_EQ(c.lowGreen, ref[k].lg) << pic << " key " << k;
    ASSERT_EQ(c.lowBlue, ref[k].lb) << pic << " key " << k;
  }
}

void ExpectSameGeneration(const CColorReducer& e, const RefResult& ref, int pic) {
  EXPECT_EQ(e.meanSmooth, ref.meanSmooth) << pic;
  EXPECT_EQ(e.hasSmoothFloor, ref.hasFloor) << pic;
  if (ref.hasFloor) {
    EXPECT_EQ(e.smoothFloor, ref.smoothFloor) << pic;
  }
  EXPECT_EQ(e.minSeparation, ref.minSeparation) << pic;
  ASSERT_EQ(e.genColnum, static_cast<int>(ref.palette.size())) << pic;
  EXPECT_EQ(e.maxColnum, e.genColnum) << pic;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(e.genPalette[i], i < e.genColnum ? ref.palette[i] : 0u) << pic << " entry " << i;
  EXPECT_EQ(e.colnum, ref.colnum) << pic;
}

TEST(Conformance, GenerationFollowsTheWrittenRules) {
  const std::vector<Picture> pics = TestPictures();
  for (int i = 0; i < static_cast<int>(pics.size()); ++i) {
    Picture p = pics[i];
    for (int initColnum : {0, 5}) {
      CColorReducer e;
      p.Attach(e);
      e.threads = 1;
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
    e.palette[3] = WithFlags(e.palette[3], PAL_LOCK2);
    e.palette[1] = WithFlags(e.palette[1], PAL_LOCK);  // a plain lock does not freeze
    bool frozen[256] = {};
    frozen[3] = true;
    NullReporter rep;
    e.makeHistogramUnlocked(rep);
    const std::vector<RefCell> h = RefHistogram(p, frozen);
    ExpectSameHistogram(e, h, i);
    e.makePalette(0);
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
  NullReporter rep;
  {
    Picture p(3, 1);
    CColorReducer e;
    p.Attach(e);
    e.palette.fill(kUnusedEntry);
    e.palette[0] = 0x111111;
    e.palette[1] = WithFlags(0x222222, PAL_OFF);
    e.palette[2] = WithFlags(0x333333, PAL_LOCK2 | PAL_OFF);
    e.palette[3] = 0x444444;
    e.searchCount = e.colnum = 4;
    p.SetIndex(0, 0, 0);
    p.SetIndex(1, 0, 2);
    p.SetIndex(2, 0, 3);
    EXPECT_EQ(e.dropOffEntries(rep), 2);
    EXPECT_EQ(e.palette[1], 0x444444u);
    EXPECT_EQ(p.Index(0, 0), 0);
    EXPECT_EQ(p.Index(1, 0), 1);  // 2 - one removed entry below it
    EXPECT_EQ(p.Index(2, 0), 1);
  }
  {
    Picture p(3, 1);
    CColorReducer e;
    p.Attach(e);
    e.palette.fill(kUnusedEntry);
    for (int i = 0; i < 4; ++i) e.palette[i] = MakePal(40 * i, 0, 0);
    e.colnum = e.maxColnum = 4;
    p.SetIndex(0, 0, 0);
    p.SetIndex(1, 0, 1);
    p.SetIndex(2, 0, 3);
    e.useCount.fill(0);
    e.useCount[0] = e.useCount[3] = 1;  // entry 1 counted as unused
    int cur = NO_COLOR;
    EXPECT_EQ(e.packPalette(cur, 0, true, rep), 2);
    EXPECT_EQ(e.palette[1], MakePal(120, 0, 0));
    EXPECT_EQ(p.Index(1, 0), 1);  // nothing removed below entry 1
    EXPECT_EQ(p.Index(2, 0), 1);
  }
}

}  // namespace
}  // namespace pava

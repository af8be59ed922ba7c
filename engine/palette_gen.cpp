// Palette generation from the histogram: every populated cell becomes a
// candidate graded by dominance over its 26 neighbours and by how much of it
// lies in flat areas; peaks that crowd each other are demoted; then colours
// are taken level by level, strongest first, each level heaviest-first and
// then farthest-first, with a minimum separation below the peak levels and
// dark colours held back. The order of choice is the palette order.
#include <algorithm>
#include <cmath>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

namespace {

constexpr int kCells = 32768;
constexpr int32_t kDarkNorm = 5000000;

uint32_t CandidateQ(const Candidate& a, const Candidate& b) {
  return engine_detail::TableQ(engine_detail::Squares(), a.red - b.red, a.green - b.green,
                               a.blue - b.blue);
}

// Clears the peak bits and lowers the neighbour count by one, stopping at zero: 26 | 0x40 becomes
// 25.
int8_t Demote(int8_t level) {
  return static_cast<int8_t>(std::max((level & 0x1F) - 1, 0));
}

bool IsPeak(int8_t level) {
  return (level & 0x60) != 0;
}

}  // namespace

void CColorReducer::analyseCandidates() {
  const engine_detail::SquareTables& sq = engine_detail::Squares();
  const int64_t P = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
  // Both thresholds grow with the picture but stay at 10 pixels or more: 1,000,000 pixels give T1
  // = 100 and T2 = 1000.
  const int64_t T1 = std::max<int64_t>(P / 10000, 10);
  const int64_t T2 = std::max<int64_t>(P / 1000, 10);
  candidates.clear();
  // Returning here leaves the list empty and the statistics as they were; selectColours then has
  // no candidate to test against them.
  if (histogram.size() != kCells || P == 0) return;
  candidates.reserve(4096);
  for (int k = 0; k < kCells; ++k) {
    const HistCell& cell = histogram[k];
    const int32_t c = cell.count;
    if (c <= 0) continue;
    const int rf = k >> 10, gf = (k >> 5) & 31, bf = k & 31;
    int d = 0;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dg = -1; dg <= 1; ++dg) {
        for (int db = -1; db <= 1; ++db) {
          if (dr == 0 && dg == 0 && db == 0) continue;
          const int r = rf + dr, g = gf + dg, b = bf + db;
          // Neighbours outside the colour cube count as not exceeding the cell, so one on the
          // border can still reach 26. Equal counts pass too, so two adjacent cells with the same
          // count can both be maxima.
          if (r < 0 || r > 31 || g < 0 || g > 31 || b < 0 || b > 31 ||
              histogram[(r << 10) | (g << 5) | b].count <= c)
            ++d;
        }
      }
    }
    const int64_t same = cell.sameNeighbours;
    int level;
    // A cell above T2 can become a peak without being a local maximum. The low five bits hold d
    // under the peak bit, so the highest level, 26 | 0x40 = 90, still fits int8_t.
    if (d == 26 || c > T2) {
      if (same > T1)
        level = d | 0x40;
      else if (same <= 0)
        level = 0;
      else
        level = d | 0x20;
    } else {
      level = same < T1 ? 0 : d;
    }
    Candidate cand{};
    cand.red = static_cast<uint8_t>(8 * rf + cell.lowRed);
    cand.green = static_cast<uint8_t>(8 * gf + cell.lowGreen);
    cand.blue = static_cast<uint8_t>(8 * bf + cell.lowBlue);
    cand.level = static_cast<int8_t>(level);
    // In units of 1/40000 of the picture, truncated: with 1,000,000 pixels a cell of 24 gets 0,
    // which keeps it out of the statistics below and makes separationPasses refuse it.
    cand.weight = static_cast<int32_t>(static_cast<double>(c) * 40000.0 / static_cast<double>(P));
    cand.smoothness = static_cast<int32_t>(same * 1000 / c);
    cand.score = 0;
    cand.norm = static_cast<int32_t>(TableQ(sq, cand.red, cand.green, cand.blue));
    candidates.push_back(cand);
  }

  // Mean and sample deviation of the smoothness of the weighted candidates.
  int64_t n = 0;
  // Running mean and sum of squared deviations in one pass; each weighted candidate counts once,
  // however heavy it is.
  double mean = 0.0, m2 = 0.0;
  for (const Candidate& c : candidates) {
    if (c.weight <= 0) continue;
    ++n;
    const double delta = c.smoothness - mean;
    mean += delta / static_cast<double>(n);
    m2 += delta * (c.smoothness - mean);
  }
  meanSmooth = static_cast<int>(mean);
  if (n >= 2) {
    hasSmoothFloor = true;
    smoothFloor = meanSmooth - static_cast<int>(std::sqrt(m2 / static_cast<double>(n - 1)));
  } else {
    hasSmoothFloor = false;
    smoothFloor = 0;
  }

  // Separation from the share of near-maxima among all candidates.
  const int64_t total = static_cast<int64_t>(candidates.size());
  int64_t K = 0;
  for (const Candidate& c : candidates)
    if ((c.level & 0x1F) >= 25) ++K;
  // The condition also rules out K = 0 before the division. With 1000 candidates, 200 of them
  // near-maxima, 50 * 1000 / 200 = 250 and the separation becomes 100 * 750 = 75000.
  if (10 * K > total)
    minSeparation = static_cast<int>(100 * (total - 50 * total / K));
  else
    minSeparation = 0;
}

void CColorReducer::suppressPeaks() {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
  // Peak bits are only ever removed during the walk, so the peaks can be
  // kept in a list of positions that is filtered as they lose their bits.
  std::vector<int> peaks;
  for (int i = 0; i < static_cast<int>(candidates.size()); ++i)
    if (IsPeak(candidates[i].level)) peaks.push_back(i);
  int bestDark = -1;
  int32_t bestDarkWeight = 0;
  for (size_t pi = 0; pi < peaks.size(); ++pi) {
    Candidate& c = candidates[peaks[pi]];
    if (!IsPeak(c.level)) continue;
    if (c.norm < kDarkNorm) {
      c.level = Demote(c.level);
      if (c.weight > bestDarkWeight) {
        bestDarkWeight = c.weight;
        bestDark = peaks[pi];
      }
    } else if (c.weight > 0) {
      // Starts at 0 because a lighter peak can still demote a heavier one: at distance 1,000,000 a
      // 0x40 peak demotes a 0x20 peak but not the reverse, whichever weighs more.
      for (size_t pj = 0; pj < peaks.size(); ++pj) {
        if (pj == pi) continue;
        Candidate& o = candidates[peaks[pj]];
        if (!IsPeak(o.level)) continue;
        const uint32_t D = CandidateQ(c, o);
        if ((o.level & 0x20) != 0) {
          if (D < 2000000u) o.level = Demote(o.level);
        } else if (D < 500000u) {
          o.level = static_cast<int8_t>(o.level & 0x1F);
        }
      }
    }
  }
  // The heaviest dark peak reached with its bits intact ranks as a top peak again, so
  // selectColours takes it without the dark test.
  if (bestDark >= 0)
    candidates[bestDark].level = static_cast<int8_t>(candidates[bestDark].level | 0x40);
}

bool CColorReducer::separationPasses(const Candidate& c, int chosen) const {
  if ((hasSmoothFloor && c.smoothness < smoothFloor) || c.weight < 1) return false;
  int64_t minDist = minSeparation;
  // With no computed separation, colours from smoother than average cells may lie closer to those
  // already chosen.
  if (minDist == 0) minDist = c.smoothness <= meanSmooth ? 50000 : 15000;
  const engine_detail::SquareTables& sq = engine_detail::Squares();
  for (int i = 0; i < chosen; ++i) {
    const PalEntry p = genPalette[i];
    const uint32_t q = TableQ(sq, c.red - PalRed(p), c.green - PalGreen(p), c.blue - PalBlue(p));
    if (static_cast<int64_t>(q) < minDist) return false;
  }
  return true;
}

int CColorReducer::selectColours() {
  std::vector<Candidate>& cand = candidates;
  const int n = static_cast<int>(cand.size());
  // Peaks move to 28 and 27, above the highest plain count. This needs fresh levels from
  // analyseCandidates: the -1 of a rejected candidate has both peak bits set and would turn into
  // 28.
  for (Candidate& c : cand)
    if (c.level & 0x40) c.level = 28;
  for (Candidate& c : cand)
    if (c.level & 0x20) c.level = 27;

  genPalette.fill(0);
  int chosen = 0, autoCount = 0, start = 0, lastRun = 0;
  darkLimit = kDarkNorm;
  const engine_detail::SquareTables& sq = engine_detail::Squares();
  auto byLevelWeight = [](const Candidate& a, const Candidate& b) {
    if (a.level != b.level) return a.level > b.level;
    return a.weight > b.weight;
  };

  for (int L = 28; L >= 0; --L) {
    // Only the colours of level 28 count here. If the loop ends at that level, this stays 0 and
    // makePalette falls back to the full number chosen.
    if (L == 27) autoCount = chosen;
    // Sorting again at each level brings in the candidates deferred from the level above and sends
    // the rejected ones (-1) to the end.
    std::stable_sort(cand.begin() + start, cand.end(), byLevelWeight);
    int j = start;
    while (j < n && cand[j].level != L) ++j;
    if (j == n) continue;
    int k = j + 1;
    while (k < n && cand[k].level >= L) ++k;
    lastRun = j;

    int cur = j;
    bool first = true;
    while (chosen < 256) {
      Candidate& c = cand[cur];
      int decision;  // 1 accept, 0 defer, -1 reject
      if (L >= 27)
        decision = 1;
      else if (c.norm <= darkLimit)
        decision = 0;
      else
        decision = separationPasses(c, chosen) ? 1 : -1;

      if (decision == 1) {
        genPalette[chosen++] = MakePal(c.red, c.green, c.blue);
        c.level = 29;
        // A score is the smallest weighted distance to the colours taken during this run; the
        // first one overwrites scores left from earlier levels. The square root softens weight: a
        // candidate of weight 100 (factor 10) needs twice the distance of one of weight 400
        // (factor 20) to tie.
        for (int m = j; m < k; ++m) {
          Candidate& o = cand[m];
          if (o.level != L) continue;
          const int32_t v = static_cast<int32_t>(std::sqrt(static_cast<double>(o.weight))) *
                            static_cast<int32_t>(
                                TableQ(sq, c.red - o.red, c.green - o.green, c.blue - o.blue) / 16);
          if (first || v < o.score) o.score = v;
        }
      } else {
        // A dark candidate drops one level and is tried again once darkLimit has fallen; one that
        // fails separationPasses can return only in the final fill.
        c.level = decision == 0 ? static_cast<int8_t>(c.level - 1) : static_cast<int8_t>(-1);
        if (first) {
          // Nothing of this level taken yet: walk on, past the run if need be.
          if (++cur >= n) break;
          continue;
        }
      }
      // The farthest remaining candidate of the run, by score.
      int next = -1;
      for (int m = j; m < k; ++m) {
        if (cand[m].level != L) continue;
        if (next < 0 || cand[m].score > cand[next].score) next = m;
      }
      if (next < 0) break;
      cur = next;
      first = false;
    }
    // Falls only after a level that had candidates, from 5,000,000 to 4,375,000 and so on,
    // reaching the 500,000 floor after eight such levels.
    darkLimit = std::max(darkLimit - 625000, 500000);
    if (chosen >= 256 || k == n) break;
    // Not k: deferred members of this run still lie between j and k and must take part in the next
    // sort.
    start = j;
  }

  if (chosen < 256) {
    std::stable_sort(cand.begin() + lastRun, cand.end(),
                     [](const Candidate& a, const Candidate& b) {
                       if (a.level != b.level) return a.level > b.level;
                       return a.smoothness > b.smoothness;
                     });
    // Free slots go to the rejected candidates, smoothest first, with no separation or weight
    // test.
    int m = lastRun;
    while (m < n && cand[m].level != -1) ++m;
    for (; m < n && chosen < 256; ++m) {
      genPalette[chosen++] = MakePal(cand[m].red, cand[m].green, cand[m].blue);
      cand[m].level = 29;
    }
  }
  genColnum = maxColnum = chosen;
  return autoCount;
}

void CColorReducer::makePalette(int initColnum) {
  sourceSnapped_ = false;
  analyseCandidates();
  suppressPeaks();
  const int autoCount = selectColours();
  const int chosen = genColnum;
  // A nonzero request is only an upper limit: asking for 16 with 200 chosen gives 16, asking for
  // 256 gives 200. genColnum keeps the full number either way.
  if (initColnum != 0)
    colnum = std::min(initColnum, chosen);
  else
    colnum = autoCount != 0 ? autoCount : chosen;
}

}  // namespace pava

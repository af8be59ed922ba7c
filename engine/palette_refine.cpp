// The refined palette (setting "RefinePalette", off by default): weighted
// Lloyd (k-means) passes that move each generated colour of the working
// palette to the mean of the picture's colours nearest to it, then a few
// rounds that move colours which do little to where the picture is served
// worst.
//
// The generator takes 15-bit histogram cells as colours and never moves them
// toward the colours they stand for. The passes work on a histogram too, not
// on the pixels: an 18-bit one (6 bits a channel, each cell's mean colour
// kept to half a step), counted once per picture, because at 256 colours the
// 15-bit cells are as coarse as the colours themselves (a wallpaper may
// populate only 600 of them). Without memory for it the 15-bit histogram is
// used.
//
// Distance: the engine's Q, not plain RGB. The mapping that follows assigns
// every pixel to its nearest colour by Q, so only with Q are the refined
// colours the means of the pixels that will really be mapped to them, and
// the total the passes lower is the one the mapping then gives. The mean
// minimises the sum of squared RGB differences over the same pixels as well,
// so PSNR rises too. Measured with the Lloyd passes alone on the README's
// five photographs at 16, 64 and 256 colours, assigning by plain RGB instead
// (the mapping still by Q) changed PSNR by -0.20 to +0.32 dB (RainDrops
// 34.59 against 34.79 dB at 64 colours, Dune 27.85 against 27.53 at 16, the
// other twelve within 0.11 dB): no clear gain, for colours that would no
// longer be the centres of what they show under the program's own distance.
//
// Each pass assigns every populated cell to its nearest eligible entry (by Q
// on the cell's colour; the later entry wins ties, as in the mapping), then
// moves each movable entry to the rounded mean of its cells when that lowers
// the sum of its cells' distances and gives a colour no other entry has. A
// round of moves is kept only when the total with the moves (at once, or
// after a few passes that let the colours around them follow) is lower; the
// passes of a round that is given up are not recorded. So the recorded total
// never rises from one pass to the next, entries stay distinct, and
// everything ends after a bounded number of passes (Lloyd passes also end
// when one gains less than 0.2 % of the total). Sums are integers, so
// any number of threads gives the same palette.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

namespace {

// Positions are kept in half steps (2 × the colour value), so that a cell's
// mean colour keeps a half step of its precision; differences then lie
// within -511 .. 511.

// Q in half steps (four times Q of the colour difference).
inline int64_t HalfQ(int64_t dR, int64_t dG, int64_t dB) {
  return engine_detail::DirectQ(dR, dG, dB);
}

// Twice the bilinear form of Q: Q(u + v) = Q(u) + Q(v) + TwoB(u, v).
inline __int128 TwoB(const __int128 u[3], const int64_t v[3]) {
  return 1150 * u[0] * v[0] + 1942 * u[1] * v[1] + 850 * u[2] * v[2] +
         45 * (u[0] * v[1] + u[1] * v[0]) - 292 * (u[0] * v[2] + u[2] * v[0]) -
         214 * (u[1] * v[2] + u[2] * v[1]);
}

struct Sums {
  std::array<int64_t, 256> weight{};
  std::array<int64_t, 256> r{}, g{}, b{};
  std::array<int64_t, 256> part{};  // the cost of each entry's cells
  int64_t cost = 0;
  void Add(const Sums& o) {
    for (int i = 0; i < 256; ++i) {
      weight[i] += o.weight[i];
      part[i] += o.part[i];
      r[i] += o.r[i];
      g[i] += o.g[i];
      b[i] += o.b[i];
    }
    cost += o.cost;
  }
};

constexpr int kFineCells = 1 << 18;
constexpr int64_t kRefineSettled = 500;

}  // namespace

bool CColorReducer::makeFineHistogram() {
  if (fineValid_) return !fineCells_.empty();
  fineValid_ = true;
  fineCells_.clear();
  const int w = width, h = height;
  bool anyFrozen = false;
  for (bool f : fineFrozen_) anyFrozen = anyFrozen || f;
  if (w <= 0 || h <= 0 || orgImage == nullptr || (anyFrozen && idxImage == nullptr)) return false;
  // Per band: pixels and the sums of the two low bits of each channel, as
  // the 15-bit histogram keeps three, side by side for one cache line a pixel.
  struct Tally {
    uint32_t count, r, g, b;
  };
  const int64_t pixels = static_cast<int64_t>(w) * h;
  const int bands = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(pixels / 262144, h / 64),
                                                         1, std::min(threadCount(), 4)));
  try {
    std::vector<std::vector<Tally>> tallies(bands);
    const size_t pitch24 = Pitch24(w), pitch8 = Pitch8(w);
    engine_detail::ParallelChunks(bands, bands, [&](int b0, int b1) {
      for (int band = b0; band < b1; ++band) {
        std::vector<Tally>& t = tallies[band];
        try {
          t.assign(kFineCells, Tally{});
        } catch (const std::bad_alloc&) {
          return;  // seen below by the empty table
        }
        const int y0 = static_cast<int>(static_cast<int64_t>(h) * band / bands);
        const int y1 = static_cast<int>(static_cast<int64_t>(h) * (band + 1) / bands);
        for (int y = y0; y < y1; ++y) {
          const uint8_t* px = orgImage + pitch24 * y;
          const uint8_t* idx = anyFrozen ? idxImage + pitch8 * y : nullptr;
          for (int x = 0; x < w; ++x, px += 3) {
            if (idx && fineFrozen_[idx[x]]) continue;
            Tally& c = t[(px[2] >> 2) << 12 | (px[1] >> 2) << 6 | (px[0] >> 2)];
            ++c.count;
            c.r += px[2] & 3;
            c.g += px[1] & 3;
            c.b += px[0] & 3;
          }
        }
      }
    });
    for (const auto& t : tallies)
      if (t.size() != kFineCells) throw std::bad_alloc();
    for (int key = 0; key < kFineCells; ++key) {
      int64_t c = 0, lr = 0, lg = 0, lb = 0;
      for (const auto& t : tallies) {
        c += t[key].count;
        lr += t[key].r;
        lg += t[key].g;
        lb += t[key].b;
      }
      if (c == 0) continue;
      // The mean in half steps, rounded: 2 × (4 × field + low / c).
      auto half = [c](int field, int64_t low) {
        return static_cast<int32_t>((16 * field * c + 4 * low + c) / (2 * c));
      };
      fineCells_.push_back({half(key >> 12, lr), half((key >> 6) & 63, lg), half(key & 63, lb),
                            static_cast<int32_t>(c)});
    }
  } catch (const std::bad_alloc&) {
    // The refinement then works on the 15-bit histogram.
    std::vector<FineCell>().swap(fineCells_);
    return false;
  }
  return !fineCells_.empty();
}

void CColorReducer::refineEntries(Palette256& pal, int firstMovable, int endMovable, int count) {
  // Without memory for the tables the palette stays as far as it was
  // refined, a valid palette either way.
  try {
    refineWithin(pal, firstMovable, endMovable, count);
  } catch (const std::bad_alloc&) {
    refineCosts.clear();
  }
}

void CColorReducer::refineWithin(Palette256& pal, int firstMovable, int endMovable, int count) {
  refineCosts.clear();
  if (firstMovable >= endMovable || histogram.size() != 32768) return;
  std::vector<FineCell> coarse;
  if (!makeFineHistogram()) {
    for (int key = 0; key < 32768; ++key) {
      const HistCell& h = histogram[key];
      if (h.count <= 0) continue;
      // The representative colour is the truncated mean: add half a step.
      const int r = ((key >> 10) & 31) * 8 + h.lowRed;
      const int g = ((key >> 5) & 31) * 8 + h.lowGreen;
      const int b = (key & 31) * 8 + h.lowBlue;
      coarse.push_back({2 * r + 1, 2 * g + 1, 2 * b + 1, h.count});
    }
  }
  const std::vector<FineCell>& cells = coarse.empty() ? fineCells_ : coarse;
  if (cells.empty()) return;

  // The competitors: the entries the mapping may choose (neither frozen nor
  // switched off); of them only the generated colours move.
  int n = 0;
  std::array<int, 256> entry{};
  std::array<bool, 256> movable{};
  std::array<int64_t, 256> cr{}, cg{}, cb{};  // half steps
  for (int i = 0; i < count; ++i) {
    if (!engine_detail::Eligible(pal[i])) continue;
    entry[n] = i;
    movable[n] = i >= firstMovable && i < endMovable;
    cr[n] = 2 * PalRed(pal[i]);
    cg[n] = 2 * PalGreen(pal[i]);
    cb[n] = 2 * PalBlue(pal[i]);
    ++n;
  }
  if (n == 0) return;

  std::vector<uint8_t> owner(cells.size(), 0);
  std::vector<int64_t> dist(cells.size(), 0);                // Q to the owner
  std::vector<int64_t> apart(static_cast<size_t>(n) * n);    // Q between competitors
  std::vector<uint8_t> nearest(static_cast<size_t>(n) * n);  // by that distance, self first
  // A thread is started for each pass: worth it for about a million
  // distances (cells × competitors), not for a few colours.
  const int threads = static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(cells.size()) * n / (1 << 20), 1, threadCount()));
  bool assigned = false;
  Sums total;

  // Assignment. A competitor j cannot beat the cell's previous owner o when
  // Q(o, j) > 4 Q(cell, o) (the triangle inequality of √Q), and the owner's
  // list is sorted by Q(o, j), so the search stops there.
  auto assign = [&] {
    std::array<uint64_t, 256> keys;
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        apart[a * n + b] = HalfQ(cr[a] - cr[b], cg[a] - cg[b], cb[a] - cb[b]);
        keys[b] = static_cast<uint64_t>(apart[a * n + b]) << 8 | static_cast<uint64_t>(b);
      }
      std::sort(keys.begin(), keys.begin() + n);
      uint8_t* list = &nearest[static_cast<size_t>(a) * n];
      for (int k = 0; k < n; ++k) list[k] = static_cast<uint8_t>(keys[k]);
    }
    total = Sums{};
    std::mutex merge;
    engine_detail::ParallelChunks(threads, static_cast<int>(cells.size()), [&](int begin, int end) {
      Sums sums;  // on this thread's stack: nothing here allocates
      int guess = begin > 0 ? owner[begin - 1] : 0;
      for (int i = begin; i < end; ++i) {
        const FineCell& c = cells[i];
        const int o = assigned ? owner[i] : guess;
        const int64_t bound = HalfQ(c.r - cr[o], c.g - cg[o], c.b - cb[o]);
        int64_t best = bound;
        int bestJ = o;
        const uint8_t* list = &nearest[static_cast<size_t>(o) * n];
        const int64_t* row = &apart[static_cast<size_t>(o) * n];
        for (int k = 1; k < n; ++k) {
          const int j = list[k];
          if (row[j] > 4 * bound) break;
          const int64_t q = HalfQ(c.r - cr[j], c.g - cg[j], c.b - cb[j]);
          if (q < best || (q == best && j > bestJ)) {
            best = q;
            bestJ = j;
          }
        }
        owner[i] = static_cast<uint8_t>(bestJ);
        dist[i] = best;
        guess = bestJ;
        const int64_t w = c.weight;
        sums.weight[bestJ] += w;
        sums.r[bestJ] += w * c.r;
        sums.g[bestJ] += w * c.g;
        sums.b[bestJ] += w * c.b;
        sums.part[bestJ] += w * best;
        sums.cost += w * best;
      }
      std::lock_guard<std::mutex> lock(merge);
      total.Add(sums);
    });
    assigned = true;
    refineCosts.push_back(total.cost);
  };

  auto colourTaken = [&](uint32_t rgb) {
    for (int i = 0; i < count; ++i)
      if (PalRgb(pal[i]) == rgb) return true;
    return false;
  };
  auto moveTo = [&](int j, int64_t r, int64_t g, int64_t b) {
    pal[entry[j]] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    cr[j] = 2 * r;
    cg[j] = 2 * g;
    cb[j] = 2 * b;
  };

  // Update: each movable entry to the rounded mean of its cells, when that
  // lowers their distance and no other entry has that colour.
  auto update = [&] {
    bool moved = false;
    for (int j = 0; j < n; ++j) {
      const int64_t w = total.weight[j];
      if (!movable[j] || w == 0) continue;
      // The mean colour is sum / (2w) in whole steps; round to nearest.
      const int64_t nr = (total.r[j] + w) / (2 * w);
      const int64_t ng = (total.g[j] + w) / (2 * w);
      const int64_t nb = (total.b[j] + w) / (2 * w);
      const int64_t to[3] = {2 * nr, 2 * ng, 2 * nb};
      const int64_t d[3] = {to[0] - cr[j], to[1] - cg[j], to[2] - cb[j]};
      if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;
      // Change of the cells' total: sum w·Q(p − to) − sum w·Q(p − from)
      // = w·(Q(to) − Q(from)) − TwoB(S, d) for S = sum w·p.
      const __int128 s[3] = {total.r[j], total.g[j], total.b[j]};
      const __int128 change =
          static_cast<__int128>(w) * (HalfQ(to[0], to[1], to[2]) - HalfQ(cr[j], cg[j], cb[j])) -
          TwoB(s, d);
      if (change >= 0 || colourTaken(static_cast<uint32_t>(nr << 16 | ng << 8 | nb))) continue;
      moveTo(j, nr, ng, nb);
      moved = true;
    }
    return moved;
  };

  // Passes until nothing moves, the budget is spent, or a pass gains less
  // than 1/kRefineSettled of the total (the last steps of a long slow walk).
  auto lloyd = [&](size_t passes) {
    const size_t first = refineCosts.size();
    while (refineCosts.size() < passes) {
      assign();
      const size_t k = refineCosts.size();
      if (k == passes) break;
      if (k > first + 1 &&
          (refineCosts[k - 2] - refineCosts[k - 1]) * kRefineSettled < refineCosts[k - 2])
        break;
      if (!update()) break;
    }
  };
  lloyd(kRefinePasses);

  // Lloyd passes end in the nearest local minimum. Then colours that do
  // little (the movable entries whose cells cost least, unused ones first)
  // are tried where the picture is served worst: each at the cell that adds
  // most to the total of one of the entries whose cells cost most. The moves
  // are made only when the exact new total is lower, and are followed by a
  // few passes; a group that does not pay is tried again as a single move.
  for (int round = 0; round < kRefineRounds; ++round) {
    std::array<int, 256> byPart;
    for (int j = 0; j < n; ++j) byPart[j] = j;
    std::sort(byPart.begin(), byPart.begin() + n, [&](int x, int y) {
      return total.part[x] != total.part[y] ? total.part[x] > total.part[y] : x < y;
    });
    std::vector<int> worst, donors;
    std::array<bool, 256> isWorst{};
    for (int k = 0; k < n && static_cast<int>(worst.size()) < kMovesAtOnce; ++k) {
      worst.push_back(byPart[k]);
      isWorst[byPart[k]] = true;
    }
    // What taking each entry away would add: its cells go to their second
    // nearest entry.
    std::array<int64_t, 256> loss{};
    std::mutex merge;
    engine_detail::ParallelChunks(threads, static_cast<int>(cells.size()), [&](int begin, int end) {
      std::array<int64_t, 256> part{};
      for (int i = begin; i < end; ++i) {
        const FineCell& c = cells[i];
        const int o = owner[i];
        // Through the owner's list, sorted by Q(o, j): √Q(cell, j) is at
        // least √Q(o, j) − √Q(cell, o), so the walk ends once that bound
        // passes the best found (with a margin for the rounding of √).
        const uint8_t* list = &nearest[static_cast<size_t>(o) * n];
        const int64_t* row = &apart[static_cast<size_t>(o) * n];
        const double own = std::sqrt(static_cast<double>(dist[i]));
        int64_t second = INT64_MAX;
        for (int k = 1; k < n; ++k) {
          const int j = list[k];
          const double gap = std::sqrt(static_cast<double>(row[j])) - own - 1e-3;
          if (gap > 0 && gap * gap > static_cast<double>(second)) break;
          second = std::min(second, HalfQ(c.r - cr[j], c.g - cg[j], c.b - cb[j]));
        }
        if (second != INT64_MAX) part[o] += c.weight * (second - dist[i]);
      }
      std::lock_guard<std::mutex> lock(merge);
      for (int j = 0; j < n; ++j) loss[j] += part[j];
    });
    std::array<int, 256> byLoss;
    for (int j = 0; j < n; ++j) byLoss[j] = j;
    std::sort(byLoss.begin(), byLoss.begin() + n,
              [&](int x, int y) { return loss[x] != loss[y] ? loss[x] < loss[y] : x < y; });
    for (int k = 0; k < n && donors.size() < worst.size(); ++k)
      if (movable[byLoss[k]] && !isWorst[byLoss[k]]) donors.push_back(byLoss[k]);
    worst.resize(donors.size());
    // The target of each worst entry: its cell that adds most to the total.
    std::vector<int> target(worst.size(), -1);
    std::vector<int64_t> most(worst.size(), 0);
    std::array<int, 256> slot;
    slot.fill(-1);
    for (size_t k = 0; k < worst.size(); ++k) slot[worst[k]] = static_cast<int>(k);
    for (size_t i = 0; i < cells.size(); ++i) {
      const int k = slot[owner[i]];
      if (k >= 0 && cells[i].weight * dist[i] > most[k]) {
        most[k] = cells[i].weight * dist[i];
        target[k] = static_cast<int>(i);
      }
    }
    bool done = false;
    for (size_t group = worst.size(); group >= 1 && !done; group = group > 1 ? 1 : 0) {
      // The first `group` moves, with their colours distinct from all others.
      std::vector<std::array<int64_t, 3>> to;
      std::array<bool, 256> isDonor{};
      for (size_t k = 0; k < group; ++k) {
        if (target[k] < 0) continue;
        const std::array<int64_t, 3> c = {cells[target[k]].r / 2, cells[target[k]].g / 2,
                                          cells[target[k]].b / 2};
        const uint32_t rgb = static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
        bool repeat = colourTaken(rgb);
        for (const auto& t : to) repeat = repeat || (t[0] == c[0] && t[1] == c[1] && t[2] == c[2]);
        if (repeat) continue;
        to.push_back(c);
        isDonor[donors[k]] = true;
      }
      if (to.empty()) continue;
      std::vector<int> movers;
      for (size_t k = 0; k < group; ++k)
        if (isDonor[donors[k]]) movers.push_back(donors[k]);
      // The exact total with the donors moved to the targets.
      int64_t after = 0;
      for (size_t i = 0; i < cells.size(); ++i) {
        const FineCell& c = cells[i];
        int64_t best = INT64_MAX;
        for (const auto& t : to)
          best = std::min(best, HalfQ(c.r - 2 * t[0], c.g - 2 * t[1], c.b - 2 * t[2]));
        if (!isDonor[owner[i]]) {
          best = std::min(best, dist[i]);
        } else {
          for (int j = 0; j < n; ++j)
            if (!isDonor[j]) best = std::min(best, HalfQ(c.r - cr[j], c.g - cg[j], c.b - cb[j]));
        }
        after += c.weight * best;
      }
      if (after < total.cost) {
        for (size_t k = 0; k < movers.size(); ++k) moveTo(movers[k], to[k][0], to[k][1], to[k][2]);
        lloyd(refineCosts.size() + kPassesAfterMove);
        done = true;
        continue;
      }
      // A move that costs at first may pay once the colours around it have
      // followed: try it with a few passes, and keep it only when the total
      // is then lower (only that total is recorded).
      const Palette256 palBefore = pal;
      const auto crBefore = cr, cgBefore = cg, cbBefore = cb;
      const std::vector<uint8_t> ownerBefore = owner;
      const std::vector<int64_t> distBefore = dist;
      const std::vector<int64_t> apartBefore = apart;
      const std::vector<uint8_t> nearestBefore = nearest;
      const Sums totalBefore = total;
      const size_t recorded = refineCosts.size();
      for (size_t k = 0; k < movers.size(); ++k) moveTo(movers[k], to[k][0], to[k][1], to[k][2]);
      lloyd(recorded + kPassesAfterMove);
      const int64_t tried = total.cost;
      refineCosts.resize(recorded);
      if (tried < totalBefore.cost) {
        refineCosts.push_back(tried);
        done = true;
        continue;
      }
      pal = palBefore;
      cr = crBefore;
      cg = cgBefore;
      cb = cbBefore;
      owner = ownerBefore;
      dist = distBefore;
      apart = apartBefore;
      nearest = nearestBefore;
      total = totalBefore;
    }
    if (!done) break;
  }
}

}  // namespace pava

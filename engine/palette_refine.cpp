// The refined palette (setting "RefinePalette", off by default): weighted
// Lloyd (k-means) passes that move each generated colour of the working
// palette to the mean of the picture's colours nearest to it, then a few
// rounds that move colours which do little to where the picture is served
// worst, then a few passes over the picture's own colours.
//
// The generator takes 15-bit histogram cells as colours and never moves them
// toward the colours they stand for. The passes work on a histogram too, not
// on the pixels: an 18-bit one (6 bits a channel, each cell's mean colour
// kept to half a step), counted once per picture, because at 256 colours the
// 15-bit cells are as coarse as the colours themselves (a wallpaper may
// populate only 600 of them). Without memory for it the 15-bit histogram is
// used. Even 18-bit cells are coarse where a picture has few of them for its
// colours (Storm: 2 944 cells for 256 colours): each cell goes whole to one
// colour. So the last passes go over the picture's own colours, with their
// pixels, when there are fewer than kCellsPerColour cells a colour (counted
// once per picture on first need), and over the cells' mean colours
// otherwise. They look at each cell once: only the entries within reach of
// its centre can be nearest to one of its colours.
//
// Distance: the engine's Q, as the mapping that follows assigns every pixel
// to its nearest colour by Q: only with Q are the refined colours the means
// of the pixels that will really be mapped to them, and the total the passes
// lower is the one the mapping then gives. The mean minimises the sum of
// squared RGB differences over the same pixels as well, so PSNR rises too.
// One exception: the last passes begin with up to kRgbPasses by plain RGB
// (their own total, the sum of squared RGB differences, falls from pass to
// pass) before those by Q. Plain RGB Lloyd passes settle the colours in a
// slightly different minimum, which the Q passes after them keep: PSNR (of
// the mapping by Q) rose on all fifteen of the README's figures, by 0.01 to
// 0.10 dB (Storm 44.20 against 44.10 dB at 256 colours, main 35.33 against
// 35.26, RainDrops 35.64 against 35.56 at 64), and the colours still end as
// the means of the pixels mapped to them by Q. Assigning by plain RGB all
// along instead (the mapping still by Q) changed PSNR by -0.20 to +0.32 dB:
// no clear gain.
//
// Each pass assigns every populated cell (or colour) to its nearest eligible
// entry (the later entry wins ties, as in the mapping), then moves each
// movable entry to the rounded mean of its cells when that lowers the sum of
// its cells' distances and gives a colour no other entry has. A round of
// moves is kept only when the total with the moves (at once, or after a few
// passes that let the colours around them follow) is lower; the passes of a
// round that is given up are not recorded. So each recorded total never
// rises from one pass to the next of the same kind, entries stay distinct,
// and everything ends after a bounded number of passes (passes also end when
// one gains less than 0.2 % of the total). Sums are integers, so any number
// of threads gives the same palette.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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
constexpr int64_t kCellsPerColour = 64;

// For each of n entries, the distance to every other (apart, row by row)
// and the entries in order of that distance, itself first (nearest).
template <class Dist>
void NeighbourLists(int n, int threads, std::vector<int64_t>& apart, std::vector<uint8_t>& nearest,
                    Dist&& dist) {
  engine_detail::ParallelChunks(threads, n, [&](int a0, int a1) {
    std::array<uint64_t, 256> keys;
    for (int a = a0; a < a1; ++a) {
      for (int b = 0; b < n; ++b) {
        apart[a * n + b] = dist(a, b);
        keys[b] = static_cast<uint64_t>(apart[a * n + b]) << 8 | static_cast<uint64_t>(b);
      }
      std::sort(keys.begin(), keys.begin() + n);
      uint8_t* list = &nearest[static_cast<size_t>(a) * n];
      for (int k = 0; k < n; ++k) list[k] = static_cast<uint8_t>(keys[k]);
    }
  });
}

// The 18-bit cell of a colour (6 bits a channel, red highest) and its place
// among the cell's 64 colours (the two low bits of red, green and blue).
inline uint32_t CellOf(uint32_t r, uint32_t g, uint32_t b) {
  return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
}
inline uint32_t PlaceOf(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 3) << 4 | (g & 3) << 2 | (b & 3);
}

// A cell of the picture's colours: a bit for each of its 64 colours present,
// and the number of colours present in the cells before it.
struct CellBits {
  uint64_t bits;
  uint64_t rank;
};

// Counts the pixels of rows y0 .. y1 - 1 by colour, leaving out those of
// frozen entries. A colour's slot is its cell's rank and the number of its
// cell's colours below it, so that colours of one cell, and mostly of one
// neighbourhood, share cache lines. Returns false when a pixel's colour is
// not among the cells' colours.
inline __attribute__((always_inline)) bool CountColoursBody(const uint8_t* org, const uint8_t* idx,
                                                            const std::array<bool, 256>& frozen,
                                                            int w, int y0, int y1,
                                                            const CellBits* cells,
                                                            uint32_t* counts) {
  const size_t pitch24 = DibPitch(w, 24), pitch8 = DibPitch(w, 8);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* px = org + pitch24 * y;
    const uint8_t* ix = idx ? idx + pitch8 * y : nullptr;
    for (int x = 0; x < w; ++x, px += 3) {
      if (ix && frozen[ix[x]]) continue;
      const CellBits& cell = cells[CellOf(px[2], px[1], px[0])];
      const uint32_t place = PlaceOf(px[2], px[1], px[0]);
      if (((cell.bits >> place) & 1) == 0) return false;
      const uint64_t below = cell.bits & ((uint64_t{1} << place) - 1);
      ++counts[cell.rank + static_cast<uint64_t>(__builtin_popcountll(below))];
    }
  }
  return true;
}

// The same with the processor's population count where it has one.
__attribute__((target("popcnt"))) bool CountColoursPopcnt(const uint8_t* org, const uint8_t* idx,
                                                          const std::array<bool, 256>& frozen,
                                                          int w, int y0, int y1,
                                                          const CellBits* cells, uint32_t* counts) {
  return CountColoursBody(org, idx, frozen, w, y0, y1, cells, counts);
}
bool CountColours(const uint8_t* org, const uint8_t* idx, const std::array<bool, 256>& frozen,
                  int w, int y0, int y1, const CellBits* cells, uint32_t* counts) {
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return CountColoursPopcnt(org, idx, frozen, w, y0, y1, cells, counts);
  return CountColoursBody(org, idx, frozen, w, y0, y1, cells, counts);
}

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
    const size_t pitch24 = DibPitch(w, 24), pitch8 = DibPitch(w, 8);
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

bool CColorReducer::makeFineColours() {
  if (fineColoursValid_) return !fineColours_.empty();
  fineColoursValid_ = true;
  const std::array<bool, 256>& frozenEntries = fineFrozen_;
  const int w = width, h = height;
  bool anyFrozen = false;
  for (bool f : frozenEntries) anyFrozen = anyFrozen || f;
  if (w <= 0 || h <= 0 || orgImage == nullptr || (anyFrozen && idxImage == nullptr)) return false;
  const int64_t pixels = static_cast<int64_t>(w) * h;
  try {
    for (int attempt = 0;; ++attempt) {
      if ((presenceBitmap.size() != engine_detail::kPresenceBytes || !presenceValid_ ||
           attempt > 0) &&
          !rebuildPresence())
        return false;
      // The presence bitmap (bit blue << 16 | green << 8 | red) cell by cell.
      const uint8_t* presence = presenceBitmap.data();
      std::vector<CellBits> cellBits(kFineCells, CellBits{0, 0});
      constexpr size_t kWords = engine_detail::kPresenceBytes / 8;
      for (size_t i = 0; i < kWords; ++i) {
        uint64_t word;
        std::memcpy(&word, presence + i * 8, 8);
        while (word) {
          const uint32_t key = static_cast<uint32_t>(i * 64 + __builtin_ctzll(word));
          word &= word - 1;
          const uint32_t r = key & 255, g = key >> 8 & 255, b = key >> 16;
          cellBits[CellOf(r, g, b)].bits |= uint64_t{1} << PlaceOf(r, g, b);
        }
      }
      uint32_t present = 0;
      for (CellBits& c : cellBits) {
        c.rank = present;
        present += static_cast<uint32_t>(__builtin_popcountll(c.bits));
      }
      // Bands of rows, each with counts of its own (at most 4 and about 16
      // MiB of them in all), summed in a fixed order.
      const int bands = static_cast<int>(std::clamp<int64_t>(
          std::min<int64_t>({pixels / 262144, h / 64, (int64_t{4} << 20) / (present + 1)}), 1,
          std::min(threadCount(), 4)));
      std::vector<std::vector<uint32_t>> counts(bands);
      std::atomic<bool> missing{false}, noMemory{false};
      engine_detail::ParallelChunks(bands, bands, [&](int b0, int b1) {
        for (int band = b0; band < b1; ++band) {
          try {
            counts[band].assign(present, 0);
          } catch (const std::bad_alloc&) {
            noMemory = true;
            return;
          }
          const int y0 = static_cast<int>(static_cast<int64_t>(h) * band / bands);
          const int y1 = static_cast<int>(static_cast<int64_t>(h) * (band + 1) / bands);
          const uint8_t* idx = anyFrozen ? idxImage : nullptr;
          if (!CountColours(orgImage, idx, frozenEntries, w, y0, y1, cellBits.data(),
                            counts[band].data()))
            missing = true;
        }
      });
      if (noMemory) throw std::bad_alloc();
      if (missing) {
        if (attempt > 0) return false;
        continue;  // the bitmap belongs to another picture: make it afresh
      }
      size_t used = 0;
      for (uint32_t i = 0; i < present; ++i) {
        uint64_t c = 0;
        for (const auto& band : counts) c += band[i];
        counts[0][i] = static_cast<uint32_t>(c);
        used += c != 0;
      }
      fineColours_.reserve(used);
      fineCellStart_.reserve(fineCells_.size() + 1);
      // Cell by cell, the colours with pixels.
      for (int cell = 0; cell < kFineCells; ++cell) {
        uint64_t bits = cellBits[cell].bits;
        if (bits == 0) continue;
        const uint32_t first = static_cast<uint32_t>(fineColours_.size());
        int64_t c = 0;
        for (uint64_t slot = cellBits[cell].rank; bits; ++slot) {
          const uint32_t place = static_cast<uint32_t>(__builtin_ctzll(bits));
          bits &= bits - 1;
          const uint32_t n = counts[0][slot];
          if (n == 0) continue;
          const uint32_t r = (cell >> 12) << 2 | place >> 4,
                         g = ((cell >> 6) & 63) << 2 | (place >> 2 & 3),
                         b = (cell & 63) << 2 | (place & 3);
          fineColours_.push_back(uint64_t{n} << 32 | r << 16 | g << 8 | b);
          c += n;
        }
        if (c == 0) continue;
        fineCellStart_.push_back(first);
      }
      fineCellStart_.push_back(static_cast<uint32_t>(fineColours_.size()));
      break;
    }
  } catch (const std::bad_alloc&) {
    fineCellStart_.clear();
  }
  // Of use only with the same cells as fineCells_ (the last passes then
  // work on the cells).
  if (fineCellStart_.size() != fineCells_.size() + 1) {
    std::vector<uint64_t>().swap(fineColours_);
    std::vector<uint32_t>().swap(fineCellStart_);
    return false;
  }
  return true;
}

void CColorReducer::refineEntries(Palette256& pal, int firstMovable, int endMovable, int count) {
  // Without memory for the tables the palette stays as far as it was
  // refined, a valid palette either way.
  try {
    refineWithin(pal, firstMovable, endMovable, count);
  } catch (const std::bad_alloc&) {
    refineCosts.clear();
    refineRgbCosts.clear();
    refineFinalCosts.clear();
  }
}

void CColorReducer::refineWithin(Palette256& pal, int firstMovable, int endMovable, int count) {
  refineCosts.clear();
  refineRgbCosts.clear();
  refineFinalCosts.clear();
  if (firstMovable >= endMovable || histogram.size() != 32768) return;
  std::vector<FineCell> coarse;
  const bool haveFine = makeFineHistogram();
  if (!haveFine) {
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
    NeighbourLists(n, std::min(threadCount(), n / 32 + 1), apart, nearest, [&](int a, int b) {
      return HalfQ(cr[a] - cr[b], cg[a] - cg[b], cb[a] - cb[b]);
    });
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

  // Each movable entry to the rounded mean of its cells in `sums`, when that
  // lowers their distance by `dq` (twoB: twice its bilinear form) and no
  // other entry has that colour. True when an entry moved.
  auto moveToMeans = [&](const Sums& sums, auto dq, auto twoB) {
    bool moved = false;
    for (int j = 0; j < n; ++j) {
      const int64_t w = sums.weight[j];
      if (!movable[j] || w == 0) continue;
      // The mean colour is sum / (2w) in whole steps; round to nearest.
      const int64_t nr = (sums.r[j] + w) / (2 * w);
      const int64_t ng = (sums.g[j] + w) / (2 * w);
      const int64_t nb = (sums.b[j] + w) / (2 * w);
      const int64_t to[3] = {2 * nr, 2 * ng, 2 * nb};
      const int64_t d[3] = {to[0] - cr[j], to[1] - cg[j], to[2] - cb[j]};
      if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;
      // Change of the cells' total: sum w·D(p − to) − sum w·D(p − from)
      // = w·(D(to) − D(from)) − twoB(S, d) for S = sum w·p.
      const __int128 s3[3] = {sums.r[j], sums.g[j], sums.b[j]};
      const __int128 change =
          static_cast<__int128>(w) * (dq(to[0], to[1], to[2]) - dq(cr[j], cg[j], cb[j])) -
          twoB(s3, d);
      if (change >= 0 || colourTaken(static_cast<uint32_t>(nr << 16 | ng << 8 | nb))) continue;
      moveTo(j, nr, ng, nb);
      moved = true;
    }
    return moved;
  };
  auto update = [&] { return moveToMeans(total, HalfQ, TwoB); };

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
        double limit = INFINITY;  // (√Q(cell, o) + √second)², a little more
        for (int k = 1; k < n; ++k) {
          const int j = list[k];
          if (static_cast<double>(row[j]) > limit) break;
          const int64_t q = HalfQ(c.r - cr[j], c.g - cg[j], c.b - cb[j]);
          if (q < second) {
            second = q;
            const double reach = own + std::sqrt(static_cast<double>(q)) + 1e-3;
            limit = reach * reach;
          }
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

  // The last passes, by plain RGB and then by Q (see the top of this file).
  if (cells.data() != fineCells_.data()) return;
  // The picture's own colours where the cells are coarse for this many
  // colours; otherwise each cell stands for its pixels with its mean colour.
  std::vector<uint64_t> meanColours;
  std::vector<uint32_t> meanStart;
  const bool exact = static_cast<int64_t>(cells.size()) < kCellsPerColour * n && makeFineColours();
  if (!exact) {
    meanColours.reserve(cells.size());
    meanStart.reserve(cells.size() + 1);
    for (const FineCell& c : cells) {
      meanStart.push_back(static_cast<uint32_t>(meanColours.size()));
      meanColours.push_back(uint64_t(static_cast<uint32_t>(c.weight)) << 32 |
                            uint64_t((c.r + 1) / 2) << 16 | uint64_t((c.g + 1) / 2) << 8 |
                            uint64_t((c.b + 1) / 2));
    }
    meanStart.push_back(static_cast<uint32_t>(meanColours.size()));
  }
  const std::vector<uint64_t>& colours = exact ? fineColours_ : meanColours;
  const std::vector<uint32_t>& start = exact ? fineCellStart_ : meanStart;
  std::vector<uint8_t> cellOwner = owner;  // nearest entry to each cell's centre
  const int cellThreads = static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(colours.size()) * n / (1 << 20), 1, threadCount()));
  auto stage = [&](auto dist, auto twoB, size_t maxPasses, std::vector<int64_t>& costs) {
    // Every colour of a cell lies within √rho of the cell's centre (whole
    // colours from 4k to 4k + 3, the centre at 4k + 1.5: three half steps).
    double rho = 0;
    for (int sign = 0; sign < 8; ++sign)
      rho = std::max(
          rho, static_cast<double>(dist(sign & 1 ? 3 : -3, sign & 2 ? 3 : -3, sign & 4 ? 3 : -3)));
    rho = std::sqrt(rho);
    costs.clear();
    Sums sums;
    auto pass = [&] {
      NeighbourLists(n, std::min(threadCount(), n / 32 + 1), apart, nearest, [&](int a, int b) {
        return dist(cr[a] - cr[b], cg[a] - cg[b], cb[a] - cb[b]);
      });
      sums = Sums{};
      std::mutex merge;
      engine_detail::ParallelChunks(
          cellThreads, static_cast<int>(cells.size()), [&](int begin, int end) {
            Sums part;
            std::array<int, 256> candidates;
            for (int k = begin; k < end; ++k) {
              // The entry nearest to (x, y, z) from entry o: through o's list,
              // until an entry is too far from o to be nearer (the later entry
              // wins ties).
              auto nearestFrom = [&](int o, int64_t x, int64_t y, int64_t z, int64_t& best) {
                const int64_t bound = dist(x - cr[o], y - cg[o], z - cb[o]);
                best = bound;
                int near = o;
                const uint8_t* list = &nearest[static_cast<size_t>(o) * n];
                const int64_t* row = &apart[static_cast<size_t>(o) * n];
                for (int t = 1; t < n; ++t) {
                  const int j = list[t];
                  if (row[j] > 4 * bound) break;
                  const int64_t q = dist(x - cr[j], y - cg[j], z - cb[j]);
                  if (q < best || (q == best && j > near)) {
                    best = q;
                    near = j;
                  }
                }
                return near;
              };
              int found = 0;
              if (start[k + 1] - start[k] == 1) {
                // A cell of one colour: that colour's own nearest entry.
                const uint64_t v = colours[start[k]];
                int64_t best;
                const int to = nearestFrom(cellOwner[k], 2 * (v >> 16 & 255), 2 * (v >> 8 & 255),
                                           2 * (v & 255), best);
                cellOwner[k] = static_cast<uint8_t>(to);
                candidates[found++] = to;
              } else {
                const uint32_t any = static_cast<uint32_t>(colours[start[k]]);
                const int64_t x = (any >> 16 & 252) * 2 + 3, y = (any >> 8 & 252) * 2 + 3,
                              z = (any & 252) * 2 + 3;
                // The entry nearest to the centre, from the last one.
                int64_t best;
                const int near = nearestFrom(cellOwner[k], x, y, z, best);
                cellOwner[k] = static_cast<uint8_t>(near);
                // Only an entry within √best + 2√rho of the centre can be
                // nearest to a colour of the cell, and it lies within
                // 2√best + 2√rho of the nearest entry; a small margin for the
                // rounding of √.
                const double own = std::sqrt(static_cast<double>(best));
                const double reach = own + 2 * rho + 1e-6 * (own + rho) + 1e-6;
                const double walk = (own + reach) * (own + reach), within = reach * reach;
                const uint8_t* list = &nearest[static_cast<size_t>(near) * n];
                const int64_t* row = &apart[static_cast<size_t>(near) * n];
                for (int t = 0; t < n; ++t) {
                  const int j = list[t];
                  if (static_cast<double>(row[j]) > walk) break;
                  if (static_cast<double>(dist(x - cr[j], y - cg[j], z - cb[j])) <= within)
                    candidates[found++] = j;
                }
              }
              for (uint32_t i = start[k]; i < start[k + 1]; ++i) {
                const uint64_t v = colours[i];
                const int64_t r = 2 * (v >> 16 & 255), g = 2 * (v >> 8 & 255), b = 2 * (v & 255);
                int64_t d = INT64_MAX;
                int to = 0;
                for (int c = 0; c < found; ++c) {
                  const int j = candidates[c];
                  const int64_t q = dist(r - cr[j], g - cg[j], b - cb[j]);
                  if (q < d || (q == d && j > to)) {
                    d = q;
                    to = j;
                  }
                }
                const int64_t w = static_cast<int64_t>(v >> 32);
                part.weight[to] += w;
                part.r[to] += w * r;
                part.g[to] += w * g;
                part.b[to] += w * b;
                part.cost += w * d;
              }
            }
            std::lock_guard<std::mutex> lock(merge);
            sums.Add(part);
          });
      costs.push_back(sums.cost);
    };
    auto update = [&] { return moveToMeans(sums, dist, twoB); };
    while (costs.size() < maxPasses) {
      pass();
      const size_t k = costs.size();
      if (k == maxPasses) break;
      if (k > 1 && (costs[k - 2] - costs[k - 1]) * kRefineSettled < costs[k - 2]) break;
      if (!update()) break;
    }
  };
  auto rgb = [](int64_t dR, int64_t dG, int64_t dB) { return dR * dR + dG * dG + dB * dB; };
  auto rgbTwoB = [](const __int128 u[3], const int64_t v[3]) {
    return 2 * (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
  };
  auto q = [](int64_t dR, int64_t dG, int64_t dB) { return engine_detail::DirectQ(dR, dG, dB); };
  stage(rgb, rgbTwoB, kRgbPasses, refineRgbCosts);
  stage(q, TwoB, kFinalPasses, refineFinalCosts);
}

}  // namespace pava

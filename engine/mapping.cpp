// Mapping the original picture onto the working palette: the decision
// between dithering and plain mapping, the per-pixel search and the table
// mapping with its adaptive search box, and applyPalette, which rebuilds the
// working palette for a colour count before it maps.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

using engine_detail::Region;
using engine_detail::SearchSet;
using engine_detail::SquareTables;

namespace engine_detail {

namespace {
std::atomic<bool> scalarTableFill{false};
}  // namespace

void UseScalarTableFill(bool scalar) {
  scalarTableFill.store(scalar, std::memory_order_relaxed);
}
bool ScalarTableFill() {
  return scalarTableFill.load(std::memory_order_relaxed);
}

}  // namespace engine_detail

namespace {

// Half-extents of the search box of level λ along red, green and blue, and
// the distance limit of that level.
constexpr int kBoxRed[16] = {11,  22,  33,  44,  55,  67,  78,  89,
                             100, 111, 122, 134, 145, 156, 167, 178};
constexpr int kBoxGreen[16] = {8, 16, 24, 33, 41, 50, 58, 66, 75, 83, 91, 100, 108, 116, 125, 133};
constexpr int kBoxBlue[16] = {13,  26,  39,  52,  65,  79,  92,  105,
                              118, 131, 144, 158, 171, 184, 197, 210};
constexpr uint32_t BoxLimit(int level) {
  return level < 15
             ? static_cast<uint32_t>((level + 1) * 256) * static_cast<uint32_t>((level + 1) * 256)
             : 16711680u;
}

struct BoxLevels {
  uint8_t v[256];
  constexpr BoxLevels() : v() {
    for (int x = 0; x < 256; ++x) {
      int s = 0;
      while ((s + 1) * (s + 1) <= x) ++s;
      v[x] = static_cast<uint8_t>(s > 15 ? 15 : s);
    }
  }
};
constexpr BoxLevels kBoxLevels;

// Pixels from which the per-pixel search is made once per colour present.
constexpr int64_t kSearchOncePixels = int64_t{1} << 20;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using TablePtr = std::unique_ptr<uint8_t, FreeDeleter>;

// The entries sorted by red with, for every box level and red value, the
// range of entries whose red lies strictly inside the box. The box pass then
// looks only at that range; ties still go to the higher index.
struct RedSorted : engine_detail::ByRed {
  uint16_t lo[16][256], hi[16][256];
};

void SortWithBoxes(const SearchSet& set, RedSorted& out) {
  engine_detail::SortByRed(set, out);
  for (int level = 0; level < 16; ++level) {
    for (int R = 0; R < 256; ++R) {
      // -Rλ < R - red < Rλ  <=>  R - Rλ < red < R + Rλ
      const int32_t* first = out.r.data();
      const int32_t* last = first + out.n;
      out.lo[level][R] =
          static_cast<uint16_t>(std::upper_bound(first, last, R - kBoxRed[level]) - first);
      out.hi[level][R] =
          static_cast<uint16_t>(std::lower_bound(first, last, R + kBoxRed[level]) - first);
    }
  }
}

// The two searches of the table fill. Box: among the entries k0 .. k1 - 1
// (red inside the box) those whose green and blue lie strictly inside it and
// whose distance is below `limit`, the nearest, the higher index on equal
// distances; -1 when there is none. Full: the nearest of all entries, the
// higher index on equal distances; -1 when there are none. `best` gets the
// distance found.
struct ScalarSearch {
  static int Box(const SquareTables& sq, const RedSorted& s, int k0, int k1, int R, int G, int B,
                 int gb, int bb, uint32_t limit, uint32_t& best) {
    best = UINT32_MAX;
    int foundIndex = -1;
    for (int k = k0; k < k1; ++k) {
      const int dG = G - s.g[k], dB = B - s.b[k];
      if (dG <= -gb || dG >= gb || dB <= -bb || dB >= bb) continue;
      const uint32_t q = engine_detail::TableQ(sq, R - s.r[k], dG, dB);
      if (q < limit && (q < best || (q == best && s.index[k] > foundIndex))) {
        best = q;
        foundIndex = s.index[k];
      }
    }
    return foundIndex;
  }
  static int Full(const SquareTables& sq, const SearchSet& set, int R, int G, int B,
                  uint32_t& best) {
    best = UINT32_MAX;
    int found = -1;
    for (int k = 0; k < set.n; ++k) {
      const uint32_t q = engine_detail::TableQ(sq, R - set.r[k], G - set.g[k], B - set.b[k]);
      if (q <= best) {
        best = q;
        found = k;
      }
    }
    return found < 0 ? -1 : set.index[found];
  }
};

#if defined(__x86_64__)
// The same searches eight entries at a time. The distance form is positive
// and below 2^28 for differences within -255 .. 255, so it is computed
// directly in 32-bit lanes; inside the box it is below 2^24, which leaves
// room for (distance << 8 | 255 - index), whose minimum is the nearest entry
// with the higher index on equal distances.
__attribute__((target("avx2"))) inline __m256i Distance(__m256i dR, __m256i dG, __m256i dB) {
  __m256i q = _mm256_mullo_epi32(_mm256_mullo_epi32(dR, dR), _mm256_set1_epi32(575));
  q = _mm256_add_epi32(q, _mm256_mullo_epi32(_mm256_mullo_epi32(dG, dG), _mm256_set1_epi32(971)));
  q = _mm256_add_epi32(q, _mm256_mullo_epi32(_mm256_mullo_epi32(dB, dB), _mm256_set1_epi32(425)));
  q = _mm256_add_epi32(q, _mm256_mullo_epi32(_mm256_mullo_epi32(dR, dG), _mm256_set1_epi32(45)));
  q = _mm256_sub_epi32(q, _mm256_mullo_epi32(_mm256_mullo_epi32(dR, dB), _mm256_set1_epi32(292)));
  return _mm256_sub_epi32(q,
                          _mm256_mullo_epi32(_mm256_mullo_epi32(dG, dB), _mm256_set1_epi32(214)));
}

__attribute__((target("avx2"))) inline __m256i Load8(const std::array<int32_t, 264>& a, int k) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.data() + k));
}

struct Avx2Search {
  __attribute__((target("avx2"))) static int Box(const SquareTables&, const RedSorted& s, int k0,
                                                 int k1, int R, int G, int B, int gb, int bb,
                                                 uint32_t limit, uint32_t& best) {
    const __m256i vR = _mm256_set1_epi32(R), vG = _mm256_set1_epi32(G), vB = _mm256_set1_epi32(B);
    const __m256i vgb = _mm256_set1_epi32(gb), vbb = _mm256_set1_epi32(bb);
    const __m256i vlimit = _mm256_set1_epi32(static_cast<int32_t>(limit));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i ones = _mm256_set1_epi32(-1), v255 = _mm256_set1_epi32(255);
    __m256i key = ones;
    for (int k = k0; k < k1; k += 8) {
      const __m256i dR = _mm256_sub_epi32(vR, Load8(s.r, k));
      const __m256i dG = _mm256_sub_epi32(vG, Load8(s.g, k));
      const __m256i dB = _mm256_sub_epi32(vB, Load8(s.b, k));
      const __m256i q = Distance(dR, dG, dB);
      __m256i ok = _mm256_cmpgt_epi32(_mm256_set1_epi32(k1 - k), lane);
      ok = _mm256_and_si256(ok, _mm256_cmpgt_epi32(vgb, _mm256_abs_epi32(dG)));
      ok = _mm256_and_si256(ok, _mm256_cmpgt_epi32(vbb, _mm256_abs_epi32(dB)));
      ok = _mm256_and_si256(ok, _mm256_cmpgt_epi32(vlimit, q));
      const __m256i k8 =
          _mm256_or_si256(_mm256_slli_epi32(q, 8), _mm256_sub_epi32(v255, Load8(s.index32, k)));
      key = _mm256_min_epu32(key, _mm256_blendv_epi8(ones, k8, ok));
    }
    __m128i m = _mm_min_epu32(_mm256_castsi256_si128(key), _mm256_extracti128_si256(key, 1));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    const uint32_t least = static_cast<uint32_t>(_mm_cvtsi128_si32(m));
    if (least == UINT32_MAX) {
      best = UINT32_MAX;
      return -1;
    }
    best = least >> 8;
    return 255 - static_cast<int>(least & 255);
  }

  __attribute__((target("avx2"))) static int Full(const SquareTables& sq, const RedSorted& s,
                                                  const SearchSet& set, int R, int G, int B,
                                                  uint32_t& best) {
    if (s.n == 0) return ScalarSearch::Full(sq, set, R, G, B, best);
    const __m256i vR = _mm256_set1_epi32(R), vG = _mm256_set1_epi32(G), vB = _mm256_set1_epi32(B);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i bestQ = _mm256_set1_epi32(INT32_MAX), bestIndex = _mm256_set1_epi32(-1);
    for (int k = 0; k < s.n; k += 8) {
      const __m256i q =
          Distance(_mm256_sub_epi32(vR, Load8(s.r, k)), _mm256_sub_epi32(vG, Load8(s.g, k)),
                   _mm256_sub_epi32(vB, Load8(s.b, k)));
      const __m256i index = Load8(s.index32, k);
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(s.n - k), lane);
      const __m256i better = _mm256_and_si256(
          valid, _mm256_or_si256(_mm256_cmpgt_epi32(bestQ, q),
                                 _mm256_and_si256(_mm256_cmpeq_epi32(bestQ, q),
                                                  _mm256_cmpgt_epi32(index, bestIndex))));
      bestQ = _mm256_blendv_epi8(bestQ, q, better);
      bestIndex = _mm256_blendv_epi8(bestIndex, index, better);
    }
    alignas(32) int32_t qs[8], is[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(qs), bestQ);
    _mm256_store_si256(reinterpret_cast<__m256i*>(is), bestIndex);
    int32_t q = INT32_MAX, index = -1;
    for (int i = 0; i < 8; ++i)
      if (is[i] >= 0 && (qs[i] < q || (qs[i] == q && is[i] > index))) q = qs[i], index = is[i];
    best = static_cast<uint32_t>(q);
    return index;
  }
};
#endif

// Calls fn(red, green) for every colour of blue value B present in the
// picture, green by green and, within a green, red upwards. The bitmap block
// of a blue value holds bit (green * 32 + red / 8, red & 7); a green whose 32
// bytes are all zero is passed over at once.
template <class Fn>
inline void ForEachPresent(const uint8_t* presence, int B, Fn&& fn) {
  const uint8_t* block = presence + static_cast<size_t>(B) * 8192;
  for (int g = 0; g < 256; ++g) {
    const uint8_t* bytes = block + g * 32;
    uint64_t words[4];
    std::memcpy(words, bytes, 32);
    if ((words[0] | words[1] | words[2] | words[3]) == 0) continue;
    for (int rb = 0; rb < 32; ++rb) {
      unsigned bits = bytes[rb];
      while (bits) {
        const int r = rb * 8 + __builtin_ctz(bits);
        bits &= bits - 1;
        fn(r, g);
      }
    }
  }
}

// Fills the mapping-table entries of the 16 blue values s .. s + 15 for the
// colours present in the picture. `table` is indexed by
// (blue - base) << 16 | red << 8 | green.
//
// Why the search box adapts: the colours are filled in order (blue, then
// red, then green), so each is close to the one before, and so is its
// nearest entry's distance. The box is sized from that last distance
// (level = √(Q / 65536), at most 15), small enough to look at few entries,
// large enough that it usually holds the answer; when nothing in the box is
// below its limit the full search is made, and its distance sets the next
// box. The level starts afresh (no box) at each slab and carries over from
// colour to colour within it; the box pass and its limit decide the answer
// where entries are about as near, so this order is part of the output.
//
// Why the tables come from calloc: a table of 1 MiB (a slab) or 16 MiB (all
// blue values) is written only at the colours present and read only there.
// Zeroed pages from calloc are not touched until then, so a picture of few
// colours costs few pages; and a failed allocation is a null pointer, on
// which the mapping falls back to the per-pixel search instead of throwing.
template <class Search>
void FillSlabWith(const SquareTables& sq, const SearchSet& set, const RedSorted& sorted,
                  const uint8_t* presence, int s, uint8_t* table, int base) {
  int level = 16;
  for (int i = 0; i < 16; ++i) {
    const int B = s + i;
    // Transposed into rows of green bits per red value for the fill order.
    uint64_t rows[256][4] = {};
    bool any = false;
    ForEachPresent(presence, B, [&](int r, int g) {
      rows[r][g >> 6] |= uint64_t{1} << (g & 63);
      any = true;
    });
    if (!any) continue;
    uint8_t* slab = table + (static_cast<size_t>(B - base) << 16);
    for (int R = 0; R < 256; ++R) {
      for (int word = 0; word < 4; ++word) {
        uint64_t bits = rows[R][word];
        while (bits) {
          const int G = word * 64 + __builtin_ctzll(bits);
          bits &= bits - 1;
          uint32_t best = UINT32_MAX;
          if (level < 16) {
            const int foundIndex =
                Search::Box(sq, sorted, sorted.lo[level][R], sorted.hi[level][R], R, G, B,
                            kBoxGreen[level], kBoxBlue[level], BoxLimit(level), best);
            if (foundIndex >= 0) {
              slab[(R << 8) | G] = static_cast<uint8_t>(foundIndex);
              const uint32_t q = best >> 16;
              level = q > 255 ? 16 : kBoxLevels.v[q];
              continue;
            }
          }
          int found;
          if constexpr (std::is_same_v<Search, ScalarSearch>)
            found = Search::Full(sq, set, R, G, B, best);
          else
            found = Search::Full(sq, sorted, set, R, G, B, best);
          slab[(R << 8) | G] = found < 0 ? 255 : static_cast<uint8_t>(found);
          const uint32_t q = best >> 16;
          level = q > 255 ? 16 : kBoxLevels.v[q];
        }
      }
    }
  }
}

// FillSlabWith on the vector searches where the processor has them.
void FillSlab(const SquareTables& sq, const SearchSet& set, const RedSorted& sorted,
              const uint8_t* presence, int s, uint8_t* table, int base) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !engine_detail::ScalarTableFill()) {
    FillSlabWith<Avx2Search>(sq, set, sorted, presence, s, table, base);
    return;
  }
#endif
  FillSlabWith<ScalarSearch>(sq, set, sorted, presence, s, table, base);
}

// Fills the mapping-table entries of the blue values b0 .. b1 - 1 for the
// colours present in the picture with the per-pixel search's own answer, so
// that a lookup gives exactly what the search would. `table` is indexed by
// blue << 16 | red << 8 | green.
void FillBySearch(const SquareTables& sq, const SearchSet& set, const uint8_t* presence, int b0,
                  int b1, uint8_t* table) {
  for (int B = b0; B < b1; ++B) {
    uint8_t* slab = table + (static_cast<size_t>(B) << 16);
    ForEachPresent(presence, B, [&](int r, int g) {
      slab[(r << 8) | g] = static_cast<uint8_t>(engine_detail::SearchPixel(sq, set, r, g, B));
    });
  }
}

}  // namespace

// The part of the picture a plain mapping pass visits.
enum class PlainArea { kWhole, kInside, kOutside };

struct CColorReducer::MapJob {
  const Palette256* pal;
  const FlagArray* oldFlags;
  const FlagArray* newIndex;
  bool cancellable;
  PlainArea area;
  Region sel;
};

namespace {

// Calls fn(x0, x1) for the column spans of memory row y that belong to the area.
template <class Fn>
void ForSpans(PlainArea area, const Region& sel, int width, int y, Fn&& fn) {
  const bool inRows = !sel.empty && y >= sel.row0 && y < sel.row1;
  switch (area) {
    case PlainArea::kWhole:
      fn(0, width);
      break;
    case PlainArea::kInside:
      if (inRows) fn(sel.x0, sel.x1);
      break;
    case PlainArea::kOutside:
      if (!inRows) {
        fn(0, width);
      } else {
        if (sel.x0 > 0) fn(0, sel.x0);
        if (sel.x1 < width) fn(sel.x1, width);
      }
      break;
  }
}

void AreaRows(PlainArea area, const Region& sel, int height, int& y0, int& y1) {
  y0 = 0;
  y1 = height;
  if (area == PlainArea::kInside) {
    y0 = sel.empty ? 0 : sel.row0;
    y1 = sel.empty ? 0 : sel.row1;
  }
}

// The plain pass over memory rows y0..y1 of the job's area, split between
// workers: a pixel whose colour is locked keeps it (re-indexed through
// newIndex when there is one), every other pixel takes rule(p), p pointing
// at its blue, green and red bytes. A cancellable job looks at abortFlag once
// per row. Returns false when the pass was aborted.
template <class Job, class Rule>
bool MapRows(const Job& job, const std::atomic<int>& abortFlag, const uint8_t* orgImage,
             uint8_t* idxImage, int width, int y0, int y1, int workers, Rule&& rule) {
  const size_t pitch24 = DibPitch(width, 24), pitch8 = DibPitch(width, 8);
  const FlagArray& oldFlags = *job.oldFlags;
  const FlagArray* newIndex = job.newIndex;
  // Without frozen colours no pixel keeps its index: the old ones need not
  // be read.
  const bool anyFrozen =
      std::any_of(oldFlags.begin(), oldFlags.end(), [](uint8_t f) { return (f & PAL_LOCK2) != 0; });
  std::atomic<bool> aborted{false};
  engine_detail::ParallelChunks(workers, y1 - y0, [&](int r0, int r1) {
    for (int y = y0 + r0; y < y0 + r1; ++y) {
      if (job.cancellable && (abortFlag.load(std::memory_order_relaxed) != 0 || aborted.load())) {
        aborted = true;
        return;
      }
      const uint8_t* src = orgImage + static_cast<size_t>(y) * pitch24;
      uint8_t* dst = idxImage + static_cast<size_t>(y) * pitch8;
      ForSpans(job.area, job.sel, width, y, [&](int x0, int x1) {
        if (!anyFrozen) {
          for (int x = x0; x < x1; ++x) dst[x] = rule(src + 3 * static_cast<size_t>(x));
          return;
        }
        for (int x = x0; x < x1; ++x) {
          const uint8_t v = dst[x];
          if (oldFlags[v] & PAL_LOCK2) {
            if (newIndex) dst[x] = (*newIndex)[v];
            continue;
          }
          dst[x] = rule(src + 3 * static_cast<size_t>(x));
        }
      });
    }
  });
  return !aborted;
}

}  // namespace

// The choice between the table mapping and the per-pixel mapping, for n
// pixels (the region less maxColnum, at least 1) and colnum colours: the
// table is taken when kTableSetupCost / n + kTableMinColours < colnum
// (integer division). The per-pixel search costs about n·colnum; the table
// costs a fixed setup (filling it slab by slab for the colours present)
// and then a look-up a pixel. So the table pays off once the picture is
// large enough for its colour count, and never for kTableMinColours
// colours or fewer (a search among so few entries is cheap anyway).
// The table is filled by its own search (FillSlab), so the path a picture
// takes can show in its indices: the figures are part of the output.
constexpr int64_t kTableSetupCost = 4000000;
constexpr int64_t kTableMinColours = 20;

int CColorReducer::runPlainMapping(const MapJob& job) {
  const int64_t total = static_cast<int64_t>(width) * height;
  const int64_t inside =
      job.sel.empty ? 0
                    : static_cast<int64_t>(job.sel.x1 - job.sel.x0) * (job.sel.row1 - job.sel.row0);
  int64_t regionPixels = job.area == PlainArea::kWhole    ? total
                         : job.area == PlainArea::kInside ? inside
                                                          : total - inside;
  const int64_t n = std::max<int64_t>(regionPixels - maxColnum, 1);
  bool table = kTableSetupCost / n + kTableMinColours < colnum;
  // The table is filled only for the colours of the presence bitmap. It comes
  // from the last makeHistogram; should the picture have been replaced since
  // (an indexed picture kept as it is gets no histogram), make it afresh.
  if (table && (presenceBitmap.size() != engine_detail::kPresenceBytes || !presenceValid_))
    table = rebuildPresence();
  if (table) {
    const int r = mapTable(job);
    if (r >= 0) return r;  // otherwise the table could not be allocated
  }
  return mapPerPixel(job);
}

int CColorReducer::mapPerPixel(const MapJob& job) {
  const SquareTables& sq = engine_detail::Squares();
  const SearchSet set = engine_detail::MakeSearchSet(*job.pal, searchCount);
  int y0, y1;
  AreaRows(job.area, job.sel, height, y0, y1);
  const int64_t areaPixels = static_cast<int64_t>(width) * (y1 - y0);
  const int workers = areaPixels < 32768 ? 1 : threadCount();
  // A large picture has far fewer colours than pixels: search once per
  // colour present, in parallel over the blue values, then look the pixels
  // up. Same answers, as the table holds the search's own.
  if (areaPixels >= kSearchOncePixels &&
      ((presenceBitmap.size() == engine_detail::kPresenceBytes && presenceValid_) ||
       rebuildPresence())) {
    TablePtr memo(static_cast<uint8_t*>(std::calloc(size_t{1} << 24, 1)));
    if (memo) {
      const uint8_t* presence = presenceBitmap.data();
      engine_detail::ParallelChunks(workers, 256, [&](int b0, int b1) {
        FillBySearch(sq, set, presence, b0, b1, memo.get());
      });
      const uint8_t* table = memo.get();
      const bool done = MapRows(
          job, abortFlag, orgImage, idxImage, width, y0, y1, workers, [&](const uint8_t* p) {
            return table[(static_cast<size_t>(p[0]) << 16) | (p[2] << 8) | p[1]];
          });
      return done ? 1 : 0;
    }
  }
  const bool done =
      MapRows(job, abortFlag, orgImage, idxImage, width, y0, y1, workers, [&](const uint8_t* p) {
        return static_cast<uint8_t>(engine_detail::SearchPixel(sq, set, p[2], p[1], p[0]));
      });
  return done ? 1 : 0;
}

int CColorReducer::mapTable(const MapJob& job) {
  const SquareTables& sq = engine_detail::Squares();
  const SearchSet set = engine_detail::MakeSearchSet(*job.pal, searchCount);
  const size_t pitch24 = DibPitch(width, 24), pitch8 = DibPitch(width, 8);
  const FlagArray& oldFlags = *job.oldFlags;
  const FlagArray* newIndex = job.newIndex;
  const uint8_t* presence = presenceBitmap.data();
  auto sorted = std::make_unique<RedSorted>();
  SortWithBoxes(set, *sorted);
  int y0, y1;
  AreaRows(job.area, job.sel, height, y0, y1);
  const int workers = threadCount();

  if (workers > 1) {
    // Every slab starts its search box afresh, so the 16 slabs can be filled
    // side by side into one table covering all blue values; one pass then maps.
    TablePtr full(static_cast<uint8_t*>(std::calloc(size_t{1} << 24, 1)));
    if (full) {
      std::atomic<int> nextSlab{0};
      engine_detail::ParallelChunks(std::min(workers, 16), std::min(workers, 16), [&](int, int) {
        for (int slab; (slab = nextSlab.fetch_add(1)) < 16;)
          FillSlab(sq, set, *sorted, presence, slab * 16, full.get(), 0);
      });
      const uint8_t* table = full.get();
      const bool done = MapRows(
          job, abortFlag, orgImage, idxImage, width, y0, y1, workers, [&](const uint8_t* p) {
            return table[(static_cast<size_t>(p[0]) << 16) | (p[2] << 8) | p[1]];
          });
      return done ? 1 : 0;
    }
  }

  // One slab of 16 blue values at a time in a 1 MiB table, one pass per slab.
  TablePtr slabTable(static_cast<uint8_t*>(std::calloc(size_t{1} << 20, 1)));
  if (!slabTable) return -1;
  uint8_t* table = slabTable.get();
  for (int s = 0; s < 256; s += 16) {
    FillSlab(sq, set, *sorted, presence, s, table, s);
    for (int y = y0; y < y1; ++y) {
      if (job.cancellable && abortFlag.load(std::memory_order_relaxed) != 0) return 0;
      const uint8_t* src = orgImage + static_cast<size_t>(y) * pitch24;
      uint8_t* dst = idxImage + static_cast<size_t>(y) * pitch8;
      ForSpans(job.area, job.sel, width, y, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x) {
          const uint8_t* p = src + 3 * static_cast<size_t>(x);
          if ((p[0] & 0xF0) != s) continue;
          const uint8_t v = dst[x];
          if (oldFlags[v] & PAL_LOCK2) {
            if (newIndex) dst[x] = (*newIndex)[v];
            continue;
          }
          dst[x] = table[(static_cast<size_t>(p[0] & 15) << 16) | (p[2] << 8) | p[1]];
        }
      });
    }
  }
  return 1;
}

bool CColorReducer::mapImage(bool useFixed, const FlagArray& oldFlags, const FlagArray* newIndex,
                             bool cancellable, const SelRect& sel) {
  ditherSpread = std::clamp(ditherSpread, 0, 100);
  Palette256 pal = palette;
  if (useFixed) {
    // The correction pulls every channel of the fixed entries towards the
    // middle of the range for matching only.
    const int m = std::clamp(corrMargin, 0, 127);
    const int n = std::clamp(fixColnum, 0, 256);
    auto pull = [m](int v) { return v < m ? m : (v > 256 - m ? 256 - m : v); };
    for (int i = 0; i < n; ++i)
      pal[i] = MakePal(pull(PalRed(pal[i])), pull(PalGreen(pal[i])), pull(PalBlue(pal[i])),
                       PalFlags(pal[i]));
  }
  searchCount = std::clamp(useFixed ? fixColnum : colnum, 0, 256);
  if (orgImage == nullptr || idxImage == nullptr || width <= 0 || height <= 0) {
    countUsage();
    erasedTotal = 0;
    return true;
  }

  const Region r = engine_detail::ClipSelection(sel, width, height);
  enum class Diffuse { kNone, kWhole, kInside, kWholeWriteOutside } diffuse = Diffuse::kNone;
  bool plain = true;
  PlainArea area = PlainArea::kWhole;
  switch (ditherArea) {
    case DitherArea::kWhole:
      diffuse = Diffuse::kWhole;
      plain = false;
      break;
    case DitherArea::kInside:
      if (!r.empty) {
        diffuse = Diffuse::kInside;
        area = PlainArea::kOutside;
      }
      plain = ditherOnly == 0;
      break;
    case DitherArea::kOutside:
      if (!r.empty) {
        diffuse = Diffuse::kWholeWriteOutside;
        area = PlainArea::kInside;
      }
      plain = ditherOnly == 0;
      break;
    default:
      break;
  }

  if (diffuse != Diffuse::kNone) {
    const int done = ditherRegion(pal, oldFlags, newIndex, cancellable, diffuse == Diffuse::kInside,
                                  diffuse == Diffuse::kWholeWriteOutside, r);
    if (done == 0) return false;
  }
  if (plain) {
    MapJob job{&pal, &oldFlags, newIndex, cancellable, area, r};
    if (runPlainMapping(job) == 0) return false;
  }
  countUsage();
  erasedTotal = 0;
  return true;
}

void CColorReducer::applyPalette(int& transIndex, const SelRect& sel) {
  FlagArray oldFlags{};
  FlagArray newIndex;
  newIndex.fill(255);
  // Locked entries move to the front in their order; remember where each
  // frozen one went.
  Palette256 kept{};
  int origin[256];
  int K = 0, K2 = 0;
  for (int i = 0; i < 256; ++i) {
    oldFlags[i] = PalFlags(palette[i]);
    if (oldFlags[i] & (PAL_LOCK | PAL_LOCK2)) {
      if (oldFlags[i] & PAL_LOCK2) ++K2;
      origin[K] = i;
      kept[K++] = palette[i];
    }
  }
  if (maxColnum == 0) {
    colnum = K;
  } else if (K >= colnum) {
    colnum = K;
    if (K2 == K && K < 256) colnum = K + 1;
  }
  colnum = std::clamp(colnum, 0, 256);

  Palette256 next;
  next.fill(kUnusedEntry);
  int from[256];  // old position of each new entry, -1 for generated colours
  for (int i = 0; i < K; ++i) {
    next[i] = kept[i];
    from[i] = origin[i];
  }
  int filled = K;
  int generatedEnd = K;  // entries K .. generatedEnd-1 hold generated colours
  if (K == 0) {
    for (int i = 0; i < colnum; ++i) {
      next[i] = PalRgb(genPalette[i]);
      from[i] = -1;
    }
    filled = generatedEnd = colnum;
  } else {
    for (int g = 0; g < 256 && filled < colnum; ++g) {
      const PalEntry gen = PalRgb(genPalette[g]);
      bool near = false;
      for (int i = 0; i < K && !near; ++i)
        near = (PalFlags(kept[i]) & PAL_LOCK) && ((kept[i] ^ gen) & 0xF8F8F8u) == 0;
      if (near) continue;
      next[filled] = gen;
      from[filled++] = -1;
    }
    generatedEnd = filled;
    for (; filled < colnum; ++filled) from[filled] = -1;  // grey slots if the walk ran dry
  }
  if (refinePalette && !sourceSnapped_) {
    refineEntries(next, K, generatedEnd, filled);
  } else {
    refineCosts.clear();
    refineRgbCosts.clear();
    refineFinalCosts.clear();
  }
  // Brightest value first: sort the used entries by 0xRRGGBB, largest first.
  int order[256];
  for (int i = 0; i < filled; ++i) order[i] = i;
  std::stable_sort(order, order + filled,
                   [&](int a, int b) { return PalRgb(next[a]) > PalRgb(next[b]); });
  Palette256 sorted = next;
  for (int i = 0; i < filled; ++i) {
    sorted[i] = next[order[i]];
    if (from[order[i]] >= 0 && (oldFlags[from[order[i]]] & PAL_LOCK2))
      newIndex[from[order[i]]] = static_cast<uint8_t>(i);
  }
  palette = sorted;

  mapImage(false, oldFlags, &newIndex, false, sel);
  if (transIndex >= 0 && transIndex < 256 && (oldFlags[transIndex] & PAL_LOCK2))
    transIndex = newIndex[transIndex];
}

}  // namespace pava

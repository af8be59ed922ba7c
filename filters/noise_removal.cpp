// ごみ取り: the plain variant (lone pixels in a neighbourhood dominated by
// one colour) and the pattern variant (isolated pixels, two- and
// three-pixel specks, with protection of regular textures).
#include "filters/noise_removal.h"

#include <algorithm>
#include <new>
#include <vector>

#include "filters/color_distance.h"
#include "res/strings.h"

namespace pava {

namespace {

// p & (p - 1) drops the lowest set bit, so the loop runs once per set bit.
int BitCount(uint8_t p) {
  int n = 0;
  for (; p; p &= static_cast<uint8_t>(p - 1)) ++n;
  return n;
}

// Neighbour number of a single-bit pattern.
int NeighbourOfBit(uint8_t bit) {
  for (int k = 0; k < 8; ++k)
    if (kNeighbourBit[k] == bit) return k;
  return -1;
}

}  // namespace

// PairAdjacent is a side neighbour with a corner next to it (0x03: above and above-right);
// LinePlusCorner is two opposite sides and one corner (0x19: left, right, above-right). The
// remaining two-bit patterns are PairApart. Other takes the rest, including 0xFF, the mark
// PatternPass puts on protected pixels.
PatternClass ClassifyPattern(uint8_t p) {
  switch (p) {
    case 0:
      return PatternClass::Isolated;
    case 0x03:
    case 0x06:
    case 0x09:
    case 0x14:
    case 0x28:
    case 0x60:
    case 0x90:
    case 0xC0:
      return PatternClass::PairAdjacent;
    case 0x19:
    case 0x1C:
    case 0x38:
    case 0x98:
    case 0x43:
    case 0x46:
    case 0x62:
    case 0xC2:
      return PatternClass::LinePlusCorner;
    default:
      break;
  }
  int bits = BitCount(p);
  if (bits == 1) return PatternClass::Single;
  if (bits == 2) return PatternClass::PairApart;
  return PatternClass::Other;
}

bool IsSpeckLike(uint8_t p) {
  PatternClass c = ClassifyPattern(p);
  return c == PatternClass::Single || c == PatternClass::PairAdjacent ||
         c == PatternClass::PairApart || c == PatternClass::LinePlusCorner;
}

// ---------------------------------------------------------------------------
// Plain variant.

int RemoveNoise(const IndexImage& img, const SelRect& sel, std::array<int, 256>& useCount,
                Reporter& rep) {
  if (!img.Valid()) return 0;
  const int64_t w = img.width, h = img.height;
  // The picture without its outermost lines, or the selection inside it.
  int64_t x0 = 1, x1 = w - 1, y0 = 1, y1 = h - 1;
  if (!sel.IsEmpty()) {
    // Each tested pixel needs all eight neighbours, so the limits are held to columns 1 .. w - 2
    // and rows 1 .. h - 2 whatever the selection says.
    x0 = std::max<int64_t>(sel.left, 1);
    x1 = (sel.right >= 1 && sel.right < w) ? sel.right : w - 1;
    y0 = h - sel.bottom;
    if (y0 < 1 || y0 >= h) y0 = 1;
    y1 = h - sel.top;
    if (y1 >= h) y1 = h - 1;
  }
  if (x1 <= x0 || y1 <= y0) return 0;

  // prev holds the decided row y - 1 and cur the row being decided. Results reach the picture one
  // row late, so the tests for row y still read the original row y - 1 and no change influences a
  // later decision.
  std::vector<uint8_t> prev, cur;
  try {
    prev.resize(img.pitch);
    cur.resize(img.pitch);
  } catch (const std::bad_alloc&) {
    rep.Message(LoadString(IDS_NO_MEMORY));
    return -1;
  }

  int changed = 0;
  // The row before the first one is not decided; loading it here makes the first write-back put it
  // back unchanged.
  std::copy_n(img.Row(static_cast<int>(y0) - 1), img.pitch, prev.begin());
  for (int y = static_cast<int>(y0); y < y1; ++y) {
    const uint8_t* below = img.Row(y - 1);
    const uint8_t* row = img.Row(y);
    const uint8_t* above = img.Row(y + 1);
    std::copy_n(row, img.pitch, cur.begin());
    for (int x = static_cast<int>(x0); x < x1; ++x) {
      const uint8_t c = row[x];
      const uint8_t n[8] = {below[x - 1], below[x], below[x + 1], row[x + 1],
                            above[x + 1], above[x], above[x - 1], row[x - 1]};
      bool alone = true;
      for (uint8_t v : n) alone = alone && v != c;
      if (!alone) continue;
      // The lowest index that at least four of the eight neighbours hold.
      int best = 256;
      // Two colours can hold four neighbours each: with four of index 7 and four of index 3 the
      // result is 3. 256 stands for no such colour, as indices end at 255.
      for (int i = 0; i < 8; ++i) {
        int count = 0;
        for (int k = 0; k < 8; ++k) count += n[k] == n[i];
        if (count >= 4 && n[i] < best) best = n[i];
      }
      if (best == 256) continue;
      cur[x] = static_cast<uint8_t>(best);
      // No neighbour holds c, so best differs from it and each pixel that gets here really
      // changes; the usage counts follow at once.
      --useCount[c];
      ++useCount[best];
      ++changed;
    }
    // Row y - 1 has been decided and is no longer read: put it back.
    std::copy_n(prev.begin(), img.pitch, img.Row(y - 1));
    std::swap(prev, cur);
  }
  // After the final swap prev holds the last decided row, which the loop has not written yet.
  std::copy_n(prev.begin(), img.pitch, img.Row(static_cast<int>(y1) - 1));
  return changed;
}

// ---------------------------------------------------------------------------
// Pattern variant.

namespace {

enum class RuleKind { Bridge, Corners, Knight, CornerPiece };

// Picture edges a rule treats specially.
enum Edge : uint8_t { kNone = 0, kBottom = 1, kTop = 2, kLeft = 4, kRight = 8 };

// t lists neighbour numbers by role, so one piece of code serves the rotations and mirror images
// of a shape. For a bridge T2 and T3 are the two sides, with T4 and T5 next to T2, and T6 and T7
// next to T3. For the other kinds T2 lies in the gap between the two same-coloured neighbours, and
// T5 to T7 form the line on the far side.
struct SpeckRule {
  uint8_t pattern;
  RuleKind kind;
  int8_t t[8];    // T0 .. T7
  uint8_t edges;  // bridge: keep on these; corners, knight: the edge case;
                  // corner piece: the two edges that skip the T5..T7 test
  int8_t tx[5];   // corner piece on its x edge: T0 .. T4
};

// T0 and T1 are the two neighbours of the pixel's colour.
constexpr SpeckRule kSpeckRules[] = {
    {0x18, RuleKind::Bridge, {7, 3, 1, 5, 0, 2, 6, 4}, kBottom | kTop, {}},
    {0x42, RuleKind::Bridge, {1, 5, 7, 3, 0, 6, 2, 4}, kLeft | kRight, {}},
    {0x24, RuleKind::Bridge, {2, 6, 0, 4, 1, 7, 5, 3}, kNone, {}},
    {0x81, RuleKind::Bridge, {0, 4, 2, 6, 1, 3, 5, 7}, kNone, {}},
    {0x05, RuleKind::Corners, {6, 4, 5, 7, 3, 0, 1, 2}, kBottom, {}},
    {0x21, RuleKind::Corners, {2, 4, 3, 1, 5, 0, 7, 6}, kLeft, {}},
    {0x84, RuleKind::Corners, {0, 6, 7, 1, 5, 2, 3, 4}, kRight, {}},
    {0xA0, RuleKind::Corners, {0, 2, 1, 7, 3, 6, 5, 4}, kTop, {}},
    {0x11, RuleKind::Knight, {4, 7, 5, 3, 6, 0, 1, 2}, kBottom, {}},
    {0x30, RuleKind::Knight, {2, 7, 1, 3, 0, 6, 5, 4}, kTop, {}},
    {0x88, RuleKind::Knight, {0, 3, 1, 7, 2, 6, 5, 4}, kTop, {}},
    {0x0C, RuleKind::Knight, {6, 3, 5, 7, 4, 0, 1, 2}, kBottom, {}},
    {0x44, RuleKind::Knight, {6, 1, 7, 5, 0, 2, 3, 4}, kRight, {}},
    {0x41, RuleKind::Knight, {4, 1, 3, 5, 2, 0, 7, 6}, kLeft, {}},
    {0x82, RuleKind::Knight, {0, 5, 7, 1, 6, 2, 3, 4}, kRight, {}},
    {0x22, RuleKind::Knight, {2, 5, 3, 1, 4, 0, 7, 6}, kLeft, {}},
    {0x0A, RuleKind::CornerPiece, {3, 5, 4, 6, 7, 0, 1, 2}, kLeft | kBottom, {3, 5, 4, 2, 1}},
    {0x12, RuleKind::CornerPiece, {7, 5, 6, 4, 3, 0, 1, 2}, kRight | kBottom, {7, 5, 6, 0, 1}},
    {0x48, RuleKind::CornerPiece, {3, 1, 2, 0, 7, 6, 5, 4}, kLeft | kTop, {3, 1, 2, 4, 5}},
    {0x50, RuleKind::CornerPiece, {7, 1, 0, 2, 3, 6, 5, 4}, kRight | kTop, {7, 1, 0, 6, 5}},
};

// The table has all 20 two-bit patterns that ClassifyPattern calls PairApart, so Decide finds a
// rule for each of them.
const SpeckRule* FindSpeckRule(uint8_t p) {
  for (const SpeckRule& r : kSpeckRules)
    if (r.pattern == p) return &r;
  return nullptr;
}

// The pattern map covers the region and a one-pixel frame around it (inside
// the picture), so that the rules of the region's border pixels can consult
// their neighbours' patterns. Frame entries are plain patterns: the
// protection pass runs over the region only.
class PatternPass {
 public:
  PatternPass(const IndexImage& img, const Palette256& pal, const MemRegion& region)
      : img_(img), pal_(pal), r_(region) {
    f_.x0 = std::max(r_.x0 - 1, 0);
    f_.y0 = std::max(r_.y0 - 1, 0);
    f_.x1 = std::min(r_.x1 + 1, img.width);
    f_.y1 = std::min(r_.y1 + 1, img.height);
  }

  bool Allocate() {
    try {
      map_.assign(static_cast<size_t>(f_.Width()) * static_cast<size_t>(f_.Height()), 0);
      out_.assign(static_cast<size_t>(r_.Width()) * static_cast<size_t>(r_.Height()), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Allocate must have succeeded first. The patterns are complete before protection starts, and
  // protection is complete before the first decision. Decisions read the untouched picture and go
  // to out_, so they do not depend on the scan order; copying back comes last.
  int Run() {
    for (int y = f_.y0; y < f_.y1; ++y)
      for (int x = f_.x0; x < f_.x1; ++x) Pat(x, y) = SameColourPattern(img_, x, y);
    // Protect reads the patterns of all eight neighbours, which a pixel on the picture's outer
    // line does not have.
    for (int y = r_.y0; y < r_.y1; ++y)
      for (int x = r_.x0; x < r_.x1; ++x)
        if (!OnOuterLine(x, y)) Protect(x, y);
    int changed = 0;
    for (int y = r_.y0; y < r_.y1; ++y) {
      for (int x = r_.x0; x < r_.x1; ++x) {
        const uint8_t c = img_.At(x, y);
        const int v = Decide(x, y);
        const uint8_t result = v < 0 ? c : static_cast<uint8_t>(v);
        if (result != c) ++changed;
        out_[static_cast<size_t>(y - r_.y0) * r_.Width() + (x - r_.x0)] = result;
      }
    }
    for (int y = r_.y0; y < r_.y1; ++y)
      std::copy_n(&out_[static_cast<size_t>(y - r_.y0) * r_.Width()], r_.Width(),
                  img_.Row(y) + r_.x0);
    return changed;
  }

 private:
  uint8_t& Pat(int x, int y) {
    return map_[static_cast<size_t>(y - f_.y0) * f_.Width() + (x - f_.x0)];
  }
  bool OnOuterLine(int x, int y) const {
    return x == 0 || y == 0 || x == img_.width - 1 || y == img_.height - 1;
  }
  bool Has(int x, int y, int k) const {
    return img_.Inside(x + kNeighbourDx[k], y + kNeighbourDy[k]);
  }
  // Pattern and index of neighbour k; only called for neighbours that exist.
  uint8_t NPat(int x, int y, int k) { return Pat(x + kNeighbourDx[k], y + kNeighbourDy[k]); }
  uint8_t NIdx(int x, int y, int k) const {
    return img_.At(x + kNeighbourDx[k], y + kNeighbourDy[k]);
  }
  uint32_t Dist(int a, int b) const { return PaletteQ(pal_[a], pal_[b]); }
  // nearer(c, a, b)
  int Nearer(int c, int a, int b) const { return Dist(a, c) < Dist(b, c) ? a : b; }

  // Textures whose shape repeats next to them keep their pixels: their
  // pattern becomes 0xFF at once, so later pixels see the mark.
  void Protect(int x, int y) {
    // A marked neighbour no longer equals p, which thins out the marks. Of five pixels with
    // pattern 0x18 stacked in rows 1 to 5, row 2 is marked, row 3 then finds 0xFF below it and is
    // not, and row 4 is marked again; rows 1 and 5 lack a match on one side.
    const uint8_t p = Pat(x, y);
    uint8_t n[8];
    for (int k = 0; k < 8; ++k) n[k] = NPat(x, y, k);
    bool protect = false;
    switch (p) {
      case 0x18:
      case 0x05:
      case 0xA0:
      case 0x11:
      case 0x30:
      case 0x88:
      case 0x0C:
        protect = n[1] == p && n[5] == p;
        break;
      case 0x42:
      case 0x21:
      case 0x84:
      case 0x44:
      case 0x41:
      case 0x82:
      case 0x22:
        protect = n[7] == p && n[3] == p;
        break;
      case 0x24:
      case 0x81:
        // (n | p) == p holds when the neighbour has no bits beyond those of p, so an isolated
        // neighbour passes and a marked one fails.
        protect = (n[1] | p) == p && (n[7] | p) == p && (n[5] | p) == p && (n[3] | p) == p;
        break;
      case 0x0A:
        // Right angles nested in each other: the pixel below-left is the same kind of corner, and
        // the pixels below and to the left lie on its straight arms (0x18 and 0x42). The next
        // three cases are the mirror images.
        protect = n[0] == 0x0A && n[1] == 0x18 && n[7] == 0x42 &&
                  ClassifyPattern(n[4]) == PatternClass::PairApart;
        break;
      case 0x12:
        protect = n[2] == 0x12 && n[1] == 0x18 && n[3] == 0x42 &&
                  ClassifyPattern(n[6]) == PatternClass::PairApart;
        break;
      case 0x48:
        protect = n[6] == 0x48 && n[5] == 0x18 && n[7] == 0x42 &&
                  ClassifyPattern(n[2]) == PatternClass::PairApart;
        break;
      case 0x50:
        protect = n[4] == 0x50 && n[5] == 0x18 && n[3] == 0x42 &&
                  ClassifyPattern(n[0]) == PatternClass::PairApart;
        break;
      default:
        break;
    }
    if (protect) Pat(x, y) = 0xFF;
  }

  // Of the neighbours (in order, skipping `skip`) whose pattern is neither
  // isolated nor single, the index nearest to the pixel's colour; -1 if none.
  int NearestNeighbour(int x, int y, int skip) {
    const int c = img_.At(x, y);
    int best = -1;
    uint32_t bestQ = 0;
    for (int k = 0; k < 8; ++k) {
      if (k == skip || !Has(x, y, k)) continue;
      // Isolated and single pixels may be specks themselves, so their colours are no candidates.
      // At equal distance the neighbour with the lower number stays.
      PatternClass cls = ClassifyPattern(NPat(x, y, k));
      if (cls == PatternClass::Isolated || cls == PatternClass::Single) continue;
      const int v = NIdx(x, y, k);
      const uint32_t q = Dist(v, c);
      if (best < 0 || q < bestQ) best = v, bestQ = q;
    }
    return best;
  }

  // The new index of pixel (x, y), or -1 to keep it.
  int Decide(int x, int y) {
    const uint8_t p = Pat(x, y);
    const PatternClass cls = ClassifyPattern(p);
    if (cls == PatternClass::Isolated) return NearestNeighbour(x, y, -1);
    if (cls == PatternClass::Single) {
      const int k = NeighbourOfBit(p);
      // A partner that is single too makes a two-pixel speck. A partner with two neighbours apart
      // is the middle of a chain that ends at this pixel, which is accepted only off the picture's
      // outer lines. The partner is then skipped in the search because it holds the pixel's own
      // colour.
      const uint8_t partner = NPat(x, y, k);
      if (partner == 0xFF) return -1;
      const PatternClass pc = ClassifyPattern(partner);
      if (pc != PatternClass::Single && !(pc == PatternClass::PairApart && !OnOuterLine(x, y)))
        return -1;
      return NearestNeighbour(x, y, k);
    }
    if (cls == PatternClass::PairApart) {
      const SpeckRule* rule = FindSpeckRule(p);
      return rule ? ThreePixelSpeck(x, y, *rule) : -1;
    }
    return -1;
  }

  bool AtEdge(int x, int y, uint8_t edges) const {
    return ((edges & kBottom) && y == 0) || ((edges & kTop) && y == img_.height - 1) ||
           ((edges & kLeft) && x == 0) || ((edges & kRight) && x == img_.width - 1);
  }

  int ThreePixelSpeck(int x, int y, const SpeckRule& rule) {
    const int c = img_.At(x, y);
    const int8_t* t = rule.t;
    const bool edgeCase = AtEdge(x, y, rule.edges);
    if (rule.kind == RuleKind::Bridge && edgeCase) return -1;
    // On its special edge a rule has no far line, so T5 to T7 are neither required nor read.
    int used = rule.kind != RuleKind::Bridge && edgeCase ? 5 : 8;
    if (rule.kind == RuleKind::CornerPiece) {
      // On the x edge T4 of t would lie outside the picture, so tx supplies a pixel along the
      // edge: 0x0A on the left edge uses below (1) instead of left (7). In the picture's corner
      // both are missing and the pixel is kept. T3 is not read for this kind, hence its exemption
      // from the test below.
      const bool onX = AtEdge(x, y, rule.edges & (kLeft | kRight));
      if (onX && AtEdge(x, y, rule.edges & (kBottom | kTop))) return -1;
      if (onX) t = rule.tx, used = 5;
    }
    // The neighbours a rule reads exist wherever it applies; keep the pixel
    // should one not.
    for (int i = 0; i < used; ++i)
      if (!(rule.kind == RuleKind::CornerPiece && i == 3) && !Has(x, y, t[i])) return -1;
    // The mark 0xFF is not speck-like, so a pixel joined to a protected one keeps its colour.
    if (!IsSpeckLike(NPat(x, y, t[0])) || !IsSpeckLike(NPat(x, y, t[1]))) return -1;
    auto idx = [&](int i) { return int(NIdx(x, y, t[i])); };
    auto pat = [&](int i) { return NPat(x, y, t[i]); };
    auto restAre = [&](int b) { return idx(5) == b && idx(6) == b && idx(7) == b; };

    switch (rule.kind) {
      case RuleKind::Bridge: {
        const int a = idx(2), b = idx(3);
        if (a == b) return -1;
        // Each side colour must be confirmed by at least one of the two pixels next to it.
        if (idx(4) != a && idx(5) != a) return -1;
        if (idx(6) != b && idx(7) != b) return -1;
        const PatternClass ca = ClassifyPattern(pat(2)), cb = ClassifyPattern(pat(3));
        // A side is solid when its pixel is isolated or part of a larger shape, not of a thin one.
        // A single solid side wins outright, two are settled by distance with b taken on a tie,
        // and none keeps the pixel.
        const bool solidA = ca == PatternClass::Isolated || ca == PatternClass::Other;
        const bool solidB = cb == PatternClass::Isolated || cb == PatternClass::Other;
        if (solidA && solidB) return Nearer(c, a, b);
        if (solidA) return a;
        if (solidB) return b;
        return -1;
      }
      case RuleKind::Corners: {
        const int a = idx(2), b = idx(3);
        if (a == b || idx(4) != b) return -1;
        if (edgeCase) {
          // Without the far line to confirm b, at least one of its two pixels must have a
          // neighbour of its own colour.
          if (pat(3) == 0 && pat(4) == 0) return -1;
        } else if (!restAre(b)) {
          return -1;
        }
        return Nearer(c, a, b);
      }
      case RuleKind::Knight: {
        const int a = idx(2), b = idx(3);
        if (a == b || idx(4) != a) return -1;
        if (edgeCase) {
          // T4 belongs to a in this shape, so T3 alone has to vouch for b at the edge.
          if (pat(3) == 0) return -1;
        } else if (!restAre(b)) {
          return -1;
        }
        return Nearer(c, a, b);
      }
      case RuleKind::CornerPiece: {
        // b is read from T4 here, unlike in the other kinds; on an edge the only test left is that
        // a and b differ.
        const int a = idx(2), b = idx(4);
        if (a == b) return -1;
        if (!edgeCase && !restAre(b)) return -1;
        return Nearer(c, a, b);
      }
    }
    return -1;
  }

  const IndexImage& img_;
  const Palette256& pal_;
  MemRegion r_;
  MemRegion f_;
  std::vector<uint8_t> map_;
  std::vector<uint8_t> out_;
};

}  // namespace

int RemoveNoisePattern(const IndexImage& img, const Palette256& palette, const SelRect& sel,
                       Reporter& rep) {
  if (!img.Valid()) return 0;
  const MemRegion region = RegionOf(sel, img.width, img.height);
  if (region.Empty()) return 0;
  PatternPass pass(img, palette, region);
  // The memory is taken before any pixel is written, so -1 leaves the picture unchanged. Unlike
  // RemoveNoise, this variant does not update usage counts.
  if (!pass.Allocate()) {
    rep.Message(LoadString(IDS_NO_MEMORY));
    return -1;
  }
  return pass.Run();
}

}  // namespace pava

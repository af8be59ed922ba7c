// でこぼこ補正: corner, side and run rules applied in one in-place pass.
#include "filters/bump_correction.h"

#include <cstdint>

namespace pava {

namespace {

struct Vec {
  int dx, dy;
  Vec operator-() const { return {-dx, -dy}; }
  Vec operator+(Vec o) const { return {dx + o.dx, dy + o.dy}; }
  Vec operator*(int k) const { return {dx * k, dy * k}; }
};

constexpr Vec kRight{1, 0}, kLeft{-1, 0}, kUp{0, 1}, kDown{0, -1};

enum class Kind { Corner, Side, ForwardRun, ReverseRun };

struct BumpRule {
  uint8_t pattern;
  Kind kind;
  Vec r;             // corner and side rules: the direction of the other colour;
                     // run rules: the walking direction s
  Vec b;             // the side on which the pixel's colour continues
  uint8_t interior;  // run rules: pattern of the run's inner pixels
  uint8_t end2;      // forward: E2 (area continues on side b); reverse: E0
  uint8_t end1;      // forward: E1 (area ends with the run)
};

constexpr BumpRule kRules[] = {
    {0x03, Kind::Corner, kRight, kUp, 0, 0, 0},
    {0x06, Kind::Corner, kLeft, kUp, 0, 0, 0},
    {0x09, Kind::Corner, kUp, kRight, 0, 0, 0},
    {0x14, Kind::Corner, kUp, kLeft, 0, 0, 0},
    {0x28, Kind::Corner, kDown, kRight, 0, 0, 0},
    {0x60, Kind::Corner, kRight, kDown, 0, 0, 0},
    {0x90, Kind::Corner, kDown, kLeft, 0, 0, 0},
    {0xC0, Kind::Corner, kLeft, kDown, 0, 0, 0},
    {0x07, Kind::Side, kRight, kUp, 0, 0, 0},
    {0x29, Kind::Side, kUp, kRight, 0, 0, 0},
    {0x94, Kind::Side, kDown, kLeft, 0, 0, 0},
    {0xE0, Kind::Side, kLeft, kDown, 0, 0, 0},
    {0x0F, Kind::ForwardRun, kRight, kUp, 0x1F, 0x17, 0x16},
    {0xE8, Kind::ForwardRun, kRight, kDown, 0xF8, 0xF0, 0xD0},
    {0x2B, Kind::ForwardRun, kUp, kRight, 0x6B, 0x69, 0x68},
    {0x96, Kind::ForwardRun, kUp, kLeft, 0xD6, 0xD4, 0xD0},
    {0x17, Kind::ReverseRun, kLeft, kUp, 0x1F, 0x0B, 0},
    {0xF0, Kind::ReverseRun, kLeft, kDown, 0xF8, 0x68, 0},
    {0x69, Kind::ReverseRun, kDown, kRight, 0x6B, 0x0B, 0},
    {0xD4, Kind::ReverseRun, kDown, kLeft, 0xD6, 0x16, 0},
};

class BumpPass {
 public:
  explicit BumpPass(const IndexImage& img) : img_(img) {}

  int Apply(int x, int y) {
    x_ = x, y_ = y;
    const uint8_t p = SameColourPattern(img_, x, y);
    for (const BumpRule& rule : kRules) {
      if (rule.pattern != p) continue;
      switch (rule.kind) {
        case Kind::Corner:
          return Corner(rule.r, rule.b);
        case Kind::Side:
          return Side(rule.r, rule.b);
        case Kind::ForwardRun:
          return Run(rule, false);
        case Kind::ReverseRun:
          return Run(rule, true);
      }
    }
    return 0;
  }

 private:
  bool Exists(Vec v) const { return img_.Inside(x_ + v.dx, y_ + v.dy); }
  uint8_t& P(Vec v) const { return img_.At(x_ + v.dx, y_ + v.dy); }
  uint8_t PatternAt(Vec v) const { return SameColourPattern(img_, x_ + v.dx, y_ + v.dy); }

  // Pixels from the current one in direction d, not counting it, inside the
  // picture.
  int64_t PixelsToward(Vec d) const {
    if (d.dx > 0) return img_.width - 1 - x_;
    if (d.dx < 0) return x_;
    if (d.dy > 0) return img_.height - 1 - y_;
    return y_;
  }

  // n pixels from `start` in direction d all hold index v.
  bool LineIs(Vec start, Vec d, int64_t n, uint8_t v) const {
    for (int64_t i = 0; i < n; ++i) {
      int64_t px = x_ + start.dx + d.dx * i, py = y_ + start.dy + d.dy * i;
      if (px < 0 || py < 0 || px >= img_.width || py >= img_.height) return false;
      if (img_.At(static_cast<int>(px), static_cast<int>(py)) != v) return false;
    }
    return true;
  }

  // One edge neighbour and the corner next to it share the pixel's colour.
  int Corner(Vec r, Vec b) {
    const Vec o{0, 0};
    const uint8_t e = P(r), c0 = P(o);
    if (Exists(-r) && !(P(-r) == e && P(-r + b) == e)) return 0;
    const bool below = Exists(-b);
    uint8_t f = 0;
    if (below) {
      f = P(-b);
      if (!(P(-b + r) == f && (!Exists(-r) || P(-b + -r) == f))) return 0;
    }
    if (!below || f != e) {
      if (Exists(r * 2) && P(r * 2) != e) return 0;
    }
    if (Exists(r * 2) && P(r * 2 + b) != c0) return 0;
    P(o) = e;
    return 1;
  }

  // The whole line of three on side b shares the pixel's colour, the
  // neighbours at r and -r do not.
  int Side(Vec r, Vec b) {
    const Vec o{0, 0};
    const uint8_t f = P(-r), c0 = P(o);
    if (P(r) != f) return 0;
    const bool below = Exists(-b);
    uint8_t g = 0;
    if (below) {
      g = P(-b);
      if (!(P(-b + r) == g && P(-b + -r) == g)) return 0;
    }
    if (!Exists(r * -2)) {
      P(o) = f;
      return 1;
    }
    if (!(below && g == f)) {
      if (P(r * -2) != f && Exists(r * 2) && P(r * 2) != f) return 0;
    }
    if (P(r * -2 + b) != c0 && Exists(r * 2) && P(r * 2 + b) != c0) return 0;
    P(o) = f;
    return 1;
  }

  // A straight run walked in direction s along an area of its colour on side b.
  int Run(const BumpRule& rule, bool reverse) {
    const Vec s = rule.r, b = rule.b, o{0, 0};
    if (!Exists(-s)) return 0;
    const uint8_t c = P(o), fill = P(-s);
    int passed = 0;
    Vec q = s;
    while (Exists(q) && PatternAt(q) == rule.interior) ++passed, q = q + s;
    // A run that reaches the picture's edge is left alone. The interior
    // pattern holds the bit of the next pixel, so the walk always stops on
    // a pixel of the picture; the run reaches the edge when that last pixel
    // has no successor in direction s.
    if (!Exists(q) || !Exists(q + s)) return 0;
    const int j = passed + 2;
    const uint8_t end = PatternAt(q);
    const bool endsOpen = !reverse && end == rule.end2;  // E2: test the front too
    if (reverse ? end != rule.end2 : (end != rule.end2 && end != rule.end1)) return 0;

    const int64_t n = int64_t{j} * j;
    int flags = 0;
    if (n < PixelsToward(-s)) {
      if (LineIs(-s + b, -s, n, c)) flags |= reverse ? 2 : 1;
      if (LineIs(-s, -s, n, fill)) flags |= reverse ? 8 : 4;
    }
    if (endsOpen && n < PixelsToward(s) - (j - 1)) {
      if (LineIs(s * j + b, s, n, c)) flags |= 2;
      if (LineIs(s * j, s, n, fill)) flags |= 8;
    }
    if (Exists(-b)) {
      const int count = j + (Exists(s * j) ? 1 : 0);
      if (LineIs(-b, s, count, P(-b + -s))) flags |= 0x10;
    }
    const bool back = (flags & 0x15) == 0x15, front = (flags & 0x1A) == 0x1A;
    if (!back && !front) return 0;
    for (int i = 0; i < j; ++i) P(s * i) = fill;
    return j;
  }

  const IndexImage& img_;
  int x_ = 0, y_ = 0;
};

}  // namespace

int CorrectBumps(const IndexImage& img, const SelRect& sel) {
  if (!img.Valid()) return 0;
  const MemRegion region = RegionOf(sel, img.width, img.height);
  BumpPass pass(img);
  int changed = 0;
  for (int y = region.y0; y < region.y1; ++y)
    for (int x = region.x0; x < region.x1; ++x) changed += pass.Apply(x, y);
  return changed;
}

}  // namespace pava

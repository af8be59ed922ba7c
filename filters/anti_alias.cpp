// ギザギザ補正: similarity of palette entries, classification of outline
// pixels, distribution of blend levels along straight runs, the blend colour
// table, and the preview session the dialog drives.
#include "filters/anti_alias.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "filters/color_distance.h"
#include "res/strings.h"

namespace pava {

namespace {

// By the formula in color_distance.h a grey of level g lies 1510·g² from black, so greys up to 57
// (4,905,990) count as dark and 58 (5,079,640) does not. With the same factor two greys are
// similar up to 18 levels apart, and a blend colour reuses a grey up to 8 levels away.
constexpr uint32_t kDarkLimit = 5000000;    // Q from black
constexpr uint32_t kSimilarLimit = 500000;  // Q between two entries
constexpr uint32_t kReuseLimit = 100000;    // Q of a blend colour to a palette colour

constexpr uint8_t kSimilar = 0x01;
// Set for the ordered pair (own colour, other colour) only, beside kSimilar in the same byte of
// sim_; it limits the blend table to pairs that occur on outlines.
constexpr uint8_t kNeedsBlend = 0x02;

// Work-map codes.
constexpr uint8_t kStepA = 19, kStepB = 34, kHorizontal = 35, kVertical = 36;

// p has a bit for each similar neighbour. The straight codes miss one full side: 0x1F has left,
// right and the row above, so the row below differs. Each code 34 pattern is a code 19 pattern
// plus the corner that LeftOut names, as 0x17 with below-right (0x20) gives 0x37. Other patterns
// yield 0 and are not blended.
uint8_t OutlineCode(uint8_t p) {
  switch (p) {
    case 0x1F:
    case 0xF8:
      return kHorizontal;
    case 0x6B:
    case 0xD6:
      return kVertical;
    case 0x0F:
    case 0x17:
    case 0x2B:
    case 0x69:
    case 0x96:
    case 0xD4:
    case 0xE8:
    case 0xF0:
      return kStepA;
    case 0x37:
    case 0x6D:
    case 0x8F:
    case 0xAB:
    case 0xB6:
    case 0xD5:
    case 0xEC:
    case 0xF1:
      return kStepB;
    default:
      return 0;
  }
}

// The neighbour left out of the dissimilar ones for the steps of code 19.
int LeftOut(uint8_t p) {
  switch (p) {
    case 0x0F:
    case 0x2B:
      return 0;  // down-left
    case 0x17:
    case 0x96:
      return 2;  // down-right
    case 0x69:
    case 0xE8:
      return 6;  // up-left
    case 0xD4:
    case 0xF0:
      return 4;  // up-right
    default:
      return -1;
  }
}

// Order in which the dissimilar neighbours are collected: down-left, down,
// down-right, left, right, up-left, up, up-right.
constexpr int kCollectOrder[8] = {0, 1, 2, 7, 3, 6, 5, 4};

bool IsStep(uint8_t code) {
  return code == kStepA || code == kStepB;
}

class AntiAliasPass {
 public:
  AntiAliasPass(const IndexImage& img, const MemRegion& region, int level, bool flatOnly,
                Palette256& palette, int& colnum, Reporter& rep)
      : img_(img),
        r_(region),
        l_(level),
        flatOnly_(flatOnly),
        pal_(palette),
        colnum_(colnum),
        rep_(rep) {}

  // Pixels are written only in the last loop, after the blend table is complete, so classification
  // reads the original picture and an early return leaves the pixels alone. BuildSimilarity must
  // come before Classify, which adds the marks BuildBlendTable looks for; DistributeRuns turns the
  // straight codes into levels 1 to 3 or 0.
  AntiAliasResult Run() {
    try {
      work_.assign(static_cast<size_t>(r_.Width()) * static_cast<size_t>(r_.Height()) * 2, 0);
      sim_.assign(256 * 256, 0);
    } catch (const std::bad_alloc&) {
      return AntiAliasResult::NoMemory;
    }
    BuildSimilarity();
    Classify();
    DistributeRuns();
    AntiAliasResult result = BuildBlendTable();
    if (result != AntiAliasResult::Done) return result;
    for (int y = r_.y0; y < r_.y1; ++y) {
      for (int x = r_.x0; x < r_.x1; ++x) {
        const uint8_t code = Code(x, y);
        if (code == 0) continue;
        // Levels 1 to 3 select weights 0 to 2. A step that no straight run touched still has code
        // 19 or 34 and takes the middle weight.
        const int k = code <= 3 ? code - 1 : 1;
        uint8_t& px = img_.At(x, y);
        px = blend_[(static_cast<size_t>(px) * 256 + Other(x, y)) * 3 + k];
      }
    }
    return AntiAliasResult::Done;
  }

 private:
  uint8_t& Other(int x, int y) {
    return work_[(static_cast<size_t>(y - r_.y0) * r_.Width() + (x - r_.x0)) * 2];
  }
  uint8_t& Code(int x, int y) {
    return work_[(static_cast<size_t>(y - r_.y0) * r_.Width() + (x - r_.x0)) * 2 + 1];
  }
  bool InRegion(int x, int y) const { return x >= r_.x0 && x < r_.x1 && y >= r_.y0 && y < r_.y1; }
  bool Similar(int a, int b) const { return (sim_[a * 256 + b] & kSimilar) != 0; }

  // Two dark entries are similar whatever their hues. An entry is at distance 0 from itself, so
  // equal indices are similar too.
  void BuildSimilarity() {
    bool dark[256];
    for (int i = 0; i < 256; ++i) dark[i] = PaletteQ(pal_[i], 0) < kDarkLimit;
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j)
        if ((dark[i] && dark[j]) || PaletteQ(pal_[i], pal_[j]) < kSimilarLimit)
          sim_[i * 256 + j] = kSimilar;
  }

  void Classify() {
    for (int y = r_.y0; y < r_.y1; ++y) {
      for (int x = r_.x0; x < r_.x1; ++x) {
        const uint8_t c = img_.At(x, y);
        uint8_t p = 0;
        for (int k = 0; k < 8; ++k) {
          const int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
          // A neighbour outside the region counts as similar.
          if (!InRegion(nx, ny) || Similar(c, img_.At(nx, ny))) p |= kNeighbourBit[k];
        }
        const uint8_t code = OutlineCode(p);
        if (code == 0) continue;
        const int skip = LeftOut(p);
        uint8_t v[3] = {0, 0, 0};
        int n = 0;
        // Three dissimilar neighbours remain for each outline class, and the middle one collected,
        // v[1], supplies the other colour: for 0x1F that is the pixel directly below. They lie
        // inside the region, since a neighbour outside has its bit set.
        for (int k : kCollectOrder) {
          if (k == skip || (p & kNeighbourBit[k])) continue;
          if (n < 3) v[n] = img_.At(x + kNeighbourDx[k], y + kNeighbourDy[k]);
          ++n;
        }
        if (n != 3) continue;  // cannot happen for the outline classes
        // With flatOnly the far side must be of one tone: the middle colour has to be similar to
        // both others.
        if (flatOnly_ && !(Similar(v[1], v[2]) && Similar(v[0], v[1]))) continue;
        Other(x, y) = v[1];
        Code(x, y) = code;
        sim_[c * 256 + v[1]] |= kNeedsBlend;
      }
    }
  }

  // One straight run along an axis: positions first .. k-1 in the run,
  // the region spans [lo, hi) on that axis; code(i) reaches pixel i.
  template <typename CodeAt>
  void Distribute(int first, int k, int lo, int hi, CodeAt code) {
    // Both ends are examined before the clearing below wipes the step codes.
    const bool stepAfter = k < hi && IsStep(code(k));
    const bool stepBefore = first - 1 >= lo && IsStep(code(first - 1));
    const int s = std::max(first - 1, lo);
    const int t = std::min(k + 1, hi);
    // The pixel next to each end is cleared with the run, step or not, and counts towards the
    // span.
    for (int i = s; i < t; ++i) code(i) = 0;
    // Steps at both ends get a third of the span each, a lone step gets half; strength index 0
    // always uses a third. Four run pixels between two steps span 6, so m = 2 and the codes become
    // 1, 3, 0, 0, 3, 1. The same span with one step at index 1 or 2 has m = 3 and reads 1, 1, 3
    // from the step inwards.
    const int m = (t - s) / (l_ == 0 || (stepBefore && stepAfter) ? 3 : 2);
    const int n = m / 2, n2 = m - n;
    if (stepBefore) {
      if (m == 1 && l_ > 0) {
        code(s) = 2;
      } else {
        for (int i = 0; i < n2; ++i) code(s + i) = 1;
        for (int i = 0; i < n; ++i) code(s + n2 + i) = 3;
      }
    }
    if (stepAfter) {
      if (m == 1 && l_ > 0) {
        code(t - 1) = 2;
      } else {
        for (int i = 0; i < n2; ++i) code(t - 1 - i) = 1;
        for (int i = 0; i < n; ++i) code(t - 1 - n2 - i) = 3;
      }
    }
  }

  void DistributeRuns() {
    for (int y = r_.y0; y < r_.y1; ++y) {
      for (int x = r_.x0; x < r_.x1; ++x) {
        const uint8_t code = Code(x, y);
        if (code == kHorizontal) {
          int k = x;
          while (k < r_.x1 && Code(k, y) == kHorizontal) ++k;
          Distribute(x, k, r_.x0, r_.x1, [&](int i) -> uint8_t& { return Code(i, y); });
        } else if (code == kVertical) {
          int k = y;
          while (k < r_.y1 && Code(x, k) == kVertical) ++k;
          Distribute(y, k, r_.y0, r_.y1, [&](int i) -> uint8_t& { return Code(x, i); });
        }
      }
    }
  }

  AntiAliasResult BuildBlendTable() {
    try {
      blend_.assign(256 * 256 * 3, 0);
    } catch (const std::bad_alloc&) {
      return AntiAliasResult::NoMemory;
    }
    // A pixel that still has a code after DistributeRuns was classified before, so its pair is
    // marked and gets an entry here. All three levels are worked out for a pair, even if the
    // picture uses only one.
    for (int i = 0; i < 256; ++i) {
      for (int j = 0; j < 256; ++j) {
        if (!(sim_[i * 256 + j] & kNeedsBlend)) continue;
        for (int k = 0; k < 3; ++k) {
          PalEntry colour;
          // At strength index 0 the middle level, which lone steps use, leaves a pixel brighter
          // than the other colour as it is; only pixels that are no brighter are mixed half and
          // half.
          if (l_ == 0 && k == 1 && Luminance(pal_[i]) > Luminance(pal_[j])) {
            colour = PalRgb(pal_[i]);
          } else {
            const double w = kBlendWeights[l_][k];
            colour = MakePal(BlendChannel(PalRed(pal_[i]), PalRed(pal_[j]), w),
                             BlendChannel(PalGreen(pal_[i]), PalGreen(pal_[j]), w),
                             BlendChannel(PalBlue(pal_[i]), PalBlue(pal_[j]), w));
          }
          const int index = FindOrAppend(colour);
          if (index < 0) return AntiAliasResult::TooManyColours;
          blend_[(static_cast<size_t>(i) * 256 + j) * 3 + k] = static_cast<uint8_t>(index);
        }
      }
    }
    return AntiAliasResult::Done;
  }

  // Takes the first entry within the limit, not the nearest, so colours appended for earlier pairs
  // are reused as well. -1 means that all 256 entries are taken.
  int FindOrAppend(PalEntry colour) {
    const int n = std::clamp(colnum_, 0, 256);
    for (int e = 0; e < n; ++e)
      if (PaletteQ(pal_[e], colour) < kReuseLimit) return e;
    if (n >= 256) {
      rep_.Message(LoadString(IDS_TOO_MANY_COLORS));
      return -1;
    }
    pal_[n] = colour;
    colnum_ = n + 1;
    return n;
  }

  const IndexImage& img_;
  MemRegion r_;
  int l_;
  bool flatOnly_;
  Palette256& pal_;
  int& colnum_;
  Reporter& rep_;
  std::vector<uint8_t> work_;   // per region pixel: other colour, code
  std::vector<uint8_t> sim_;    // 256 x 256 similarity and blend marks
  std::vector<uint8_t> blend_;  // 256 x 256 x 3 blend indices
};

}  // namespace

// Black and white at w = 0.5 give 0.5^0.45 · 255 = 186.67, truncated to 186, where a plain mean
// would give 127.
int BlendChannel(int own, int other, double w) {
  const double x = std::pow(own / 255.0, 1 / 0.45);
  const double y = std::pow(other / 255.0, 1 / 0.45);
  return static_cast<int>(std::pow(x + (y - x) * w, 0.45) * 255);
}

int Luminance(PalEntry e) {
  return (59 * PalGreen(e) + 30 * PalRed(e) + 11 * PalBlue(e)) / 100;
}

AntiAliasResult AntiAlias(const IndexImage& img, const SelRect& sel, int levelIndex, bool flatOnly,
                          Palette256& palette, int& colnum, Reporter& rep) {
  // levelIndex selects a row of kBlendWeights, so values outside 0..2 must be turned away here.
  // Done then means that nothing was changed.
  if (!img.Valid() || levelIndex < 0 || levelIndex > 2) return AntiAliasResult::Done;
  const MemRegion region = RegionOf(sel, img.width, img.height);
  if (region.Empty()) return AntiAliasResult::Done;
  AntiAliasPass pass(img, region, levelIndex, flatOnly, palette, colnum, rep);
  return pass.Run();
}

// ---------------------------------------------------------------------------

void AntiAliasSession::Begin(const CColorReducer& eng) {
  savedPalette_ = eng.state().palette;
  savedColnum_ = eng.state().colnum;
  savedUseCount_ = eng.state().useCount;
  active_ = true;
}

AntiAliasResult AntiAliasSession::Preview(CColorReducer& eng, const uint8_t* idxImage,
                                          uint8_t* preview, int width, int height,
                                          const SelRect& sel, int level, bool flatOnly,
                                          int& curColor, Reporter& rep) {
  if (idxImage == nullptr || preview == nullptr || width <= 0 || height <= 0)
    return AntiAliasResult::Done;
  const size_t pitch = DibPitch(width, 8);
  const MemRegion region = RegionOf(sel, width, height);
  // Starting again from idxImage keeps one level from being applied on top of the previous
  // preview.
  for (int y = region.y0; y < region.y1; ++y)
    std::memcpy(preview + y * pitch + region.x0, idxImage + y * pitch + region.x0,
                static_cast<size_t>(region.Width()));

  AntiAliasResult result = AntiAliasResult::Done;
  if (level > 0)
    result = AntiAlias(IndexImage::Of(preview, width, height), sel, level - 1, flatOnly,
                       eng.editState().palette, eng.editState().colnum, rep);

  // Usage over the preview, then drop the colours of earlier previews (and
  // of a failed run) that the preview does not use.
  const PictureView saved = eng.picture();
  // The engine works on the picture view it is given, so the preview stands in for the document's
  // image while usage is counted and the palette packed.
  PictureView previewView = saved;
  previewView.idxImage = preview;
  previewView.width = width;
  previewView.height = height;
  eng.setPicture(previewView);
  eng.countUsage();
  eng.packPalette(curColor, savedColnum_, true, rep);
  eng.setPicture(saved);
  return result;
}

void AntiAliasSession::Cancel(CColorReducer& eng) {
  // Without a Begin the saved members hold only defaults, so an inactive session restores nothing.
  if (active_) {
    eng.editState().palette = savedPalette_;
    eng.editState().colnum = savedColnum_;
    eng.editState().useCount = savedUseCount_;
    eng.countUsedEntries();
  }
  active_ = false;
}

}  // namespace pava

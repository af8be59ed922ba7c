// Small pictures for the colour-engine tests, written top line first as
// 0xRRGGBB values, and the glue that hands them to a CColorReducer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/color_reducer.h"

namespace pava {

// Changes some of an engine's mapping options or of its picture view, keeping
// the others.
template <class Change>
void ChangeOptions(CColorReducer& e, Change change) {
  MappingOptions o = e.mappingOptions();
  change(o);
  e.setMappingOptions(o);
}
template <class Change>
void ChangePicture(CColorReducer& e, Change change) {
  PictureView v = e.picture();
  change(v);
  e.setPicture(v);
}

}  // namespace pava

namespace pava::test {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> org;  // 24-bit, bottom-up, padded rows
  std::vector<uint8_t> idx;  // 8-bit, bottom-up, padded rows

  Picture(int w, int h) : width(w), height(h) {
    org.assign(DibPitch(w, 24) * h, 0xEE);  // padding filled with junk on purpose
    idx.assign(DibPitch(w, 8) * h, 0xEE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetIndex(x, y, 0);
  }
  // Rows top line first.
  Picture(int w, int h, std::initializer_list<uint32_t> rgb) : Picture(w, h) {
    auto it = rgb.begin();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, *it++);
  }
  void Set(int x, int y, uint32_t rgb) {
    uint8_t* p = &org[DibPitch(width, 24) * (height - 1 - y) + 3 * x];
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
  }
  void Fill(uint32_t rgb) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, rgb);
  }
  void SetIndex(int x, int y, uint8_t v) { idx[DibPitch(width, 8) * (height - 1 - y) + x] = v; }
  uint8_t Index(int x, int y) const { return idx[DibPitch(width, 8) * (height - 1 - y) + x]; }
  void FillIndex(uint8_t v) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) SetIndex(x, y, v);
  }
  void Attach(CColorReducer& e) { e.setPicture({org.data(), idx.data(), width, height, 24}); }
};

// A photograph-like picture: smooth gradients, a few flat areas and noise,
// from a fixed seed.
inline Picture SyntheticPhoto(int w, int h, uint32_t seed = 12345) {
  Picture p(w, h);
  uint32_t s = seed;
  auto rnd = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>(s >> 24);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r = x * 255 / w, g = y * 255 / h, b = ((x + y) * 128 / (w + h)) + 60;
      if (x < w / 4 && y < h / 3) r = 200, g = 40, b = 30;     // a flat red area
      if (x > w / 2 && y > h * 2 / 3) r = 20, g = 20, b = 24;  // a flat dark area
      const int n = rnd() % 13 - 6;
      auto c = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
      p.Set(x, y, static_cast<uint32_t>(c(r + n) << 16 | c(g + n / 2) << 8 | c(b - n)));
    }
  }
  return p;
}

inline FlagArray FlagsOf(const Palette256& pal) {
  FlagArray f{};
  for (int i = 0; i < 256; ++i) f[i] = PalFlags(pal[i]);
  return f;
}

// Converts the attached picture as a new picture is converted: histogram,
// generated palette, then the working palette for `colnum` colours (0 keeps
// the proposed count) and the mapping.
inline void Convert(CColorReducer& e, int colnum = 0) {
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  if (colnum) e.editState().colnum = colnum;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
}

}  // namespace pava::test

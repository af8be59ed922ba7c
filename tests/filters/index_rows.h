// Index-image fixtures written as rows of the picture, top line first: each
// character is one pixel, '0'..'9' the indices 0..9 and 'a'..'z' 10..35.
// The buffer is laid out like idxImage (bottom-up, rows padded to 4 bytes).
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/color_reducer.h"
#include "filters/filter_image.h"

namespace pava::test {

using Rows = std::vector<std::string>;

inline int IndexOfChar(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  throw std::invalid_argument("bad fixture character");
}

inline char CharOfIndex(int i) {
  if (i < 10) return static_cast<char>('0' + i);
  if (i < 36) return static_cast<char>('a' + i - 10);
  return '?';
}

struct IndexPic {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  explicit IndexPic(const Rows& rows) {
    height = static_cast<int>(rows.size());
    width = height ? static_cast<int>(rows[0].size()) : 0;
    pixels.assign(DibPitch(width, 8) * height, 0);
    for (int y = 0; y < height; ++y) {
      if (static_cast<int>(rows[y].size()) != width) throw std::invalid_argument("ragged rows");
      for (int x = 0; x < width; ++x) At(x, y) = static_cast<uint8_t>(IndexOfChar(rows[y][x]));
    }
  }
  // Pixel (x, y) in picture coordinates (y from the top line).
  uint8_t& At(int x, int y) { return pixels[(height - 1 - y) * DibPitch(width, 8) + x]; }
  IndexImage View() { return IndexImage::Of(pixels.data(), width, height); }
  Rows ToRows() {
    Rows r(height, std::string(width, ' '));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) r[y][x] = CharOfIndex(At(x, y));
    return r;
  }
  std::array<int, 256> Usage() const {
    std::array<int, 256> u{};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ++u[pixels[y * DibPitch(width, 8) + x]];
    return u;
  }
  // Padding bytes of every row are still zero.
  bool PaddingClear() const {
    for (int y = 0; y < height; ++y)
      for (int64_t x = width; x < DibPitch(width, 8); ++x)
        if (pixels[y * DibPitch(width, 8) + x] != 0) return false;
    return true;
  }
};

// A selection in picture coordinates, right and bottom exclusive.
inline SelRect Sel(int left, int top, int right, int bottom) {
  return SelRect{left, top, right, bottom};
}

// The empty selection: the filter works on the whole picture.
inline constexpr SelRect kNone{};

// One row of a filter table: the picture before, the selection, the picture
// after and how many pixels the filter reports as changed.
struct Case {
  const char* name;
  Rows before;
  SelRect sel;
  Rows after;
  int changed;
};

inline void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Names the instances of a parameterised test after the rows' `name`.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return info.param.name;
  }
};

}  // namespace pava::test

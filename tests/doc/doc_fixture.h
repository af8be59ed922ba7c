// Shared pieces of the document tests: BMP and DIB builders, a document
// with a headless UI in a private temporary folder, and the invariants every
// complete operation must leave.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "doc/headless_ui.h"
#include "doc/pava_doc.h"

namespace pava::test {

inline void Le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

using RgbAt = std::function<uint32_t(int x, int y)>;  // 0x00RRGGBB at picture (x, y)

// A packed DIB (40-byte header) of 24 or 32 bits; rows bottom-up.
inline std::vector<uint8_t> MakeDibTrue(int w, int h, int bits, const RgbAt& rgb) {
  std::vector<uint8_t> d;
  const int pitch = bits == 32 ? w * 4 : ((w * 24 + 31) / 32) * 4;
  Le(d, 40, 4);
  Le(d, static_cast<uint32_t>(w), 4);
  Le(d, static_cast<uint32_t>(h), 4);
  Le(d, 1, 2);
  Le(d, static_cast<uint32_t>(bits), 2);
  Le(d, 0, 4);
  Le(d, static_cast<uint32_t>(pitch * h), 4);
  Le(d, 2835, 4);
  Le(d, 2835, 4);
  Le(d, 0, 4);
  Le(d, 0, 4);
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;
    size_t start = d.size();
    for (int x = 0; x < w; ++x) {
      uint32_t c = rgb(x, y);
      d.push_back(static_cast<uint8_t>(c));
      d.push_back(static_cast<uint8_t>(c >> 8));
      d.push_back(static_cast<uint8_t>(c >> 16));
      if (bits == 32) d.push_back(0);
    }
    while (d.size() - start < static_cast<size_t>(pitch)) d.push_back(0);
  }
  return d;
}

// A packed DIB of 1, 4 or 8 bits with the given colour table; index(x, y).
inline std::vector<uint8_t> MakeDibIndexed(int w, int h, int bits,
                                           const std::vector<uint32_t>& table,
                                           const std::function<int(int, int)>& index) {
  std::vector<uint8_t> d;
  const int pitch = ((w * bits + 31) / 32) * 4;
  Le(d, 40, 4);
  Le(d, static_cast<uint32_t>(w), 4);
  Le(d, static_cast<uint32_t>(h), 4);
  Le(d, 1, 2);
  Le(d, static_cast<uint32_t>(bits), 2);
  Le(d, 0, 4);
  Le(d, static_cast<uint32_t>(pitch * h), 4);
  Le(d, 0, 4);
  Le(d, 0, 4);
  Le(d, static_cast<uint32_t>(table.size()), 4);
  Le(d, 0, 4);
  for (uint32_t c : table) Le(d, c & 0xFFFFFF, 4);
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;
    std::vector<uint8_t> r(static_cast<size_t>(pitch), 0);
    for (int x = 0; x < w; ++x) {
      const int v = index(x, y);
      const int bit = x * bits;
      r[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
    }
    d.insert(d.end(), r.begin(), r.end());
  }
  return d;
}

// A BMP file is the 14-byte file header and a packed DIB.
inline std::vector<uint8_t> DibToBmp(const std::vector<uint8_t>& dib) {
  const uint32_t clr = dib[32] | dib[33] << 8;
  const int bits = dib[14];
  const uint32_t table = bits <= 8 ? (clr ? clr : 1u << bits) : 0;
  std::vector<uint8_t> f = {'B', 'M'};
  Le(f, static_cast<uint32_t>(14 + dib.size()), 4);
  Le(f, 0, 4);
  Le(f, 14 + 40 + 4 * table, 4);
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// A picture of many colours: smooth gradients with a few flat blocks.
inline uint32_t Gradient(int x, int y) {
  const int r = (x * 255) / 39, g = (y * 255) / 29, b = ((x + y) * 4) & 0xFF;
  if (x < 8 && y < 8) return 0x2040C0;
  if (x > 30 && y > 20) return 0xF0F0F0;
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::path(::testing::TempDir()) /
          (std::string("pava_doc_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Writes a 24-bit BMP of w x h pixels and returns its path.
  std::string Bmp24(const std::string& name, int w, int h, const RgbAt& rgb = Gradient) {
    std::string p = Path(name);
    WriteFile(p, DibToBmp(MakeDibTrue(w, h, 24, rgb)));
    return p;
  }

  // Opens a 40 x 30 gradient picture.
  void OpenGradient() {
    doc.OpenPicture(Bmp24("in.bmp", 40, 30));
    ASSERT_TRUE(doc.HasPicture());
  }

  // Every byte of idxImage below the count in use, useCount exact, sum w x h.
  void ExpectConsistent() {
    ASSERT_TRUE(doc.HasPicture());
    const int count = doc.fixedPalMode ? doc.reducer.state().fixColnum : doc.reducer.state().colnum;
    std::array<int, 256> counts{};
    const size_t pitch = DibPitch(doc.imgWidth, 8);
    for (int y = 0; y < doc.imgHeight; ++y)
      for (int x = 0; x < doc.imgWidth; ++x) {
        const int v = doc.idxImage[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
        ASSERT_LT(v, count) << "at " << x << "," << y;
        ++counts[static_cast<size_t>(v)];
      }
    EXPECT_EQ(counts, doc.reducer.state().useCount);
  }

  // Colour of the reduced pixel (x, y) through the working palette.
  uint32_t ReducedAt(int x, int y) const {
    const size_t pitch = DibPitch(doc.imgWidth, 8);
    const int v =
        doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * pitch + static_cast<size_t>(x)];
    return PalRgb(doc.reducer.state().palette[static_cast<size_t>(v)]);
  }

  std::filesystem::path dir;
  HeadlessUi ui;
  CPavaDoc doc{ui};
};

}  // namespace pava::test

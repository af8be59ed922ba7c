// Smooth doubling across and two-by-two against the triangle-weight rule,
// sample by sample, at widths that put the vector paths' 16-sample steps
// and the scalar ends at every offset, with the AVX2 path and without it
// (the SSE2 one a processor without AVX2 takes).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_simd.h"

namespace pava {
namespace {

// Output pixel 2i + side of a row of n samples: 3/4 of sample i and 1/4 of
// its neighbour on that side (itself at the ends); two-by-two weighs the
// column sums 3 × row + neighbour row the same way.
int Across(const std::vector<int>& s, int i, int side) {
  const int n = static_cast<int>(s.size());
  const int j = side ? (i + 1 < n ? i + 1 : i) : (i > 0 ? i - 1 : i);
  return 3 * s[size_t(i)] + s[size_t(j)];
}

TEST(JpegUpsample, SmoothDoublingFollowsTheTriangleRuleAtEveryWidth) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> sample(0, 255);
  std::vector<int> widths;
  for (int n = 3; n <= 70; ++n) widths.push_back(n);
  widths.push_back(1001);
  struct Restore {
    ~Restore() { jpeg::AllowAvx2(true); }
  } restore;
  for (bool avx2 : {true, false}) {
    jpeg::AllowAvx2(avx2);
    for (int n : widths) {
      std::vector<uint8_t> row(static_cast<size_t>(n) + 16), nb(static_cast<size_t>(n) + 16);
      for (size_t i = 0; i < row.size(); ++i) {
        // Extremes as well as random values, so that a lane overflow shows.
        row[i] = static_cast<uint8_t>(i % 7 == 0 ? 255 : sample(rng));
        nb[i] = static_cast<uint8_t>(i % 5 == 0 ? 255 : sample(rng));
      }
      std::vector<int> r(row.begin(), row.begin() + n), v(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) v[size_t(i)] = 3 * row[size_t(i)] + nb[size_t(i)];
      std::vector<uint8_t> out(2 * static_cast<size_t>(n) + 16);
      jpeg::UpsampleRow(jpeg::Upsample::kH2V1Smooth, row.data(), row.data(), n, 2, out.data(),
                        2 * n);
      for (int i = 0; i < n; ++i)
        for (int side = 0; side < 2; ++side) {
          // Ends: the outer pixels are the end samples themselves.
          const bool end = (i == 0 && side == 0) || (i == n - 1 && side == 1);
          const int want = end ? r[size_t(i)] : (Across(r, i, side) + 1 + side) >> 2;
          ASSERT_EQ(out[2 * size_t(i) + side], want)
              << "AVX2 " << avx2 << " across, width " << n << " pixel " << i;
        }
      jpeg::UpsampleRow(jpeg::Upsample::kH2V2Smooth, row.data(), nb.data(), n, 2, out.data(),
                        2 * n);
      for (int i = 0; i < n; ++i)
        for (int side = 0; side < 2; ++side) {
          const bool end = (i == 0 && side == 0) || (i == n - 1 && side == 1);
          const int want =
              end ? (4 * v[size_t(i)] + 8 - side) >> 4 : (Across(v, i, side) + 8 - side) >> 4;
          ASSERT_EQ(out[2 * size_t(i) + side], want)
              << "AVX2 " << avx2 << " two by two, width " << n << " pixel " << i;
        }
    }
  }
}

}  // namespace
}  // namespace pava

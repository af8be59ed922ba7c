// The inverse DCT's kernels against the scalar one, block by block: every
// kernel the processor runs must give the same samples for every block,
// real or corrupt, and the 16-bit kernel must take the blocks of real
// pictures rather than pass them all to the wide ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_idct.h"
#include "formats/jpeg/jpeg_simd.h"

namespace pava {
namespace {

using jpeg::IdctKernel;

// Output rows lie 24 bytes apart inside a larger buffer, so that a kernel
// writing outside its 8 x 8 samples shows.
constexpr ptrdiff_t kStride = 24;
constexpr size_t kOutBytes = 8 * kStride + 16;
constexpr uint8_t kUntouched = 0xA5;

struct Block {
  int16_t coef[64];
  int32_t quant[64];
};

enum class Kind {
  kPhoto,        // what real 8-bit pictures hold: falling AC, quantisers up to 255
  kSparse,       // a few coefficients anywhere, the rest zero
  kFlat,         // DC alone, over the whole 16-bit range
  kOverRange,    // dequantised values beyond 16 bits
  kPassOneWide,  // every product in 16 bits, but the column sums far beyond them
  kPassOneOver,  // a DC whose column sums pass 16 bits only just
  kGarbage,      // any coefficient with any quantiser (16-bit tables too)
};

Block MakeBlock(Kind kind, std::mt19937& rng) {
  Block b{};
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (kind) {
    case Kind::kPhoto:
      for (int k = 0; k < 64; ++k) {
        const int u = k / 8, v = k % 8;
        b.quant[k] = uni(1, 16 + 12 * (u + v));
        const int span = k == 0 ? 2047 : 1024 >> (u + v);
        b.coef[k] = static_cast<int16_t>(uni(-span, span) / b.quant[k]);
      }
      break;
    case Kind::kSparse:
      for (int32_t& q : b.quant) q = uni(1, 99);
      for (int n = uni(1, 4); n > 0; --n) b.coef[uni(0, 63)] = static_cast<int16_t>(uni(-40, 40));
      break;
    case Kind::kFlat:
      for (int32_t& q : b.quant) q = uni(1, 255);
      b.coef[0] = static_cast<int16_t>(uni(-32768, 32767));
      break;
    case Kind::kOverRange:
      for (int32_t& q : b.quant) q = uni(100, 255);
      for (int16_t& c : b.coef) c = static_cast<int16_t>(uni(-400, 400));
      break;
    case Kind::kPassOneWide:
      for (int32_t& q : b.quant) q = 1;
      for (int16_t& c : b.coef) c = static_cast<int16_t>(uni(20000, 32767));
      break;
    case Kind::kPassOneOver:
      for (int32_t& q : b.quant) q = 1;
      b.coef[0] = static_cast<int16_t>(uni(8200, 12000) * (uni(0, 1) ? 1 : -1));
      // Not flat: the flat blocks' shortcut needs no second pass.
      for (int n = uni(1, 3); n > 0; --n)
        b.coef[uni(1, 63)] = static_cast<int16_t>(uni(1, 9) * (uni(0, 1) ? 1 : -1));
      break;
    case Kind::kGarbage:
      for (int32_t& q : b.quant) q = uni(0, 1) ? uni(0, 65535) : uni(0, 255);
      for (int16_t& c : b.coef) c = static_cast<int16_t>(uni(-32768, 32767));
      break;
  }
  return b;
}

std::vector<uint8_t> RunKernel(IdctKernel k, const Block& b, bool* taken = nullptr) {
  jpeg::RangeLimit range;
  jpeg::BuildRangeLimit(range);
  jpeg::IdctQuant q;
  jpeg::PrepareIdctQuant(b.quant, q);
  std::vector<uint8_t> out(kOutBytes, kUntouched);
  const bool ok = jpeg::InverseDctWith(k, b.coef, q, range.idct, out.data(), kStride);
  if (taken) *taken = ok;
  return out;
}

// The transform as the output pass runs it, with the AVX2 kernels allowed
// or not (as on a processor without them).
std::vector<uint8_t> RunDispatch(const Block& b, bool avx2 = true) {
  jpeg::RangeLimit range;
  jpeg::BuildRangeLimit(range);
  jpeg::IdctQuant q;
  jpeg::PrepareIdctQuant(b.quant, q);
  std::vector<uint8_t> out(kOutBytes, kUntouched);
  // A row of two such blocks, cleared after use like the single-scan rows.
  int16_t two[2 * 64];
  std::memcpy(two, b.coef, sizeof b.coef);
  std::memcpy(two + 64, b.coef, sizeof b.coef);
  std::vector<uint8_t> row(8 * kStride, kUntouched);
  jpeg::AllowAvx2(avx2);
  jpeg::InverseDct(b.coef, q, range.idct, out.data(), kStride);
  jpeg::InverseDctRow(two, 2, q, range.idct, row.data(), kStride, true);
  jpeg::AllowAvx2(true);
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(row[size_t(r * kStride + x)], out[size_t(r * kStride + x % 8)]) << r << " " << x;
    }
  }
  for (int16_t c : two) EXPECT_EQ(c, 0);
  return out;
}

TEST(JpegIdctKernels, EveryKernelGivesThePlainSamples) {
  struct Case {
    Kind kind;
    const char* name;
    // How often the 16-bit kernel must take the block itself (per cent).
    int narrowAtLeast;
    int narrowAtMost;
  };
  const Case cases[] = {
      {Kind::kPhoto, "photo", 100, 100},
      {Kind::kSparse, "sparse", 100, 100},
      {Kind::kFlat, "flat", 0, 100},
      {Kind::kOverRange, "over range", 0, 0},
      {Kind::kPassOneWide, "pass one wide", 0, 0},
      {Kind::kPassOneOver, "pass one over", 0, 0},
      {Kind::kGarbage, "garbage", 0, 5},
  };
  const IdctKernel kernels[] = {IdctKernel::kWideAvx2, IdctKernel::kNarrowAvx2};
  std::mt19937 rng(20261219);
  for (const Case& c : cases) {
    int narrowTaken = 0;
    constexpr int kBlocks = 400;
    for (int n = 0; n < kBlocks; ++n) {
      const Block b = MakeBlock(c.kind, rng);
      const std::vector<uint8_t> plain = RunKernel(IdctKernel::kPlain, b);
      // Only the 8 x 8 samples are written.
      for (size_t i = 0; i < kOutBytes; ++i) {
        if (i % kStride >= 8 || i >= 8 * kStride) {
          ASSERT_EQ(plain[i], kUntouched) << i;
        }
      }
      ASSERT_EQ(RunDispatch(b), plain) << c.name << " block " << n;
      ASSERT_EQ(RunDispatch(b, false), plain) << c.name << " block " << n << " without AVX2";
      for (IdctKernel k : kernels) {
        if (!jpeg::HasIdctKernel(k)) continue;
        bool taken = false;
        const std::vector<uint8_t> out = RunKernel(k, b, &taken);
        if (k == IdctKernel::kNarrowAvx2 && !taken) {
          // Declined: nothing written, for a wide kernel to do.
          ASSERT_EQ(out, std::vector<uint8_t>(kOutBytes, kUntouched)) << c.name << " block " << n;
          continue;
        }
        ASSERT_TRUE(taken);
        if (k == IdctKernel::kNarrowAvx2) ++narrowTaken;
        ASSERT_EQ(out, plain) << c.name << " block " << n << " kernel " << static_cast<int>(k);
      }
    }
    if (jpeg::HasIdctKernel(IdctKernel::kNarrowAvx2)) {
      EXPECT_GE(narrowTaken * 100, c.narrowAtLeast * kBlocks) << c.name;
      EXPECT_LE(narrowTaken * 100, c.narrowAtMost * kBlocks) << c.name;
    }
  }
}

TEST(JpegIdctKernels, EdgesOfTheSixteenBitRange) {
  // Products at and just beyond the 16-bit limits, in the DC and in an AC
  // position; quantisers beyond 32767 keep the block on the wide kernels.
  struct Case {
    int16_t coef;
    int32_t quant;
    int position;
  };
  const Case cases[] = {
      {32767, 1, 0},  {-32768, 1, 0},  {16384, 2, 0},  {-16384, 2, 0},  {1, 32767, 0},
      {-1, 32767, 9}, {2, 32767, 9},   {1, 32768, 9},  {1, 65535, 0},   {-181, 181, 1},
      {182, 181, 1},  {-32768, 0, 63}, {255, 128, 63}, {-256, 128, 63}, {0, 65535, 5},
  };
  for (const Case& c : cases) {
    Block b{};
    for (int32_t& q : b.quant) q = 1;
    b.quant[c.position] = c.quant;
    b.coef[c.position] = c.coef;
    b.coef[0] = static_cast<int16_t>(c.position == 0 ? c.coef : 40);
    const std::vector<uint8_t> plain = RunKernel(IdctKernel::kPlain, b);
    const std::string what = std::to_string(c.coef) + " x " + std::to_string(c.quant) + " at " +
                             std::to_string(c.position);
    EXPECT_EQ(RunDispatch(b), plain) << what;
    EXPECT_EQ(RunDispatch(b, false), plain) << what << " without AVX2";
    for (IdctKernel k : {IdctKernel::kWideAvx2, IdctKernel::kNarrowAvx2}) {
      if (!jpeg::HasIdctKernel(k)) continue;
      bool taken = false;
      const std::vector<uint8_t> out = RunKernel(k, b, &taken);
      if (taken) {
        EXPECT_EQ(out, plain) << what << " kernel " << static_cast<int>(k);
      }
    }
  }
}

}  // namespace
}  // namespace pava

// The inverse DCT's entry for the output pass: one component's
// dequantisation prepared for the transform, and the kernels it can run
// (seen by the tests, which check every kernel against the plain one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pava::jpeg {

// One component's dequantisation, as the wide (32-bit) kernels take it and,
// when every value fits, in 16 bits for the narrow kernel.
struct IdctQuant {
  alignas(32) int32_t wide[64];
  alignas(32) int16_t narrow[64];
  bool fitsNarrow = false;  // every value at most 32767
};
void PrepareIdctQuant(const int32_t* dequant, IdctQuant& q);

// Dequantises and inverse-transforms one block into 8 rows of 8 samples
// with the fastest kernel the processor runs; every kernel gives the same
// samples as InverseDct (jpeg_decoder.h) for every block.
void InverseDct(const int16_t* coef, const IdctQuant& q, const uint8_t* rangeIdct, uint8_t* out,
                ptrdiff_t stride);

// The same for `count` blocks lying one after another (a row of blocks of a
// component), their samples side by side from `out`; each block is cleared
// after use when `clear` (the single-scan rows, reused for the next row).
void InverseDctRow(int16_t* coef, int count, const IdctQuant& q, const uint8_t* rangeIdct,
                   uint8_t* out, ptrdiff_t stride, bool clear);

enum class IdctKernel {
  kPlain,       // scalar, 32-bit
  kWideAvx2,    // eight 32-bit lanes
  kNarrowAvx2,  // 16-bit multiply-adds, for blocks whose values fit
};
bool HasIdctKernel(IdctKernel k);
// One kernel alone (HasIdctKernel(k) must hold). False only from the
// narrow kernel when the block does not fit its 16-bit lanes (a dequantised
// coefficient or an intermediate row beyond them): the block is then left
// as it was for one of the wide kernels.
bool InverseDctWith(IdctKernel k, const int16_t* coef, const IdctQuant& q, const uint8_t* rangeIdct,
                    uint8_t* out, ptrdiff_t stride);

}  // namespace pava::jpeg

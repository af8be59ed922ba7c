// The AVX2 switch of the decoder (see jpeg_simd.h). The processor is asked
// once; a plain branch rather than an ifunc, which the thread sanitizer
// cannot run.
#include "formats/jpeg/jpeg_simd.h"

#include <atomic>

namespace pava::jpeg {

namespace {

std::atomic<bool> avx2Allowed{true};

}  // namespace

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool UseAvx2() {
  return ProcessorHasAvx2() && avx2Allowed.load(std::memory_order_relaxed);
}

void AllowAvx2(bool allowed) {
  avx2Allowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace pava::jpeg

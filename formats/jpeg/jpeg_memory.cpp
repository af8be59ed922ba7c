// Huge pages for the decoder's large buffers (see jpeg_memory.h). Only
// whole huge pages inside an allocation can be huge, so the capacity asked
// for is rounded up to make the allocation whole huge pages: the C library
// then maps it by itself, with a short header before the data, and the
// kernel puts such mappings on a huge-page boundary. (If the allocation
// lies elsewhere, its aligned inside is still hinted.)
#include "formats/jpeg/jpeg_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pava::jpeg {

namespace {

constexpr size_t kHuge = size_t{2} << 20;
constexpr size_t kHeader = 32;  // the allocator's own bytes before the data, at most

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#if defined(MADV_COLLAPSE)
constexpr int kMadvCollapse = MADV_COLLAPSE;
#else
constexpr int kMadvCollapse = 25;  // the kernel's value, where the C library lacks it
#endif
#endif

// The capacity, in bytes, that makes an allocation of at least `bytes`
// whole huge pages.
size_t HugeCapacity(size_t bytes) {
  return ((bytes + kHeader + kHuge - 1) & ~(kHuge - 1)) - kHeader;
}

void HintHuge([[maybe_unused]] const void* data, [[maybe_unused]] size_t capacityBytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t p = reinterpret_cast<uintptr_t>(data);
  uintptr_t b = (p + kHuge - 1) & ~(kHuge - 1), e = (p + capacityBytes) & ~(kHuge - 1);
  if ((p & (kHuge - 1)) < kHeader) {  // a mapping of its own, header and all
    b = p & ~(kHuge - 1);
    e = (p + capacityBytes + kHeader) & ~(kHuge - 1);
  }
  if (e <= b) return;
  madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
  // The allocator has already written its header into the first huge
  // page's range, which therefore faulted in as a small page: that range is
  // made one huge page now (Linux 6.1 on; refused elsewhere, which is fine).
  if (b < p) madvise(reinterpret_cast<void*>(b), kHuge, kMadvCollapse);
#endif
}

}  // namespace

void ReserveHuge(std::vector<uint8_t>& v, size_t bytes) {
  if (bytes < kHugeBufferBytes) return;
  v.reserve(HugeCapacity(bytes));
  HintHuge(v.data(), v.capacity());
}

void ReserveHuge(std::vector<int16_t>& v, size_t count) {
  if (count * sizeof(int16_t) < kHugeBufferBytes) return;
  v.reserve(HugeCapacity(count * sizeof(int16_t)) / sizeof(int16_t));
  HintHuge(v.data(), v.capacity() * sizeof(int16_t));
}

}  // namespace pava::jpeg

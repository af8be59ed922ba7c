// Huge pages for the readers' large buffers (see huge_pages.h). Only
// whole huge pages inside an allocation can be huge, so the capacity asked
// for is rounded up to make the allocation whole huge pages: the C library
// then maps it by itself, with a short header before the data, and the
// kernel puts such mappings on a huge-page boundary. (If the allocation
// lies elsewhere, its aligned inside is still hinted.)
#include "formats/huge_pages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "res/cpu_count.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pava {

namespace {

constexpr size_t kHuge = kHugePageBytes;
constexpr size_t kHeader = 32;  // the allocator's own bytes before the data, at most
// Prefault populates this much at a time, checking in between whether to stop.
constexpr uintptr_t kPopulateStep = uintptr_t{1} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#if defined(MADV_COLLAPSE)
constexpr int kMadvCollapse = MADV_COLLAPSE;
#else
constexpr int kMadvCollapse = 25;     // the kernel's value, where the C library lacks it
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

bool FreePageReportingUnder(const std::string& sysRoot) {
  // The feature bits of a virtio device, one character each ('0' or '1');
  // bit 5 of a balloon is free page reporting.
  constexpr size_t kReportingBit = 5;
  std::error_code ec;
  const std::filesystem::path driver =
      std::filesystem::path(sysRoot) / "bus/virtio/drivers/virtio_balloon";
  for (const auto& entry : std::filesystem::directory_iterator(driver, ec)) {
    if (entry.path().filename().string().rfind("virtio", 0) != 0) continue;
    std::FILE* f = std::fopen((entry.path() / "features").c_str(), "r");
    if (!f) continue;
    char bits[64] = {};
    const size_t n = std::fread(bits, 1, sizeof bits, f);
    std::fclose(f);
    if (n > kReportingBit && bits[kReportingBit] == '1') return true;
  }
  return false;
}

bool HugePagesPay() {
  static const bool pay = !FreePageReportingUnder("/sys");
  return pay;
}

void AdviseHuge(void* data, size_t bytes) {
  if (HugePagesPay()) HintHuge(data, bytes);
}

Prefault::~Prefault() {
  Finish();
}

void Prefault::Finish() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void Prefault::Start([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) {
#if defined(__linux__)
#if defined(MADV_POPULATE_WRITE)
  constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  constexpr int kPopulateWrite = 23;  // the kernel's value, where the C library lacks it
#endif
  if (thread_.joinable() || bytes < kHugeBufferBytes || UsableCpuCount() < 2) return;
  constexpr uintptr_t kPage = 4096;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + kPage - 1) & ~(kPage - 1);
  try {
    thread_ = std::thread([this, begin, end] {
      for (uintptr_t p = begin; p < end && !stop_.load(std::memory_order_relaxed);
           p += kPopulateStep) {
        if (madvise(reinterpret_cast<void*>(p), std::min(kPopulateStep, end - p), kPopulateWrite) !=
            0)
          return;  // not supported here, or out of memory: the caller faults them in
      }
    });
  } catch (const std::system_error&) {
    // the caller faults them in
  }
#endif
}

void ReserveHuge(PixelBuffer& v, size_t bytes) {
  if (bytes < kHugeBufferBytes || !HugePagesPay()) return;
  v.reserve(HugeCapacity(bytes));
  HintHuge(v.data(), v.capacity());
}

void ReserveHuge(std::vector<int16_t>& v, size_t count) {
  if (count * sizeof(int16_t) < kHugeBufferBytes || !HugePagesPay()) return;
  v.reserve(HugeCapacity(count * sizeof(int16_t)) / sizeof(int16_t));
  HintHuge(v.data(), v.capacity() * sizeof(int16_t));
}

}  // namespace pava

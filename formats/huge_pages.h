// Huge pages for the readers' large buffers (the picture, the image data,
// the whole-image coefficients). First touching fresh memory in 4 KiB pages
// costs a fault per page; in huge pages a few dozen faults do. The one
// exception is a virtual machine whose hypervisor takes freed memory back
// (a virtio balloon with free page reporting): there a fresh huge page comes
// back from the host a small page at a time, and was measured at about 4 ms
// per 2 MiB against 0.6 ms for the same memory in small pages. Huge pages
// are asked for only where they pay.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/pixel_buffer.h"

namespace pava {

// The size of a huge page (x86-64, the usual arm64 kernels).
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// True unless a balloon device reports free pages to its host (checked once).
bool HugePagesPay();
// That check on the sysfs tree at `sysRoot` ("/sys"): whether a device bound
// to the virtio balloon driver offers free page reporting.
bool FreePageReportingUnder(const std::string& sysRoot);

// Reserves room for `bytes` bytes (`count` values) in `v`, rounded up by
// less than one huge page so that the allocation is whole huge pages, and
// asks for huge pages for it. A hint only; below kHugeBufferBytes, or where
// huge pages do not pay, it does nothing.
inline constexpr size_t kHugeBufferBytes = size_t{4} << 20;
void ReserveHuge(PixelBuffer& v, size_t bytes);
void ReserveHuge(std::vector<int16_t>& v, size_t count);

// Asks for huge pages for the whole huge pages of [data, data + bytes), a
// mapping of the caller's own (a hint; nothing where they do not pay).
void AdviseHuge(void* data, size_t bytes);

// Faults in the pages of a fresh mapping of the caller's own on a thread of
// its own, a MiB at a time from the front, while the caller fills it from
// the front: the caller then mostly finds its pages there. The kernel makes
// the pages present without touching their contents, so the two need no
// other agreement. Nothing happens below kHugeBufferBytes, on one CPU, or
// where the kernel cannot populate (before Linux 5.14).
class Prefault {
 public:
  Prefault() = default;
  ~Prefault();
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;
  void Start(void* data, size_t bytes);
  // Stops and joins the thread: before the mapping goes.
  void Finish();

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace pava

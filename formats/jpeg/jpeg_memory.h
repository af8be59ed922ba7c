// Large zeroed buffers of the decoder (the picture, the whole-image
// coefficients) in huge pages where the system gives them: first touching
// fresh memory in 4 KiB pages costs about a millisecond per MiB in page
// faults, in huge pages a small part of that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pava::jpeg {

// Reserves room for `bytes` bytes (`count` values) in `v`, rounded up by
// less than one huge page so that the allocation is whole huge pages, and
// asks for huge pages for it. A hint only; below kHugeBufferBytes it does
// nothing.
inline constexpr size_t kHugeBufferBytes = size_t{4} << 20;
void ReserveHuge(std::vector<uint8_t>& v, size_t bytes);
void ReserveHuge(std::vector<int16_t>& v, size_t count);

}  // namespace pava::jpeg

// GifLzwDecoder on its own. Input: the minimum code size byte, then the
// compacted code stream (the sub-block data without length bytes). Every
// pixel must be a code value, the decoder must stop within what the data can
// hold, and a stream of pixels below the clear code must survive a round
// trip through GifLzwEncoder.
#include <vector>

#include "formats/gif_lzw.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

namespace {

constexpr size_t kKeep = 100000;  // pixels kept for the round trip

// Decodes up to `limit` pixels, keeping the first kKeep in `out`; false when
// the decoder did not stop by then.
bool DecodeAll(int minCodeSize, std::span<const uint8_t> codes, std::vector<int>& out, size_t limit,
               bool& tableError, size_t& count) {
  static GifLzwDecoder dec;  // 24 KiB of tables: not on the stack
  tableError = false;
  out.clear();
  count = 0;
  if (!dec.Start(minCodeSize, codes)) return true;
  int p = dec.FirstPixel();
  while (p >= 0) {
    if (p > 4095) fuzz::Fail();
    if (out.size() < kKeep) out.push_back(p);
    if (++count > limit) return false;
    p = dec.NextPixel();
  }
  if (p != GifLzwDecoder::kEnd && p != GifLzwDecoder::kTableError) fuzz::Fail();
  tableError = p == GifLzwDecoder::kTableError;
  // After the end or a table error nothing more comes out.
  if (dec.NextPixel() != GifLzwDecoder::kEnd) fuzz::Fail();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const int m = data[0];
  std::span<const uint8_t> codes(data + 1, size - 1);
  const bool accepted = m <= GifLzwDecoder::kMaxMinCodeSize;
  {
    GifLzwDecoder probe;
    if (probe.Start(m, codes) != accepted) fuzz::Fail();
  }
  if (!accepted) return 0;

  // Each code of at least m + 1 bits yields at most 4096 pixels.
  const size_t maxCodes = codes.size() * 8 / (m + 1) + 1;
  std::vector<int> pixels;
  bool tableError = false;
  size_t count = 0;
  if (!DecodeAll(m, codes, pixels, maxCodes * 4096, tableError, count)) fuzz::Fail();

  // Round trip: pixels of a valid stream below the clear code, code sizes the
  // encoder supports (2 .. 8 for byte pixels).
  if (m < 2 || m > 8 || count == 0 || count > kKeep) return 0;
  std::vector<uint8_t> bytes;
  bytes.reserve(pixels.size());
  for (int p : pixels) {
    if (p >= (1 << m)) return 0;
    bytes.push_back(static_cast<uint8_t>(p));
  }
  std::vector<uint8_t> packed;  // compacted: length bytes dropped
  GifLzwEncoder enc;
  enc.Encode(m + 1, bytes, [&](std::span<const uint8_t> block) {
    if (block.empty() || block[0] == 0 || block[0] != block.size() - 1) fuzz::Fail();
    packed.insert(packed.end(), block.begin() + 1, block.end());
  });
  std::vector<int> again;
  if (!DecodeAll(m, packed, again, bytes.size() + 4096, tableError, count)) fuzz::Fail();
  if (tableError || again != pixels) fuzz::Fail();
  return 0;
}

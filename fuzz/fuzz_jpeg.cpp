// ReadJpegFile on arbitrary bytes: a picture that comes back is 24 bits of
// the frame's size; at most "Empty input file" (a comment cut short), the
// reader's own message and the decoder's first problem are shown.
#include <cstdlib>

#include "formats/jpeg/jpeg_file.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

namespace {

// Decoding time grows with the picture and the number of scans over it, so
// JPEG inputs get a smaller cap than the other readers. PAVA_FUZZ_JPEG_PIXELS
// raises it, e.g. to reach the threaded output of pictures from 512K pixels.
uint64_t MaxJpegPixels() {
  static const uint64_t cap = [] {
    const char* v = std::getenv("PAVA_FUZZ_JPEG_PIXELS");
    return v ? std::strtoull(v, nullptr, 10) : uint64_t{1} << 18;
  }();
  return cap;
}

// Walks the marker segments up to the first SOS; false when a frame header
// declares more pixels than the cap.
bool FrameWithinCap(std::span<const uint8_t> d) {
  size_t pos = 2;
  while (pos + 4 <= d.size()) {
    // Like the reader: bytes before a marker are skipped, so are fill bytes
    // and 0xFF 0x00 pairs.
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const uint8_t m = d[pos + 1];
    if (m == 0xFF || m == 0x00) {
      pos += m == 0xFF ? 1 : 2;
      continue;
    }
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (m == 0xDA || m == 0xD9) return true;
    const size_t len = fuzz::Be16(d, pos + 2);
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      const uint64_t h = fuzz::Be16(d, pos + 5), w = fuzz::Be16(d, pos + 7);
      if (w * h > MaxJpegPixels()) return false;
    }
    pos += 2 + len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  if (!FrameWithinCap(in)) return -1;

  MemorySource src(in);
  ReadOutcome read = ReadJpegFile(src);
  const DecodedPicture& pic = read.picture;
  const bool densitySet = read.densitySet;
  fuzz::CheckMessages(read.messages);
  fuzz::CheckPicture(pic);
  if (read.messages.size() > 3) fuzz::Fail();
  if (read.keptDespiteError != (pic.HasPicture() && !read.messages.empty())) fuzz::Fail();
  if (!densitySet && (pic.xResolution != 0 || pic.yResolution != 0)) fuzz::Fail();
  if (pic.HasPicture() && (pic.bitDepth != 24 || pic.width > 65500 || pic.height > 65500))
    fuzz::Fail();
  return 0;
}

// ReadGifFile on arbitrary bytes. A picture that comes back is written as a
// GIF with a 256-entry table and read again: indices, palette and the
// transparent index must survive the round trip.
#include <cstring>

#include "formats/gif_file.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

namespace {

// Walks the blocks as a GIF reader does and refuses the input when an image
// descriptor declares more pixels than the cap.
bool ImagesWithinCap(std::span<const uint8_t> d) {
  return fuzz::WalkGifImages(d, [&](size_t pos) {
    return fuzz::SizeAllowed(fuzz::Le16(d, pos + 4), fuzz::Le16(d, pos + 6));
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  if (!ImagesWithinCap(in)) return -1;

  MemorySource src(in);
  FilePalette palette;
  palette.fill(0x12345678);
  ReadOutcome read = ReadGifFile(src, palette);
  const DecodedPicture& pic = read.picture;
  const int transIndex = read.transIndex.value_or(-7);
  fuzz::CheckMessages(read.messages);
  fuzz::CheckPicture(pic);
  // The last error is the one shown: never more than one message. A picture
  // kept despite an error comes with its message.
  if (read.messages.size() > 1) fuzz::Fail();
  if (read.keptDespiteError != (pic.HasPicture() && !read.messages.empty())) fuzz::Fail();
  if (transIndex != -7 && (transIndex < -1 || transIndex > 255)) fuzz::Fail();
  if (!pic.HasPicture()) return 0;
  if (pic.bitDepth < 1 || pic.bitDepth > 8) fuzz::Fail();
  for (uint32_t c : palette)
    if (c == 0x12345678 || (c >> 24) != 0) fuzz::Fail();

  // Round trip through the writer (256-entry table, not interlaced).
  if (int64_t{pic.width} * pic.height > fuzz::kRoundTripPixels) return 0;
  const size_t pitch8 = static_cast<size_t>(DibPitch(pic.width, 8));
  const size_t pitch24 = static_cast<size_t>(DibPitch(pic.width, 24));
  if (pic.width > 65535 || pic.height > 65535) fuzz::Fail();
  std::vector<uint8_t> image(pitch8 * static_cast<size_t>(pic.height), 0);
  for (int32_t y = 0; y < pic.height; ++y)
    std::memcpy(&image[y * pitch8], &pic.pixels[y * pitch24], static_cast<size_t>(pic.width));
  std::array<PalEntry, 256> pal;
  for (int i = 0; i < 256; ++i) pal[i] = palette[i];
  const int written = transIndex >= 0 ? transIndex : -1;
  MemorySink sink;
  if (!WriteGifFile(sink, pic.width, pic.height, image, pal, 256, written, false, true).written)
    fuzz::Fail();
  MemorySource back(sink.bytes);
  FilePalette palette2;
  ReadOutcome readBack = ReadGifFile(back, palette2);
  const DecodedPicture& again = readBack.picture;
  const int trans2 = readBack.transIndex.value_or(-7);
  if (!readBack.messages.empty() || !again.HasPicture() || again.width != pic.width ||
      again.height != pic.height || again.bitDepth != 8)
    fuzz::Fail();
  if (trans2 != (written >= 0 ? written : -7)) fuzz::Fail();
  for (int32_t y = 0; y < pic.height; ++y)
    if (std::memcmp(&again.pixels[y * pitch24], &pic.pixels[y * pitch24],
                    static_cast<size_t>(pic.width)) != 0)
      fuzz::Fail();
  if (palette2 != palette) fuzz::Fail();
  return 0;
}

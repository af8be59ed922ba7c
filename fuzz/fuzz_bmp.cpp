// ReadBmpFile on arbitrary bytes. A picture that comes back is written as an
// 8-bit BMP (for depths up to 8) and read again: the indices, the palette and
// the size must survive the round trip.
#include <cstring>

#include "formats/bmp_file.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  // Width at 18, height at 22 of the file: refuse large pictures up front.
  if (size >= 26 && !fuzz::SizeAllowed(static_cast<int32_t>(fuzz::Le32(in, 18)),
                                       static_cast<int32_t>(fuzz::Le32(in, 22))))
    return -1;

  MemorySource src(in);
  FilePalette palette;
  palette.fill(0x12345678);
  ReadOutcome read = ReadBmpFile(src, palette);
  const DecodedPicture& pic = read.picture;
  fuzz::CheckMessages(read.messages);
  fuzz::CheckPicture(pic);
  // A failure shows exactly one message, a success none.
  if (pic.HasPicture() != read.messages.empty()) fuzz::Fail();
  if (read.messages.size() > 1 || read.keptDespiteError) fuzz::Fail();
  if (!pic.HasPicture()) return 0;
  if (!fuzz::DibDepth(pic.bitDepth)) fuzz::Fail();
  fuzz::TouchBytes(reinterpret_cast<const uint8_t*>(palette.data()), sizeof palette);
  if (pic.bitDepth > 8) return 0;

  // Round trip of an indexed picture through the writer.
  if (int64_t{pic.width} * pic.height > fuzz::kRoundTripPixels) return 0;
  const size_t pitch8 = static_cast<size_t>(DibPitch(pic.width, 8));
  const size_t pitch24 = static_cast<size_t>(DibPitch(pic.width, 24));
  std::vector<uint8_t> image(pitch8 * static_cast<size_t>(pic.height), 0);
  for (int32_t y = 0; y < pic.height; ++y)
    std::memcpy(&image[y * pitch8], &pic.pixels[y * pitch24], static_cast<size_t>(pic.width));
  std::array<PalEntry, 256> pal;
  for (int i = 0; i < 256; ++i) pal[i] = palette[i] & 0x00FFFFFFu;
  MemorySink sink;
  if (!WriteBmpFile(sink, pic.width, pic.height, pic.xResolution, pic.yResolution, image, pal, 256,
                    true)
           .written)
    fuzz::Fail();
  MemorySource back(sink.bytes);
  FilePalette palette2;
  DecodedPicture again = ReadBmpFile(back, palette2).picture;
  if (!again.HasPicture() || again.width != pic.width || again.height != pic.height ||
      again.bitDepth != 8 || again.xResolution != pic.xResolution ||
      again.yResolution != pic.yResolution)
    fuzz::Fail();
  for (int32_t y = 0; y < pic.height; ++y)
    if (std::memcmp(&again.pixels[y * pitch24], &pic.pixels[y * pitch24],
                    static_cast<size_t>(pic.width)) != 0)
      fuzz::Fail();
  for (int i = 0; i < 256; ++i)
    if (palette2[i] != (palette[i] & 0x00FFFFFFu)) fuzz::Fail();
  return 0;
}

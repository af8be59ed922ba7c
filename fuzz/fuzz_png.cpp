// ReadPngFile on arbitrary bytes. An indexed picture that comes back is
// written as an 8-bit PNG with a 256-entry PLTE and read again: indices and
// palette must survive the round trip.
#include <cstring>

#include "formats/png_file.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  // The IHDR chunk follows the 8-byte signature: refuse large pictures.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
      !fuzz::SizeAllowed(fuzz::Be32(in, 16), fuzz::Be32(in, 20)))
    return -1;

  MemorySource src(in);
  FilePalette palette;
  palette.fill(0x12345678);
  ReadOutcome read = ReadPngFile(src, palette);
  const DecodedPicture& pic = read.picture;
  const std::string& note = read.libpngText;
  fuzz::CheckMessages(read.messages);
  fuzz::CheckPicture(pic);
  fuzz::TouchBytes(reinterpret_cast<const uint8_t*>(note.data()), note.size());
  // libpng's errors show nothing; only a memory failure has a message. Its
  // text comes only with no picture, and never together with a message.
  if (read.messages.size() > 1 || (pic.HasPicture() && !read.messages.empty())) fuzz::Fail();
  if (!note.empty() && (pic.HasPicture() || !read.messages.empty())) fuzz::Fail();
  if (read.keptDespiteError || read.overPixelLimit) fuzz::Fail();
  if (!pic.HasPicture()) return 0;
  if (pic.xResolution != kPngResolution || pic.yResolution != kPngResolution) fuzz::Fail();
  switch (pic.bitDepth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
      break;
    default:
      fuzz::Fail();
  }
  for (uint32_t c : palette)
    if (c == 0x12345678 || (c >> 24) != 0) fuzz::Fail();
  if (pic.bitDepth > 8 || int64_t{pic.width} * pic.height > fuzz::kRoundTripPixels) return 0;

  const size_t pitch8 = static_cast<size_t>(DibPitch(pic.width, 8));
  const size_t pitch24 = static_cast<size_t>(DibPitch(pic.width, 24));
  std::vector<uint8_t> image(pitch8 * static_cast<size_t>(pic.height), 0);
  for (int32_t y = 0; y < pic.height; ++y)
    std::memcpy(&image[y * pitch8], &pic.pixels[y * pitch24], static_cast<size_t>(pic.width));
  std::array<PalEntry, 256> pal;
  for (int i = 0; i < 256; ++i) pal[i] = palette[i];
  MemorySink sink;
  if (!WritePngFile(sink, pic.width, pic.height, pal, image, 256, -1, "PAVATINTO 3.40", false, true)
           .written)
    fuzz::Fail();
  MemorySource back(sink.bytes);
  FilePalette palette2;
  DecodedPicture again = ReadPngFile(back, palette2).picture;
  if (!again.HasPicture() || again.width != pic.width || again.height != pic.height ||
      again.bitDepth != 8)
    fuzz::Fail();
  for (int32_t y = 0; y < pic.height; ++y)
    if (std::memcmp(&again.pixels[y * pitch24], &pic.pixels[y * pitch24],
                    static_cast<size_t>(pic.width)) != 0)
      fuzz::Fail();
  if (palette2 != palette) fuzz::Fail();
  return 0;
}

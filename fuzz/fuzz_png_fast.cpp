// The PNG code's own reader against libpng on arbitrary bytes: a file the
// fast reader takes on must be one libpng reads to the same picture, palette
// and depth; a file it hands back must come out of ReadPngFile exactly as
// out of libpng alone (picture, message box texts, libpng's text).
#include <cstring>

#include "formats/png_fast.h"
#include "formats/png_file.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

namespace {

struct Outcome {
  DecodedPicture pic;
  FilePalette palette{};
  std::vector<std::string> messages;
  std::string note;
};

Outcome Read(std::span<const uint8_t> in, bool libpngOnly) {
  Outcome o;
  MemorySource src(in);
  o.palette.fill(0x12345678);
  PngOptions opts;
  opts.libpngOnly = libpngOnly;
  ReadOutcome read = ReadPngFile(src, o.palette, 0, opts);
  o.pic = std::move(read.picture);
  o.messages = read.messages.Texts();
  o.note = read.libpngText;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
      !fuzz::SizeAllowed(fuzz::Be32(in, 16), fuzz::Be32(in, 20)))
    return -1;

  MemorySource src(in);
  png_fast::FastImage img;
  const bool taken = png_fast::ReadPng(src, img) == png_fast::FastRead::kDone;
  const Outcome ours = Read(in, false);
  const Outcome lib = Read(in, true);
  if (taken && (!lib.pic.HasPicture() || !ours.pic.HasPicture())) fuzz::Fail();
  if (ours.pic.HasPicture() != lib.pic.HasPicture() || ours.pic.width != lib.pic.width ||
      ours.pic.height != lib.pic.height || ours.pic.bitDepth != lib.pic.bitDepth ||
      ours.pic.pixels != lib.pic.pixels || ours.palette != lib.palette ||
      ours.messages != lib.messages || ours.note != lib.note)
    fuzz::Fail();
  return 0;
}

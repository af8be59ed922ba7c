// GIF reader: the whole file is taken into memory, the blocks are walked,
// and the one image is decoded into the bottom-up decoded picture.
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "formats/gif_file.h"
#include "formats/gif_lzw.h"
#include "res/strings.h"

namespace pava {

namespace {

// A GIF file beyond this is refused as too large to read.
constexpr uint64_t kMaxGifFileBytes = uint64_t{1} << 30;

class Cursor {
 public:
  explicit Cursor(std::vector<uint8_t>& bytes) : b_(bytes) {}
  size_t Left() const { return b_.size() - pos_; }
  bool Has(size_t n) const { return Left() >= n; }
  uint8_t Byte() { return b_[pos_++]; }
  uint16_t Word() {
    uint16_t v = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  const uint8_t* Here() const { return b_.data() + pos_; }
  void Skip(size_t n) { pos_ += n < Left() ? n : Left(); }
  // Skips data sub-blocks up to and including the terminator (or the end).
  void SkipSubBlocks() {
    while (Has(1)) {
      uint8_t len = Byte();
      if (len == 0) return;
      Skip(len);
    }
  }
  // Moves the data of the sub-blocks down over their length bytes so that
  // they form one run starting here; false when a sub-block or the
  // terminator is missing.
  bool CompactSubBlocks(std::span<const uint8_t>& run) {
    const size_t start = pos_;
    size_t dst = pos_;
    for (;;) {
      if (!Has(1)) return false;
      uint8_t len = Byte();
      if (len == 0) break;
      if (!Has(len)) return false;
      std::memmove(b_.data() + dst, b_.data() + pos_, len);
      dst += len;
      pos_ += len;
    }
    run = std::span<const uint8_t>(b_.data() + start, dst - start);
    return true;
  }

 private:
  std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

void ReadColourTable(Cursor& in, FilePalette& palette, int entries) {
  for (int i = 0; i < entries; ++i) {
    uint32_t r = in.Byte(), g = in.Byte(), b = in.Byte();
    palette[i] = (r << 16) | (g << 8) | b;
  }
}

// How a step of the walk over the blocks ends: on to the next block, or the
// walk stops and the picture decoded so far is kept or dropped. `error` is
// the message of the step (0: none); a later one replaces it.
struct Step {
  enum Kind { kNextBlock, kKeep, kDrop } kind = kNextBlock;
  int error = 0;
};
constexpr Step NextBlock(int error = 0) {
  return {Step::kNextBlock, error};
}
constexpr Step Keep(int error = 0) {
  return {Step::kKeep, error};
}
constexpr Step Drop(int error = 0) {
  return {Step::kDrop, error};
}

// The header and the logical screen descriptor with its global colour
// table; `depth` becomes the table's size code + 1.
Step ReadScreen(Cursor& in, FilePalette& palette, int& depth) {
  if (!in.Has(3)) return Drop(IDS_GIF_TRUNCATED);
  if (std::memcmp(in.Here(), "GIF", 3) != 0) return Drop(IDS_GIF_NOT_GIF);
  in.Skip(3);
  if (!in.Has(3)) return Drop(IDS_GIF_TRUNCATED);
  if (std::memcmp(in.Here(), "89a", 3) != 0 && std::memcmp(in.Here(), "87a", 3) != 0)
    return Drop(IDS_GIF_BAD_VERSION);
  in.Skip(3);
  if (!in.Has(7)) return Drop(IDS_GIF_TRUNCATED);
  in.Skip(4);  // the screen's width and height: the image descriptor's count
  const uint8_t packed = in.Byte();
  in.Skip(2);  // background index and aspect: not used
  depth = (packed & 7) + 1;
  if (packed & 0x80) {
    if (!in.Has(size_t{3} << depth)) return Drop(IDS_GIF_TRUNCATED);
    ReadColourTable(in, palette, 1 << depth);
  }
  return NextBlock();
}

// An extension block after its introducer: the graphic control extension
// gives the transparent index; comments, application and plain text
// extensions are skipped. A damaged one ends the walk, keeping the picture.
Step ReadExtension(Cursor& in, std::optional<int>& transIndex) {
  if (!in.Has(1)) return Keep(IDS_GIF_BAD_BLOCK);
  const uint8_t label = in.Byte();
  if (label == 0xF9) {
    // block size, packed, delay (2), transparent index, terminator
    if (!in.Has(6)) {
      in.Skip(in.Left());
      return NextBlock();
    }
    const uint8_t size = in.Byte();
    const uint8_t flags = in.Byte();
    in.Skip(2);
    const uint8_t index = in.Byte();
    in.Skip(1);
    if (size != 4) return Keep(IDS_GIF_BAD_EXTENSION);
    transIndex = (flags & 1) ? index : -1;
  } else if (label == 0xFE) {
    in.SkipSubBlocks();
  } else if (label == 0xFF || label == 0x01) {
    if (!in.Has(1)) return NextBlock();
    const uint8_t first = *in.Here();
    if (first != (label == 0xFF ? 11 : 12)) return Keep(IDS_GIF_BAD_EXTENSION);
    in.SkipSubBlocks();
  } else {
    return Keep(IDS_GIF_BAD_EXTENSION);
  }
  return NextBlock();
}

// The image after its separator: descriptor, local colour table and the
// LZW data, decoded into `pic`. A table error in the data keeps what was
// decoded and goes on with the blocks after it.
Step ReadImage(Cursor& in, FilePalette& palette, int& depth, PixelLimit& limit,
               DecodedPicture& pic) {
  if (!in.Has(9)) return Drop(IDS_GIF_TRUNCATED);
  in.Skip(4);  // left and top
  const int32_t width = in.Word();
  const int32_t height = in.Word();
  const uint8_t imagePacked = in.Byte();
  const bool interlaced = (imagePacked & 0x40) != 0;
  if (imagePacked & 0x80) {
    depth = (imagePacked & 7) + 1;
    if (!in.Has(size_t{3} << depth)) return Drop(IDS_GIF_TRUNCATED);
    ReadColourTable(in, palette, 1 << depth);
  }
  if (!limit.Admits(width, height)) return Drop(IDS_NO_MEMORY);
  const int64_t pitch = DibPitch(width, 24);
  const uint64_t bytes = CheckedImageBytes(width, height, width);
  if (bytes == 0) {
    // An empty image gives no picture and no message; a huge one is refused.
    return Drop(width > 0 && height > 0 ? IDS_NO_MEMORY : 0);
  }
  try {
    pic.pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return Drop(IDS_NO_MEMORY);
  }
  pic.width = width;
  pic.height = height;
  pic.bitDepth = depth;

  if (!in.Has(1)) return Drop(IDS_GIF_TRUNCATED);
  const int minCodeSize = in.Byte();
  std::span<const uint8_t> run;
  if (!in.CompactSubBlocks(run)) return Drop(IDS_GIF_TRUNCATED);
  auto lzw = std::make_unique<GifLzwDecoder>();
  // A minimum code size above 11 cannot be decoded: the file is refused.
  if (!lzw->Start(minCodeSize, run)) return Drop(IDS_GIF_TABLE_ERROR);

  // Pixels are asked for only while the image needs them, so whatever
  // follows the last pixel in the stream plays no part.
  GifRowOrder rows(height, interlaced);
  int64_t left = int64_t{width} * height;
  int v = lzw->FirstPixel();
  for (int32_t r = rows.Next(); r >= 0 && v >= 0; r = rows.Next()) {
    uint8_t* line = pic.pixels.data() + static_cast<size_t>(height - 1 - r) * pitch;
    for (int32_t x = 0; x < width && v >= 0; ++x) {
      line[x] = static_cast<uint8_t>(v);
      if (--left > 0) v = lzw->NextPixel();
    }
  }
  return NextBlock(v == GifLzwDecoder::kTableError ? IDS_GIF_TABLE_ERROR : 0);
}

}  // namespace

ReadOutcome ReadGifFile(ByteSource& src, FilePalette& palette, uint64_t maxPixels) {
  ReadOutcome out;
  std::vector<uint8_t> file;
  if (!LoadWholeFile(src, file, out.messages, kMaxGifFileBytes)) return out;
  palette.fill(kUnusedEntry);

  Cursor in(file);
  PixelLimit limit{maxPixels};
  int depth = 0;
  bool decoded = false;
  int error = 0;  // the last problem met
  Step step = ReadScreen(in, palette, depth);
  for (;;) {
    if (step.error) error = step.error;
    if (step.kind != Step::kNextBlock) break;
    if (!in.Has(1)) {
      step = Keep(IDS_GIF_BAD_BLOCK);
      continue;
    }
    const uint8_t block = in.Byte();
    if (block == 0x3B) {  // trailer
      step = Keep();
    } else if (block == 0x21) {  // extension introducer
      step = ReadExtension(in, out.transIndex);
    } else if (block != 0x2C) {  // not an image separator either
      step = Keep(IDS_GIF_BAD_BLOCK);
    } else if (decoded) {
      step = Drop(IDS_GIF_MULTI_IMAGE);
    } else {
      step = ReadImage(in, palette, depth, limit, out.picture);
      decoded = true;
    }
  }

  if (step.kind == Step::kDrop) out.picture = DecodedPicture{};
  out.keptDespiteError = out.picture.HasPicture() && error != 0;
  out.overPixelLimit = limit.refused;
  if (error) out.messages.Add(error);
  return out;
}

}  // namespace pava

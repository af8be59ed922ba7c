// GIF reader: the whole file is taken into memory, the blocks are walked,
// and the one image is decoded into the bottom-up decoded picture.
#include <cstring>
#include <new>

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

}  // namespace

DecodedPicture ReadGifFile(ByteSource& src, FilePalette& palette, int& transIndex, Reporter& rep,
                           PixelLimit* limit) {
  DecodedPicture pic;
  std::vector<uint8_t> file;
  Messages loaded;
  if (!LoadWholeFile(src, file, loaded, kMaxGifFileBytes)) {
    loaded.ShowThrough(rep);
    return pic;
  }
  palette.fill(kUnusedEntry);

  Cursor in(file);
  int error = 0;
  bool keep = true;  // false: the error returns no picture
  auto fail = [&](int id) {
    error = id;
    keep = false;
  };

  [&] {
    if (!in.Has(3)) return fail(IDS_GIF_TRUNCATED);
    if (std::memcmp(in.Here(), "GIF", 3) != 0) return fail(IDS_GIF_NOT_GIF);
    in.Skip(3);
    if (!in.Has(3)) return fail(IDS_GIF_TRUNCATED);
    if (std::memcmp(in.Here(), "89a", 3) != 0 && std::memcmp(in.Here(), "87a", 3) != 0)
      return fail(IDS_GIF_BAD_VERSION);
    in.Skip(3);
    if (!in.Has(7)) return fail(IDS_GIF_TRUNCATED);
    int32_t width = in.Word();
    int32_t height = in.Word();
    uint8_t packed = in.Byte();
    in.Skip(2);  // background index and aspect: not used
    int depth = (packed & 7) + 1;
    if (packed & 0x80) {
      if (!in.Has(size_t{3} << depth)) return fail(IDS_GIF_TRUNCATED);
      ReadColourTable(in, palette, 1 << depth);
    }

    bool decoded = false;
    for (;;) {
      if (!in.Has(1)) return (void)(error = IDS_GIF_BAD_BLOCK);
      const uint8_t block = in.Byte();
      if (block == 0x3B) return;
      if (block == 0x21) {
        if (!in.Has(1)) return (void)(error = IDS_GIF_BAD_BLOCK);
        const uint8_t label = in.Byte();
        if (label == 0xF9) {
          // block size, packed, delay (2), transparent index, terminator
          if (!in.Has(6)) {
            in.Skip(in.Left());
            continue;
          }
          const uint8_t size = in.Byte();
          const uint8_t flags = in.Byte();
          in.Skip(2);
          const uint8_t index = in.Byte();
          in.Skip(1);
          if (size != 4) return (void)(error = IDS_GIF_BAD_EXTENSION);
          transIndex = (flags & 1) ? index : -1;
        } else if (label == 0xFE) {
          in.SkipSubBlocks();
        } else if (label == 0xFF || label == 0x01) {
          if (!in.Has(1)) continue;
          const uint8_t first = *in.Here();
          if (first != (label == 0xFF ? 11 : 12)) return (void)(error = IDS_GIF_BAD_EXTENSION);
          in.SkipSubBlocks();
        } else {
          return (void)(error = IDS_GIF_BAD_EXTENSION);
        }
        continue;
      }
      if (block != 0x2C) return (void)(error = IDS_GIF_BAD_BLOCK);

      if (decoded) {
        pic.pixels.clear();
        return fail(IDS_GIF_MULTI_IMAGE);
      }
      if (!in.Has(9)) return fail(IDS_GIF_TRUNCATED);
      in.Skip(4);  // left and top
      width = in.Word();
      height = in.Word();
      const uint8_t imagePacked = in.Byte();
      const bool interlaced = (imagePacked & 0x40) != 0;
      if (imagePacked & 0x80) {
        depth = (imagePacked & 7) + 1;
        if (!in.Has(size_t{3} << depth)) return fail(IDS_GIF_TRUNCATED);
        ReadColourTable(in, palette, 1 << depth);
      }
      if (limit && !limit->Admits(width, height)) return fail(IDS_NO_MEMORY);
      const int64_t pitch = DibPitch(width, 24);
      const uint64_t bytes = CheckedImageBytes(width, height, width);
      if (bytes == 0) {
        // An empty image gives no picture and no message; a huge one is refused.
        if (width > 0 && height > 0) return fail(IDS_NO_MEMORY);
        keep = false;
        return;
      }
      try {
        pic.pixels.assign(static_cast<size_t>(bytes), 0);
      } catch (const std::bad_alloc&) {
        return fail(IDS_NO_MEMORY);
      }
      pic.width = width;
      pic.height = height;
      pic.bitDepth = depth;
      decoded = true;

      if (!in.Has(1)) return fail(IDS_GIF_TRUNCATED);
      const int minCodeSize = in.Byte();
      std::span<const uint8_t> run;
      if (!in.CompactSubBlocks(run)) return fail(IDS_GIF_TRUNCATED);
      auto lzw = std::make_unique<GifLzwDecoder>();
      // A minimum code size above 11 cannot be decoded: the file is refused.
      if (!lzw->Start(minCodeSize, run)) return fail(IDS_GIF_TABLE_ERROR);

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
      if (v == GifLzwDecoder::kTableError) error = IDS_GIF_TABLE_ERROR;
    }
  }();

  if (!keep) pic = DecodedPicture{};
  if (error) rep.Message(LoadString(error));
  return pic;
}

}  // namespace pava

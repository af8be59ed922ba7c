// GIF writer: one GIF89a image with a global colour table, an optional
// graphic control extension for the transparent index, the signature
// comment and the LZW data in 255-byte sub-blocks.
#include <vector>

#include "formats/gif_file.h"
#include "formats/gif_lzw.h"

namespace pava {

namespace {

// Wraps the sink and remembers a failed write: one short write sets the flag for good, so WriteGif
// can emit the whole file unchecked and test Failed once at the end. Later writes are still
// attempted after a failure.
class Out {
 public:
  explicit Out(ByteSink& sink) : sink_(sink) {}
  void Bytes(const void* p, size_t n) {
    if (n && sink_.Write(p, n) != n) failed_ = true;
  }
  void Byte(uint8_t b) { Bytes(&b, 1); }
  void Word(uint32_t v) {
    // Low byte first, the order GIF uses for its 16-bit fields.
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  bool Failed() const { return failed_; }

 private:
  ByteSink& sink_;
  bool failed_ = false;
};

bool WriteGif(ByteSink& out, int32_t width, int32_t height, std::span<const uint8_t> image,
              std::span<const PalEntry, 256> palette, int colnum, int transIndex, bool interlace,
              bool always8bit) {
  // Sizes are 16-bit in the file; anything else would be written wrong.
  if (width < 1 || width > 65535 || height < 1 || height > 65535) return false;
  if (colnum < 1 || colnum > 256) return false;
  const int64_t pitch = DibPitch(width, 8);
  // The negative pitch is ruled out first, because the cast to unsigned would turn it into a huge
  // value.
  if (pitch < 0 || static_cast<uint64_t>(image.size()) < static_cast<uint64_t>(pitch) * height)
    return false;

  // The colour table holds 2 << s entries, so s = 7 means 256. Otherwise the smallest s that fits
  // is taken: colnum 5 gives s = 2 and 8 entries, colnum 1 gives s = 0 and 2 entries.
  int s = 7;
  if (!always8bit) {
    s = 0;
    while ((2 << s) < colnum) ++s;
  }
  Out o(out);
  o.Bytes("GIF89a", 6);
  o.Word(static_cast<uint32_t>(width));
  o.Word(static_cast<uint32_t>(height));
  o.Byte(static_cast<uint8_t>(0xF0 + s));
  o.Byte(0);  // background index
  o.Byte(0);  // aspect
  std::vector<uint8_t> table;
  // Entries from colnum up to the power of two are written too, since the reader derives the table
  // length from s alone.
  for (int i = 0; i < (2 << s); ++i) {
    table.push_back(PalRed(palette[i]));
    table.push_back(PalGreen(palette[i]));
    table.push_back(PalBlue(palette[i]));
  }
  o.Bytes(table.data(), table.size());

  if (transIndex >= 0 && transIndex <= 255) {
    const uint8_t gce[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, static_cast<uint8_t>(transIndex),
                            0x00};
    o.Bytes(gce, sizeof gce);
  }
  constexpr size_t kSigLen = sizeof kGifSignature - 1;
  o.Bytes("\x21\xFE", 2);
  o.Byte(static_cast<uint8_t>(kSigLen));
  o.Bytes(kGifSignature, kSigLen);
  o.Byte(0);

  o.Byte(0x2C);
  o.Word(0);
  o.Word(0);
  o.Word(static_cast<uint32_t>(width));
  o.Word(static_cast<uint32_t>(height));
  o.Byte(interlace ? 0x40 : 0x00);

  // GIF requires at least 2 here, even for a two-entry table. Codes start one bit wider to make
  // room for the clear and end codes.
  const int minCodeSize = s + 1 < 2 ? 2 : s + 1;
  o.Byte(static_cast<uint8_t>(minCodeSize));
  auto lzw = std::make_unique<GifLzwEncoder>();
  lzw->Begin(minCodeSize + 1,
             [&o](std::span<const uint8_t> block) { o.Bytes(block.data(), block.size()); });
  GifRowOrder rows(height, interlace);
  for (int32_t r = rows.Next(); r >= 0; r = rows.Next()) {
    // Top-down row r is buffer row height - 1 - r of the bottom-up image.
    lzw->Add(image.subspan(static_cast<size_t>(height - 1 - r) * static_cast<size_t>(pitch),
                           static_cast<size_t>(width)));
  }
  // Must precede the zero byte that ends the sub-blocks, as the encoder may still hold unwritten
  // codes.
  lzw->Finish();
  o.Byte(0x00);
  o.Byte(0x3B);
  return !o.Failed();
}

}  // namespace

WriteOutcome WriteGifFile(ByteSink& out, int32_t width, int32_t height,
                          std::span<const uint8_t> image, std::span<const PalEntry, 256> palette,
                          int colnum, int transIndex, bool interlace, bool always8bit) {
  WriteOutcome result;
  result.written =
      WriteGif(out, width, height, image, palette, colnum, transIndex, interlace, always8bit);
  return result;
}

}  // namespace pava

// The GIF variant of LZW (the GIF89a document, appendix F): a decoder that
// hands out one pixel at a time and an encoder that writes data sub-blocks.
// Both programs (pava and splitan) use them, so they depend on nothing else
// of pava: plain spans in, a callback out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace pava {

class GifLzwDecoder {
 public:
  // Results of FirstPixel / NextPixel other than a pixel value.
  static constexpr int kEnd = -1;         // end code, or the data ran out
  static constexpr int kTableError = -2;  // the string table is corrupt
  // Largest minimum code size whose clear code still fits the 4096-entry tables.
  static constexpr int kMaxMinCodeSize = 11;

  // Starts on the compacted data (the sub-blocks without their length bytes).
  // A minimum code size above 11 is refused (false); nothing is decoded then.
  // The data must outlive the decoding.
  bool Start(int minCodeSize, std::span<const uint8_t> data);

  // The first pixel: clear codes before it are skipped. A pixel is a code
  // value 0 .. 4095 (above the colour table only in a corrupt stream).
  int FirstPixel();
  // The following pixels, kEnd or kTableError.
  int NextPixel();

 private:
  void ResetTable();
  int ReadCode();

  std::span<const uint8_t> data_;
  size_t bytePos_ = 0;
  uint32_t bitBuf_ = 0;
  int bitCount_ = 0;

  int minCodeSize_ = 0;
  int width_ = 0;
  int clear_ = 0;
  int end_ = 0;
  int next_ = 0;
  int limit_ = 0;
  int prev_ = 0;
  int first_ = 0;
  bool started_ = false;
  std::array<uint16_t, 4096> prefix_{};
  std::array<uint16_t, 4096> suffix_{};
  std::array<uint16_t, 8192> stack_{};
  int sp_ = 0;
};

class GifLzwEncoder {
 public:
  // Receives one data sub-block at a time: its length byte (1 .. 255)
  // followed by that many bytes.
  using PacketSink = std::function<void(std::span<const uint8_t> subBlock)>;

  // Begins a stream: `initialWidth` is the minimum code size + 1 (3 .. 12;
  // other values are clamped into that range). Writes the clear code.
  void Begin(int initialWidth, PacketSink sink);
  // Pixels in output order, in as many pieces as the caller likes. Values
  // at or above the clear code cannot be coded; only their low bits are used.
  void Add(std::span<const uint8_t> pixels);
  // Writes the last string, the end code and the last partial packet.
  void Finish();

  // Begin + Add + Finish over one run of pixels.
  void Encode(int initialWidth, std::span<const uint8_t> pixels, PacketSink sink);

 private:
  static constexpr int kHashSize = 5003;

  void Output(int code);
  void ClearHash();
  void PutByte(uint8_t b);
  void FlushPacket();

  PacketSink sink_;
  int initialWidth_ = 0;
  int width_ = 0;
  int maxCode_ = 0;
  int clear_ = 0;
  int end_ = 0;
  int next_ = 0;
  bool clearFlag_ = false;
  bool haveCurrent_ = false;
  int current_ = 0;
  uint32_t accum_ = 0;
  int accumBits_ = 0;
  std::array<int32_t, kHashSize> hash_{};
  std::array<uint16_t, kHashSize> codes_{};
  std::array<uint8_t, 256> packet_{};  // [0] is the length byte
  int packetLen_ = 0;
};

// Top-down row numbers of a GIF image in file order: straight, or the four
// interlace passes (rows 0, 8, 16, ... / 4, 12, ... / 2, 6, ... / 1, 3, ...);
// a pass whose first row lies beyond the image is skipped.
class GifRowOrder {
 public:
  GifRowOrder(int32_t height, bool interlaced) : height_(height), interlaced_(interlaced) {}
  // The next row, or -1 when every row has been given.
  int32_t Next() {
    static constexpr int32_t kStart[4] = {0, 4, 2, 1};
    static constexpr int32_t kStep[4] = {8, 8, 4, 2};
    if (pass_ >= 4) return -1;
    if (!interlaced_) {
      if (row_ + 1 >= height_) {
        pass_ = 4;
        return -1;
      }
      return ++row_;
    }
    row_ = row_ < 0 ? kStart[pass_] : row_ + kStep[pass_];
    while (row_ >= height_) {
      if (++pass_ >= 4) return -1;
      row_ = kStart[pass_];
    }
    return row_;
  }

 private:
  int32_t height_;
  bool interlaced_;
  int pass_ = 0;
  int32_t row_ = -1;
};

}  // namespace pava

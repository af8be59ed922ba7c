// GIF LZW encoder: an open-addressed string table of 5003 slots with double
// hashing, a clear code when the 4096 codes are used up, 255-byte packets.
#include <algorithm>

#include "formats/gif_lzw.h"

namespace pava {

namespace {
// At 12 bits the limit is 4096 itself, so the width never grows past 12.
int LargestCode(int width) {
  return width >= 12 ? 4096 : (1 << width) - 1;
}
}  // namespace

void GifLzwEncoder::Begin(int initialWidth, PacketSink sink) {
  sink_ = std::move(sink);
  initialWidth_ = std::clamp(initialWidth, 3, 12);
  width_ = initialWidth_;
  maxCode_ = LargestCode(width_);
  clear_ = 1 << (initialWidth_ - 1);
  end_ = clear_ + 1;
  next_ = clear_ + 2;
  clearFlag_ = false;
  haveCurrent_ = false;
  current_ = 0;
  accum_ = 0;
  accumBits_ = 0;
  packetLen_ = 0;
  ClearHash();
  Output(clear_);
}

void GifLzwEncoder::ClearHash() {
  hash_.fill(-1);
}

void GifLzwEncoder::Add(std::span<const uint8_t> pixels) {
  const int valueMask = clear_ - 1;
  for (uint8_t p : pixels) {
    const int c = p & valueMask;
    if (!haveCurrent_) {
      current_ = c;
      haveCurrent_ = true;
      continue;
    }
    const int32_t key = (static_cast<int32_t>(c) << 12) + current_;
    int i = (c << 4) ^ current_;  // below 4096 < kHashSize for c < 256
    if (hash_[i] == key) {
      current_ = codes_[i];
      continue;
    }
    if (hash_[i] >= 0) {
      const int step = i == 0 ? 1 : kHashSize - i;
      bool found = false;
      do {
        i -= step;
        if (i < 0) i += kHashSize;
        if (hash_[i] == key) {
          found = true;
          break;
        }
      } while (hash_[i] > 0);
      if (found) {
        current_ = codes_[i];
        continue;
      }
    }
    Output(current_);
    current_ = c;
    if (next_ < 4096) {
      codes_[i] = static_cast<uint16_t>(next_++);
      hash_[i] = key;
    } else {
      ClearHash();
      next_ = clear_ + 2;
      clearFlag_ = true;
      Output(clear_);
    }
  }
}

void GifLzwEncoder::Finish() {
  if (haveCurrent_) Output(current_);
  haveCurrent_ = false;
  Output(end_);
  while (accumBits_ > 0) {
    PutByte(static_cast<uint8_t>(accum_));
    accum_ >>= 8;
    accumBits_ -= 8;
  }
  accumBits_ = 0;
  accum_ = 0;
  FlushPacket();
}

void GifLzwEncoder::Encode(int initialWidth, std::span<const uint8_t> pixels, PacketSink sink) {
  Begin(initialWidth, std::move(sink));
  Add(pixels);
  Finish();
}

void GifLzwEncoder::Output(int code) {
  accum_ &= (1u << accumBits_) - 1;
  accum_ |= static_cast<uint32_t>(code) << accumBits_;
  accumBits_ += width_;
  while (accumBits_ >= 8) {
    PutByte(static_cast<uint8_t>(accum_));
    accum_ >>= 8;
    accumBits_ -= 8;
  }
  // The width changes after the code is written: a clear code goes out in
  // the old width.
  if (clearFlag_) {
    width_ = initialWidth_;
    maxCode_ = LargestCode(width_);
    clearFlag_ = false;
  } else if (next_ > maxCode_) {
    ++width_;
    maxCode_ = LargestCode(width_);
  }
}

void GifLzwEncoder::PutByte(uint8_t b) {
  packet_[1 + packetLen_++] = b;
  if (packetLen_ == 255) FlushPacket();
}

void GifLzwEncoder::FlushPacket() {
  if (packetLen_ == 0) return;
  packet_[0] = static_cast<uint8_t>(packetLen_);
  if (sink_) sink_(std::span<const uint8_t>(packet_.data(), static_cast<size_t>(packetLen_) + 1));
  packetLen_ = 0;
}

}  // namespace pava

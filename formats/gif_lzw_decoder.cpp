// GIF LZW decoder: variable-width codes, least significant bit first, with
// clear and end codes and the deferred clear of a full table.
#include "formats/gif_lzw.h"

namespace pava {

bool GifLzwDecoder::Start(int minCodeSize, std::span<const uint8_t> data) {
  started_ = false;
  sp_ = 0;
  // Above 11 the clear code itself would not fit the 4096-entry tables.
  if (minCodeSize < 0 || minCodeSize > kMaxMinCodeSize) return false;
  data_ = data;
  bytePos_ = 0;
  bitBuf_ = 0;
  bitCount_ = 0;
  minCodeSize_ = minCodeSize;
  clear_ = 1 << minCodeSize;
  end_ = clear_ + 1;
  ResetTable();
  started_ = true;
  return true;
}

void GifLzwDecoder::ResetTable() {
  prefix_.fill(0);
  suffix_.fill(0);
  for (int i = 0; i < clear_; ++i) suffix_[i] = static_cast<uint16_t>(i);
  next_ = clear_ + 2;
  limit_ = 2 * clear_;
  width_ = minCodeSize_ + 1;
  sp_ = 0;
}

// The next code of the current width, or -1 when the data cannot supply one.
int GifLzwDecoder::ReadCode() {
  while (bitCount_ < width_ && bytePos_ < data_.size()) {
    bitBuf_ |= static_cast<uint32_t>(data_[bytePos_++]) << bitCount_;
    bitCount_ += 8;
  }
  if (bitCount_ < width_) return -1;
  int code = static_cast<int>(bitBuf_ & ((1u << width_) - 1));
  bitBuf_ >>= width_;
  bitCount_ -= width_;
  return code;
}

int GifLzwDecoder::FirstPixel() {
  if (!started_) return kEnd;
  int c;
  do {
    c = ReadCode();
    if (c < 0) {
      started_ = false;
      return kEnd;
    }
  } while (c == clear_);
  prev_ = first_ = c;
  return c;
}

int GifLzwDecoder::NextPixel() {
  if (sp_ > 0) return stack_[--sp_];
  if (!started_) return kEnd;
  int c = ReadCode();
  if (c < 0) {
    started_ = false;
    return kEnd;
  }
  if (c == clear_) {
    ResetTable();
    c = ReadCode();
    if (c < 0) {
      started_ = false;
      return kEnd;
    }
    // Taken as it comes, even a clear or end code.
    prev_ = first_ = c;
    return c;
  }
  if (c == end_) {
    started_ = false;
    return kEnd;
  }
  const int incoming = c;
  if (c >= next_) {
    // The string being defined by this very code: previous string + its first character.
    stack_[sp_++] = static_cast<uint16_t>(first_);
    c = prev_;
  }
  while (c >= clear_) {
    // A chain longer than the stack can only come from a loop in a corrupt table.
    if (sp_ >= static_cast<int>(stack_.size()) - 1 || prefix_[c] == c) {
      started_ = false;
      sp_ = 0;
      return kTableError;
    }
    stack_[sp_++] = suffix_[c];
    c = prefix_[c];
  }
  first_ = suffix_[c];
  stack_[sp_++] = static_cast<uint16_t>(first_);
  if (next_ < 4096) {
    prefix_[next_] = static_cast<uint16_t>(prev_);
    suffix_[next_] = static_cast<uint16_t>(first_);
    ++next_;
    if (next_ >= limit_ && limit_ < 4096) {
      limit_ *= 2;
      ++width_;
    }
  }
  prev_ = incoming;
  return stack_[--sp_];
}

}  // namespace pava

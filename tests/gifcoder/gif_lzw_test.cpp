// The GIF LZW coders on raw code streams, without any GIF file around them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "formats/gif_lzw.h"

namespace {

using pava::GifLzwDecoder;
using pava::GifLzwEncoder;

// Packs codes least significant bit first, each at the width a GIF decoder
// reads it with: m + 1 after a clear code, one bit more once the next free
// code reaches 2^width, never more than 12 bits (GIF89a appendix F).
class CodeStream {
 public:
  explicit CodeStream(int m) : m_(m), clear_(1 << m) { Reset(); }

  CodeStream& Code(int code) {
    Put(code, width_);
    if (code == clear_) {
      Reset();
      return *this;
    }
    if (code == clear_ + 1) return *this;
    if (firstAfterClear_) {
      firstAfterClear_ = false;
      return *this;
    }
    if (next_ < 4096) {
      ++next_;
      if (next_ >= (1 << width_) && width_ < 12) ++width_;
    }
    return *this;
  }
  // A code at an explicit width, bypassing the model.
  CodeStream& Raw(int code, int width) {
    Put(code, width);
    return *this;
  }
  int Width() const { return width_; }
  int Next() const { return next_; }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (bits_ > 0) out.push_back(static_cast<uint8_t>(acc_));
    return out;
  }

 private:
  void Reset() {
    width_ = m_ + 1;
    next_ = clear_ + 2;
    firstAfterClear_ = true;
  }
  void Put(int code, int width) {
    acc_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  int m_, clear_;
  int width_ = 0, next_ = 0;
  bool firstAfterClear_ = true;
  uint64_t acc_ = 0;
  int bits_ = 0;
  std::vector<uint8_t> bytes_;
};

struct Decoded {
  std::vector<int> pixels;
  int last = 0;  // kEnd or kTableError
};

Decoded DecodeAll(int m, const std::vector<uint8_t>& data, size_t limit = 1u << 24) {
  auto dec = std::make_unique<GifLzwDecoder>();
  Decoded r;
  EXPECT_TRUE(dec->Start(m, data));
  int v = dec->FirstPixel();
  while (v >= 0 && r.pixels.size() < limit) {
    r.pixels.push_back(v);
    v = dec->NextPixel();
  }
  r.last = v;
  return r;
}

// clear, a, b, <ab>, <ab>+a (the code equal to the next free code), end,
// for every minimum code size a decoder accepts.
TEST(GifLzwDecoder, ShortStreamsForEveryMinimumCodeSize) {
  for (int m = 1; m <= 11; ++m) {
    SCOPED_TRACE(m);
    const int clear = 1 << m;
    const int a = clear - 1, b = clear / 2;
    CodeStream s(m);
    s.Code(clear).Code(a).Code(b).Code(clear + 2).Code(clear + 4).Code(clear + 1);
    Decoded d = DecodeAll(m, s.Bytes());
    // a | b | ab | (code clear+4 = next free: previous string "ab" + its first char) aba
    const std::vector<int> want = {a, b, a, b, a, b, a};
    EXPECT_EQ(d.pixels, want);
    EXPECT_EQ(d.last, GifLzwDecoder::kEnd);
  }
}

TEST(GifLzwDecoder, RefusesMinimumCodeSizeAbove11) {
  GifLzwDecoder dec;
  std::vector<uint8_t> data(16, 0);
  EXPECT_FALSE(dec.Start(12, data));
  EXPECT_FALSE(dec.Start(255, data));
  EXPECT_EQ(dec.FirstPixel(), GifLzwDecoder::kEnd);
  EXPECT_TRUE(dec.Start(11, data));
}

TEST(GifLzwDecoder, FirstCodeNeedNotBeClear) {
  CodeStream s(2);
  s.Code(2).Code(3).Code(6).Code(5);
  Decoded d = DecodeAll(2, s.Bytes());
  EXPECT_EQ(d.pixels, (std::vector<int>{2, 3, 2, 3}));
}

TEST(GifLzwDecoder, LeadingClearCodesAreSkipped) {
  CodeStream s(3);
  s.Code(8).Code(8).Code(8).Code(7).Code(1).Code(9);
  Decoded d = DecodeAll(3, s.Bytes());
  EXPECT_EQ(d.pixels, (std::vector<int>{7, 1}));
  EXPECT_EQ(d.last, GifLzwDecoder::kEnd);
}

TEST(GifLzwDecoder, CodeAboveNextFreeCodeTakesPreviousString) {
  // next free is 6; code 7 is treated like the next free code: "1" + "1",
  // and entry 6 becomes that string.
  CodeStream s(2);
  s.Code(4).Code(1).Code(7).Code(6).Code(5);
  Decoded d = DecodeAll(2, s.Bytes());
  EXPECT_EQ(d.pixels, (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST(GifLzwDecoder, StopsAtTheEndOfTheData) {
  // No end code, and the last code is cut in half.
  CodeStream s(8);
  s.Code(256).Code(65).Code(66).Raw(0x1F, 4);
  Decoded d = DecodeAll(8, s.Bytes());
  EXPECT_EQ(d.pixels, (std::vector<int>{65, 66}));
  EXPECT_EQ(d.last, GifLzwDecoder::kEnd);
  // An empty run gives the end at once.
  GifLzwDecoder dec;
  ASSERT_TRUE(dec.Start(8, {}));
  EXPECT_EQ(dec.FirstPixel(), GifLzwDecoder::kEnd);
  EXPECT_EQ(dec.NextPixel(), GifLzwDecoder::kEnd);
}

TEST(GifLzwDecoder, SelfReferencingEntryIsATableError) {
  // clear | 1 | 7 (above next 6: previous becomes 7) | 7 (= next: entry 7
  // gets the previous code 7 as its prefix) | 7 again: prefix[7] == 7.
  CodeStream s(2);
  s.Code(4).Code(1).Code(7).Code(7).Code(7).Code(5);
  Decoded d = DecodeAll(2, s.Bytes());
  EXPECT_EQ(d.last, GifLzwDecoder::kTableError);
}

TEST(GifLzwDecoder, PrefixLoopOfTwoEntriesIsATableErrorNotAnOverflow) {
  // m = 3: clear | 1 | 12 (above next 10: previous becomes 12) | 11 (= next:
  // entry 11 = prefix 12) | 2 (entry 12 = prefix 11) | 12: 12 -> 11 -> 12 ...
  CodeStream s(3);
  s.Code(8).Code(1).Code(12).Code(11).Code(2).Code(12).Code(9);
  Decoded d = DecodeAll(3, s.Bytes());
  EXPECT_EQ(d.last, GifLzwDecoder::kTableError);
  EXPECT_LT(d.pixels.size(), 16u);
}

TEST(GifLzwDecoder, CodeAfterAMidStreamClearIsTakenAsItComes) {
  CodeStream s(2);
  s.Code(4).Code(1).Code(2).Code(4).Code(4);  // clear right after clear
  s.Raw(3, 3).Raw(5, 3);
  Decoded d = DecodeAll(2, s.Bytes());
  EXPECT_EQ(d.pixels, (std::vector<int>{1, 2, 4, 3}));
}

// Fills the 4096-entry table with literals, then goes on with or without a
// clear code (the deferred clear of GIF89a).
class FullTable : public ::testing::TestWithParam<int> {};

TEST_P(FullTable, WithAndWithoutAClearCode) {
  const int m = GetParam();
  const int clear = 1 << m;
  for (bool sendClear : {true, false}) {
    SCOPED_TRACE(sendClear ? "clear after full table" : "deferred clear");
    CodeStream s(m);
    std::vector<int> lit;
    s.Code(clear);
    // Literals that never repeat a pair soon, so every code adds an entry.
    for (int i = 0; s.Next() < 4096 || lit.size() < 2; ++i) {
      int v = (i * 7 + i / clear) % clear;
      lit.push_back(v);
      s.Code(v);
    }
    lit.push_back(1 % clear);
    s.Code(1 % clear);  // read at 12 bits; the table stays full
    ASSERT_EQ(s.Width(), 12);
    std::vector<int> want = lit;
    if (sendClear) {
      s.Code(clear);
      ASSERT_EQ(s.Width(), m + 1);
      s.Code(0).Code(clear - 1).Code(clear + 2);
      want.insert(want.end(), {0, clear - 1, 0, clear - 1});
    } else {
      // The entry made last is 4095 = the last two literals before the table
      // was full; it still decodes, and no entry is added.
      const size_t j = 4095 - (clear + 2);
      s.Code(4095).Code(4095);
      for (int k = 0; k < 2; ++k) want.insert(want.end(), {lit[j], lit[j + 1]});
    }
    s.Code(clear + 1);
    Decoded d = DecodeAll(m, s.Bytes());
    EXPECT_EQ(d.last, GifLzwDecoder::kEnd);
    ASSERT_EQ(d.pixels.size(), want.size());
    EXPECT_EQ(d.pixels, want);
  }
}

INSTANTIATE_TEST_SUITE_P(MinCodeSizes, FullTable, ::testing::Values(2, 4, 8, 11));

// ---- encoder ----

struct Packets {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint8_t> Data() const {
    std::vector<uint8_t> d;
    for (const auto& b : blocks) d.insert(d.end(), b.begin() + 1, b.end());
    return d;
  }
};

Packets EncodeToPackets(int m, const std::vector<uint8_t>& pixels) {
  Packets p;
  auto enc = std::make_unique<GifLzwEncoder>();
  enc->Encode(m + 1, pixels,
              [&](std::span<const uint8_t> b) { p.blocks.emplace_back(b.begin(), b.end()); });
  return p;
}

std::vector<int> AsInts(const std::vector<uint8_t>& v) {
  return std::vector<int>(v.begin(), v.end());
}

TEST(GifLzwEncoder, RoundTripsThroughTheDecoder) {
  std::mt19937 rng(7);
  for (int m = 2; m <= 8; ++m) {
    SCOPED_TRACE(m);
    const int colours = 1 << m;
    // Noise (fills the table fast, forces clear codes), long runs (long
    // strings), and a mix.
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint8_t> px(40000);
      for (size_t i = 0; i < px.size(); ++i) {
        if (kind == 0) px[i] = static_cast<uint8_t>(rng() % colours);
        if (kind == 1) px[i] = static_cast<uint8_t>((i / 1000) % colours);
        if (kind == 2)
          px[i] = static_cast<uint8_t>(rng() % 3 ? (i / 37) % colours : rng() % colours);
      }
      Packets p = EncodeToPackets(m, px);
      for (size_t b = 0; b < p.blocks.size(); ++b) {
        ASSERT_EQ(p.blocks[b].size(), p.blocks[b][0] + 1u);
        if (b + 1 < p.blocks.size()) {
          EXPECT_EQ(p.blocks[b][0], 255);
        }
      }
      Decoded d = DecodeAll(m, p.Data());
      EXPECT_EQ(d.last, GifLzwDecoder::kEnd);
      EXPECT_EQ(d.pixels, AsInts(px));
    }
  }
}

TEST(GifLzwEncoder, LargeMinimumCodeSizesRoundTrip) {
  std::mt19937 rng(3);
  std::vector<uint8_t> px(30000);
  for (auto& v : px) v = static_cast<uint8_t>(rng());
  for (int m : {9, 11}) {
    Decoded d = DecodeAll(m, EncodeToPackets(m, px).Data());
    EXPECT_EQ(d.pixels, AsInts(px));
  }
}

TEST(GifLzwEncoder, StartsWithTheClearCodeAtTheInitialWidth) {
  // Two colours: minimum code size 2, clear code 4 in 3 bits, then pixel 1.
  Packets p = EncodeToPackets(2, {1, 1, 1});
  std::vector<uint8_t> d = p.Data();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0] & 7, 4);
  EXPECT_EQ((d[0] >> 3) & 7, 1);
  // 256 colours: clear code 256 in 9 bits.
  d = EncodeToPackets(8, {0}).Data();
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[0] | ((d[1] & 1) << 8), 256);
}

TEST(GifLzwEncoder, FullTableSendsCurrentCodeAndClearAt12Bits) {
  // Read the codes back with the decoder's width rule and look at the first
  // clear code after the start.
  std::mt19937 rng(11);
  std::vector<uint8_t> px(20000);
  for (auto& v : px) v = static_cast<uint8_t>(rng() % 4);
  std::vector<uint8_t> d = EncodeToPackets(2, px).Data();
  size_t bit = 0;
  auto read = [&](int w) {
    int c = 0;
    for (int k = 0; k < w; ++k, ++bit) c |= ((d[bit / 8] >> (bit % 8)) & 1) << k;
    return c;
  };
  int width = 3, next = 6;
  bool first = true;
  ASSERT_EQ(read(3), 4);
  int codes = 0;
  for (;;) {
    ASSERT_LT(bit + width, d.size() * 8);
    const int w = width;
    const int c = read(w);
    ++codes;
    if (c == 4) {
      EXPECT_EQ(w, 12);
      EXPECT_EQ(next, 4096);
      break;
    }
    ASSERT_NE(c, 5);
    if (first) {
      first = false;
      continue;
    }
    if (next < 4096) {
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
  }
  EXPECT_EQ(codes, 4096 - 6 + 2);  // first code, 4090 that add entries, the clear
  // The code after the clear is at the initial width and decodes.
  Decoded dec = DecodeAll(2, d);
  EXPECT_EQ(dec.pixels, AsInts(px));
}

TEST(GifLzwEncoder, EmptyInputIsClearAndEnd) {
  std::vector<uint8_t> d = EncodeToPackets(2, {}).Data();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], 4 | (5 << 3));
}

TEST(GifLzwEncoder, PiecewiseAddEqualsOneRun) {
  std::vector<uint8_t> px(5000);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * i) % 13);
  Packets whole = EncodeToPackets(4, px);
  Packets parts;
  GifLzwEncoder enc;
  enc.Begin(5, [&](std::span<const uint8_t> b) { parts.blocks.emplace_back(b.begin(), b.end()); });
  for (size_t i = 0; i < px.size(); i += 77)
    enc.Add(std::span<const uint8_t>(px).subspan(i, std::min<size_t>(77, px.size() - i)));
  enc.Finish();
  EXPECT_EQ(parts.blocks, whole.blocks);
}

TEST(GifLzwEncoder, ValuesAboveTheCodeSizeStillGiveAValidStream) {
  // Index 9 with a minimum code size of 2: only its low bits are coded.
  Decoded d = DecodeAll(2, EncodeToPackets(2, {9, 1, 9, 9}).Data());
  EXPECT_EQ(d.pixels, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(d.last, GifLzwDecoder::kEnd);
}

}  // namespace

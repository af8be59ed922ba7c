// Sequential Huffman decoding (T.81 F.2.2): the bit reader of the
// entropy-coded data, derived tables, the MCU decoder of sequential scans
// and the restart handling shared with the progressive decoder.
#include "formats/jpeg/jpeg_huffman.h"

#include <cstring>

namespace pava::jpeg {

void Input::RefillBytes() {
  // Eight bytes at once when none of them is 0xFF.
  if (pos_ + 8 <= size_) {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = (w << 8) | data_[pos_ + i];
    if (NoFFByte(w)) {
      TakeWord(w, acc_, bits_, pos_);
      return;
    }
  }
  while (bits_ <= 56) {
    if (pos_ >= size_) return;
    uint64_t c = data_[pos_];
    if (c == 0xFF) {
      // 0xFF 0x00 is a data byte 0xFF; 0xFF (0xFF…) followed by anything
      // else is a marker, which ends the entropy-coded data.
      size_t p = pos_ + 1;
      while (p < size_ && data_[p] == 0xFF) ++p;
      if (p >= size_) return;  // the data end inside fill bytes
      if (data_[p] != 0) {
        pendingMarker = data_[p];
        pos_ = p + 1;
        return;
      }
      pos_ = p + 1;
    } else {
      ++pos_;
    }
    acc_ |= c << (56 - bits_);
    bits_ += 8;
  }
}

bool Input::NeedSlow(int n, ErrorSlot& err) {
  Refill();
  if (bits_ >= n) return true;
  if (pendingMarker == 0) {
    // No bytes at all: the entropy data cannot go on. Zero bits keep the
    // callers' arithmetic defined until they see `failed`.
    failed = true;
  } else {
    if (!warnedThisScan) err.Raise(IDS_JPEG_DATA_INTERRUPTED);
    warnedThisScan = true;
    insufficient = true;
    padded_ = true;
  }
  // The bits below the valid ones are zero once the data have run out.
  bits_ = 57;
  return !failed;
}

bool BuildDerivedTable(const HuffmanTable& t, bool isDc, DerivedTable& out, ErrorSlot& err) {
  // Canonical codes by length (T.81 C.2).
  uint16_t codes[256];
  uint8_t sizes[256];
  int count = 0;
  for (int l = 1; l <= 16; ++l) {
    if (count + t.counts[l] > 256) {
      err.Raise(IDS_JPEG_HUFF_TABLE_VALUES);
      return false;
    }
    for (int i = 0; i < t.counts[l]; ++i) sizes[count++] = static_cast<uint8_t>(l);
  }
  uint32_t code = 0;
  int p = 0;
  for (int l = 1; l <= 16; ++l) {
    while (p < count && sizes[p] == l) codes[p++] = static_cast<uint16_t>(code++);
    // The code counter must still fit in l bits: no code is all ones.
    if (code >= (uint32_t{1} << l)) {
      err.Raise(IDS_JPEG_HUFF_TABLE_VALUES);
      return false;
    }
    code <<= 1;
  }
  p = 0;
  for (int l = 1; l <= 16; ++l) {
    if (t.counts[l]) {
      out.valOffset[l] = p - codes[p];
      p += t.counts[l];
      out.maxCode[l] = codes[p - 1];
    } else {
      out.valOffset[l] = 0;
      out.maxCode[l] = -1;
    }
  }
  out.valOffset[0] = 0;
  out.maxCode[0] = -1;
  out.valOffset[17] = 0;
  out.maxCode[17] = 0xFFFFF;
  std::memset(out.lookLen, 0, sizeof out.lookLen);
  std::memset(out.lookSym, 0, sizeof out.lookSym);
  std::memcpy(out.symbols, t.symbols, sizeof out.symbols);
  p = 0;
  for (int l = 1; l <= 8; ++l) {
    for (int i = 0; i < t.counts[l]; ++i, ++p) {
      const int first = codes[p] << (8 - l);
      for (int j = 0; j < (1 << (8 - l)); ++j) {
        out.lookLen[first + j] = static_cast<uint8_t>(l);
        out.lookSym[first + j] = t.symbols[p];
      }
    }
  }
  // Whole coefficients in kFastBits-bit prefixes: DC differences, AC
  // coefficients and the AC end of block.
  constexpr int F = kFastBits;
  std::memset(out.fast, 0, sizeof out.fast);
  p = 0;
  for (int l = 1; l <= F; ++l) {
    for (int i = 0; i < t.counts[l]; ++i, ++p) {
      const int rs = t.symbols[p];
      const int run = isDc ? 0 : rs >> 4, s = isDc ? rs : rs & 15;
      const bool endOfBlock = !isDc && rs == 0;
      if (s > 15 || (s == 0 && !isDc && !endOfBlock) || l + s > F) continue;
      const int first = codes[p] << (F - l);
      for (int j = 0; j < (1 << (F - l)); ++j) {
        int v = 0;
        if (s) {
          const int x = (j >> (F - l - s)) & ((1 << s) - 1);
          v = x < (1 << (s - 1)) ? x - (1 << s) + 1 : x;
        }
        const uint32_t value = static_cast<uint32_t>(v);
        out.fast[first + j] =
            isDc ? static_cast<int32_t>(value << 8 | uint32_t(l + s))
                 : static_cast<int32_t>(value << 11 |
                                        uint32_t(endOfBlock ? kFastEndOfBlock : run) << 4 |
                                        uint32_t(l + s));
      }
    }
  }
  if (isDc) {
    for (int i = 0; i < count; ++i) {
      if (t.symbols[i] > 15) {
        err.Raise(IDS_JPEG_HUFF_TABLE_VALUES);
        return false;
      }
    }
  }
  return true;
}

int DecodeSymbolSlow(Input& in, const DerivedTable& t, ErrorSlot& err, int first) {
  if (!in.Need(first, err)) return 0;
  int32_t code = static_cast<int32_t>(in.Get(first));
  int l = first;
  while (code > t.maxCode[l]) {
    if (!in.Need(1, err)) return 0;
    code = (code << 1) | static_cast<int32_t>(in.Get(1));
    ++l;
  }
  if (l > 16) {
    err.Raise(IDS_JPEG_HUFF_CODE);
    return 0;
  }
  return t.symbols[(code + t.valOffset[l]) & 0xFF];
}

int Input::DecodeMcuFast(const DerivedTable* const* dc, const DerivedTable* const* ac,
                         const int* comp, uint32_t* lastDc, int16_t* const* blocks, int n,
                         ErrorSlot& err) {
  // A block takes at most 64 × 31 bits, 496 bytes with every byte stuffed.
  if (pendingMarker != 0 || insufficient || size_ - pos_ < 512 * size_t(n)) return 0;
  const uint8_t* data = data_;
  size_t pos = pos_;
  uint64_t acc = acc_;
  int bits = bits_;
  // Refills without markers; at a marker (or fill bytes) it stops short and
  // the block is given up.
  auto refill = [&]() -> bool {
    uint64_t w;
    std::memcpy(&w, data + pos, 8);
    w = __builtin_bswap64(w);
    if (NoFFByte(w)) {
      TakeWord(w, acc, bits, pos);
      return true;
    }
    while (bits <= 56) {
      uint64_t c = data[pos];
      if (c == 0xFF) {
        if (data[pos + 1] != 0) return false;
        pos += 2;
      } else {
        ++pos;
      }
      acc |= c << (56 - bits);
      bits += 8;
    }
    return true;
  };
  auto symbol = [&](const DerivedTable& t) -> int {
    const uint32_t look = static_cast<uint32_t>(acc >> 56);
    int len = t.lookLen[look];
    int sym;
    if (len) {
      sym = t.lookSym[look];
    } else {
      len = 9;
      int32_t code = static_cast<int32_t>(acc >> 55);
      while (code > t.maxCode[len]) code = static_cast<int32_t>(acc >> (64 - ++len));
      if (len > 16) {
        err.Raise(IDS_JPEG_HUFF_CODE);
        sym = 0;
      } else {
        sym = t.symbols[(code + t.valOffset[len]) & 0xFF];
      }
    }
    acc <<= len;
    bits -= len;
    return sym;
  };
  auto value = [&](int s) -> int32_t {
    const int32_t x = static_cast<int32_t>(acc >> (64 - s));
    acc <<= s;
    bits -= s;
    return x < (int32_t{1} << (s - 1)) ? x - (int32_t{1} << s) + 1 : x;
  };
  // One block; false, with the block zeroed again, at a marker.
  auto block = [&](const DerivedTable& dct, const DerivedTable& act, uint32_t& last,
                   int16_t* out) -> bool {
    if (bits < 32 && !refill() && bits < 32) {
      std::memset(out, 0, kBlockSize * sizeof(int16_t));
      return false;
    }
    uint32_t dcv = last;
    int s;
    if (const int32_t f = dct.fast[acc >> (64 - kFastBits)]) {
      dcv += static_cast<uint32_t>(f >> 8);
      acc <<= f & 15;
      bits -= f & 15;
    } else if ((s = symbol(dct)) != 0) {
      dcv += static_cast<uint32_t>(value(s));
    }
    out[0] = static_cast<int16_t>(dcv);
    for (int k = 1; k < 64; ++k) {
      if (bits < 32 && !refill() && bits < 32) {
        std::memset(out, 0, kBlockSize * sizeof(int16_t));
        return false;
      }
      // A whole coefficient, or the end of block, which steps k past the block.
      if (const int32_t f = act.fast[acc >> (64 - kFastBits)]) {
        k += (f >> 4) & 127;
        out[kNaturalOrder[k]] = static_cast<int16_t>(f >> 11);
        acc <<= f & 15;
        bits -= f & 15;
        continue;
      }
      const int rs = symbol(act);
      const int r = rs >> 4;
      s = rs & 15;
      if (s) {
        k += r;
        out[kNaturalOrder[k]] = static_cast<int16_t>(value(s));
      } else {
        if (r != 15) break;
        k += 15;
      }
    }
    last = dcv;
    return true;
  };

  int b = 0;
  for (; b < n; ++b) {
    const size_t pos0 = pos;
    const uint64_t acc0 = acc;
    const int bits0 = bits;
    if (!block(*dc[b], *ac[b], lastDc[comp[b]], blocks[b])) {
      pos = pos0;  // the careful way starts this block afresh
      acc = acc0;
      bits = bits0;
      break;
    }
  }
  pos_ = pos;
  acc_ = acc;
  bits_ = bits;
  return b;
}

bool StartSequentialScan(Decoder& d) {
  if (d.ss != 0 || d.se != 63 || d.ah != 0 || d.al != 0) d.err.Raise(IDS_JPEG_SOS_PARAMETERS);
  for (int i = 0; i < d.scanCount; ++i) {
    const Component& c = d.comps[d.scanComp[i]];
    if (c.dcTable > 3 || c.acTable > 3 || !d.dcTables[c.dcTable].defined ||
        !d.acTables[c.acTable].defined) {
      d.err.Raise(IDS_JPEG_HUFF_TABLE_NUMBER);
      return false;
    }
    if (!BuildDerivedTable(d.dcTables[c.dcTable], true, d.dcDerived[c.dcTable], d.err) ||
        !BuildDerivedTable(d.acTables[c.acTable], false, d.acDerived[c.acTable], d.err))
      return false;
    d.lastDc[i] = 0;
  }
  for (int b = 0; b < d.blocksInMcu; ++b) {
    const Component& c = d.comps[d.scanComp[d.mcuComp[b]]];
    d.mcuDc[b] = &d.dcDerived[c.dcTable];
    d.mcuAc[b] = &d.acDerived[c.acTable];
  }
  d.kind = Decoder::ScanKind::kSequential;
  return true;
}

bool ProcessRestart(Decoder& d) {
  Input& in = d.in;
  in.discarded += in.DiscardBits();
  if (!ReadRestartMarker(d)) {
    in.failed = true;
    return false;
  }
  for (uint32_t& dc : d.lastDc) dc = 0;
  d.eobRun = 0;
  d.restartsToGo = d.restartInterval;
  if (in.pendingMarker == 0) in.insufficient = false;
  return true;
}

bool DecodeSequentialMcu(Decoder& d, int16_t* const* blocks) {
  Input& in = d.in;
  // Once the data have run out at a marker the rest of the restart
  // interval is left as zero coefficients (uniform grey), as the
  // reference decoder does.
  if (in.insufficient) return true;
  const int fast = d.multiScan ? 0
                               : in.DecodeMcuFast(d.mcuDc, d.mcuAc, d.mcuComp, d.lastDc, blocks,
                                                  d.blocksInMcu, d.err);
  for (int b = fast; b < d.blocksInMcu; ++b) {
    const int ci = d.mcuComp[b];
    const DerivedTable& dc = *d.mcuDc[b];
    const DerivedTable& ac = *d.mcuAc[b];
    int16_t* block = blocks[b];
    int s = DecodeSymbol(in, dc, d.err);
    if (s) {
      const uint32_t diff = static_cast<uint32_t>(ReceiveExtend(in, s, d.err));
      d.lastDc[ci] += diff;
    }
    block[0] = static_cast<int16_t>(d.lastDc[ci]);
    for (int k = 1; k < 64; ++k) {
      if (in.Bits() < 32) in.Refill();
      int rs;
      if (in.Bits() >= 32) {
        // At least 32 bits at hand: a code and its value bits fit.
        const uint32_t idx = in.Peek(kFastBits);
        if (const int used = FastAcStep(ac, idx, k, block, 0)) {
          in.Consume(used);
          continue;
        }
        const int len = ac.lookLen[idx >> (kFastBits - 8)];
        if (len) {
          in.Consume(len);
          rs = ac.lookSym[idx >> (kFastBits - 8)];
        } else {
          rs = DecodeSymbolSlow(in, ac, d.err, 9);
        }
      } else {
        rs = DecodeSymbol(in, ac, d.err);
      }
      const int r = rs >> 4;
      s = rs & 15;
      if (s) {
        k += r;
        block[kNaturalOrder[k]] = static_cast<int16_t>(ReceiveExtend(in, s, d.err));
      } else {
        if (r != 15) break;
        k += 15;
      }
    }
    if (in.failed) return false;
  }
  return true;
}

}  // namespace pava::jpeg

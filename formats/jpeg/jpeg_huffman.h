// Huffman symbol decoding with the 8-bit look-ahead (T.81 F.2.2.3), shared
// by the sequential and the progressive decoders. Inline: it is the inner
// loop of the entropy decoding.
#pragma once

#include "formats/jpeg/jpeg_decoder.h"

namespace pava::jpeg {

// Codes longer than 8 bits, or fewer than 8 bits to be had: extends the
// code bit by bit from `first` bits on. IDS_JPEG_HUFF_CODE and symbol 0 past 16 bits.
int DecodeSymbolSlow(Input& in, const DerivedTable& t, ErrorSlot& err, int first);

inline int DecodeSymbol(Input& in, const DerivedTable& t, ErrorSlot& err) {
  if (in.Bits() < 16) {
    in.Refill();
    if (in.Bits() < 8) return DecodeSymbolSlow(in, t, err, 1);
  }
  const uint32_t look = in.Peek(8);
  const int len = t.lookLen[look];
  if (len) {
    in.Consume(len);
    return t.lookSym[look];
  }
  return DecodeSymbolSlow(in, t, err, 9);
}

// One AC coefficient through the whole-coefficient look-up, for the next
// kFastBits bits `look` (at least 32 bits must be at hand): when the entry
// holds code, run and value, steps `k` over the run, stores the value times
// 2^al at its natural position and returns the bits it took; 0 when the entry
// is empty or the end of block (the caller decodes the symbol instead).
inline int FastAcStep(const DerivedTable& t, uint32_t look, int& k, int16_t* block, int al) {
  const int32_t f = t.fast[look];
  const int run = (f >> 4) & 127;
  if (f == 0 || run == kFastEndOfBlock) return 0;
  k += run;
  block[kNaturalOrder[k]] = static_cast<int16_t>(static_cast<uint32_t>(f >> 11) << al);
  return f & 15;
}

// Reads s (1 .. 15) bits and sign-extends them (T.81 F.2.2.1).
inline int32_t ReceiveExtend(Input& in, int s, ErrorSlot& err) {
  if (!in.Need(s, err)) return 0;
  const int32_t x = static_cast<int32_t>(in.Get(s));
  return x < (int32_t{1} << (s - 1)) ? x - (int32_t{1} << s) + 1 : x;
}

}  // namespace pava::jpeg

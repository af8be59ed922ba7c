// Progressive Huffman decoding (T.81 G.1.2): the scan parameter checks,
// the record of successive approximation per coefficient, and the four
// decoders: DC first, DC refinement, AC first and AC refinement.
#include "formats/jpeg/jpeg_huffman.h"

namespace pava::jpeg {

namespace {

bool BuildTable(Decoder& d, int number, bool isDc) {
  const HuffmanTable* tables = isDc ? d.dcTables : d.acTables;
  if (number > 3 || !tables[number].defined) {
    d.err.Raise(IDS_JPEG_HUFF_TABLE_NUMBER);
    return false;
  }
  return BuildDerivedTable(tables[number], isDc, isDc ? d.dcDerived[number] : d.acDerived[number],
                           d.err);
}

bool DecodeDcFirst(Decoder& d, int16_t* const* blocks) {
  Input& in = d.in;
  if (in.insufficient) return true;
  for (int b = 0; b < d.blocksInMcu; ++b) {
    const int ci = d.mcuComp[b];
    const DerivedTable& t = d.dcDerived[d.comps[d.scanComp[ci]].dcTable];
    const int s = DecodeSymbol(in, t, d.err);
    if (s) d.lastDc[ci] += static_cast<uint32_t>(ReceiveExtend(in, s, d.err));
    blocks[b][0] = static_cast<int16_t>(d.lastDc[ci] << d.al);
    if (in.failed) return false;
  }
  return true;
}

// One bit per block; zero bits change nothing, so running out needs no check.
bool DecodeDcRefine(Decoder& d, int16_t* const* blocks) {
  Input& in = d.in;
  const int p1 = 1 << d.al;
  for (int b = 0; b < d.blocksInMcu; ++b) {
    if (!in.Need(1, d.err)) return false;
    if (in.Get(1)) blocks[b][0] = static_cast<int16_t>(blocks[b][0] | p1);
  }
  return true;
}

bool DecodeAcFirst(Decoder& d, int16_t* const* blocks) {
  Input& in = d.in;
  if (in.insufficient) return true;
  if (d.eobRun > 0) {
    --d.eobRun;
    return true;
  }
  const DerivedTable& t = d.acDerived[d.comps[d.scanComp[0]].acTable];
  int16_t* block = blocks[0];
  for (int k = d.ss; k <= d.se; ++k) {
    if (in.Bits() < 32) in.Refill();
    if (in.Bits() >= 32) {
      // A code and its value bits fit: most coefficients take one look-up.
      if (const int used = FastAcStep(t, in.Peek(kFastBits), k, block, d.al)) {
        in.Consume(used);
        continue;
      }
    }
    const int rs = DecodeSymbol(in, t, d.err);
    int r = rs >> 4;
    const int s = rs & 15;
    if (s) {
      k += r;
      const uint32_t v = static_cast<uint32_t>(ReceiveExtend(in, s, d.err));
      block[kNaturalOrder[k]] = static_cast<int16_t>(v << d.al);
    } else if (r == 15) {
      k += 15;
    } else {
      // End of band: this block and 2^r + (r bits) - 1 more.
      d.eobRun = uint32_t{1} << r;
      if (r) {
        if (!in.Need(r, d.err)) return false;
        d.eobRun += in.Get(r);
      }
      --d.eobRun;
      break;
    }
  }
  return !in.failed;
}

// G.1.2.3: correction bits for coefficients already non-zero, new
// coefficients of magnitude 2^Al placed after r zero-history coefficients.
bool DecodeAcRefine(Decoder& d, int16_t* const* blocks) {
  Input& in = d.in;
  if (in.insufficient) return true;
  const int p1 = 1 << d.al;
  const int m1 = -p1;
  const DerivedTable& t = d.acDerived[d.comps[d.scanComp[0]].acTable];
  int16_t* block = blocks[0];
  int newNonZero[64];
  int numNew = 0;
  int k = d.ss;
  const int se = d.se;

  auto correct = [&](int16_t& coef) -> bool {
    if (!in.Need(1, d.err)) return false;
    // Without branches (the bit is as good as random): a 1 adds p1 away
    // from zero unless the bit is set already.
    const int c = coef;
    const int sign = c < 0 ? -1 : 0;
    const int away = (p1 ^ sign) - sign;  // p1 or m1
    const int apply = -static_cast<int>(in.Get(1) & ((c & p1) == 0 ? 1u : 0u));
    coef = static_cast<int16_t>(c + (away & apply));
    return true;
  };
  auto undo = [&]() {
    // The data ended inside the block: coefficients it made non-zero go back to 0.
    for (int i = 0; i < numNew; ++i) block[newNonZero[i]] = 0;
    return false;
  };

  if (d.eobRun == 0) {
    for (; k <= se; ++k) {
      const int rs = DecodeSymbol(in, t, d.err);
      if (in.failed) return undo();
      int r = rs >> 4;
      int s = rs & 15;
      if (s) {
        if (s != 1) d.err.Raise(IDS_JPEG_BAD_REFINEMENT);
        if (!in.Need(1, d.err)) return undo();
        s = in.Get(1) ? p1 : m1;
      } else if (r != 15) {
        d.eobRun = uint32_t{1} << r;
        if (r) {
          if (!in.Need(r, d.err)) return undo();
          d.eobRun += in.Get(r);
        }
        break;
      }
      do {
        int16_t& coef = block[kNaturalOrder[k]];
        if (coef != 0) {
          if (!correct(coef)) return undo();
        } else if (--r < 0) {
          break;
        }
        ++k;
      } while (k <= se);
      if (s) {
        const int pos = kNaturalOrder[k];
        block[pos] = static_cast<int16_t>(s);
        newNonZero[numNew++ & 63] = pos;
      }
    }
  }
  if (d.eobRun > 0) {
    for (; k <= se; ++k) {
      int16_t& coef = block[kNaturalOrder[k]];
      if (coef != 0 && !correct(coef)) return undo();
    }
    --d.eobRun;
  }
  return true;
}

}  // namespace

bool StartProgressiveScan(Decoder& d) {
  const bool dcBand = d.ss == 0;
  bool bad = false;
  if (dcBand) {
    bad |= d.se != 0;
  } else {
    bad |= d.ss > d.se || d.se > 63 || d.scanCount != 1;
  }
  if (d.ah != 0) bad |= d.al != d.ah - 1;
  bad |= d.al > 13;
  if (bad) {
    d.err.Raise(IDS_JPEG_BAD_PARAMETERS);
    return false;
  }
  for (int i = 0; i < d.scanCount; ++i) {
    Component& c = d.comps[d.scanComp[i]];
    if (!dcBand && c.coefBits[0] < 0) d.err.Raise(IDS_JPEG_SCAN_ORDER);
    for (int k = d.ss; k <= d.se; ++k) {
      const int expected = c.coefBits[k] < 0 ? 0 : c.coefBits[k];
      if (d.ah != expected) d.err.Raise(IDS_JPEG_SCAN_ORDER);
      c.coefBits[k] = d.al;
    }
  }
  for (int i = 0; i < d.scanCount; ++i) {
    const Component& c = d.comps[d.scanComp[i]];
    if (dcBand) {
      if (d.ah == 0 && !BuildTable(d, c.dcTable, true)) return false;
    } else if (!BuildTable(d, c.acTable, false)) {
      return false;
    }
    d.lastDc[i] = 0;
  }
  d.eobRun = 0;
  if (dcBand)
    d.kind = d.ah == 0 ? Decoder::ScanKind::kDcFirst : Decoder::ScanKind::kDcRefine;
  else
    d.kind = d.ah == 0 ? Decoder::ScanKind::kAcFirst : Decoder::ScanKind::kAcRefine;
  return true;
}

bool DecodeProgressiveMcu(Decoder& d, int16_t* const* blocks) {
  switch (d.kind) {
    case Decoder::ScanKind::kDcFirst:
      return DecodeDcFirst(d, blocks);
    case Decoder::ScanKind::kDcRefine:
      return DecodeDcRefine(d, blocks);
    case Decoder::ScanKind::kAcFirst:
      return DecodeAcFirst(d, blocks);
    case Decoder::ScanKind::kAcRefine:
      return DecodeAcRefine(d, blocks);
    default:
      return false;
  }
}

}  // namespace pava::jpeg

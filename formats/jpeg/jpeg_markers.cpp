// JPEG marker parser: finds markers, reads the frame and scan headers, the
// Huffman, quantisation and restart-interval segments and the JFIF and
// Adobe application segments, and checks each of them (T.81 B.2, B.3).
#include <cstring>

#include "formats/jpeg/jpeg_decoder.h"

namespace pava::jpeg {

// Maps a zigzag position to its row-major index: position 2 gives 8, the first sample of the
// second row. The 64 extra entries all hold 63, so a position that runs past the block's end, up
// to 127, still lands inside the block.
const uint8_t kNaturalOrder[kBlockSize + 64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

// The second byte of a marker, the one after 0xFF. The restart markers are consecutive, so kRst0 +
// n is the one numbered n, which ReadRestartMarker relies on.
enum : int {
  kSof0 = 0xC0,
  kSof1 = 0xC1,
  kSof2 = 0xC2,
  kDht = 0xC4,
  kDac = 0xCC,
  kRst0 = 0xD0,
  kRst7 = 0xD7,
  kSoi = 0xD8,
  kEoi = 0xD9,
  kSos = 0xDA,
  kDqt = 0xDB,
  kDnl = 0xDC,
  kDri = 0xDD,
  kApp0 = 0xE0,
  kApp12 = 0xEC,
  kApp14 = 0xEE,
  kCom = 0xFE,
  kTem = 0x01,
};

// Reads the two length bytes of a segment; false when they are missing.
bool ReadLength(Input& in, int& length) {
  // The length counts its own two bytes, so callers take 2 off to get the body. Values of 0 and 1
  // are passed on as read, and each caller has to cope with them.
  if (in.Left() < 2) return false;
  length = in.Byte() << 8;
  length |= in.Byte();
  return true;
}

// Reads a big-endian 16-bit value in two statements, because the order of two calls within one
// expression is not fixed. It does not check for the end of the data; callers test Left() first.
int Read2(Input& in) {
  int v = in.Byte() << 8;
  return v | in.Byte();
}

// Skips a segment by its length (stopping at the end of the data).
bool SkipSegment(Input& in) {
  int length;
  if (!ReadLength(in, length)) return false;
  // For a length of 0 or 1 the difference would be negative and turn into a huge size_t, so
  // nothing is skipped then.
  if (length > 2) in.Skip(static_cast<size_t>(length - 2));
  return true;
}

// APP12 and COM are skipped byte by byte; the data ending inside the
// segment is told once.
bool SkipSegmentBytewise(Decoder& d) {
  int length;
  if (!ReadLength(d.in, length)) return false;
  for (int i = 2; i < length; ++i) {
    if (d.in.AtEnd()) {
      if (!d.emptyInputShown) d.said.Add("Empty input file");
      d.emptyInputShown = true;
      break;
    }
    d.in.Byte();
  }
  // Running out of data inside the segment is not a failure here: the following NextMarker finds
  // the end and makes ReadMarkers return kFail.
  return true;
}

bool ReadSof(Decoder& d, bool progressive) {
  if (d.sawSof) {
    d.err.Raise(IDS_JPEG_DUPLICATE_SOI);
    return false;
  }
  int length;
  // The six bytes are the fixed part: precision, two each for height and width, and the component
  // count.
  if (!ReadLength(d.in, length) || d.in.Left() < 6) return false;
  d.precision = d.in.Byte();
  d.height = Read2(d.in);
  d.width = Read2(d.in);
  const int n = d.in.Byte();
  if (d.height == 0 || d.width == 0 || n == 0) {
    d.err.Raise(IDS_JPEG_NO_IMAGE_SIZE);
    return false;
  }
  // 8 is the length field plus the fixed part, and each component adds 3 bytes, so three
  // components need exactly 17.
  if (length != 8 + 3 * n) {
    d.err.Raise(IDS_JPEG_SOF_LENGTH);
    return false;
  }
  if (d.in.Left() < static_cast<size_t>(3 * n)) return false;
  d.comps.assign(static_cast<size_t>(n), Component{});
  for (Component& c : d.comps) {
    c.id = d.in.Byte();
    const int f = d.in.Byte();
    // Both sampling factors share a byte, the horizontal one in the high half: 0x21 gives h = 2, v
    // = 1.
    c.h = f >> 4;
    c.v = f & 15;
    c.quantTable = d.in.Byte();
    for (int& b : c.coefBits) b = -1;
  }
  d.progressive = progressive;
  d.sawSof = true;
  return true;
}

bool ReadSos(Decoder& d) {
  // After the first scan another is accepted only when multiScan is set.
  if (d.scansStarted > 0 && !d.multiScan) {
    d.err.Raise(IDS_JPEG_UNEXPECTED_SOS);
    return false;
  }
  if (!d.sawSof) {
    d.err.Raise(IDS_JPEG_SOS_BEFORE_SOF);
    return false;
  }
  int length;
  if (!ReadLength(d.in, length) || d.in.Left() < 1) return false;
  const int n = d.in.Byte();
  // The length covers itself (2), the count (1), two bytes per component and three closing bytes:
  // 12 for three components. The bound on n also keeps the writes to scanComp in range.
  if (length != 6 + 2 * n || n < 1 || n > kMaxScanComponents) {
    d.err.Raise(IDS_JPEG_SOS_LENGTH);
    return false;
  }
  if (d.in.Left() < static_cast<size_t>(2 * n + 3)) return false;
  for (int i = 0; i < n; ++i) {
    const int id = d.in.Byte();
    const int tables = d.in.Byte();
    // The first frame component of that identifier not yet in this scan,
    // so that duplicate identifiers neither alias nor repeat a component.
    int found = -1;
    // Only scanComp[0] to scanComp[i - 1] belong to this scan; later entries may be left from an
    // earlier one. If a frame and its scan both list the identifiers 1, 1, 1, the scan gets
    // components 0, 1 and 2.
    for (size_t ci = 0; ci < d.comps.size() && found < 0; ++ci) {
      if (d.comps[ci].id != id) continue;
      bool used = false;
      for (int j = 0; j < i; ++j) used |= d.scanComp[j] == static_cast<int>(ci);
      if (!used) found = static_cast<int>(ci);
    }
    if (found < 0) {
      d.err.Raise(IDS_JPEG_SOS_COMPONENT);
      return false;
    }
    d.scanComp[i] = found;
    d.comps[found].dcTable = tables >> 4;
    d.comps[found].acTable = tables & 15;
  }
  d.scanCount = n;
  d.ss = d.in.Byte();
  d.se = d.in.Byte();
  const int a = d.in.Byte();
  d.ah = a >> 4;
  d.al = a & 15;
  return true;
}

bool ReadDht(Decoder& d) {
  int length;
  if (!ReadLength(d.in, length)) return false;
  length -= 2;
  // One segment may define several tables. Each needs at least 17 bytes (index and 16 counts), so
  // a remainder of 1 to 16 ends the loop and is refused below.
  while (length > 16) {
    if (d.in.Left() < 17) return false;
    int index = d.in.Byte();
    uint8_t counts[17] = {};
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
      counts[l] = d.in.Byte();
      total += counts[l];
    }
    length -= 17;
    // Sixteen counts of up to 255 could add up to 4080, so the total is checked against both the
    // symbol limit and what the segment has left before anything is copied.
    if (total > 256 || total > length) {
      d.err.Raise(IDS_JPEG_DHT_VALUES);
      return false;
    }
    if (d.in.Left() < static_cast<size_t>(total)) return false;
    // Bit 4 selects the AC tables: 0x11 becomes AC table 1. Any higher bit stays in the index, so
    // 0x20 is refused as 32.
    const bool ac = (index & 0x10) != 0;
    if (ac) index -= 0x10;
    if (index < 0 || index > 3) {
      d.err.Raise(IDS_JPEG_DHT_INDEX);
      return false;
    }
    HuffmanTable& t = ac ? d.acTables[index] : d.dcTables[index];
    // The table is written only after every check has passed, so a refused definition leaves the
    // old one whole. Clearing the symbols first keeps a shorter table from retaining the tail of a
    // longer one.
    std::memcpy(t.counts, counts, sizeof counts);
    std::memset(t.symbols, 0, sizeof t.symbols);
    std::memcpy(t.symbols, d.in.Here(), static_cast<size_t>(total));
    d.in.Skip(static_cast<size_t>(total));
    t.defined = true;
    length -= total;
  }
  if (length != 0) {
    d.err.Raise(IDS_JPEG_DHT_LENGTH);
    return false;
  }
  return true;
}

bool ReadDqt(Decoder& d) {
  int length;
  if (!ReadLength(d.in, length)) return false;
  length -= 2;
  while (length > 0) {
    if (d.in.AtEnd()) return false;
    const int b = d.in.Byte();
    // Any nonzero high half means 16-bit values, hence 128 bytes instead of 64.
    const int wide = b >> 4;
    const int n = b & 15;
    if (n >= 4) {
      d.err.Raise(IDS_JPEG_DQT_INDEX);
      return false;
    }
    const int need = wide ? 128 : 64;
    // length still includes the byte just read, hence the - 1. With a declared length of 67, 65
    // remain here and the 64 values fit exactly.
    if (length - 1 < need) {
      d.err.Raise(IDS_JPEG_DQT_LENGTH);
      return false;
    }
    if (d.in.Left() < static_cast<size_t>(need)) return false;
    QuantTable& q = d.quant[n];
    // Values arrive in zigzag order and are stored in natural order, so the third one goes to
    // index 8.
    for (int k = 0; k < kBlockSize; ++k)
      q.values[kNaturalOrder[k]] = static_cast<uint16_t>(wide ? Read2(d.in) : d.in.Byte());
    q.defined = true;
    length -= 1 + need;
  }
  // The loop never takes more than is left, so only a declared length of 0 or 1, negative after
  // the subtraction, gets here.
  if (length != 0) {
    d.err.Raise(IDS_JPEG_DQT_LENGTH);
    return false;
  }
  return true;
}

bool ReadDri(Decoder& d) {
  int length;
  if (!ReadLength(d.in, length)) return false;
  if (length != 4) {
    d.err.Raise(IDS_JPEG_DRI_LENGTH);
    return false;
  }
  if (d.in.Left() < 2) return false;
  d.restartInterval = Read2(d.in);
  return true;
}

// APP0 (JFIF) and APP14 (Adobe): the first 14 bytes of the body are
// examined, the rest is skipped.
bool ReadInterestingApp(Decoder& d, int marker) {
  int length;
  if (!ReadLength(d.in, length)) return false;
  length -= 2;
  // length may be negative by now, so take is clamped to 0. A short segment leaves the rest of b
  // zero, and the tests on take below keep it from being interpreted.
  const int take = length >= 14 ? 14 : (length > 0 ? length : 0);
  if (d.in.Left() < static_cast<size_t>(take)) return false;
  uint8_t b[14] = {};
  std::memcpy(b, d.in.Here(), static_cast<size_t>(take));
  d.in.Skip(static_cast<size_t>(take));
  if (length > take) d.in.Skip(static_cast<size_t>(length - take));
  if (marker == kApp0) {
    // Five bytes are compared so that the zero ending the string must match too.
    if (take >= 14 && std::memcmp(b, "JFIF", 5) == 0) {
      d.jfifSeen = true;
      d.jfifMajor = b[5];
      d.jfifMinor = b[6];
      d.densityUnit = b[7];
      d.xDensity = (b[8] << 8) | b[9];
      d.yDensity = (b[10] << 8) | b[11];
      if (d.jfifMajor != 1) {
        d.err.Raise(IDS_JPEG_JFIF_VERSION);
        return false;
      }
    }
  } else if (take >= 12 && std::memcmp(b, "Adobe", 5) == 0) {
    d.adobeSeen = true;
    d.adobeTransform = b[11];
  }
  return true;
}

bool ReadSoi(Decoder& d) {
  if (d.sawSoi) {
    d.err.Raise(IDS_JPEG_DUPLICATE_SOI);
    return false;
  }
  // Sets the values that hold when the image has no JFIF, Adobe or restart-interval segment; those
  // segments come later and overwrite them.
  d.sawSoi = true;
  d.jfifSeen = false;
  d.jfifMajor = d.jfifMinor = 1;
  d.densityUnit = 0;
  d.xDensity = d.yDensity = 1;
  d.adobeSeen = false;
  d.adobeTransform = 0;
  d.restartInterval = 0;
  return true;
}

}  // namespace

bool NextMarker(Decoder& d) {
  Input& in = d.in;
  for (;;) {
    // Bytes before the next 0xFF are counted, not refused. For 12 FF 00 FF FF DA the count reaches
    // 1, then 3 with the stuffed pair; the repeated 0xFF is taken as fill and 0xDA becomes the
    // pending marker, with the error raised once for the whole gap.
    while (!in.AtEnd() && *in.Here() != 0xFF) {
      in.Byte();
      ++in.discarded;
    }
    if (in.AtEnd()) return false;
    in.Byte();
    int c;
    do {
      if (in.AtEnd()) return false;
      c = in.Byte();
    } while (c == 0xFF);
    if (c != 0) {
      if (in.discarded != 0) {
        d.err.Raise(IDS_JPEG_EXTRANEOUS_DATA);
        in.discarded = 0;
      }
      // The marker stays pending until a caller sets this to 0, the value that stands for no
      // marker.
      in.pendingMarker = c;
      return true;
    }
    in.discarded += 2;  // a stuffed 0xFF 0x00 outside entropy data
  }
}

namespace {

// What to do with the marker met where a restart marker was expected.
enum class Resync {
  // Discard it and go on looking: an invalid marker, or a restart marker
  // one or two numbers behind (left over from data already passed).
  kSkipAhead,
  // Leave it pending and decode the interval: a non-restart marker, or a
  // restart marker one or two numbers ahead (the expected one was lost).
  kKeepPending,
  // Consume it as if it were the expected one: too far off to place.
  kTakeAsExpected,
};

}  // namespace

bool ReadRestartMarker(Decoder& d) {
  Input& in = d.in;
  if (in.pendingMarker == 0 && !NextMarker(d)) return false;
  const int desired = d.nextRestart;
  if (in.pendingMarker == kRst0 + desired) {
    in.pendingMarker = 0;
  } else {
    // Resynchronisation after a wrong or missing restart marker.
    d.err.Raise(IDS_JPEG_RESTART_MARKER);
    // With 6 expected, 7 and 0 count as ahead and are kept, 5 and 4 as behind and are skipped, and
    // 1, 2 and 3 are taken as the expected one. The & 7 wraps the numbers, also below zero.
    for (;;) {
      const int m = in.pendingMarker;
      Resync action;
      if (m < kSof0) {
        action = Resync::kSkipAhead;
      } else if (m < kRst0 || m > kRst7) {
        action = Resync::kKeepPending;
      } else if (m == kRst0 + ((desired + 1) & 7) || m == kRst0 + ((desired + 2) & 7)) {
        action = Resync::kKeepPending;
      } else if (m == kRst0 + ((desired - 1) & 7) || m == kRst0 + ((desired - 2) & 7)) {
        action = Resync::kSkipAhead;
      } else {
        action = Resync::kTakeAsExpected;
      }
      if (action == Resync::kTakeAsExpected) {
        in.pendingMarker = 0;
        break;
      }
      // The marker is left for a later call. If 3 was expected and 5 found, the next call expects
      // 4 and keeps it again, and the one after matches it.
      if (action == Resync::kKeepPending) break;  // decoding goes on
      in.pendingMarker = 0;
      if (!NextMarker(d)) return false;
    }
  }
  d.nextRestart = (d.nextRestart + 1) & 7;
  return true;
}

MarkerResult ReadMarkers(Decoder& d) {
  Input& in = d.in;
  for (;;) {
    if (in.pendingMarker == 0) {
      if (!d.sawSoi) {
        // The data must begin with SOI at once; unlike later markers, it is not searched for.
        if (in.Left() < 2 || in.Here()[0] != 0xFF || in.Here()[1] != kSoi) {
          d.err.Raise(IDS_JPEG_NO_SOI);
          return MarkerResult::kFail;
        }
        in.Skip(2);
        in.pendingMarker = kSoi;
      } else if (!NextMarker(d)) {
        return MarkerResult::kFail;
      }
    }
    const int m = in.pendingMarker;
    // Cleared before the segment is read, so that the next turn of the loop looks for a new
    // marker.
    in.pendingMarker = 0;
    bool ok = true;
    switch (m) {
      case kSoi:
        ok = ReadSoi(d);
        break;
      case kSof0:
      case kSof1:
        ok = ReadSof(d, false);
        break;
      case kSof2:
        ok = ReadSof(d, true);
        break;
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC8:
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
        return MarkerResult::kFail;  // lossless, hierarchical, arithmetic coding
      case kDht:
        ok = ReadDht(d);
        break;
      case kDac:
      case kDnl:
        ok = SkipSegment(in);
        break;
      case kEoi:
        d.endReached = true;
        return MarkerResult::kEoi;
      case kSos:
        // Returns straight after the scan header, leaving the input at the first byte of the
        // entropy-coded data.
        if (!ReadSos(d)) return MarkerResult::kFail;
        return MarkerResult::kScan;
      case kDqt:
        ok = ReadDqt(d);
        break;
      case kDri:
        ok = ReadDri(d);
        break;
      case kApp0:
      case kApp14:
        ok = ReadInterestingApp(d, m);
        break;
      case kApp12:
      case kCom:
        ok = SkipSegmentBytewise(d);
        break;
      case kTem:
        break;
      default:
        // Stray restart markers, like kTem, have no length field, so there is no segment to skip.
        if (m >= kRst0 && m <= kRst7) break;
        if (m >= 0xE1 && m <= 0xEF) {
          ok = SkipSegment(in);
          break;
        }
        d.err.Raise(IDS_JPEG_UNKNOWN_MARKER);
        return MarkerResult::kFail;
    }
    if (!ok) return MarkerResult::kFail;
  }
}

ColorSpace ChooseColorSpace(const Decoder& d) {
  switch (d.comps.size()) {
    case 1:
      return ColorSpace::kGrey;
    case 3:
      // The order matters: a JFIF segment outranks an Adobe one, and component identifiers count
      // only when neither was seen.
      if (d.jfifSeen) return ColorSpace::kYCbCr;
      if (d.adobeSeen) return d.adobeTransform == 0 ? ColorSpace::kRgb : ColorSpace::kYCbCr;
      if (d.comps[0].id == 1) return ColorSpace::kYCbCr;
      if (d.comps[0].id == 'R' && d.comps[1].id == 'G' && d.comps[2].id == 'B')
        return ColorSpace::kRgb;
      return ColorSpace::kYCbCr;
    case 4:
      if (d.adobeSeen && d.adobeTransform != 0) return ColorSpace::kYcck;
      return ColorSpace::kCmyk;
    default:
      // Other counts, such as two components, end here, and OutputStage::Prepare then refuses the
      // picture.
      return ColorSpace::kNone;
  }
}

}  // namespace pava::jpeg

// The JPEG decoder's shared state and the interfaces between its stages:
// input and bit reader, marker parser, Huffman decoders (sequential and
// progressive), coefficient buffering, inverse DCT, upsampling and colour
// conversion. Only jpeg_reader.cpp is seen from outside (jpeg_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "res/outcome.h"
#include "res/strings.h"

namespace pava::jpeg {

inline constexpr int kMaxDimension = 65500;
inline constexpr int kMaxFrameComponents = 10;
inline constexpr int kMaxScanComponents = 4;
inline constexpr int kMaxBlocksInMcu = 10;
inline constexpr int kBlockSize = 64;

// Zig-zag index → natural (row-major) position, with 64 extra entries of 63
// so that neither a corrupt run length nor the end-of-block step of the
// whole-coefficient look-up can step past the block.
extern const uint8_t kNaturalOrder[kBlockSize + 64];

// One string-table identifier: the first problem found is the one reported.
struct ErrorSlot {
  int id = 0;
  void Raise(int e) {
    if (id == 0) id = e;
  }
};

// True when none of the eight bytes of `w` is 0xFF: the word holds neither a
// stuffed byte nor a marker and can be taken into the bit accumulator whole.
// (The zero-byte test on ~w; it may misjudge which byte, never whether.)
constexpr bool NoFFByte(uint64_t w) {
  return ((~w - 0x0101010101010101ull) & w & 0x8080808080808080ull) == 0;
}

// Takes the whole bytes of `w` (big-endian, NoFFByte) that fit beside the
// `bits` valid bits of `acc` and steps `pos` over them. The bytes beyond the
// ones counted land below the valid bits exactly where later refills would
// put them, so they do no harm.
inline void TakeWord(uint64_t w, uint64_t& acc, int& bits, size_t& pos) {
  const int k = (63 - bits) >> 3;
  acc |= w >> bits;
  pos += static_cast<size_t>(k);
  bits += 8 * k;
}

// The whole file, a read position, and the bit reader of the entropy-coded
// data, which shares the position with the marker parser.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // ---- byte access for the marker parser ----
  size_t Left() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  uint8_t Byte() { return data_[pos_++]; }
  void Skip(size_t n) { pos_ += n < Left() ? n : Left(); }
  const uint8_t* Here() const { return data_ + pos_; }

  // ---- bit reader ----
  // Makes at least n (1 .. 25) bits available. Bytes are taken until the
  // accumulator is full; at a marker the marker is left pending and, when
  // bits are still needed, zero bits are supplied and `insufficient` is set
  // (IDS_JPEG_DATA_INTERRUPTED is raised through `err`). Returns false only when the data end
  // without a marker: the scan cannot go on.
  bool Need(int n, ErrorSlot& err) {
    if (bits_ >= n) return true;
    return NeedSlow(n, err);
  }
  // Takes what bytes there are without supplying zero bits.
  void Refill() {
    if (bits_ <= 56 && pendingMarker == 0) RefillBytes();
  }
  int Bits() const { return bits_; }
  // The accumulator is left-aligned: the next bit is bit 63.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(acc_ >> (64 - n)); }
  void Consume(int n) {
    acc_ <<= n;
    bits_ -= n;
  }
  uint32_t Get(int n) {
    uint32_t v = Peek(n);
    Consume(n);
    return v;
  }
  // Drops the bits left in the accumulator; returns how many whole bytes of
  // real data were among them (they count as skipped bytes).
  int DiscardBits() {
    int whole = padded_ ? 0 : bits_ / 8;
    acc_ = 0;
    bits_ = 0;
    padded_ = false;
    return whole;
  }

  // Decodes the `n` sequential blocks of one MCU into zeroed `blocks`, block
  // b with the tables dc[b] and ac[b] and the DC predictor lastDc[comp[b]],
  // while plenty of data lie ahead and no marker is pending. Returns how
  // many blocks it decoded: the block where a marker came too near is
  // zeroed again and left, with everything after it, to the careful way.
  int DecodeMcuFast(const struct DerivedTable* const* dc, const struct DerivedTable* const* ac,
                    const int* comp, uint32_t* lastDc, int16_t* const* blocks, int n,
                    struct ErrorSlot& err);

  int pendingMarker = 0;  // marker met but not handled (0 = none)
  long discarded = 0;     // bytes skipped while looking for a marker
  bool insufficient = false;
  bool warnedThisScan = false;
  bool failed = false;  // the data ended inside the entropy-coded data

 private:
  void RefillBytes();
  bool NeedSlow(int n, ErrorSlot& err);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
  bool padded_ = false;  // the accumulator holds supplied zero bits
};

struct HuffmanTable {
  bool defined = false;
  uint8_t counts[17] = {};  // counts[l] = number of codes of length l
  uint8_t symbols[256] = {};
};

// Bits of the look-up of whole coefficients (code and value bits).
inline constexpr int kFastBits = 11;
// The run of the end of block (symbol 0) in an AC table's look-up: it steps
// past the block, and the zero it stores lands on the last coefficient, which
// a sequential block reaching its end of block has not set.
inline constexpr int kFastEndOfBlock = 64;

// A table ready for decoding (T.81 F.2.2.3 with an 8-bit look-ahead).
struct DerivedTable {
  int32_t maxCode[18];    // largest code of each length, -1 = none; [17] sentinel
  int32_t valOffset[18];  // symbol index = code + valOffset[l]
  uint8_t lookLen[256];   // 0 = longer than 8 bits (or no code)
  uint8_t lookSym[256];
  uint8_t symbols[256];
  // A kFastBits-bit prefix holding a whole coefficient, code and value bits
  // (0 = not held). AC tables: value << 11 | run << 4 | length, the end of
  // block with run kFastEndOfBlock and value 0; DC tables: difference << 8 |
  // length.
  int32_t fast[1 << kFastBits];
};

struct QuantTable {
  bool defined = false;
  uint16_t values[kBlockSize] = {};  // natural order
};

struct Component {
  int id = 0;
  int h = 1, v = 1;
  int quantTable = 0;
  int dcTable = 0, acTable = 0;  // of the current scan
  int widthInBlocks = 0, heightInBlocks = 0;
  int downWidth = 0, downHeight = 0;
  int storeWidth = 0, storeHeight = 0;  // blocks, rounded up to h and v
  int coefBits[kBlockSize];             // progressive: last Al applied, -1 none
  int32_t dequant[kBlockSize];          // taken when output starts
  std::vector<int16_t> store;           // multiple-scans mode: whole image
};

enum class ColorSpace { kNone, kGrey, kRgb, kYCbCr, kCmyk, kYcck };

enum class MarkerResult { kScan, kEoi, kFail };

struct Decoder {
  Decoder(const uint8_t* data, size_t size, Messages& m) : in(data, size), said(m) {}

  alignas(64) Input in;
  alignas(64) ErrorSlot err;
  Messages& said;  // the reader's own messages, in order
  bool emptyInputShown = false;

  HuffmanTable dcTables[4], acTables[4];
  QuantTable quant[4];

  // Frame.
  bool sawSoi = false, sawSof = false;
  bool progressive = false;
  int precision = 0, width = 0, height = 0;
  std::vector<Component> comps;
  int hmax = 1, vmax = 1;
  int imcuRows = 0;  // MCU rows of the output
  int restartInterval = 0;
  bool jfifSeen = false;
  int jfifMajor = 1, jfifMinor = 1, densityUnit = 0, xDensity = 1, yDensity = 1;
  bool adobeSeen = false;
  int adobeTransform = 0;
  ColorSpace colorSpace = ColorSpace::kNone;
  bool multiScan = false;
  bool endReached = false;
  int scansStarted = 0;

  // Current scan.
  int scanCount = 0;
  int scanComp[kMaxScanComponents] = {};
  int ss = 0, se = 63, ah = 0, al = 0;
  int mcusPerRow = 0, mcuRows = 0;
  int blocksInMcu = 0;
  int mcuComp[kMaxBlocksInMcu] = {};  // scan component index of each block
  // Sequential scans: each block's tables.
  const DerivedTable* mcuDc[kMaxBlocksInMcu] = {};
  const DerivedTable* mcuAc[kMaxBlocksInMcu] = {};
  int nextRestart = 0;
  int restartsToGo = 0;

  // Entropy state.
  enum class ScanKind { kSequential, kDcFirst, kDcRefine, kAcFirst, kAcRefine };
  ScanKind kind = ScanKind::kSequential;
  DerivedTable dcDerived[4], acDerived[4];
  alignas(64) uint32_t lastDc[kMaxScanComponents] = {};
  uint32_t eobRun = 0;
  uint64_t workDone = 0, workBudget = 0;
};

// ---- markers (jpeg_markers.cpp) ----
// Reads markers up to the next SOS (its header read and checked), EOI, or a
// failure (the error slot tells why, when a check failed).
MarkerResult ReadMarkers(Decoder& d);
// Finds the next marker and leaves it pending; false at the end of the data.
bool NextMarker(Decoder& d);
// Takes the restart marker expected next, resynchronising after a wrong one
// (T.81 and the reference decoder's rules); false at the end of the data.
bool ReadRestartMarker(Decoder& d);
// The colour space of the frame from its components, JFIF and Adobe markers.
ColorSpace ChooseColorSpace(const Decoder& d);

// ---- Huffman decoding (jpeg_huffman.cpp) ----
// Builds a derived table; false (IDS_JPEG_HUFF_TABLE_VALUES raised) for an invalid table.
bool BuildDerivedTable(const HuffmanTable& t, bool isDc, DerivedTable& out, ErrorSlot& err);
// Prepares the sequential decoder for the scan just read; false: stop.
bool StartSequentialScan(Decoder& d);
// Decodes one MCU into `blocks` (cleared by the caller); false: the data ended.
bool DecodeSequentialMcu(Decoder& d, int16_t* const* blocks);
// Takes the restart marker that is due and resets the predictors. False: the
// data ended.
bool ProcessRestart(Decoder& d);
// Before each MCU: the restart handling of the scan. False: the data ended.
inline bool ProcessRestartIfDue(Decoder& d) {
  return d.restartInterval == 0 || d.restartsToGo != 0 || ProcessRestart(d);
}
// After each MCU.
inline void CountMcu(Decoder& d) {
  if (d.restartInterval) --d.restartsToGo;
}

// ---- progressive Huffman decoding (jpeg_progressive.cpp) ----
bool StartProgressiveScan(Decoder& d);
bool DecodeProgressiveMcu(Decoder& d, int16_t* const* blocks);

// ---- coefficient buffering (jpeg_coef_buffer.cpp) ----
// Scan setup at each SOS: MCU geometry, table checks, decoder preparation.
bool SetupScan(Decoder& d);
// Frame checks and derived sizes after the first SOS; false: stop.
bool CheckFrame(Decoder& d);
// Multiple-scans mode: allocate the block arrays (false: out of memory).
bool AllocateCoefficientStore(Decoder& d);
// Multiple-scans mode: decode the current scan into the block arrays.
bool DecodeScanIntoStore(Decoder& d);
// Single-scan mode: decode MCU row r into `rowBlocks` (per component, v
// block rows of storeWidth blocks). False: the data ended.
bool DecodeMcuRow(Decoder& d, int r, int16_t* const* rowBlocks);
// Finishes a scan: leftover bits count as skipped bytes.
void FinishScan(Decoder& d);

// ---- inverse DCT (jpeg_idct.cpp) ----
// The 1024-entry post-transform table: d & 1023 → level-shifted, clamped sample.
struct RangeLimit {
  uint8_t idct[1024];
  uint8_t simple[256 + 256 + 384];  // limit(x) at simple[x + 256], -256 <= x <= 639
  const uint8_t* Limit() const { return simple + 256; }
};
void BuildRangeLimit(RangeLimit& r);
// Dequantises and inverse-transforms one block into 8 rows of 8 samples.
void InverseDct(const int16_t* coef, const int32_t* dequant, const uint8_t* rangeIdct, uint8_t* out,
                ptrdiff_t stride);

// ---- upsampling (jpeg_upsample.cpp) ----
enum class Upsample { kNone, kH2V1Smooth, kH2V1Repeat, kH2V2Smooth, kH2V2Repeat, kRepeat };
// The method for a component; kNone with IDS_JPEG_SAMPLING_UNSUPPORTED raised when nothing fits.
bool ChooseUpsample(const Component& c, int hmax, int vmax, Upsample& method);
// One output row of a component: `row` is the component row, `neighbour` the
// row above or below (smooth two-by-two doubling only), `n` the component's
// downsampled width, `hrep` the horizontal repeat count; writes at least
// `outWidth` samples.
void UpsampleRow(Upsample method, const uint8_t* row, const uint8_t* neighbour, int n, int hrep,
                 uint8_t* out, int outWidth);

// ---- colour conversion (jpeg_color.cpp) ----
struct ColorTables {
  int32_t crToR[256], cbToB[256], crToG[256], cbToG[256];
};
void BuildColorTables(ColorTables& t);
// Converts one row of full-size component samples to blue, green, red.
void ConvertRow(ColorSpace cs, const uint8_t* const* rows, int width, const ColorTables& t,
                const RangeLimit& r, uint8_t* bgr);

}  // namespace pava::jpeg

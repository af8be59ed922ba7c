// CPavaDoc: the one-level undo snapshot and the clipboard road (packed
// device-independent bitmaps, BITMAPINFOHEADER layout, little-endian).
#include <algorithm>
#include <cstring>
#include <new>

#include "doc/pava_doc.h"
#include "formats/dib_rows.h"
#include "res/strings.h"

namespace pava {

namespace {

constexpr size_t kUndoTail = 2048;  // 256 PalEntry + 256 ints after the pixels

// The caller guarantees that at + 3 lies inside d. Each byte is widened to 32 bits before its
// shift, so a top byte of 0x80 or more does not run into a sign bit. The bytes 28 00 00 00 give
// 40.
uint32_t GetU32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
         static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}
uint16_t GetU16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The selection clipped to the picture; empty when nothing of it is inside.
SelRect ClipSel(const SelRect& s, int w, int h) {
  // Right and bottom are exclusive. In a picture of 100 x 80, the selection (-5, 10, 30, 90)
  // becomes (0, 10, 30, 80).
  SelRect r{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, w), std::min(s.bottom, h)};
  if (r.IsEmpty()) return SelRect{};
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Undo

void CPavaDoc::TakeUndoSnapshot() {
  // Cleared with each snapshot, so that undoing an ordinary edit does not bring back the fixed
  // palette kept for an earlier palette load.
  undoSaved.fixed.saved = 0;
  if (HasPicture()) {
    const size_t n = idxImage.size();
    // The block holds the n index bytes, then 1024 bytes of palette and 1024 of use counts: 5200
    // index bytes make a block of 7248. A block of the right size is reused; another is freed
    // before the new one is allocated, so the two never take up memory together.
    if (undoBlock.size() != n + kUndoTail) {
      std::vector<uint8_t>().swap(undoBlock);
      try {
        undoBlock.assign(n + kUndoTail, 0);
      } catch (const std::bad_alloc&) {
        // An empty block is the mark of a failed allocation, tested just below and by
        // LoadPaletteFile. The caller's edit still goes ahead, after the message.
        std::vector<uint8_t>().swap(undoBlock);
      }
    }
    if (undoBlock.empty()) {
      ui_.Message(LoadString(IDS_UNDO_NO_MEMORY));
    } else {
      std::memcpy(undoBlock.data(), idxImage.data(), n);
      std::memcpy(undoBlock.data() + n, reducer.state().palette.data(), 1024);
      std::memcpy(undoBlock.data() + n + 1024, reducer.state().useCount.data(), 1024);
      undoSaved.colnum = reducer.state().colnum;
      undoSaved.erasedTotal = reducer.state().erasedTotal;
      undoSaved.curColor = curColor;
      undoSaved.transIndex = transIndex;
      undoSaved.fixedPalMode = fixedPalMode;
      undoSaved.usedColnum = reducer.state().usedColnum;
    }
  }
  undoValid = 1;
}

// Called after TakeUndoSnapshot, which clears the saved mark set here, and before the new fixed
// palette is loaded over the values kept.
void CPavaDoc::KeepFixedStateForUndo() {
  UndoValues::FixedState& k = undoSaved.fixed;
  const PaletteState& s = reducer.state();
  k.fixPalette = s.fixPalette;
  k.genPalette = s.genPalette;
  k.fixRank = s.fixRank;
  k.fixOrder = s.fixOrder;
  k.fixColnum = s.fixColnum;
  k.genColnum = s.genColnum;
  k.maxColnum = s.maxColnum;
  k.searchCount = s.searchCount;
  k.corrMargin = s.corrMargin;
  k.palRebuild = palRebuild;
  k.saved = 1;
}

void CPavaDoc::Undo() {
  const size_t n = idxImage.size();
  // Only a snapshot that is still valid and belongs to this picture's buffer
  // is put back; a second Undo finds undoValid cleared and does nothing.
  if (undoValid && HasPicture() && undoBlock.size() == n + kUndoTail) {
    ui_.BeginWaitCursor();
    curColor = undoSaved.curColor;
    transIndex = undoSaved.transIndex;
    fixedPalMode = undoSaved.fixedPalMode;
    std::memcpy(idxImage.data(), undoBlock.data(), n);
    std::memcpy(reducer.editState().palette.data(), undoBlock.data() + n, 1024);
    std::memcpy(reducer.editState().useCount.data(), undoBlock.data() + n + 1024, 1024);
    reducer.editState().usedColnum = undoSaved.usedColnum;
    reducer.editState().colnum = undoSaved.colnum;
    ui_.ShowColnum(reducer.state().colnum);
    reducer.editState().erasedTotal = undoSaved.erasedTotal;
    if (undoSaved.fixed.saved) {
      // The snapshot of a palette-file load: the fixed palette, its ranks and
      // the colour range go back with the working palette they belong to.
      const UndoValues::FixedState& f = undoSaved.fixed;
      reducer.editState().fixPalette = f.fixPalette;
      reducer.editState().genPalette = f.genPalette;
      reducer.editState().fixRank = f.fixRank;
      reducer.editState().fixOrder = f.fixOrder;
      reducer.editState().fixColnum = f.fixColnum;
      reducer.editState().genColnum = f.genColnum;
      reducer.editState().maxColnum = f.maxColnum;
      reducer.editState().searchCount = f.searchCount;
      reducer.editState().corrMargin = f.corrMargin;
      palRebuild = f.palRebuild;
      ui_.SetColnumRange(2, reducer.state().maxColnum);
      ui_.SetCorrection(reducer.state().corrMargin);
    }
    // The display palette is realized only after the working palette is back, and the views are
    // refreshed after that.
    RealizeGdiPalette();
    RefreshAfterEdit(1);
    ui_.EndWaitCursor();
  }
  // Cleared even when nothing was put back. The state before the undo is not kept, so there is no
  // redo.
  palEdited = 0;
  undoValid = 0;
}

// ---------------------------------------------------------------------------
// Copy

std::vector<uint8_t> CPavaDoc::BuildClipboardDib(const SelRect& selIn) const {
  // Without a picture the result is an empty vector. A selection that is empty, or lies wholly
  // outside the picture, copies the whole picture.
  if (!HasPicture()) return {};
  const SelRect sel = ClipSel(selIn, imgWidth, imgHeight);
  const int w = sel.IsEmpty() ? imgWidth : sel.right - sel.left;
  const int h = sel.IsEmpty() ? imgHeight : sel.bottom - sel.top;
  const size_t pitch = DibPitch(w, 8);
  // The pixels start at 1064: 40 bytes of header and 256 table entries of 4 bytes. The zero fill
  // also sets the padding at the end of each row. A bad_alloc from here is caught by
  // CopyToClipboard.
  std::vector<uint8_t> dib(1064 + pitch * static_cast<size_t>(h), 0);
  uint8_t* p = dib.data();
  PutU32(p + 0, 40);
  PutU32(p + 4, static_cast<uint32_t>(w));
  // A positive height means bottom-up rows, the order idxImage already has, so no row needs to be
  // turned over.
  PutU32(p + 8, static_cast<uint32_t>(h));
  PutU16(p + 12, 1);
  PutU16(p + 14, 8);
  PutU32(p + 16, 0);
  PutU32(p + 20, static_cast<uint32_t>(pitch * static_cast<size_t>(h)));
  PutU32(p + 24, static_cast<uint32_t>(xPelsPerMeter));
  PutU32(p + 28, static_cast<uint32_t>(yPelsPerMeter));
  PutU32(p + 32, 256);
  PutU32(p + 36, 0);
  // The high byte of a palette entry holds lock and off flags, which must not reach the reserved
  // byte of the colour table.
  for (int i = 0; i < 256; ++i) PutU32(p + 40 + 4 * i, PalRgb(reducer.state().palette[i]));
  uint8_t* px = p + 1064;
  const size_t srcPitch = DibPitch(imgWidth, 8);
  if (sel.IsEmpty()) {
    // Here w is imgWidth, so both pitches are equal and one copy takes the rows with their
    // padding.
    std::memcpy(px, idxImage.data(), srcPitch * static_cast<size_t>(imgHeight));
  } else {
    // Buffer row imgHeight - bottom is the selection's bottom line.
    for (int r = 0; r < h; ++r) {
      const size_t srcRow = static_cast<size_t>(imgHeight - sel.bottom + r);
      std::memcpy(px + static_cast<size_t>(r) * pitch,
                  &idxImage[srcRow * srcPitch + static_cast<size_t>(sel.left)],
                  static_cast<size_t>(w));
    }
  }
  return dib;
}

// Once the clipboard is open, every way out has to close it again.
void CPavaDoc::CopyToClipboard() {
  if (ui_.RunLongWork([&] { CopyToClipboard(); })) return;
  if (!HasPicture()) return;
  if (!ui_.OpenClipboard()) {
    ui_.Message("クリップボードオープンエラー");
    return;
  }
  if (!ui_.EmptyClipboard()) {
    ui_.Message("クリップボード消去エラー");
    ui_.CloseClipboard();
    return;
  }
  std::vector<uint8_t> dib;
  try {
    dib = BuildClipboardDib(Selection());
  } catch (const std::bad_alloc&) {
    ui_.Message("クリップボードメモリエラー");
    ui_.CloseClipboard();
    return;
  }
  if (!ui_.PutClipboardDib(dib)) ui_.Message("クリップボード出力エラー");
  ui_.CloseClipboard();
}

// ---------------------------------------------------------------------------
// Paste

void CPavaDoc::PasteFromClipboard() {
  if (ui_.RunLongWork([&] { PasteFromClipboard(); })) return;
  if (busyMode != 0) return;
  // Asked before the clipboard is opened and before the present picture is reset, so a refusal
  // leaves the document as it was.
  if (ConfirmSave(AlertSwitch::Paste) == 0) return;
  if (!ui_.OpenClipboard()) return;
  std::vector<uint8_t> dib;
  if (!ui_.GetClipboardDib(dib)) {
    ui_.CloseClipboard();
    ui_.Message("クリップボードに画像データがありません");
    return;
  }
  ui_.BeginWaitCursor();
  ResetForPicture("クリップボード");
  extName.clear();
  // ReadClipboardDib sets this only when it succeeds; after a refused bitmap it stays 0.
  keepIndexed = 0;
  orgImage = ReadClipboardDib(dib, filePalette);
  // A picture kept with its own indices needs its own colours, also when
  // fixed-palette mode is on (the conversion then leaves the mode), as a
  // kept picture opened from a file has them.
  if (keepIndexed || !fixedPalMode)
    for (int i = 0; i < 256; ++i) reducer.editState().palette[i] = filePalette[i] & 0x00FFFFFFu;
  ui_.CloseClipboard();
  // With 8 bits or fewer orgImage holds indices into filePalette, otherwise BGR triplets; the
  // argument tells the conversion which.
  if (!orgImage.empty() && ConvertPicture(orgBitCount <= 8)) {
    ui_.SetWindowTitle(OpenedTitle());
    fromClipboard = 1;
  }
  ui_.UpdateAllViews();
  ui_.EndWaitCursor();
}

// The clipboard's bytes come from any program: every size in the header is
// checked against the data before a byte is read.
PixelBuffer CPavaDoc::ReadClipboardDib(std::span<const uint8_t> d, FilePalette& palOut) {
  // The length is tested first, so the reads of the fixed header fields below stay inside the
  // data. Longer header versions are refused, which is why masks and colour table can be taken to
  // follow at byte 40.
  if (d.size() < 40 || GetU32(d, 0) != 40) {
    ui_.Message("クリップボードヘッダサイズエラー");
    return {};
  }
  const uint32_t compression = GetU32(d, 16);
  if (compression != 0 && compression != 3) {
    ui_.Message("圧縮には対応していません");
    return {};
  }
  const int32_t w = static_cast<int32_t>(GetU32(d, 4));
  // A top-down bitmap has a negative height and is refused by the h <= 0 test below.
  const int32_t h = static_cast<int32_t>(GetU32(d, 8));
  const int b = GetU16(d, 14);
  const int32_t xppm = static_cast<int32_t>(GetU32(d, 24));
  const int32_t yppm = static_cast<int32_t>(GetU32(d, 28));
  const uint32_t clrUsed = GetU32(d, 32);

  // Bit fields only exist for 16 and 32 bits; anything else with them is refused.
  if ((b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) ||
      (compression == 3 && b != 16 && b != 32)) {
    ui_.Message("この形式には対応していません");
    return {};
  }
  const int64_t srcRow = b == 32 ? int64_t{w} * 4 : DibPitch(w, b);
  const uint64_t outBytes = CheckedImageBytes(w, h, 0);
  if (w <= 0 || h <= 0 || srcRow < 0 || outBytes == 0) {
    ui_.Message(LoadString(IDS_NO_MEMORY));
    return {};
  }
  // A count of 0 means the full table for the depth. A table given with 16 bits or more is not
  // used for colours, but still has to be skipped to find the pixels. With 4 bits and a count of
  // 10 the pixels start at 80.
  const uint64_t tableEntries = clrUsed != 0 ? clrUsed
                                : b == 1     ? 2
                                : b == 4     ? 16
                                : b == 8     ? 256
                                             : 0;
  const uint64_t maskBytes = compression == 3 ? 12 : 0;
  const uint64_t pixelStart = 40 + maskBytes + tableEntries * 4;
  const uint64_t pixelBytes = static_cast<uint64_t>(srcRow) * static_cast<uint64_t>(h);
  // The start is compared first, so the subtraction cannot wrap below zero. The pixel size is
  // compared with what remains instead of being added to the start, which could overflow.
  if (tableEntries > (uint64_t{1} << 32) || pixelStart > d.size() ||
      pixelBytes > d.size() - pixelStart) {
    // The header promises more than the data holds.
    ui_.Message("クリップボードヘッダサイズエラー");
    return {};
  }
  if (b <= 8) {
    // The colour table, up to 2^b entries of what it really holds; entries it
    // does not define keep the unset colour.
    palOut.fill(kUnusedEntry);
    // Limited both ways: a count of 300 at 8 bits reads 256 entries, a count of 10 at 4 bits reads
    // 10. These reads lie before pixelStart, already checked against the data.
    const uint64_t n = std::min<uint64_t>(uint64_t{1} << b, tableEntries);
    for (uint64_t i = 0; i < n; ++i) palOut[i] = GetU32(d, 40 + maskBytes + 4 * i) & 0x00FFFFFFu;
  }
  uint32_t masks[3];
  const uint32_t* maskPtr = nullptr;
  if (compression == 3) {
    for (int i = 0; i < 3; ++i) masks[i] = GetU32(d, 40 + 4 * static_cast<size_t>(i));
    maskPtr = masks;
  }

  PixelBuffer out;
  std::vector<uint8_t> row;
  const size_t pitch24 = DibPitch(w, 24);
  try {
    out.assign(static_cast<size_t>(outBytes), 0);
    // The row is expanded in place, so it must hold the larger of the source row and the 24-bit
    // row. For 100 pixels that is 300 bytes at 1 bit, but 400 at 32 bits.
    row.assign(std::max<size_t>(static_cast<size_t>(srcRow), static_cast<size_t>(w) * 3), 0);
  } catch (const std::bad_alloc&) {
    ui_.Message(LoadString(IDS_NO_MEMORY));
    return {};
  }
  filePalUsed.fill(0);
  const uint8_t* src = d.data() + pixelStart;
  const size_t keep = b <= 8 ? static_cast<size_t>(w) : static_cast<size_t>(w) * 3;
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(row.data(), src + static_cast<size_t>(y) * static_cast<size_t>(srcRow),
                static_cast<size_t>(srcRow));
    // Rows of 8 and 24 bits are already in the form wanted and pass through unchanged.
    if (b < 8)
      UnpackIndexRow(row.data(), w, b);
    else if (b == 16 || b == 32)
      ExpandRowToBgr(row.data(), w, b, nullptr, maskPtr, nullptr);
    // Index rows too are spaced by the 24-bit pitch: 100 pixels of 8 bits fill the first 100 bytes
    // of a 300-byte row, and the rest stays zero.
    std::memcpy(&out[static_cast<size_t>(y) * pitch24], row.data(), keep);
  }
  // Size, resolution and depth are stored only once all rows are read, so none of the refusals
  // above changes them.
  imgWidth = w;
  imgHeight = h;
  xPelsPerMeter = xppm;
  yPelsPerMeter = yppm;
  orgBitCount = b;
  keepIndexed = (settings.LoadOnly && b <= 8) ? 1 : 0;
  return out;
}

}  // namespace pava

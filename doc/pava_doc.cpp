// CPavaDoc: construction, the image model (ColorAt, HiFiAt, the locks) and
// the road of a picture (open, convert, colour count, re-convert, save).
// Undo and the clipboard are in doc_undo_clip.cpp, fixed-palette mode and
// palette files in doc_fixed_palette.cpp.
#include "doc/pava_doc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "doc/doc_readers.h"
#include "doc/edit_tools.h"
#include "formats/byte_io.h"
#include "formats/dib_rows.h"
#include "res/strings.h"

namespace pava {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The wait cursor for the length of a scope.
class WaitCursor {
 public:
  explicit WaitCursor(DocUi& ui) : ui_(ui) { ui_.BeginWaitCursor(); }
  ~WaitCursor() { ui_.EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  DocUi& ui_;
};

// File name without folder and extension, and the extension without the dot.
void SplitName(const std::string& path, std::string& base, std::string& ext) {
  std::filesystem::path p(path);
  base = p.stem().string();
  std::string e = p.extension().string();
  ext = e.empty() ? std::string() : e.substr(1);
}

// Passes the engine's messages on and notes whether memory ran out, so that
// an operation whose histogram could not be made stops instead of going on
// with an empty one (which would map every pixel onto no colour at all).
class MemoryWatch final : public Reporter {
 public:
  explicit MemoryWatch(Reporter& to) : to_(to) {}
  void Message(std::string_view text) override {
    if (text == LoadString(IDS_NO_MEMORY)) ranOut = true;
    to_.Message(text);
  }
  bool ranOut = false;

 private:
  Reporter& to_;
};

// The undo snapshot holds the pixels, the working palette and the counts;
// an operation that generates the palette again also replaces the colour
// range and the generated (or fixed) colours they belong to. The first such
// generation after a snapshot keeps them beside it, so that undo gives back a
// colour range that matches the restored colour count.
void KeepGenerationWithSnapshot(CPavaDoc& d) {
  if (!d.undoValid || d.undoBlock.empty() || d.undoSaved.fixed.saved) return;
  d.KeepFixedStateForUndo();
}

}  // namespace

CPavaDoc::CPavaDoc(DocUi& ui, PavaSettings* shared)
    : settings(shared ? *shared : ownSettings_), ui_(ui) {
  reducer.editState().palette.fill(kUnusedEntry);
  filePalette.fill(kUnusedEntry);
}

CPavaDoc::~CPavaDoc() = default;

// ---------------------------------------------------------------------------
// Image model

void CPavaDoc::RealizeGdiPalette() {
  ui_.PaletteChanged();
}

uint32_t CPavaDoc::ColorAt(int x, int y) const {
  if (orgImage.empty() || imgWidth <= 0 || imgHeight <= 0) return 0;
  x = std::clamp(x, 0, imgWidth - 1);
  y = std::clamp(y, 0, imgHeight - 1);
  const size_t pitch = DibPitch(imgWidth, 24);
  auto pixel = [&](int px, int py) -> const uint8_t* {
    return &orgImage[static_cast<size_t>(imgHeight - 1 - py) * pitch + static_cast<size_t>(px) * 3];
  };
  if (ui_.LeftViewZoom() == 8 || (orgBitCount <= 8 && settings.UseOrgPalet)) {
    const uint8_t* p = pixel(x, y);
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  }
  // The 3 x 3 block around the point, kept inside the picture; a picture
  // narrower or lower than 3 pixels clips the block to what it has, and the
  // mean is taken over the pixels the block then holds.
  int x0 = std::max(x - 1, 0), y0 = std::max(y - 1, 0);
  x0 = std::max(std::min(x0, imgWidth - 3), 0);
  y0 = std::max(std::min(y0, imgHeight - 3), 0);
  const int bw = std::min(3, imgWidth - x0), bh = std::min(3, imgHeight - y0);
  int sum[3] = {0, 0, 0};
  for (int yy = y0; yy < y0 + bh; ++yy)
    for (int xx = x0; xx < x0 + bw; ++xx) {
      const uint8_t* p = pixel(xx, yy);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
  const int n = bw * bh;
  // (2 * sum + n) / (2n): the mean rounded to nearest; (2s + 9) / 18 for a full block.
  const uint32_t b = static_cast<uint32_t>((2 * sum[0] + n) / (2 * n));
  const uint32_t g = static_cast<uint32_t>((2 * sum[1] + n) / (2 * n));
  const uint32_t r = static_cast<uint32_t>((2 * sum[2] + n) / (2 * n));
  return r << 16 | g << 8 | b;
}

int CPavaDoc::HasColor(uint32_t rgb) const {
  const int n = std::clamp(reducer.state().colnum, 0, 256);
  for (int i = 0; i < n; ++i)
    if (PalRgb(reducer.state().palette[i]) == (rgb & 0x00FFFFFFu)) return 1;
  return 0;
}

void CPavaDoc::LockAdded(int index) {
  if (index < 0 || index > 255) return;
  PalEntry& e = reducer.editState().palette[index];
  if (PalFlags(e) != PAL_LOCK2) e = WithFlags(e, PAL_LOCK);
}

void CPavaDoc::Lock2Filled(int index) {
  if (index < 0 || index > 255) return;
  PalEntry& e = reducer.editState().palette[index];
  e = WithFlags(e, PAL_LOCK2);
  palRebuild = 1;
}

void CPavaDoc::ToggleLock(int index) {
  if (index < 0 || index > 255) return;
  PalEntry& e = reducer.editState().palette[index];
  int f = PalFlags(e);
  if (f & PAL_OFF) return;
  const bool hadLock2 = (f & PAL_LOCK2) != 0;
  f = (f ^ PAL_LOCK) & ~PAL_LOCK2;
  e = WithFlags(e, f);
  if (hadLock2) palRebuild = 1;
}

void CPavaDoc::ToggleLock2(int index) {
  if (index < 0 || index > 255) return;
  PalEntry& e = reducer.editState().palette[index];
  int f = PalFlags(e);
  if (f & PAL_OFF) return;
  f = (f ^ (PAL_LOCK | PAL_LOCK2)) & ~PAL_LOCK;
  e = WithFlags(e, f);
  palRebuild = 1;
}

void CPavaDoc::UnlockAll() {
  for (PalEntry& e : reducer.editState().palette) e = WithFlags(e, PalFlags(e) & PAL_OFF);
  palRebuild = 1;
}

void CPavaDoc::InvertLock2() {
  const int n =
      std::clamp(fixedPalMode ? reducer.state().fixColnum : reducer.state().colnum, 0, 256);
  for (int i = 0; i < n; ++i) ToggleLock2(i);
  palRebuild = 1;
}

void CPavaDoc::HiFiAt(int x, int y) {
  if (!HasPicture() || reducer.state().colnum >= 256) return;
  const uint32_t c = ColorAt(x, y);
  if (!fixedPalMode) {
    if (HasColor(c)) {
      SetStatusText(LoadString(IDS_SAME_RGB_EXISTS));
      return;
    }
    TakeUndoSnapshot();
    const int i = std::max(reducer.state().colnum, 0);
    reducer.editState().palette[i] = c & 0x00FFFFFFu;
    if (settings.AutoLock) LockAdded(i);
  } else {
    const int b = reducer.nearestFixedEntry(c);
    if (b < 0) return;
    if (!(PalFlags(reducer.state().palette[b]) & PAL_OFF)) {
      SetStatusText(LoadString(IDS_SAME_RGB_EXISTS));
      return;
    }
    TakeUndoSnapshot();
    reducer.editState().palette[b] = WithFlags(reducer.editState().palette[b],
                                               PalFlags(reducer.editState().palette[b]) & ~PAL_OFF);
    if (settings.AutoLock) LockAdded(b);
  }
  palEdited = 1;
  reducer.editState().colnum += 1;
  Reconvert(1);
  SetModifiedFlag(1);
}

// ---------------------------------------------------------------------------
// Status bar, titles, refresh

void CPavaDoc::SetStatusText(std::string_view text) {
  ui_.SetStatusPane(kStatusPaneMain, text);
}

void CPavaDoc::ShowStatus(int id) {
  std::string_view s = LoadString(id);
  if (!s.empty()) SetStatusText(s);
}

void CPavaDoc::ClearStatus() {
  SetStatusText("");
}

void CPavaDoc::UpdateFixedPane() {
  if (HasPicture() && fixedPalMode) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "固定パレット　%d / %d / %d", reducer.state().usedColnum,
                  reducer.state().colnum, reducer.state().fixColnum);
    ui_.SetStatusPane(kStatusPaneFixed, buf);
  } else {
    ui_.SetStatusPane(kStatusPaneFixed, "");
  }
}

std::string CPavaDoc::OpenedTitle() const {
  return FormatString(IDS_TITLE_OPENED, baseName.c_str(), extName.c_str(), imgWidth, imgHeight,
                      orgBitCount);
}

std::string CPavaDoc::SavedTitle(const std::string& savedPath, const std::string& savedExt) const {
  std::string base, ext;
  SplitName(savedPath, base, ext);
  return FormatString(IDS_TITLE_SAVED, baseName.c_str(), extName.c_str(), imgWidth, imgHeight,
                      orgBitCount, base.c_str(), savedExt.c_str());
}

void CPavaDoc::RefreshAfterEdit(int invalidate) {
  if (invalidate) ui_.InvalidateViews();
  if (fixedPalMode) reducer.countUsedEntries();
  ui_.ShowColnum(reducer.state().colnum);
  ui_.ForgetPenPoint();
  UpdateFixedPane();
}

void CPavaDoc::SetupSliders() {
  ui_.SetColnumRange(2, reducer.state().maxColnum);
  ui_.SetCorrection(0);
}

void CPavaDoc::GiveEngineImages() {
  PictureView view;
  view.orgImage = orgImage.empty() ? nullptr : orgImage.data();
  view.idxImage = idxImage.empty() ? nullptr : idxImage.data();
  view.width = HasPicture() ? imgWidth : 0;
  view.height = HasPicture() ? imgHeight : 0;
  view.bitCount = orgBitCount;
  reducer.setPicture(view);
}

void CPavaDoc::HandDitherToEngine() {
  const DitherValues d = ui_.ReadDither();
  MappingOptions options = reducer.mappingOptions();  // the worker threads stay as they are
  options.ditherArea = DitherAreaOfChoice(d.area);
  options.ditherSpread = d.spread;
  // Read by applyPalette, which every conversion and count change goes through.
  options.refinePalette = settings.RefinePalette != 0;
  reducer.setMappingOptions(options);
}

void CPavaDoc::TakeDitherFromEngine() {
  const DitherValues d = ui_.ReadDither();
  const MappingOptions& options = reducer.mappingOptions();
  if (options.ditherSpread != d.spread) ui_.StoreDitherSpread(options.ditherSpread);
  settings.DitherArea = ClampDitherArea(static_cast<int>(options.ditherArea));
}

// ---------------------------------------------------------------------------
// Opening and converting

void CPavaDoc::ResetForPicture(const std::string& path) {
  pathName = path;
  SplitName(path, baseName, extName);
  if (!orgImage.empty() || !idxImage.empty()) {
    std::vector<uint8_t>().swap(idxImage);
    PixelBuffer().swap(orgImage);
  }
  imgWidth = imgHeight = 0;
  GiveEngineImages();
  std::vector<uint8_t>().swap(undoBlock);
  undoValid = 0;
  palSel = {-1, -1, -1};
  palEdited = 0;
  reducer.editState().corrMargin = 0;
  ui_.ClearSelection();
  toolId = ID_TOOL_POINT;
  curColor = NO_COLOR;
  transIndex = -1;
  sliderLock = 0;
  SetModifiedFlag(0);
}

void CPavaDoc::OpenPicture(const std::string& path) {
  if (ui_.RunLongWork([&] { OpenPicture(path); })) return;
  if (busyMode != 0) return;
  savePath.clear();
  saveExt = settings.SaveType;
  // A folder opens for reading here but holds no picture: it counts as a
  // file that cannot be opened, as on systems where opening it fails.
  std::error_code ec;
  std::FILE* f = std::filesystem::is_directory(path, ec) ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    ui_.Message("ファイルが見つかりません");
    return;
  }
  WaitCursor wait(ui_);
  ResetForPicture(path);
  keepIndexed = 0;

  const std::string ext = Lower(extName);
  FileSource src(f);
  ReadResult r = ReadPictureByExtension(ext, src, filePalette,
                                        static_cast<uint64_t>(ClampMaxPixels(settings.MaxPixels)));
  r.messages.ShowThrough(ui_);
  pixelLimitRefused = r.overPixelLimit ? 1 : 0;
  bool havePicture = false;
  if (r.picture.HasPicture()) {
    const DecodedPicture& p = r.picture;
    const uint64_t need = CheckedImageBytes(p.width, p.height, 0);
    if (need != 0 && p.pixels.size() >= need) {
      orgImage = std::move(r.picture.pixels);
      imgWidth = p.width;
      imgHeight = p.height;
      if (!r.keepsResolution) {
        xPelsPerMeter = p.xResolution;
        yPelsPerMeter = p.yResolution;
      }
      orgBitCount = p.bitDepth;
      if (r.hasTransIndex) transIndex = r.transIndex;
      havePicture = true;
      if (!r.statusText.empty()) SetStatusText(r.statusText);
    }
  }
  if (havePicture && r.usesPalette) {
    if (settings.LoadOnly && orgBitCount <= 8) keepIndexed = 1;
    if (keepIndexed || !fixedPalMode)
      for (int i = 0; i < 256; ++i) reducer.editState().palette[i] = filePalette[i] & 0x00FFFFFFu;
  }
  std::fclose(f);

  if (havePicture && ConvertPicture(orgBitCount <= 8)) {
    ui_.SetWindowTitle(OpenedTitle());
    settings.AddRecentFile(path);
    fromClipboard = 0;
  }
  ui_.UpdateAllViews();
}

int CPavaDoc::ConvertPicture(int indexedSource) {
  for (PalEntry& e : reducer.editState().palette) e = PalRgb(e);
  const size_t pitch8 = DibPitch(imgWidth, 8), pitch24 = DibPitch(imgWidth, 24);
  const uint64_t need = CheckedImageBytes(imgWidth, imgHeight, 0);
  bool ok = need != 0 && orgImage.size() >= need;
  if (ok) {
    try {
      idxImage.assign(pitch8 * static_cast<size_t>(imgHeight), 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  // No memory for the reduced picture or its histogram: no picture, after
  // the message, rather than a picture reduced to nothing.
  auto fail = [this] {
    PixelBuffer().swap(orgImage);
    std::vector<uint8_t>().swap(idxImage);
    imgWidth = imgHeight = 0;
    GiveEngineImages();
    return 0;
  };
  if (!ok) {
    ui_.Message(LoadString(IDS_NO_MEMORY));
    return fail();
  }
  if (indexedSource) {
    filePalUsed.fill(0);
    for (int y = 0; y < imgHeight; ++y) {
      uint8_t* org = &orgImage[static_cast<size_t>(y) * pitch24];
      std::memcpy(&idxImage[static_cast<size_t>(y) * pitch8], org, pitch8);
      ExpandRowToBgr(org, imgWidth, 8, filePalette.data(), nullptr, filePalUsed.data());
    }
  }
  if (keepIndexed) {
    // A file whose pixels use indices beyond its own colour table (a GIF may
    // code more values than its table holds) cannot be kept with that
    // palette: it is reduced like any other picture.
    const int colours = 1 << std::clamp(orgBitCount, 1, 8);
    for (int y = 0; y < imgHeight && keepIndexed; ++y) {
      const uint8_t* row = &idxImage[static_cast<size_t>(y) * pitch8];
      for (int x = 0; x < imgWidth; ++x)
        if (row[x] >= colours) {
          keepIndexed = 0;
          break;
        }
    }
  }
  GiveEngineImages();
  reducer.pictureChanged();
  reducer.editState().corrMargin = 0;
  const SelRect sel = Selection();

  if (keepIndexed) {
    sliderLock = 1;
    fixedPalMode = 0;
    reducer.editState().erasedTotal = 0;
    reducer.editState().maxColnum = reducer.editState().colnum = 1 << std::clamp(orgBitCount, 1, 8);
    reducer.countUsage();
  } else {
    ShowStatus(IDS_LOADING);
    MemoryWatch watch(ui_);
    reducer.makeHistogram(watch);
    if (watch.ranOut) {
      ClearStatus();
      return fail();
    }
    reducer.makePalette(settings.InitColnum);
    palRebuild = 0;
    ShowStatus(IDS_CONVERTING);
    HandDitherToEngine();
    if (fixedPalMode) {
      reducer.rankFixedPalette();
      reducer.fixedColourCount(settings.InitColnum);
      transIndex = -1;
      reducer.applyFixedPalette(sel);
    } else {
      reducer.snapToSourcePalette(filePalette, filePalUsed, settings.UseOrgPalet != 0);
      transIndex = -1;
      reducer.applyPalette(transIndex, sel);
    }
    TakeDitherFromEngine();
  }
  SetupSliders();
  ui_.ShowColnum(reducer.state().colnum);
  RealizeGdiPalette();
  RefreshAfterEdit(0);
  ClearStatus();
  if (settings.AutoLayout) ui_.ArrangePanes(imgWidth, imgHeight);
  ui_.PictureChanged();
  ui_.ForgetPenPoint();
  settings.Scroll = 1;
  ui_.StopLeftShowingReduced();
  return 1;
}

void CPavaDoc::changeColnum(int n) {
  if (ui_.RunLongWork([&] { changeColnum(n); })) return;
  if (n < 2 || n > 256) {
    ui_.Message("内部エラー：changeColnum");
    return;
  }
  if (!HasPicture()) return;
  WaitCursor wait(ui_);
  ShowStatus(IDS_CONVERTING);
  // A colour added since the last count change is kept by the snapshot, and
  // the snapshot is taken before the palette is generated again: generation
  // proposes a new colnum (and may switch the mode on), and undo must give
  // back the count and palette that the restored indices belong to.
  if (palEdited) {
    TakeUndoSnapshot();
    palEdited = 0;
  }
  const bool regenerate = (keepIndexed && !fixedPalMode) || palRebuild;
  if (regenerate) KeepGenerationWithSnapshot(*this);
  // A histogram that could not be made ends the change after its message:
  // the picture, the palette and the count stay as they were (a kept
  // indexed picture stays in the fixed-palette mode just entered, with its
  // own colours as the fixed palette), and the next change tries again.
  MemoryWatch watch(ui_);
  if (keepIndexed && !fixedPalMode) {
    const int undoWas = undoValid;
    EnterFixedPalette();
    undoValid = undoWas;  // the snapshot above still describes a whole state
    keepIndexed = 0;
    reducer.makeHistogram(watch);
    if (watch.ranOut) {
      palRebuild = 1;
      ClearStatus();
      return;
    }
    reducer.makePalette(settings.InitColnum);
    reducer.rankFixedPalette();
    palRebuild = 0;
  } else if (palRebuild) {
    reducer.makeHistogramUnlocked(watch);
    if (watch.ranOut) {
      ClearStatus();
      return;
    }
    reducer.makePalette(settings.InitColnum);
    if (fixedPalMode)
      reducer.rankFixedPalette();
    else
      reducer.snapToSourcePalette(filePalette, filePalUsed, settings.UseOrgPalet != 0);
    palRebuild = 0;
  }
  ui_.ShowColnum(n);
  if (toolId != ID_TOOL_HIFI) toolId = prevToolId = ID_TOOL_POINT;
  curColor = NO_COLOR;
  if (palSel[0] >= 0) ui_.RedrawPaletteCell(palSel[0]);
  palSel = {-1, -1, -1};
  if (transIndex >= 0 && transIndex < 256 &&
      !(PalFlags(reducer.state().palette[transIndex]) & PAL_LOCK2))
    transIndex = -1;
  reducer.editState().colnum = std::min(n, reducer.editState().maxColnum);
  const SelRect sel = Selection();
  HandDitherToEngine();
  if (fixedPalMode)
    reducer.applyFixedPalette(sel);
  else
    reducer.applyPalette(transIndex, sel);
  TakeDitherFromEngine();
  RealizeGdiPalette();
  RefreshAfterEdit(1);
  ClearStatus();
  SetModifiedFlag(1);
}

void CPavaDoc::Reconvert(int snapshotTaken) {
  reconvFlag = snapshotTaken ? 1 : 0;
  Reconvert();
}

void CPavaDoc::Reconvert() {
  if (ui_.RunLongWork([&] { Reconvert(); })) return;
  if (!HasPicture()) {
    reconvFlag = 0;
    return;
  }
  if (reconvFlag)
    reconvFlag = 0;
  else
    TakeUndoSnapshot();
  reducer.abortFlag.store(0);
  reconvFinished_.store(0);

  // The Esc watcher: the first reading discards a press made before the
  // conversion started; then it looks once per second until the conversion
  // has finished. It naps in short steps so that it ends with the conversion.
  std::thread watcher([this] {
    ui_.EscPressed();
    for (;;) {
      if (reconvFinished_.load()) return;
      if (ui_.EscPressed()) {
        reducer.abortFlag.store(1);
        return;
      }
      for (int i = 0; i < 100; ++i) {
        if (reconvFinished_.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });

  ShowStatus(IDS_CONVERTING_ESC);
  FlagArray flags{};
  for (int i = 0; i < 256; ++i) flags[i] = PalFlags(reducer.state().palette[i]);
  HandDitherToEngine();
  const bool done = reducer.mapImage(fixedPalMode != 0, flags, nullptr, true, Selection());
  TakeDitherFromEngine();
  reconvFinished_.store(1);
  watcher.join();
  if (!done) Undo();
  ClearStatus();
  SetModifiedFlag(1);
  RefreshAfterEdit(1);
}

void CPavaDoc::Reload() {
  if (orgImage.empty() || fromClipboard || busyMode != 0) return;
  if (ConfirmSave(AlertSwitch::Reload) == 1) OpenPicture(pathName);
}

// ---------------------------------------------------------------------------
// Saving

bool CPavaDoc::SavePicture(const std::string& path, const std::string& ext) {
  bool handedOff = false;
  if (ui_.RunLongWork([&] { handedOff = SavePicture(path, ext); })) return handedOff;
  if (!HasPicture()) return false;
  const Palette256& pal = fixedPalMode ? reducer.state().fixPalette : reducer.state().palette;
  const int count = fixedPalMode ? reducer.state().fixColnum : reducer.state().colnum;
  const std::string e = Lower(ext);
  WriteRequest req{imgWidth,
                   imgHeight,
                   xPelsPerMeter,
                   yPelsPerMeter,
                   idxImage,
                   pal,
                   count,
                   transIndex,
                   settings.Output8bit != 0,
                   settings.Interlace != 0};
  bool written = false;
  if (!IsWritableExtension(e)) {
    ui_.Message("この形式では保存できません");
  } else {
    // The picture goes into a new file beside the target, which replaces
    // the target only once it is complete on the disk: a failed save leaves
    // the file that was there (the user's original, when it is saved over).
    AtomicFile file;
    if (!file.Open(path)) {
      ui_.Message("ファイルが作れません");
    } else {
      AtomicFileSink sink(file);
      const WriteOutcome out = WritePictureByExtension(e, sink, req);
      out.messages.ShowThrough(ui_);
      written = out.written;
      if (!written) {
        file.Discard();
      } else if (!file.Commit()) {
        written = false;
        ui_.Message("保存に失敗しました");
      }
    }
  }
  if (written) {
    savePath = path;
    saveExt = ext;
    SetModifiedFlag(0);
    ui_.SetWindowTitle(SavedTitle(path, ext));
    settings.SaveType = saveExt;
  }
  return written;
}

bool CPavaDoc::FileSave() {
  if (!HasPicture()) return false;
  if (!savePath.empty()) return SavePicture(savePath, saveExt);
  return FileSaveAs();
}

bool CPavaDoc::FileSaveAs() {
  if (!HasPicture()) return false;
  const std::string e = Lower(saveExt);
  const int filter = e == "png" ? 1 : e == "bmp" ? 2 : e == "gif" ? 3 : 1;
  SaveChoice c = ui_.ChooseSaveFile(settings.DstDir, baseName, filter, settings.Output8bit != 0,
                                    settings.Interlace != 0);
  if (!c.ok) {
    saveCancelled = 1;
    return false;
  }
  settings.Output8bit = c.output8bit ? 1 : 0;
  settings.Interlace = c.interlace ? 1 : 0;
  savePath.clear();
  palEdited = 0;
  undoValid = 0;
  settings.DstDir = std::filesystem::path(c.path).parent_path().string();
  std::string base, ext;
  SplitName(c.path, base, ext);
  const bool ok = SavePicture(c.path, ext);
  saveCancelled = 0;
  return ok;
}

int CPavaDoc::ConfirmSave(AlertSwitch which) {
  // A colour highlight held by the right button shows a black-and-white
  // palette; the question and the save that may follow work on the real one.
  EndHighlight(*this);
  int on = 0;
  switch (which) {
    case AlertSwitch::Exit:
      on = settings.Alert.Exit;
      break;
    case AlertSwitch::Open:
      on = settings.Alert.Open;
      break;
    case AlertSwitch::Reload:
      on = settings.Alert.Reload;
      break;
    case AlertSwitch::Paste:
      on = settings.Alert.Paste;
      break;
  }
  if (!on || !HasPicture() || !IsModified()) return 1;
  saveCancelled = 0;
  const MsgAnswer a = ui_.Ask(LoadString(IDS_ASK_SAVE), MsgButtons::YesNoCancel);
  if (a == MsgAnswer::Cancel) return 0;
  if (a == MsgAnswer::Yes) {
    const bool saved = FileSave();
    if (saveCancelled) return 0;
    // A save that failed abandons the action too: going on would discard
    // the picture the user just asked to keep.
    if (!saved) return 0;
  }
  return 1;
}

int CPavaDoc::SaveModified() {
  if (!IsModified()) return 1;
  return ConfirmSave(AlertSwitch::Exit);
}

}  // namespace pava

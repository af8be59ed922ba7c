// CPavaDoc: fixed-palette mode (パレット固定) on and off, and .act palette
// files read into the fixed palette or written from the working palette.
#include <algorithm>
#include <cstdio>

#include "doc/edit_tools.h"
#include "doc/pava_doc.h"
#include "formats/act_file.h"
#include "formats/byte_io.h"
#include "res/strings.h"

namespace pava {

void CPavaDoc::ToggleFixedPalette() {
  if (ui_.RunLongWork([&] { ToggleFixedPalette(); })) return;
  if (!HasPicture() || busyMode != 0 || keepIndexed) return;
  if (fixedPalMode)
    LeaveFixedPalette();
  else
    EnterFixedPalette();
}

void CPavaDoc::EnterFixedPalette() {
  fixedPalMode = 1;
  toolId = ID_TOOL_POINT;
  undoValid = 0;
  reducer.beginFixedPalette();
  SetupSliders();
  ui_.ShowColnum(reducer.state().colnum);
  RealizeGdiPalette();
  UpdateFixedPane();
}

void CPavaDoc::LeaveFixedPalette() {
  fixedPalMode = 0;
  toolId = ID_TOOL_POINT;
  undoValid = 0;
  // The switched-off entries are dropped and the others move up: the
  // current colour follows its entry, or is gone with it.
  if (curColor >= 0 && curColor < 256) {
    const int searched = std::clamp(reducer.state().searchCount, 0, 256);
    int moved = NO_COLOR;
    if (curColor < searched && !(PalFlags(reducer.state().palette[curColor]) & PAL_OFF)) {
      moved = 0;
      for (int i = 0; i < curColor; ++i)
        if (!(PalFlags(reducer.state().palette[i]) & PAL_OFF)) ++moved;
    }
    curColor = moved;
  }
  if (reducer.endFixedPalette(ui_) > 0) {
    RealizeGdiPalette();
    ui_.InvalidateViews();
  }
  palRebuild = 1;
  ui_.SetColnumRange(2, reducer.state().maxColnum);
  ui_.ShowColnum(reducer.state().colnum);
  UpdateFixedPane();
}

void CPavaDoc::ApplyCorrection(int margin) {
  if (!HasPicture() || !fixedPalMode) return;
  // Re-mapped from the real palette, not a colour highlight's.
  EndHighlight(*this);
  reducer.editState().corrMargin = margin < 0 ? 0 : margin > 127 ? 127 : margin;
  Reconvert();
}

void CPavaDoc::DitherNow() {
  if (!HasPicture()) return;
  MappingOptions options = reducer.mappingOptions();
  options.ditherOnly = true;
  reducer.setMappingOptions(options);
  Reconvert();
  options = reducer.mappingOptions();
  options.ditherOnly = false;
  reducer.setMappingOptions(options);
  SetModifiedFlag(1);
}

void CPavaDoc::LoadPaletteFile(const std::string& path) {
  if (ui_.RunLongWork([&] { LoadPaletteFile(path); })) return;
  if (busyMode != 0) return;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ui_.Message("ファイルがオープンできません");
    reducer.editState().usedColnum = 0;
    return;
  }
  ui_.BeginWaitCursor();
  ActReadOutcome file;
  {
    FileSource src(f);
    file = ReadActFile(src);
  }
  std::fclose(f);
  file.messages.ShowThrough(ui_);
  bool ok = file.read;
  const ActColours colours = ActColoursOf(file.bytes);
  // A file of 256 black triplets holds no colour: a fixed palette of 0
  // colours would map every pixel onto a switched-off entry and save indices
  // beyond the colour count, so such a file is refused like a short one.
  if (ok && colours.count == 0) {
    ui_.Message("パレットファイルにデータがありません");
    ok = false;
  }
  if (!ok) {
    ui_.EndWaitCursor();
    return;
  }
  if (HasPicture()) {
    TakeUndoSnapshot();
    if (!undoBlock.empty()) KeepFixedStateForUndo();
  }
  reducer.loadFixedPalette(colours.InUse());
  reducer.editState().corrMargin = 0;
  fixedPalMode = 1;
  // The entries are the file's colours now: the current colour named an
  // entry of the palette that is gone.
  curColor = NO_COLOR;
  if (!orgImage.empty() && HasPicture()) {
    ShowStatus(IDS_LOADING);
    for (PalEntry& e : reducer.editState().palette) e = PalRgb(e);
    GiveEngineImages();
    reducer.makeHistogramUnlocked(ui_);
    reducer.makePalette(settings.InitColnum);
    reducer.rankFixedPalette();
    reducer.fixedColourCount(settings.InitColnum);
    palRebuild = 0;
    transIndex = -1;
    HandDitherToEngine();
    reducer.applyFixedPalette(Selection());
    TakeDitherFromEngine();
    SetupSliders();
  } else {
    reducer.editState().colnum = reducer.editState().fixColnum;
    reducer.editState().palette = reducer.editState().fixPalette;
    reducer.editState().maxColnum = reducer.editState().fixColnum;
    reducer.editState().usedColnum = 0;
  }
  ui_.ShowColnum(reducer.state().colnum);
  RealizeGdiPalette();
  if (HasPicture())
    ui_.UpdateAllViews();
  else
    ui_.InvalidateViews();
  UpdateFixedPane();
  ClearStatus();
  ui_.EndWaitCursor();
}

bool CPavaDoc::WritePaletteFile(const std::string& path) {
  AtomicFile file;
  if (!file.Open(path)) {
    ui_.Message("ファイルが作れません");
    return false;
  }
  AtomicFileSink sink(file);
  if (!WriteActFile(sink, reducer.paletteToSave(fixedPalMode != 0)) || !file.Commit()) {
    // The palette file that was there stays as it was.
    file.Discard();
    ui_.Message("保存に失敗しました");
    return false;
  }
  return true;
}

}  // namespace pava

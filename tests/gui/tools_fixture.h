// Shared pieces of the editing-tool tests: a document whose reduced picture
// is given as rows of palette indices, a view host that records what the
// views asked of the frame, and pixel reads of widget grabs.
#pragma once

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <string>
#include <vector>

#include "dialogs_tool_fixture.h"
#include "doc/edit_tools.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "views/view_set.h"

namespace pava::test {

// Entry k of the test palettes: a colour of its own for every index.
inline uint32_t EntryColour(int k) {
  return static_cast<uint32_t>((k * 37 + 11) % 256) << 16 | static_cast<uint32_t>(k * 5) << 8 |
         static_cast<uint32_t>(255 - k);
}

inline int Digit(char c) {
  return c >= 'a' ? c - 'a' + 10 : c - '0';
}

class RecordingHost : public ViewHost {
 public:
  std::string status;
  std::vector<int> edited;  // EditPaletteColor calls
  int commandStates = 0;
  bool clickActivation = false;

  void SetStatusText(std::string_view text) override { status = std::string(text); }
  void KeepPaneProportions() override {}
  bool ActivatedByClick() const override { return clickActivation; }
  void EditPaletteColor(int index) override { edited.push_back(index); }
  void LeftSelectionEdited(const SelRect&) override {}
  void CommandStatesChanged() override { ++commandStates; }
};

// The reduced picture of an open document becomes `rows` (top first, one
// digit or letter per pixel, indices below colnum) over entries 0 ..
// colnum - 1 of EntryColour, the rest grey. AutoLock and AutoPalpack are
// switched off, no colour is current and there is no undo step.
inline void SetReduced(CPavaDoc& doc, const std::vector<std::string>& rows, int colnum) {
  const int w = doc.imgWidth, h = doc.imgHeight;
  doc.settings.AutoLock = 0;
  doc.settings.AutoPalpack = 0;
  doc.reducer.palette.fill(0x00D0D0D0u);
  for (int k = 0; k < colnum; ++k) doc.reducer.palette[static_cast<size_t>(k)] = EntryColour(k);
  doc.reducer.colnum = colnum;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      doc.idxImage[static_cast<size_t>(h - 1 - y) * IdxPitch(w) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(Digit(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
  doc.reducer.countUsage();
  doc.curColor = NO_COLOR;
  doc.transIndex = -1;
  doc.undoValid = 0;
  doc.SetModifiedFlag(0);
}

// The colour of the original at (x, y): the entry colour of its index.
inline uint32_t RowColour(const std::vector<std::string>& rows, int x, int y) {
  return EntryColour(Digit(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
}

// The reduced picture as rows of index digits.
inline std::vector<std::string> RowsOf(const CPavaDoc& doc) {
  std::vector<std::string> rows;
  for (int y = 0; y < doc.imgHeight; ++y) {
    std::string r;
    for (int x = 0; x < doc.imgWidth; ++x) {
      const int v = IndexAt(doc, x, y);
      r += static_cast<char>(v >= 10 ? 'a' + v - 10 : '0' + v);
    }
    rows.push_back(r);
  }
  return rows;
}

// A document over a headless user interface.
struct ToolDoc {
  QTemporaryDir dir;
  HeadlessUi ui;
  CPavaDoc doc{ui};

  // A picture of `rows` (see SetReduced) whose original has the entries' colours.
  bool Load(const std::vector<std::string>& rows, int colnum) {
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    const std::string path = dir.filePath("p.bmp").toStdString();
    if (!WriteBmp24(path, w, h, [&](int x, int y) { return RowColour(rows, x, y); })) return false;
    doc.OpenPicture(path);
    if (!doc.HasPicture()) return false;
    SetReduced(doc, rows, colnum);
    return true;
  }

  std::vector<std::string> Rows() const { return RowsOf(doc); }
};

// The colour of a grab at (x, y), 0x00RRGGBB.
inline uint32_t GrabAt(const QImage& img, int x, int y) {
  return img.pixel(x, y) & 0x00FFFFFFu;
}

inline QImage Grab(QWidget* w) {
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace pava::test

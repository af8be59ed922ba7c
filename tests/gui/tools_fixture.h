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
#include "tests/doc/index_picture.h"
#include "views/view_set.h"

namespace pava::test {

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

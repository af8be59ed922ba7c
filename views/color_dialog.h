// CMyColor: the colour dialog "色の設定". A colour chooser (basic colours, a
// hue/saturation matrix, a luminance bar, hue/saturation/luminance and
// red/green/blue fields) with the palette controls of the program: the entry
// number with its wrapping spin button, the preview switch and the buttons
// "適用", "元に戻す", "追加", "OK" and "キャンセル". It works on an
// EditColorSession (doc/edit_color.h), which holds the palettes and changes
// the document; the dialog only turns its controls into session calls.
//
// IntegerSpin is the number field with a spin button that the program's
// dialogs share: like an edit with an up-down control, it takes any text
// while typing and leaves it to the dialog to refuse what is not an integer.
#pragma once

#include <QDialog>
#include <QSpinBox>
#include <cstdint>

#include "doc/edit_color.h"

class QCheckBox;
class QPushButton;

namespace pava {

class IntegerSpin : public QSpinBox {
  Q_OBJECT
 public:
  explicit IntegerSpin(QWidget* parent = nullptr);
  // The field's text read as an integer; false when it is not one.
  bool ReadInteger(int& value) const;
  // Puts text into the field without a change signal; selectAll selects it.
  void SetFieldText(const QString& text, bool selectAll = false);
  void stepBy(int steps) override;

 signals:
  // The spin button (arrows, Up/Down keys, wheel) moved to value.
  void stepped(int value);
  // The user typed; the text may not be an integer.
  void typed(const QString& text);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString& input) const override;
  // Leaving the field keeps a text that is not an integer, so that the
  // dialog reading it can refuse it.
  void focusOutEvent(QFocusEvent* event) override;
};

class ColorMatrix;
class LuminanceBar;
class ColorSwatch;
class BasicColors;

class CMyColor : public QDialog {
  Q_OBJECT
 public:
  // The dialog opens on the session's entry; its position comes from
  // settings.ColdPos and goes back there when it closes.
  CMyColor(EditColorSession& session, PavaSettings& settings, QWidget* parent = nullptr);
  ~CMyColor() override;

  // The colour in the red, green and blue fields, 0x00RRGGBB.
  uint32_t FieldsRgb() const;
  // Sets the chooser's current colour without touching the palette (the
  // registered message "commdlg_SetRGBColor" of the system's dialog).
  void SetCurrentColor(uint32_t rgb);

  void done(int result) override;
  // Placed at the remembered position, inside the screen, when first shown.
  void setVisible(bool visible) override;

 protected:
 private:
  // The user chose a colour in the matrix, the bar, the basic colours or
  // the hue/saturation/luminance fields: the red, green and blue fields
  // follow and, as their change, drive the preview.
  void ChooseHsl(int hue, int sat, int lum);
  void ChooseRgb(uint32_t rgb);
  // The red, green or blue field was edited.
  void RgbFieldEdited();
  // Shows rgb in every part; hue and saturation stay where they are when
  // the colour leaves them open (greys, black and white).
  void ShowColor(uint32_t rgb, int hue, int sat, int lum);
  void EntryStepped(int value);
  void EntryTyped(const QString& text);
  void ShowEntry();

  EditColorSession& session_;
  PavaSettings& settings_;
  int hue_ = 0, sat_ = 0, lum_ = 0;
  bool placed_ = false;

  BasicColors* basic_ = nullptr;
  ColorMatrix* matrix_ = nullptr;
  LuminanceBar* lumBar_ = nullptr;
  ColorSwatch* swatch_ = nullptr;
  QSpinBox* hueEdit_ = nullptr;
  QSpinBox* satEdit_ = nullptr;
  QSpinBox* lumEdit_ = nullptr;
  QSpinBox* redEdit_ = nullptr;
  QSpinBox* greenEdit_ = nullptr;
  QSpinBox* blueEdit_ = nullptr;
  IntegerSpin* entryEdit_ = nullptr;
  QCheckBox* previewCheck_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// Moves a dialog to its remembered top-left corner, kept inside the
// available geometry of its screen (the program's dialogs that remember
// their position call it when they are first shown).
void PlaceDialog(QWidget* dialog, const DialogPos& remembered);
// The dialog's top-left corner as it is remembered.
DialogPos DialogPosOf(const QWidget* dialog);

// EditColor (index, fromImage) with this dialog, run modally over parent.
// Returns whether the edit was kept (OK).
bool RunColorDialog(QWidget* parent, CPavaDoc& doc, int index, int fromImage);

}  // namespace pava

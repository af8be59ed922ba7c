// CAntiAliasDialog: the modeless anti-alias window "ギザギザ補正". The
// document has already made its preview copy and backup
// (CPavaDoc::BeginAntiAliasPreview); each level button "&0" .. "&3" shows
// the preview for that strength, "ベタ塗りのみ処理" limits it to outlines
// against flat areas, OK keeps the preview (enabled once a level was
// chosen), Cancel, Esc or the close box give back the picture, palette,
// colour count and usage of the start. The window deletes itself when it
// closes and remembers its position in "AdlgPos".
#pragma once

#include <QDialog>

#include "doc/pava_doc.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace pava {

class CAntiAliasDialog : public QDialog {
  Q_OBJECT
 public:
  // Placed at the remembered position, inside the screen, when first shown.
  void setVisible(bool visible) override;
  CAntiAliasDialog(CPavaDoc& doc, QWidget* parent = nullptr);
  ~CAntiAliasDialog() override;

  void accept() override;
  void reject() override;

 signals:
  // The window closed (kept is true after OK); the document is free again.
  void ended(bool kept);

 protected:
 private:
  void LevelClicked(int level);

  CPavaDoc& doc_;
  bool placed_ = false;
  bool ended_ = false;
  QButtonGroup* levels_ = nullptr;
  QCheckBox* flatOnly_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace pava

// CMainFrame: the program's main window. It holds the document, its Qt user
// interface (QtDocUi) and the three views in two nested split windows (the
// left and right image views side by side or stacked, the palette view
// below or beside them), the main toolbar, the colour-count toolbar, the
// fixed-palette correction toolbar, the status bar (pane 0 and the
// fixed-palette pane) and the menus built from the command table. It is the
// frame side of the commands (FrameUi) and what the views ask of the frame
// (ViewHost).
#pragma once

#include <QMainWindow>
#include <QRect>
#include <memory>
#include <string>

#include "doc/commands.h"
#include "doc/pava_doc.h"
#include "doc/ui.h"
#include "views/view_set.h"

class QLabel;
class QTimer;
class QSlider;
class QToolBar;

namespace pava {

class CPavaApp;
class CAntiAliasDialog;
class CColnumBar;
class CDitherDialog;
class CMySplitWnd;
class CModorg;
class CommandActions;
class QtDocUi;

class CMainFrame : public QMainWindow, public FrameUi, public ViewHost {
  Q_OBJECT
 public:
  explicit CMainFrame(CPavaApp& app, QWidget* parent = nullptr);
  ~CMainFrame() override;

  CPavaApp& App() { return app_; }
  CPavaDoc& Doc() { return *doc_; }
  QtDocUi& Ui() { return *ui_; }
  ViewSet& Views() { return *views_; }
  CMySplitWnd* OuterSplit() const { return outer_; }
  CMySplitWnd* InnerSplit() const { return inner_; }
  CColnumBar* ColnumBar() const { return colnumBar_; }
  QToolBar* MainToolBar() const { return mainBar_; }
  QToolBar* CorrectionBar() const { return corrBar_; }
  QSlider* CorrectionSlider() const { return corrSlider_; }
  CommandActions& Actions() { return *actions_; }
  // The correction slider's position (0..127), without applying it.
  void SetCorrectionPosition(int position);

  // Places the window from the remembered rectangle (fitted into the work
  // area) and shows it, maximised when it was closed maximised.
  void ShowAtStart();
  // A file named on the command line: opened as if dropped on the window.
  void OpenFromCommandLine(const QString& path);
  // A dropped file: pictures open (after the save question "Open"), ".act"
  // files load a palette; anything else is ignored.
  void OpenDroppedFile(const QString& path);

  // Runs a command as its menu item, accelerator or toolbar button does.
  void RunCommand(int id);
  // The facts of the views and the frame for the command rules.
  FrameState GatherState() const;
  // True while the document works off the user-interface thread.
  bool LongWorkRunning() const;
  // Evaluates the enable and check rules now / on the next idle moment.
  void UpdateCommandStates();
  void ScheduleCommandUpdate();
  // The toolbar controls' part of the idle update.
  void UpdateControlStates(const FrameState& state);

  // ---- Status bar ----
  void SetPaneText(int pane, const QString& text);
  QString PaneText(int pane) const;

  // ---- Layout ----
  void RememberPaneSizes();
  // Document operation: the pane arrangement for a picture's shape.
  void ArrangePanes(int width, int height);

  // ---- The dithering dialog "擬似階調" ----
  // Its values as its controls hold them (DocUi::ReadDither), and the spread
  // clamped by a mapping written back (DocUi::StoreDitherSpread).
  DitherValues Dither() const;
  void StoreDitherSpread(int spread);
  CDitherDialog* DitherDialog() const { return ditherDialog_; }
  bool DitherDialogShown() const { return ditherShown_; }
  // ---- The modify-original sheet (its own helper plugs it in here) ----
  void DestroyModifySheet();
  QWidget* ModifySheet() const;
  // ---- The anti-alias dialog "ギザギザ補正" while it is open ----
  CAntiAliasDialog* AntiAliasDialog() const { return antiAliasDialog_; }

  // Called by QtDocUi around long work.
  void BeginLongWork();
  void EndLongWork();

  // ---- FrameUi ----
  void SetZoom(int zoom) override;
  void SetSelection(const SelRect& sel) override;
  void FocusRightView() override;
  void ToggleLeftActualSize() override;
  void StopLeftShowingReduced() override;
  void AlignLeftScrollToRight() override;
  void SplitAtCentre() override;
  void ShowDitherDialog(bool show) override;
  void ShowCorrectionBar(bool show) override;
  void ReductionSettingsDialog() override;
  void SaveSettingsDialog() override;
  void DisplaySettingsDialog() override;
  void OpenModifyOriginalSheet(bool ditherWasShown, int savedScroll) override;
  void OpenAntiAliasDialog() override;
  void OpenHomePage() override;
  void Help(int command) override;
  void Exit() override;

  // ---- ViewHost ----
  void SetStatusText(std::string_view text) override;
  void KeepPaneProportions() override;
  bool ActivatedByClick() const override { return activatedByClick_; }
  void EditPaletteColor(int index) override;
  void EditImageColor(int index) override;
  void LeftSelectionEdited(const SelRect& sel) override;
  void CommandStatesChanged() override { ScheduleCommandUpdate(); }

 protected:
  void closeEvent(QCloseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject*, QEvent*) override;

 private:
  void CreateBars();
  void CreatePanes();
  void ResizeSliders();
  void StoreWindowRect();
  void KeepPaneProportionsNow();
  void OuterPanesMoved();
  void ShowPrompt(const QString& prompt);

  CPavaApp& app_;
  std::unique_ptr<QtDocUi> ui_;
  std::unique_ptr<CPavaDoc> doc_;
  std::unique_ptr<ViewSet> views_;
  CommandActions* actions_ = nullptr;
  CMySplitWnd* outer_ = nullptr;
  CMySplitWnd* inner_ = nullptr;
  QToolBar* mainBar_ = nullptr;
  CColnumBar* colnumBar_ = nullptr;
  QToolBar* corrBar_ = nullptr;
  QSlider* corrSlider_ = nullptr;
  QLabel* pane0_ = nullptr;
  QLabel* paneFixed_ = nullptr;
  QString paneText0_;  // pane 0's own text (a prompt may cover it)
  bool prompting_ = false;
  // The dithering dialog, created hidden with the frame, and whether it is shown.
  CDitherDialog* ditherDialog_ = nullptr;
  bool ditherShown_ = false;
  bool corrShown_ = false;
  QRect lastClient_;
  int remembered_[4] = {0, 0, 0, 0};  // outer first, outer second, inner first, inner second
  // The modify-original sheet "原画加工" while it is open.
  CModorg* modifySheet_ = nullptr;
  // Placeholder of the anti-alias dialog: a tool window whose closing cancels
  // the preview (the real window replaces it).
  CAntiAliasDialog* antiAliasDialog_ = nullptr;
  bool activatedByClick_ = false;
  bool panesPlaced_ = false;
  bool keepQueued_ = false;
  bool clipboardHasPicture_ = false;
  QTimer* idleFallback_ = nullptr;
};

}  // namespace pava

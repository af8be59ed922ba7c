#include "app/main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/antialias_dialog.h"
#include "app/colnum_bar.h"
#include "app/command_actions.h"
#include "app/dither_dialog.h"
#include "app/modify_sheet.h"
#include "app/pava_app.h"
#include "app/qt_doc_ui.h"
#include "app/shell_parts.h"
#include "app/split_window.h"
#include "views/color_dialog.h"
#include "views/geometry/shell_geometry.h"

namespace pava {
namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// What a dropped file is, by its extension.
enum class DropKind { Picture, Palette, Other };
DropKind KindOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "bmp" || ext == "png" || ext == "gif" || ext == "jpg" || ext == "jpe" || ext == "jpeg")
    return DropKind::Picture;
  if (ext == "act") return DropKind::Palette;
  return DropKind::Other;
}

}  // namespace

CMainFrame::CMainFrame(CPavaApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QStringLiteral("Pavatinto"));
  setWindowIcon(AppIcon());
  ui_ = std::make_unique<QtDocUi>(*this);
  doc_ = std::make_unique<CPavaDoc>(*ui_, &app_.settings);
  ui_->SetAbortFlag(&doc_->reducer.abortFlag);
  views_ = CreateViewSet(*doc_, *this);

  actions_ = new CommandActions(*this);
  actions_->BuildMenus(menuBar());
  CreateBars();
  CreatePanes();

  // The dithering dialog, hidden until its command shows it: the area from
  // "DitherArea", spread 75. "変換" re-dithers at once, "閉じる" hides it.
  ditherDialog_ = new CDitherDialog(app_.settings, this);
  connect(ditherDialog_, &CDitherDialog::convertRequested, this, [this] {
    if (LongWorkRunning() || !IsCommandEnabled(ID_DITHER_DIALOG, *doc_, GatherState())) return;
    doc_->DitherNow();
    UpdateCommandStates();
  });
  connect(ditherDialog_, &CDitherDialog::closedByUser, this, [this] {
    ditherShown_ = false;
    UpdateCommandStates();
  });

  setAcceptDrops(true);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    clipboardHasPicture_ = QtDocUi::MimeHasPicture(QGuiApplication::clipboard()->mimeData());
    ScheduleCommandUpdate();
  });
  clipboardHasPicture_ = QtDocUi::MimeHasPicture(QGuiApplication::clipboard()->mimeData());
  // Besides the updates after input, commands and long work, the rules are
  // looked at now and then (the clipboard or a timer may change what they see).
  idleFallback_ = new QTimer(this);
  idleFallback_->setInterval(500);
  connect(idleFallback_, &QTimer::timeout, this, &CMainFrame::ScheduleCommandUpdate);
  idleFallback_->start();
  UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
  // The views go before the document they show.
  delete antiAliasDialog_;  // cancels a preview still open, while the views exist
  delete takeCentralWidget();
  delete modifySheet_;
  views_.reset();
  doc_.reset();
}

void CMainFrame::CreateBars() {
  const QSize iconSize(18, 18);
  mainBar_ = addToolBar(QStringLiteral("ツールバー"));
  mainBar_->setObjectName(QStringLiteral("MainToolBar"));
  mainBar_->setIconSize(iconSize);
  actions_->FillToolBar(mainBar_, MainToolbar(), [](int) {});

  colnumBar_ = new CColnumBar(*this, QStringLiteral("色数"));
  colnumBar_->setIconSize(iconSize);
  addToolBarBreak();
  addToolBar(colnumBar_);
  actions_->FillToolBar(colnumBar_, ColnumToolbar(), [this](int id) {
    QWidget* w = id == ID_COLNUM_BOX ? static_cast<QWidget*>(colnumBar_->Box())
                                     : static_cast<QWidget*>(colnumBar_->Slider());
    w->setAccessibleName(CommandName(id));
    w->setToolTip(CommandName(id));
    w->setStatusTip(Q(CommandPrompt(id)));
    colnumBar_->addWidget(w);
  });

  corrBar_ = new QToolBar(QStringLiteral("固定パレット補正"), this);
  corrBar_->setObjectName(QStringLiteral("CorrectionToolBar"));
  corrBar_->setIconSize(iconSize);
  corrBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBarBreak();
  addToolBar(corrBar_);
  corrSlider_ = new QSlider(Qt::Horizontal, corrBar_);
  corrSlider_->setObjectName(QStringLiteral("CorrectionSlider"));
  corrSlider_->setRange(0, 127);
  corrSlider_->setTickPosition(QSlider::TicksBelow);
  corrSlider_->setTickInterval(8);
  corrSlider_->setPageStep(8);
  corrSlider_->setSingleStep(1);
  corrSlider_->setValue(0);
  corrSlider_->setFixedWidth(200);
  actions_->FillToolBar(corrBar_, CorrectionToolbar(), [this](int id) {
    corrSlider_->setAccessibleName(CommandName(id));
    corrSlider_->setToolTip(CommandName(id));
    corrSlider_->setStatusTip(Q(CommandPrompt(id)));
    corrBar_->addWidget(corrSlider_);
  });
  // The correction applies where the slider is let go, in fixed-palette mode.
  auto applyCorrection = [this] {
    if (LongWorkRunning() || !doc_->fixedPalMode) return;
    if (!IsCommandEnabled(ID_CORR_SLIDER, *doc_, GatherState())) return;
    doc_->ApplyCorrection(corrSlider_->value());
    UpdateCommandStates();
  };
  connect(corrSlider_, &QSlider::sliderReleased, this, applyCorrection);
  corrSlider_->installEventFilter(this);
  corrBar_->hide();

  pane0_ = new QLabel(this);
  pane0_->setObjectName(QStringLiteral("StatusPane0"));
  pane0_->setAccessibleName(QStringLiteral("ステータス"));
  statusBar()->addWidget(pane0_, 1);
  paneFixed_ = new QLabel(this);
  paneFixed_->setObjectName(QStringLiteral("StatusPaneFixed"));
  paneFixed_->setAccessibleName(QStringLiteral("固定パレット"));
  paneFixed_->setMinimumWidth(
      paneFixed_->fontMetrics().horizontalAdvance(QStringLiteral("固定パレット　256 / 256 / 256")) +
      8);
  statusBar()->addPermanentWidget(paneFixed_);
}

void CMainFrame::CreatePanes() {
  outer_ = new CMySplitWnd(kSplitStacked, this);
  outer_->setObjectName(QStringLiteral("OuterSplit"));
  inner_ = new CMySplitWnd(kSplitSideBySide, outer_);
  inner_->setObjectName(QStringLiteral("InnerSplit"));
  outer_->SetMinimum(kSplitMinimum);
  inner_->SetMinimum(kSplitMinimum);
  inner_->SetPanes(views_->LeftView(), views_->RightView());
  outer_->SetPanes(inner_, views_->PaletteView());
  setCentralWidget(outer_);
  connect(outer_, &CMySplitWnd::PanesMoved, this, &CMainFrame::OuterPanesMoved);
  connect(inner_, &CMySplitWnd::PanesMoved, this, &CMainFrame::RememberPaneSizes);
  if (QWidget* right = views_->RightView()) right->installEventFilter(this);
  outer_->installEventFilter(this);
}

void CMainFrame::ShowAtStart() {
  const PavaSettings& s = app_.settings;
  const Rect r = FitWindowRect(s.WinRect.AsRect(), app_.WorkArea());
  // The stored corner is the corner of the whole window, its frame included,
  // so that a window manager's title bar stays on the screen; the size is
  // the client's.
  resize(r.Width(), r.Height());
  move(r.left, r.top);
  if (s.WinRect.maxim)
    showMaximized();
  else
    show();
}

void CMainFrame::OpenFromCommandLine(const QString& path) {
  OpenDroppedFile(path);
}

void CMainFrame::OpenDroppedFile(const QString& path) {
  const DropKind kind = KindOf(path);
  if (kind == DropKind::Other) return;
  // Deferred, so that no message box opens inside the caller (the drop).
  QTimer::singleShot(0, this, [this, path, kind] {
    if (LongWorkRunning()) {
      OpenDroppedFile(path);  // the document is busy: try again when it is done
      return;
    }
    const std::string p = path.toStdString();
    if (kind == DropKind::Picture) {
      if (doc_->busyMode != 0) return;
      if (doc_->ConfirmSave(AlertSwitch::Open) == 1) doc_->OpenPicture(p);
    } else {
      doc_->LoadPaletteFile(p);
    }
    UpdateCommandStates();
  });
}

void CMainFrame::RunCommand(int id) {
  if (LongWorkRunning()) return;
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  CommandContext ctx{*doc_, *this, GatherState(),
                     Modifiers{(mods & Qt::AltModifier) != 0, (mods & Qt::ShiftModifier) != 0}};
  ExecuteCommand(id, ctx);
  UpdateCommandStates();
}

FrameState CMainFrame::GatherState() const {
  FrameState s;
  s.leftZoom = views_->LeftZoom();
  s.rightZoom = views_->RightZoom();
  s.leftShowsReduced = views_->LeftShowsReduced();
  s.ditherDialogShown = ditherShown_;
  s.correctionBarShown = corrShown_;
  s.clipboardHasDib = clipboardHasPicture_;
  return s;
}

bool CMainFrame::LongWorkRunning() const {
  return ui_ && ui_->Working();
}

void CMainFrame::UpdateCommandStates() {
  if (actions_) actions_->Update();
}

void CMainFrame::ScheduleCommandUpdate() {
  if (actions_) actions_->Schedule();
}

void CMainFrame::UpdateControlStates(const FrameState& state) {
  if (!colnumBar_ || !corrSlider_) return;
  colnumBar_->SetControlsEnabled(IsCommandEnabled(ID_COLNUM_BOX, *doc_, state));
  const bool corr = IsCommandEnabled(ID_CORR_SLIDER, *doc_, state);
  if (corrSlider_->isEnabled() != corr) corrSlider_->setEnabled(corr);
}

void CMainFrame::SetCorrectionPosition(int position) {
  if (!corrSlider_) return;
  const QSignalBlocker block(corrSlider_);
  corrSlider_->setValue(position);
}

// ---- Status bar ----

void CMainFrame::SetPaneText(int pane, const QString& text) {
  if (pane == kStatusPaneMain) {
    paneText0_ = text;
    if (!prompting_) {
      pane0_->setText(text);
      // A progress text must be seen now, even while the document works.
      pane0_->repaint();
    }
  } else if (pane == kStatusPaneFixed) {
    paneFixed_->setText(text);
  }
}

QString CMainFrame::PaneText(int pane) const {
  if (pane == kStatusPaneMain) return paneText0_;
  if (pane == kStatusPaneFixed) return paneFixed_->text();
  return {};
}

void CMainFrame::ShowPrompt(const QString& prompt) {
  // A highlighted menu item or a button under the pointer shows its prompt
  // in pane 0; the pane's own text comes back when it goes.
  prompting_ = !prompt.isEmpty();
  pane0_->setText(prompting_ ? prompt : paneText0_);
}

void CMainFrame::SetStatusText(std::string_view text) {
  SetPaneText(kStatusPaneMain, Q(text));
}

// ---- Layout ----

void CMainFrame::RememberPaneSizes() {
  // A split window with no room (the frame shrunk to nothing, or the outer
  // bar dropped onto the image views) keeps the sizes it had before, so that
  // its panes get their shares back when it has room again.
  if (outer_->PaneSpace() > 0) {
    remembered_[0] = outer_->Position();
    remembered_[1] = outer_->SecondSize();
  }
  if (inner_->PaneSpace() > 0) {
    remembered_[2] = inner_->Position();
    remembered_[3] = inner_->SecondSize();
  }
}

void CMainFrame::OuterPanesMoved() {
  // The bar between the image views and the palette was moved or flipped:
  // the two image views keep their shares of the room they have now (a flip
  // from palette below to palette beside leaves them far narrower, and the
  // bar between them would otherwise push the right view out of sight).
  const int first = remembered_[2], second = remembered_[3];
  if (first + second > 0 && inner_->PaneSpace() > 0) {
    inner_->SetPosition(KeptFirstSize(first, second, inner_->Position(), inner_->PaneSpace()));
    inner_->LayoutPanes();
  }
  RememberPaneSizes();
}

void CMainFrame::KeepPaneProportions() {
  // Called while the panes are being resized: the new sizes are given once
  // that layout has finished.
  if (keepQueued_) return;
  keepQueued_ = true;
  QMetaObject::invokeMethod(this, &CMainFrame::KeepPaneProportionsNow, Qt::QueuedConnection);
}

void CMainFrame::KeepPaneProportionsNow() {
  keepQueued_ = false;
  if (!panesPlaced_ || rect() == lastClient_) return;
  lastClient_ = rect();
  CMySplitWnd* splits[2] = {outer_, inner_};
  for (int i = 0; i < 2; ++i) {
    const int first = remembered_[2 * i], second = remembered_[2 * i + 1];
    if (first == 0 && second == 0) continue;
    CMySplitWnd* s = splits[i];
    s->SetPosition(KeptFirstSize(first, second, s->Position(), s->PaneSpace()));
    s->LayoutPanes();
  }
  RememberPaneSizes();
}

void CMainFrame::ArrangePanes(int width, int height) {
  const Arrangement a =
      ChooseArrangement(outer_->width(), outer_->height(), outer_->Orientation(),
                        outer_->SecondSize(), inner_->Orientation(), width, height);
  if (a.outerOrientation >= 0) {
    outer_->SetOrientation(a.outerOrientation);
    outer_->SetPosition(a.outerPosition);
    outer_->LayoutPanes();
  }
  if (a.innerOrientation >= 0) {
    inner_->SetOrientation(a.innerOrientation);
    inner_->SetPosition(a.innerPosition);
    inner_->LayoutPanes();
  }
  SplitAtCentre();
}

void CMainFrame::SplitAtCentre() {
  inner_->SetPosition((inner_->Position() + inner_->SecondSize()) / 2);
  inner_->LayoutPanes();
  RememberPaneSizes();
}

void CMainFrame::ResizeSliders() {
  if (!colnumBar_ || !corrSlider_) return;
  const int w = ColnumSliderWidth(colnumBar_->width());
  colnumBar_->SetSliderWidth(w);
  corrSlider_->setFixedWidth(w);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!isMinimized()) ResizeSliders();
}

// ---- Long work ----

void CMainFrame::BeginLongWork() {
  views_->FreezeDisplay(true);
}

void CMainFrame::EndLongWork() {
  views_->FreezeDisplay(false);
  UpdateCommandStates();
}

// ---- FrameUi ----

void CMainFrame::SetZoom(int zoom) {
  views_->SetZoom(zoom);
}
void CMainFrame::SetSelection(const SelRect& sel) {
  views_->SetSelection(sel);
}
void CMainFrame::FocusRightView() {
  views_->FocusRightView();
}
void CMainFrame::ToggleLeftActualSize() {
  views_->ToggleLeftActualSize();
}
void CMainFrame::StopLeftShowingReduced() {
  views_->StopLeftShowingReduced();
}
void CMainFrame::AlignLeftScrollToRight() {
  views_->AlignLeftScrollToRight();
}

void CMainFrame::ShowDitherDialog(bool show) {
  ditherShown_ = show;
  if (show)
    ditherDialog_->ShowDialog();
  else
    ditherDialog_->HideDialog();
}

DitherValues CMainFrame::Dither() const {
  return ditherDialog_->Values();
}

void CMainFrame::StoreDitherSpread(int spread) {
  ditherDialog_->StoreSpread(spread);
}

void CMainFrame::ShowCorrectionBar(bool show) {
  corrShown_ = show;
  corrBar_->setVisible(show);
}

void CMainFrame::ReductionSettingsDialog() {
  RunReductionSettingsDialog(this, app_.settings);
}
void CMainFrame::SaveSettingsDialog() {
  RunSaveSettingsDialog(this, app_.settings);
}
void CMainFrame::DisplaySettingsDialog() {
  RunDisplaySettingsDialog(this, app_.settings);
}

void CMainFrame::OpenModifyOriginalSheet(bool ditherWasShown, int savedScroll) {
  ModifySheetLinks links;
  links.showCropRect = [this](const SelRect& sel, bool shown) {
    views_->SetLeftSelection(sel, shown);
  };
  // The left view insets its first crop rectangle from the picture it draws.
  links.initialCropRect = [this] {
    views_->SetLeftSelection(SelRect{}, true);
    return views_->LeftSelection();
  };
  links.closed = [this](bool ditherWasShown) {
    modifySheet_ = nullptr;
    if (ditherWasShown) ShowDitherDialog(true);
    UpdateCommandStates();
  };
  modifySheet_ = new CModorg(*doc_, std::move(links), ditherWasShown, savedScroll, this);
  modifySheet_->show();
}

QWidget* CMainFrame::ModifySheet() const {
  return modifySheet_;
}

void CMainFrame::DestroyModifySheet() {
  if (modifySheet_) modifySheet_->End();
}

void CMainFrame::OpenAntiAliasDialog() {
  antiAliasDialog_ = new CAntiAliasDialog(*doc_, this);
  connect(antiAliasDialog_, &CAntiAliasDialog::ended, this, [this] {
    antiAliasDialog_ = nullptr;
    UpdateCommandStates();
  });
  antiAliasDialog_->show();
}

void CMainFrame::OpenHomePage() {
  QDesktopServices::openUrl(QUrl(HomePageUrl()));
}

void CMainFrame::Help(int command) {
  ShowHelp(this, command);
}

void CMainFrame::Exit() {
  close();
}

// ---- ViewHost ----

void CMainFrame::EditPaletteColor(int index) {
  if (LongWorkRunning()) return;
  RunColorDialog(this, *doc_, index, 0);
  UpdateCommandStates();
}

void CMainFrame::EditImageColor(int index) {
  if (LongWorkRunning()) return;
  RunColorDialog(this, *doc_, index, 1);
  UpdateCommandStates();
}

void CMainFrame::LeftSelectionEdited(const SelRect& sel) {
  // The modify-original sheet's crop fields follow the dragged rectangle.
  if (modifySheet_) modifySheet_->CropRectDragged(sel);
}

// ---- Events ----

void CMainFrame::closeEvent(QCloseEvent* e) {
  if (LongWorkRunning() || doc_->SaveModified() == 0) {
    e->ignore();
    return;
  }
  // An open modify-original sheet ends first, so that its position, the
  // rotation background and linked scrolling are saved with the settings.
  if (modifySheet_) modifySheet_->End();
  // An open anti-alias window is cancelled, so that its position is saved too.
  if (antiAliasDialog_) antiAliasDialog_->reject();
  StoreWindowRect();
  e->accept();
}

void CMainFrame::StoreWindowRect() {
  // The frame's corner and the client's size, as ShowAtStart takes them.
  const QPoint at = frameGeometry().topLeft();
  const QSize size = geometry().size();
  const ClosedWindow c =
      WindowRectOnClose(Rect{at.x(), at.y(), at.x() + size.width(), at.y() + size.height()},
                        isMinimized(), isMaximized());
  WinRectSetting& w = app_.settings.WinRect;
  w.left = c.rect.left;
  w.top = c.rect.top;
  w.right = c.rect.right;
  w.bottom = c.rect.bottom;
  w.maxim = c.maxim;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  e->acceptProposedAction();
  // Only the first file counts.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  OpenDroppedFile(urls.first().toLocalFile());
}

bool CMainFrame::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    ShowPrompt(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  if (e->type() == QEvent::WindowActivate)
    activatedByClick_ = QGuiApplication::mouseButtons() != Qt::NoButton;
  return QMainWindow::event(e);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize) {
    if (watched == outer_ && !panesPlaced_ && outer_->width() > 0 && outer_->height() > 0) {
      // The start layout, once the client area has its size.
      const int clientH = height() - (menuBar() ? menuBar()->height() : 0);
      outer_->SetPosition(InitialOuterPosition(clientH));
      inner_->SetPosition(InitialInnerPosition(inner_->Orientation(), width(), clientH));
      outer_->LayoutPanes();
      inner_->LayoutPanes();
      panesPlaced_ = true;
      lastClient_ = rect();
      RememberPaneSizes();
    } else if (views_ && watched == views_->RightView()) {
      KeepPaneProportions();
    }
  }
  if (watched == corrSlider_ && e->type() == QEvent::Enter &&
      QGuiApplication::mouseButtons() == Qt::NoButton && isActiveWindow())
    corrSlider_->setFocus(Qt::MouseFocusReason);
  if (watched == corrSlider_ && !corrSlider_->isSliderDown() &&
      (e->type() == QEvent::KeyRelease || e->type() == QEvent::MouseButtonRelease)) {
    const bool key = e->type() == QEvent::KeyRelease;
    if (!key || !static_cast<QKeyEvent*>(e)->isAutoRepeat())
      QTimer::singleShot(0, this, [this] {
        if (corrSlider_->isSliderDown() || LongWorkRunning() || !doc_->fixedPalMode) return;
        if (corrSlider_->value() == doc_->reducer.state().corrMargin) return;
        if (!IsCommandEnabled(ID_CORR_SLIDER, *doc_, GatherState())) return;
        doc_->ApplyCorrection(corrSlider_->value());
        UpdateCommandStates();
      });
  }
  return QMainWindow::eventFilter(watched, e);
}

}  // namespace pava

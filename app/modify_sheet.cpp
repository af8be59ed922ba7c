// The modify-original sheet and its three pages. The pages parse their
// fields, let doc/modify_pages.h work out what the fields become, refill
// them and drive the document's preview operations; the pixels are made by
// CPavaDoc::MakePreview and applied by CPavaDoc::ApplyPreview.
#include "app/modify_sheet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "doc/modify_pages.h"
#include "doc/pava_doc.h"
#include "doc/window_place.h"
#include "modify/modify_image.h"
#include "res/strings.h"
#include "views/dialog_frame.h"

namespace pava {

namespace {

const QString kOkText = QStringLiteral("Ｏ　Ｋ");

// A number field: its edit and the value it last held, which a text that
// does not parse gives back.
struct NumberField {
  QLineEdit* edit = nullptr;
  bool isSigned = false;
  int64_t value = 0;
};

QLineEdit* MakeEdit(QWidget* parent, const QString& accessibleName, int digits) {
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(accessibleName);
  edit->setAlignment(Qt::AlignRight);
  edit->setMaxLength(12);
  const int w = edit->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('0')));
  edit->setFixedWidth(w + 16);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// The framed swatch that shows the rotation background colour.
class ColourSwatch : public QFrame {
 public:
  explicit ColourSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFixedSize(40, 22);
    setAccessibleName(QStringLiteral("背景色の見本"));
  }
  void SetColour(const QColor& c) {
    colour_ = c;
    setAccessibleDescription(c.name());
    update();
  }
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.fillRect(contentsRect(), colour_);
  }

 private:
  QColor colour_{255, 255, 255};
};

std::optional<QColor> StandardColourDialog(const QColor& initial, QWidget* parent) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, QColor(200, 200, 200));
  QColorDialog dialog(initial, parent);
  dialog.setWindowTitle(QStringLiteral("色の設定"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedColor();
}

}  // namespace

// ---- The page base: OK button, delayed recompute, Return ----

class ModifyPage : public QWidget {
 public:
  ModifyPage(CModorg& sheet, CPavaDoc& doc) : QWidget(sheet.tabs_), sheet_(sheet), doc_(doc) {
    ok_ = new QPushButton(kOkText, this);
    ok_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, [this] {
      const DocCall call(sheet_);
      Apply();
    });
    delay_.setSingleShot(true);
    delay_.setInterval(CModorg::kRecomputeDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] {
      // A preview still being made (the document may run it as long work
      // with the event loop going on): try again after another delay.
      if (sheet_.docCalls_ > 0) {
        delay_.start();
        return;
      }
      const DocCall call(sheet_);
      Recompute();
    });
  }

  virtual void SetActive() = 0;
  virtual void KillActive() = 0;
  virtual QLineEdit* FirstField() const = 0;

  // Return on the page: OK now when it is enabled, else as soon as the
  // pending recompute enables it.
  void ReturnPressed() {
    if (ok_->isEnabled())
      ok_->click();
    else if (delay_.isActive())
      okWanted_ = true;
  }

  QPushButton* Ok() const { return ok_; }

 protected:
  virtual void Recompute() = 0;
  virtual void Apply() = 0;

  // Every accepted edit: OK off until the recompute 800 ms after the last one.
  void StartDelay() {
    ok_->setEnabled(false);
    okWanted_ = false;
    delay_.start();
  }
  void StopDelay() {
    delay_.stop();
    okWanted_ = false;
  }
  void EnableOk(bool enabled) {
    ok_->setEnabled(enabled);
    if (enabled && okWanted_) {
      okWanted_ = false;
      ok_->click();
    } else if (!enabled) {
      okWanted_ = false;
    }
  }

  void Focus(QLineEdit* edit) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
  }

  // Refills a field when its text differs from the value (so that the caret
  // of the field being typed in stays where it is).
  void Show(NumberField& f, int64_t v) {
    f.value = v;
    const QString text = QString::number(v);
    if (f.edit->text() != text) SetText(f.edit, text);
  }

  // Calls `handler` with the new text of an edit whenever it changes, by
  // typing, pasting, undo or a text set from outside (an accessibility
  // client), but not when the page refills the field itself.
  template <typename Handler>
  void OnChange(QLineEdit* edit, Handler handler) {
    connect(edit, &QLineEdit::textChanged, this, [this, handler](const QString& text) {
      if (refilling_ == 0) handler(text);
    });
  }

  // The value the user typed into f, or nullopt after the framework's message,
  // with the previous value put back.
  std::optional<int64_t> Accept(NumberField& f, const QString& typed) {
    // Full-width digits and signs typed with an input method count as digits.
    const std::string text = typed.normalized(QString::NormalizationForm_KC).toStdString();
    const std::optional<int64_t> v = f.isSigned ? ParseSignedField(text) : ParseUnsignedField(text);
    if (v) return v;
    doc_.Ui().Message(LoadString(f.isSigned ? IDS_PARSE_INT : IDS_PARSE_UINT));
    SetText(f.edit, QString::number(f.value));
    f.edit->selectAll();
    return std::nullopt;
  }

  void SetText(QLineEdit* edit, const QString& text) {
    ++refilling_;
    edit->setText(text);
    --refilling_;
  }

  const ModifySheetLinks& Links() const { return sheet_.links_; }

  // Held around every document operation the page starts. The document may
  // end the sheet from inside one (ApplyPreview closes it), perhaps within an
  // event loop of its own; the sheet is deleted only once the outermost
  // operation has returned to the page.
  class DocCall {
   public:
    explicit DocCall(CModorg& sheet) : sheet_(sheet) { ++sheet_.docCalls_; }
    ~DocCall() {
      if (--sheet_.docCalls_ == 0 && sheet_.ended_) sheet_.deleteLater();
    }
    DocCall(const DocCall&) = delete;
    DocCall& operator=(const DocCall&) = delete;

   private:
    CModorg& sheet_;
  };

  CModorg& sheet_;
  CPavaDoc& doc_;
  QPushButton* ok_ = nullptr;
  QTimer delay_;
  bool okWanted_ = false;
  int refilling_ = 0;  // the page is writing into its own fields
};

namespace {

// ---- 拡大・縮小 ----

class CResizePage : public ModifyPage {
 public:
  CResizePage(CModorg& sheet, CPavaDoc& doc) : ModifyPage(sheet, doc) {
    width_.edit = MakeEdit(this, QStringLiteral("幅"), 5);
    widthPercent_.edit = MakeEdit(this, QStringLiteral("幅 ％"), 6);
    height_.edit = MakeEdit(this, QStringLiteral("高さ"), 5);
    heightPercent_.edit = MakeEdit(this, QStringLiteral("高さ ％"), 6);
    keepAspect_ = new QCheckBox(QStringLiteral("縦横比固定"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, QStringLiteral("幅"), width_.edit), 0, 0);
    grid->addWidget(width_.edit, 0, 1);
    grid->addWidget(MakeLabel(this, QStringLiteral("ﾋﾟｸｾﾙ")), 0, 2);
    grid->addWidget(widthPercent_.edit, 0, 3);
    grid->addWidget(MakeLabel(this, QStringLiteral("％"), widthPercent_.edit), 0, 4);
    grid->addWidget(MakeLabel(this, QStringLiteral("高さ"), height_.edit), 1, 0);
    grid->addWidget(height_.edit, 1, 1);
    grid->addWidget(MakeLabel(this, QStringLiteral("ﾋﾟｸｾﾙ")), 1, 2);
    grid->addWidget(heightPercent_.edit, 1, 3);
    grid->addWidget(MakeLabel(this, QStringLiteral("％"), heightPercent_.edit), 1, 4);
    grid->setColumnStretch(5, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(keepAspect_);
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    auto* page = new QVBoxLayout(this);
    page->addLayout(grid);
    page->addStretch(1);
    page->addLayout(bottom);

    Wire(width_, ResizeField::Width);
    Wire(height_, ResizeField::Height);
    Wire(widthPercent_, ResizeField::WidthPercent);
    Wire(heightPercent_, ResizeField::HeightPercent);
    connect(keepAspect_, &QCheckBox::toggled, this, [this](bool on) { fields_.keepAspect = on; });
  }

  void SetActive() override {
    StopDelay();
    fields_ = ResizeStart(doc_.imgWidth, doc_.imgHeight);
    keepAspect_->setChecked(true);
    Fill();
    ok_->setEnabled(false);
    Focus(width_.edit);
  }

  void KillActive() override {
    StopDelay();
    doc_.CancelPreview();
  }

  QLineEdit* FirstField() const override { return width_.edit; }

 protected:
  void Recompute() override {
    doc_.previewWidth = static_cast<int>(fields_.newWidth);
    doc_.previewHeight = static_cast<int>(fields_.newHeight);
    doc_.MakePreview(kModifyResize);
    EnableOk(true);
  }

  void Apply() override { doc_.ApplyPreview(kModifyResize); }

 private:
  void Wire(NumberField& f, ResizeField which) {
    OnChange(f.edit, [this, &f, which](const QString& text) {
      const std::optional<int64_t> v = Accept(f, text);
      if (!v) return;
      f.value = *v;
      switch (which) {
        case ResizeField::Width:
          fields_.newWidth = *v;
          break;
        case ResizeField::Height:
          fields_.newHeight = *v;
          break;
        case ResizeField::WidthPercent:
          fields_.widthPercent = *v;
          break;
        case ResizeField::HeightPercent:
          fields_.heightPercent = *v;
          break;
      }
      fields_ = ResizeEdited(fields_, which, doc_.imgWidth, doc_.imgHeight);
      Fill();
      StartDelay();
    });
  }

  void Fill() {
    Show(width_, fields_.newWidth);
    Show(height_, fields_.newHeight);
    Show(widthPercent_, fields_.widthPercent);
    Show(heightPercent_, fields_.heightPercent);
  }

  NumberField width_, height_, widthPercent_, heightPercent_;
  QCheckBox* keepAspect_ = nullptr;
  ResizeFields fields_;
};

// ---- 回転 ----

class CRotatePage : public ModifyPage {
 public:
  CRotatePage(CModorg& sheet, CPavaDoc& doc) : ModifyPage(sheet, doc) {
    angle_.edit = MakeEdit(this, QStringLiteral("角度"), 4);
    angle_.isSigned = true;
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(QStringLiteral("角度（スライダー）"));
    slider_->setRange(kAngleMin, kAngleMax);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(kAngleTick);
    slider_->setPageStep(kAngleTick);
    slider_->setSingleStep(kAngleLine);
    slider_->setMinimumWidth(200);
    swatch_ = new ColourSwatch(this);
    background_ = new QPushButton(QStringLiteral("背景色"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(MakeLabel(this, QStringLiteral("角度"), angle_.edit));
    top->addWidget(angle_.edit);
    top->addWidget(slider_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(swatch_);
    bottom->addWidget(background_);
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addStretch(1);
    page->addLayout(bottom);

    OnChange(angle_.edit, [this](const QString& t) { Typed(t); });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
      Show(angle_, v);
      // A drag previews when it ends; keys, clicks and the wheel at once.
      if (!slider_->isSliderDown()) Commit();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { Commit(); });
    connect(background_, &QPushButton::clicked, this, [this] { ChooseBackground(); });
  }

  void SetActive() override {
    StopDelay();
    doc_.rotAngle = 0;
    Show(angle_, 0);
    MoveSlider(0);
    swatch_->SetColour(Background());
    ok_->setEnabled(false);
    background_->setEnabled(true);
    Focus(angle_.edit);
  }

  void KillActive() override {
    StopDelay();
    doc_.CancelPreview();
  }

  QLineEdit* FirstField() const override { return angle_.edit; }

 protected:
  void Recompute() override {
    const RotSize size = RotatedSize(doc_.imgWidth, doc_.imgHeight, static_cast<int>(angle_.value));
    doc_.previewWidth = size.width;
    doc_.previewHeight = size.height;
    angle_.edit->selectAll();
    doc_.MakePreview(kModifyRotate);
    background_->setEnabled(true);
    EnableOk(true);
  }

  void Apply() override { doc_.ApplyPreview(kModifyRotate); }

 private:
  QColor Background() const {
    return QColor(doc_.rotBackground.r, doc_.rotBackground.g, doc_.rotBackground.b);
  }

  void MoveSlider(int v) {
    const QSignalBlocker block(slider_);
    slider_->setValue(v);
  }

  void Typed(const QString& text) {
    // The user is on the way to a negative number.
    if (text.normalized(QString::NormalizationForm_KC).trimmed() == QLatin1String("-")) return;
    const std::optional<int64_t> v = Accept(angle_, text);
    if (!v) return;
    const int angle = WrapAngle(*v);
    Show(angle_, angle);
    MoveSlider(angle);
    doc_.rotAngle = angle;
    background_->setEnabled(false);
    StartDelay();
  }

  // The end of a slider move: the preview follows at once.
  void Commit() {
    StopDelay();
    doc_.rotAngle = static_cast<int>(angle_.value);
    ok_->setEnabled(false);
    background_->setEnabled(false);
    const DocCall call(sheet_);
    Recompute();
  }

  void ChooseBackground() {
    const std::function<std::optional<QColor>(const QColor&, QWidget*)> choose =
        Links().chooseColour ? Links().chooseColour : StandardColourDialog;
    const std::optional<QColor> c = choose(Background(), &sheet_);
    if (!c || !c->isValid() || sheet_.Ended()) return;
    doc_.rotBackground =
        RotBgColour{static_cast<uint8_t>(c->red()), static_cast<uint8_t>(c->green()),
                    static_cast<uint8_t>(c->blue())};
    swatch_->SetColour(Background());
    StopDelay();
    doc_.rotAngle = static_cast<int>(angle_.value);
    const DocCall call(sheet_);
    Recompute();
  }

  NumberField angle_;
  QSlider* slider_ = nullptr;
  ColourSwatch* swatch_ = nullptr;
  QPushButton* background_ = nullptr;
};

// ---- 切り抜き ----

class CCropPage : public ModifyPage {
 public:
  CCropPage(CModorg& sheet, CPavaDoc& doc) : ModifyPage(sheet, doc) {
    x_.edit = MakeEdit(this, QStringLiteral("始点 X"), 5);
    y_.edit = MakeEdit(this, QStringLiteral("始点 Y"), 5);
    width_.edit = MakeEdit(this, QStringLiteral("幅"), 5);
    height_.edit = MakeEdit(this, QStringLiteral("高さ"), 5);
    for (NumberField* f : {&x_, &y_, &width_, &height_}) f->isSigned = true;

    auto* grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, QStringLiteral("始点 X"), x_.edit), 0, 0);
    grid->addWidget(x_.edit, 0, 1);
    grid->addWidget(MakeLabel(this, QStringLiteral("幅"), width_.edit), 0, 2);
    grid->addWidget(width_.edit, 0, 3);
    grid->addWidget(MakeLabel(this, QStringLiteral("始点 Y"), y_.edit), 1, 0);
    grid->addWidget(y_.edit, 1, 1);
    grid->addWidget(MakeLabel(this, QStringLiteral("高さ"), height_.edit), 1, 2);
    grid->addWidget(height_.edit, 1, 3);
    grid->setColumnStretch(4, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    auto* page = new QVBoxLayout(this);
    page->addLayout(grid);
    page->addStretch(1);
    page->addLayout(bottom);

    Wire(x_, CropField::X);
    Wire(y_, CropField::Y);
    Wire(width_, CropField::Width);
    Wire(height_, CropField::Height);
  }

  void SetActive() override {
    StopDelay();
    SelRect start = Links().initialCropRect ? Links().initialCropRect() : SelRect{};
    if (start.IsEmpty()) start = InsetCropRect(doc_.imgWidth, doc_.imgHeight);
    fields_ = CropInside(CropFromRect(start), doc_.imgWidth, doc_.imgHeight);
    doc_.cropActive = 1;
    ShowRect();
    Fill();
    doc_.previewWidth = static_cast<int>(fields_.width);
    doc_.previewHeight = static_cast<int>(fields_.height);
    EnableOk(true);
    Focus(x_.edit);
  }

  void KillActive() override {
    StopDelay();
    doc_.cropActive = 0;
    doc_.CancelPreview();
    if (Links().showCropRect) Links().showCropRect(SelRect{}, false);
  }

  QLineEdit* FirstField() const override { return x_.edit; }

  // The rectangle dragged in the left view, on every step and on release.
  void Dragged(const SelRect& sel) {
    if (!doc_.cropActive) return;
    const CropFields asDragged = CropFromRect(sel);
    fields_ = CropInside(asDragged, doc_.imgWidth, doc_.imgHeight);
    if (fields_ != asDragged) ShowRect();
    Fill();
    StopDelay();
    doc_.previewWidth = static_cast<int>(fields_.width);
    doc_.previewHeight = static_cast<int>(fields_.height);
    EnableOk(fields_.width > 0 && fields_.height > 0);
  }

 protected:
  void Recompute() override {
    doc_.previewWidth = static_cast<int>(fields_.width);
    doc_.previewHeight = static_cast<int>(fields_.height);
    ShowRect();
    EnableOk(fields_.width > 0 && fields_.height > 0);
  }

  void Apply() override {
    // The left view must hold exactly the rectangle of the fields when the
    // document reads it for the crop.
    ShowRect();
    doc_.previewWidth = static_cast<int>(fields_.width);
    doc_.previewHeight = static_cast<int>(fields_.height);
    doc_.MakePreview(kModifyCrop);
    doc_.cropActive = 0;
    doc_.ApplyPreview(kModifyCrop);
  }

 private:
  void Wire(NumberField& f, CropField which) {
    OnChange(f.edit, [this, &f, which](const QString& text) {
      const std::optional<int64_t> v = Accept(f, text);
      if (!v) return;
      switch (which) {
        case CropField::X:
          fields_.x = *v;
          break;
        case CropField::Y:
          fields_.y = *v;
          break;
        case CropField::Width:
          fields_.width = *v;
          break;
        case CropField::Height:
          fields_.height = *v;
          break;
      }
      fields_ = CropEdited(fields_, which, doc_.imgWidth, doc_.imgHeight);
      Fill();
      ShowRect();
      StartDelay();
    });
  }

  void ShowRect() {
    if (Links().showCropRect) Links().showCropRect(CropToRect(fields_), true);
  }

  void Fill() {
    Show(x_, fields_.x);
    Show(y_, fields_.y);
    Show(width_, fields_.width);
    Show(height_, fields_.height);
  }

  NumberField x_, y_, width_, height_;
  CropFields fields_;
};

}  // namespace

// ---- The sheet ----

CModorg::CModorg(CPavaDoc& doc, ModifySheetLinks links, bool ditherWasShown, int savedScroll,
                 QWidget* parent)
    : QDialog(parent),
      doc_(doc),
      links_(std::move(links)),
      ditherWasShown_(ditherWasShown),
      savedScroll_(savedScroll) {
  setWindowTitle(QStringLiteral("原画加工"));
  setModal(false);
  setSizeGripEnabled(false);
  tabs_ = new QTabWidget(this);
  pages_[0] = new CResizePage(*this, doc_);
  pages_[1] = new CRotatePage(*this, doc_);
  pages_[2] = new CCropPage(*this, doc_);
  tabs_->addTab(pages_[0], QStringLiteral("拡大・縮小"));
  tabs_->addTab(pages_[1], QStringLiteral(" 回  転 "));
  tabs_->addTab(pages_[2], QStringLiteral("切り抜き"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  // A small tool sheet: its pages keep the size their controls need.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  UseFixedDialogFrame(this);

  // The rotate page starts from the remembered background.
  doc_.rotBackground = doc_.settings.RotBGcol;

  adjustSize();
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    const Point at =
        PlaceWindow(width(), height(), doc_.settings.MorgPos.AsPoint(),
                    Rect{work.left(), work.top(), work.right() + 1, work.bottom() + 1});
    move(at.x, at.y);
  }

  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
  PageChanged(0);
}

CModorg::~CModorg() = default;

void CModorg::PageChanged(int index) {
  if (ended_ || index == active_) return;
  if (active_ >= 0) pages_[static_cast<size_t>(active_)]->KillActive();
  active_ = index;
  if (index < 0) return;
  ModifyPage* page = pages_[static_cast<size_t>(index)];
  page->Ok()->setDefault(true);
  page->SetActive();
}

void CModorg::End() {
  if (ended_) return;
  ended_ = true;
  if (active_ >= 0) pages_[static_cast<size_t>(active_)]->KillActive();
  active_ = -1;
  doc_.settings.MorgPos = DialogPos{pos().x(), pos().y()};
  doc_.EndModifyOriginal(savedScroll_);
  if (links_.closed) links_.closed(ditherWasShown_);
  hide();
  if (docCalls_ == 0) deleteLater();
}

void CModorg::CropRectDragged(const SelRect& sel) {
  if (ended_ || active_ != 2) return;
  static_cast<CCropPage*>(pages_[2])->Dragged(sel);
}

void CModorg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first field of the active page has the focus.
  if (active_ >= 0) {
    QLineEdit* first = pages_[static_cast<size_t>(active_)]->FirstField();
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
  }
}

void CModorg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && active_ >= 0 &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    pages_[static_cast<size_t>(active_)]->ReturnPressed();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CModorg::closeEvent(QCloseEvent* event) {
  // Not while a page's preview is being made (the window manager's close
  // box still reaches the sheet while the document works).
  if (docCalls_ > 0) {
    event->ignore();
    return;
  }
  End();
  event->accept();
}

void CModorg::done(int result) {
  End();
  QDialog::done(result);
}

}  // namespace pava

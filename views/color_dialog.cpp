// CMyColor, the colour dialog "色の設定", and its chooser parts.
#include "views/color_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "doc/window_place.h"
#include "views/dialog_frame.h"

namespace pava {

// ---------------------------------------------------------------------------
// IntegerSpin

IntegerSpin::IntegerSpin(QWidget* parent) : QSpinBox(parent) {
  // The dialog listens to typed and stepped rather than to valueChanged, so it can tell typing
  // from stepping and can see text that is not a number.
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  connect(lineEdit(), &QLineEdit::textEdited, this, &IntegerSpin::typed);
}

// Parses the text in the field, because value() stays at the last number while the text is not an
// integer. On failure, which includes empty text and a number too big for int, value is left
// untouched. The range is not checked here.
bool IntegerSpin::ReadInteger(int& value) const {
  bool ok = false;
  const int v = lineEdit()->text().trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

// With the line edit's signals blocked, the spin box does not parse the new text, so value() stays
// as it was.
void IntegerSpin::SetFieldText(const QString& text, bool selectAll) {
  const QSignalBlocker block(lineEdit());
  lineEdit()->setText(text);
  if (selectAll) lineEdit()->selectAll();
}

// Emits stepped even when the value did not change, so the receiver has to compare. With wrapping
// on, a step up from the maximum arrives as the minimum.
void IntegerSpin::stepBy(int steps) {
  QSpinBox::stepBy(steps);
  emit stepped(value());
}

// Any text may stand in the field while it is typed; the dialog that reads
// it decides what to do with one that is not an integer.
QValidator::State IntegerSpin::validate(QString&, int&) const {
  return QValidator::Acceptable;
}

// Text that is no integer yields the current value, so half-typed input does not reset the number.
int IntegerSpin::valueFromText(const QString& text) const {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : value();
}

// Does nothing, so that the text stays as typed instead of being tidied by the base class.
void IntegerSpin::fixup(QString&) const {}

void IntegerSpin::focusOutEvent(QFocusEvent* event) {
  // The text has to be read before the base handler runs, since that may rewrite the field from
  // value(). Text that is not an integer is put back afterwards; a number keeps the form the base
  // class gives it.
  const QString text = lineEdit()->text();
  int v = 0;
  const bool integer = ReadInteger(v);
  QSpinBox::focusOutEvent(event);
  if (!integer) SetFieldText(text);
}

// ---------------------------------------------------------------------------
// Colour arithmetic of the chooser: hue 0 .. 239, saturation and luminance
// 0 .. 240, as the fields show them.

namespace {

// Equal numbers with different roles: hue is cyclic, so 240 is the same as 0 and 239 is the
// highest value, while 240 is a valid saturation or luminance.
constexpr int kHueSteps = 240;
constexpr int kHslMax = 240;

// Packs a colour as 0xRRGGBB with the top byte zero, the form used for every uint32_t colour here;
// ColorOf is the inverse.
uint32_t RgbOf(const QColor& c) {
  return static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue());
}
QColor ColorOf(uint32_t rgb) {
  return QColor(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

// Scales to the 0 to 1 range that QColor expects; the modulo turns hue 240 into 0. Hue 80,
// saturation 240 and luminance 120 become 1/3, 1 and 1/2, which is pure green.
QColor FromHsl(int hue, int sat, int lum) {
  return QColor::fromHslF(static_cast<float>(hue % kHueSteps) / kHueSteps,
                          static_cast<float>(sat) / kHslMax, static_cast<float>(lum) / kHslMax);
}

// The hue, saturation and luminance of rgb; hue and saturation keep the
// values given when the colour leaves them open.
void ToHsl(uint32_t rgb, int& hue, int& sat, int& lum) {
  float h = 0, s = 0, l = 0;
  ColorOf(rgb).getHslF(&h, &s, &l);
  // For 0xFF0000 the parts are h = 0, s = 1 and l = 0.5, giving hue 0, saturation 240 and
  // luminance 120. The luminance is set before the early return, so it is valid for black and
  // white too. Rounding counts here: 0x000001 has a luminance of about 0.47, which becomes 0 and
  // is treated as black.
  lum = static_cast<int>(std::lround(l * kHslMax));
  if (lum == 0 || lum == kHslMax) return;  // black and white: hue and saturation open
  sat = static_cast<int>(std::lround(s * kHslMax));
  // Qt reports a negative hue for greys, so a grey sets saturation to 0 but keeps the caller's
  // hue. A hue that rounds up to 240 wraps to 0.
  if (h >= 0) hue = static_cast<int>(std::lround(h * kHueSteps)) % kHueSteps;
}

// The 48 basic colours, row by row.
constexpr uint32_t kBasicColors[48] = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x404040, 0xFFFFFF,
};
constexpr int kBasicColumns = 8;

}  // namespace

// ---------------------------------------------------------------------------
// The chooser's parts

// Hue from left to right, saturation from the top (full) to the bottom
// (grey), at medium luminance; a cross marks the current hue and saturation.
class ColorMatrix : public QWidget {
 public:
  // Called with the hue and saturation under the mouse. The widget does not move its own cross;
  // the dialog answers through SetPosition, so the cross shows what the dialog accepted.
  std::function<void(int hue, int sat)> chosen;
  explicit ColorMatrix(QWidget* parent) : QWidget(parent) {
    setFixedSize(200, 190);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  void SetPosition(int hue, int sat) {
    hue_ = hue;
    sat_ = sat;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The pattern does not depend on the current colour, so it is computed once, at the first
    // paint, and then reused; only the cross changes between paints.
    if (image_.size() != size()) {
      image_ = QImage(size(), QImage::Format_RGB32);
      for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
          image_.setPixel(x, y, FromHsl(HueAt(x), SatAt(y), kHslMax / 2).rgb());
    }
    QPainter p(this);
    p.drawImage(0, 0, image_);
    // The inverse of HueAt and SatAt. Integer division drops the remainder, so hue 120 gives 120 *
    // 199 / 239 = 99. Saturation runs downwards: 240 is row 0 and 0 is row 189.
    const int cx = hue_ * (width() - 1) / (kHueSteps - 1);
    const int cy = (kHslMax - sat_) * (height() - 1) / kHslMax;
    p.setPen(QPen(Qt::black, 2));
    // The four strokes leave a gap around the centre so that the chosen colour stays visible.
    p.drawLine(cx - 9, cy, cx - 3, cy);
    p.drawLine(cx + 3, cy, cx + 9, cy);
    p.drawLine(cx, cy - 9, cx, cy - 3);
    p.drawLine(cx, cy + 3, cx, cy + 9);
  }
  void mousePressEvent(QMouseEvent* e) override { Choose(e->position().toPoint()); }
  // During a drag the position can lie outside the widget; HueAt and SatAt clamp it, so the choice
  // sticks to the nearest edge.
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) Choose(e->position().toPoint());
  }

 private:
  // Column 0 is hue 0 and column 199 is hue 239, so the cyclic value 240 is not produced.
  int HueAt(int x) const { return std::clamp(x, 0, width() - 1) * (kHueSteps - 1) / (width() - 1); }
  int SatAt(int y) const {
    return kHslMax - std::clamp(y, 0, height() - 1) * kHslMax / (height() - 1);
  }
  void Choose(QPoint at) {
    if (chosen) chosen(HueAt(at.x()), SatAt(at.y()));
  }
  QImage image_;
  int hue_ = 0, sat_ = 0;
};

// Luminance of the current hue and saturation from white (top) to black;
// the arrow on the right marks the current luminance.
class LuminanceBar : public QWidget {
 public:
  // Called with the luminance at the mouse; as with the matrix, the arrow moves only when the
  // dialog calls SetColor.
  std::function<void(int lum)> chosen;
  explicit LuminanceBar(QWidget* parent) : QWidget(parent) {
    setFixedSize(28, 190);
    setFocusPolicy(Qt::NoFocus);
  }
  void SetColor(int hue, int sat, int lum) {
    hue_ = hue;
    sat_ = sat;
    lum_ = lum;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int barWidth = width() - 10;
    // Hue and saturation affect every row, so the gradient is drawn anew at each paint instead of
    // being cached. The right 10 pixels are left for the arrow.
    for (int y = 0; y < height(); ++y) {
      p.setPen(FromHsl(hue_, sat_, LumAt(y)));
      p.drawLine(0, y, barWidth - 1, y);
    }
    const int ay = (kHslMax - lum_) * (height() - 1) / kHslMax;
    const QPoint arrow[3] = {{barWidth + 1, ay}, {width() - 1, ay - 5}, {width() - 1, ay + 5}};
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow, 3);
  }
  void mousePressEvent(QMouseEvent* e) override { Choose(e->position().toPoint().y()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) Choose(e->position().toPoint().y());
  }

 private:
  // Row 0 is 240 and row 189 is 0; row 94 gives 240 - 94 * 240 / 189 = 240 - 119 = 121. Rows
  // outside the bar are clamped.
  int LumAt(int y) const {
    return kHslMax - std::clamp(y, 0, height() - 1) * kHslMax / (height() - 1);
  }
  void Choose(int y) {
    if (chosen) chosen(LumAt(y));
  }
  int hue_ = 0, sat_ = 0, lum_ = 0;
};

// Takes the RGB value itself, not its rounded hue, saturation and luminance, so it shows the
// colour the red, green and blue fields hold.
class ColorSwatch : public QWidget {
 public:
  explicit ColorSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(64, 44); }
  void SetColor(uint32_t rgb) {
    rgb_ = rgb;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ColorOf(rgb_));
    p.setPen(palette().color(QPalette::WindowText));
    // drawRect's outline extends one pixel beyond the given size, so the rectangle is shrunk to
    // keep the right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  uint32_t rgb_ = 0;
};

// The basic colours: a grid of cells; a click or the arrow keys and Space
// choose one.
class BasicColors : public QWidget {
 public:
  // Called for a click or Space. The arrow keys only move the focus mark and leave the colour
  // alone.
  std::function<void(uint32_t rgb)> chosen;
  explicit BasicColors(QWidget* parent) : QWidget(parent) {
    setFixedSize(kBasicColumns * kCell + 1, 6 * kCellH + 1);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int i = 0; i < 48; ++i) {
      const QRect cell = CellRect(i);
      p.fillRect(cell.adjusted(2, 2, -2, -2), ColorOf(kBasicColors[i]));
      p.setPen(Qt::gray);
      p.drawRect(cell.adjusted(2, 2, -3, -3));
      if (i == focus_ && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
      }
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    // The point (60, 50) lies in row 50 / 21 = 2 and column 60 / 25 = 2, so the index is 2 * 8 + 2
    // = 18.
    const int i = at.y() / kCellH * kBasicColumns + at.x() / kCell;
    // The widget is one pixel larger than the grid each way. Without the width test, x = 200 would
    // count as column 8, the first cell of the next row; y = 126 gives an index of 48 or more and
    // is refused as well.
    if (at.x() < 0 || at.y() < 0 || i < 0 || i >= 48 || at.x() >= kBasicColumns * kCell) return;
    focus_ = i;
    update();
    if (chosen) chosen(kBasicColors[i]);
  }
  void keyPressEvent(QKeyEvent* e) override {
    const int moves[4][2] = {{Qt::Key_Left, -1},
                             {Qt::Key_Right, 1},
                             {Qt::Key_Up, -kBasicColumns},
                             {Qt::Key_Down, kBasicColumns}};
    for (const auto& m : moves)
      if (e->key() == m[0]) {
        // The move is along the index, so Right at a row's end goes on to the next row. The clamp
        // holds the ends: Down from 45 would be 53 and stops at 47.
        focus_ = std::clamp(focus_ + m[1], 0, 47);
        update();
        return;
      }
    if (e->key() == Qt::Key_Space) {
      if (chosen) chosen(kBasicColors[focus_]);
      return;
    }
    // Other keys go to the base class, so Enter and Escape still reach the dialog.
    QWidget::keyPressEvent(e);
  }
  // The dotted mark is drawn only with the focus, so gaining or losing it needs a repaint.
  void focusInEvent(QFocusEvent* e) override {
    update();
    QWidget::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    update();
    QWidget::focusOutEvent(e);
  }

 private:
  static constexpr int kCell = 25, kCellH = 21;
  static QRect CellRect(int i) {
    return QRect(i % kBasicColumns * kCell, i / kBasicColumns * kCellH, kCell, kCellH);
  }
  int focus_ = 0;
};

// ---------------------------------------------------------------------------
// CMyColor

namespace {

// Keyboard tracking makes valueChanged fire while digits are typed, so the other fields, the
// matrix and the preview follow each edit.
QSpinBox* MakeField(QWidget* parent, int maximum) {
  auto* f = new QSpinBox(parent);
  f->setRange(0, maximum);
  f->setKeyboardTracking(true);
  f->setButtonSymbols(QAbstractSpinBox::NoButtons);
  f->setAlignment(Qt::AlignRight);
  f->setMinimumWidth(48);
  return f;
}

// A label for a control: its buddy and the control's accessible name.
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(control);
  QString name = text;
  // The ampersand marks the shortcut key in the label and must not be part of the name a screen
  // reader speaks.
  name.remove(QStringLiteral("&"));
  control->setAccessibleName(name);
  return label;
}

}  // namespace

CMyColor::CMyColor(EditColorSession& session, PavaSettings& settings, QWidget* parent)
    : QDialog(parent), session_(session), settings_(settings) {
  setWindowTitle(QStringLiteral("色の設定"));
  setModal(true);

  basic_ = new BasicColors(this);
  matrix_ = new ColorMatrix(this);
  matrix_->setAccessibleName(QStringLiteral("色合いと鮮やかさ"));
  lumBar_ = new LuminanceBar(this);
  lumBar_->setAccessibleName(QStringLiteral("明るさ"));
  swatch_ = new ColorSwatch(this);
  swatch_->setAccessibleName(QStringLiteral("色"));
  hueEdit_ = MakeField(this, kHueSteps - 1);
  satEdit_ = MakeField(this, kHslMax);
  lumEdit_ = MakeField(this, kHslMax);
  redEdit_ = MakeField(this, 255);
  greenEdit_ = MakeField(this, 255);
  blueEdit_ = MakeField(this, 255);
  entryEdit_ = new IntegerSpin(this);
  // Stepping up from the last entry goes to entry 0, and down from 0 to the last. The range is set
  // in ShowEntry.
  entryEdit_->setWrapping(true);
  entryEdit_->setAlignment(Qt::AlignRight);
  entryEdit_->setMinimumWidth(64);
  previewCheck_ = new QCheckBox(QStringLiteral("プレビュー"), this);
  applyButton_ = new QPushButton(QStringLiteral("適用"), this);
  undoButton_ = new QPushButton(QStringLiteral("元に戻す"), this);
  addButton_ = new QPushButton(QStringLiteral("追加"), this);
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
  // Push buttons in a QDialog are auto-default, so a focused one would take over Enter; switching
  // this off leaves Enter to OK.
  for (QPushButton* b : {applyButton_, undoButton_, addButton_, cancelButton_})
    b->setAutoDefault(false);
  okButton_->setDefault(true);

  // Left: the basic colours. Right: matrix, bar, swatch and the six fields.
  auto* left = new QVBoxLayout;
  left->addWidget(LabelFor(QStringLiteral("基本色(&B):"), basic_, this));
  left->addWidget(basic_);
  left->addStretch(1);

  auto* chooser = new QHBoxLayout;
  chooser->addWidget(matrix_);
  chooser->addWidget(lumBar_);
  auto* fields = new QGridLayout;
  fields->addWidget(swatch_, 0, 0, 3, 1, Qt::AlignTop);
  const struct {
    const char* text;
    QSpinBox* field;
    int row, column;
  } placed[] = {
      {"色合い(&E):", hueEdit_, 0, 1}, {"鮮やかさ(&S):", satEdit_, 1, 1},
      {"明るさ(&L):", lumEdit_, 2, 1}, {"赤(&R):", redEdit_, 0, 3},
      {"緑(&G):", greenEdit_, 1, 3},   {"青(&U):", blueEdit_, 2, 3},
  };
  // Each label stands in the given column with its field in the next: columns 1 and 2 for hue,
  // saturation and luminance, 3 and 4 for red, green and blue. The swatch fills column 0.
  for (const auto& p : placed) {
    QLabel* label = LabelFor(QString::fromUtf8(p.text), p.field, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->addWidget(label, p.row, p.column);
    fields->addWidget(p.field, p.row, p.column + 1);
  }
  auto* right = new QVBoxLayout;
  right->addLayout(chooser);
  right->addLayout(fields);

  auto* entryRow = new QHBoxLayout;
  entryRow->addWidget(LabelFor(QStringLiteral("色番号"), entryEdit_, this));
  entryRow->addWidget(entryEdit_);
  entryRow->addSpacing(16);
  entryRow->addWidget(previewCheck_);
  entryRow->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(applyButton_);
  buttons->addWidget(undoButton_);
  buttons->addWidget(addButton_);
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addSpacing(8);
  top->addLayout(right);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(entryRow);
  all->addLayout(buttons);
  // The layout fixes the dialog at its size hint, so the user cannot resize it.
  all->setSizeConstraint(QLayout::SetFixedSize);
  UseFixedDialogFrame(this);

  // The entry being edited, its colour, the preview switch.
  hue_ = sat_ = 0;
  // hue_ and sat_ need values before this call, because a black or white entry leaves them as they
  // are. The fields and the check box are filled before the signals are connected, so the filling
  // is not reported to the session as an edit.
  ShowEntry();
  previewCheck_->setChecked(session_.Preview());

  basic_->chosen = [this](uint32_t rgb) { ChooseRgb(rgb); };
  // At luminance 0 every hue and saturation is black, so a click in the matrix would seem to do
  // nothing; medium luminance 120 is used instead.
  matrix_->chosen = [this](int hue, int sat) { ChooseHsl(hue, sat, lum_ == 0 ? 120 : lum_); };
  lumBar_->chosen = [this](int lum) { ChooseHsl(hue_, sat_, lum); };
  for (QSpinBox* f : {hueEdit_, satEdit_, lumEdit_})
    connect(f, &QSpinBox::valueChanged, this,
            [this] { ChooseHsl(hueEdit_->value(), satEdit_->value(), lumEdit_->value()); });
  // A change to any of the three fields is handled by reading all of them, so one slot serves red,
  // green and blue.
  for (QSpinBox* f : {redEdit_, greenEdit_, blueEdit_})
    connect(f, &QSpinBox::valueChanged, this, &CMyColor::RgbFieldEdited);
  connect(entryEdit_, &IntegerSpin::stepped, this, &CMyColor::EntryStepped);
  connect(entryEdit_, &IntegerSpin::typed, this, &CMyColor::EntryTyped);
  connect(previewCheck_, &QCheckBox::toggled, this, [this](bool on) { session_.SetPreview(on); });
  connect(applyButton_, &QPushButton::clicked, this,
          [this] { session_.ApplyEditedColor(FieldsRgb()); });
  // The session decides what colour results from the undo, so it is read back and shown rather
  // than computed here.
  connect(undoButton_, &QPushButton::clicked, this, [this] {
    session_.UndoEditedColor();
    SetCurrentColor(session_.CurrentRgb());
  });
  // The entry display, including its range, is refreshed only when the session reports success;
  // otherwise the fields keep the colour.
  connect(addButton_, &QPushButton::clicked, this, [this] {
    if (session_.AddEditedColor(FieldsRgb())) ShowEntry();
  });
  // The colour is stored before accept() ends the dialog's loop, after which RunColorDialog
  // returns the result to EditColor.
  connect(okButton_, &QPushButton::clicked, this, [this] {
    session_.StoreEditedColor(FieldsRgb());
    accept();
  });
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  redEdit_->setFocus();
}

CMyColor::~CMyColor() = default;

uint32_t CMyColor::FieldsRgb() const {
  return static_cast<uint32_t>(redEdit_->value()) << 16 |
         static_cast<uint32_t>(greenEdit_->value()) << 8 |
         static_cast<uint32_t>(blueEdit_->value());
}

// Shows a colour without telling the session, for colours that come from the session itself. The
// present hue and saturation are passed in so that black, white and greys can keep them.
void CMyColor::SetCurrentColor(uint32_t rgb) {
  int hue = hue_, sat = sat_, lum = lum_;
  ToHsl(rgb, hue, sat, lum);
  ShowColor(rgb, hue, sat, lum);
}

// The one place where the stored values, six fields, matrix, bar and swatch are brought into step.
// Without the blockers the first setValue would run ChooseHsl or RgbFieldEdited on a mix of old
// and new fields.
void CMyColor::ShowColor(uint32_t rgb, int hue, int sat, int lum) {
  hue_ = hue;
  sat_ = sat;
  lum_ = lum;
  const QSignalBlocker b1(hueEdit_), b2(satEdit_), b3(lumEdit_);
  const QSignalBlocker b4(redEdit_), b5(greenEdit_), b6(blueEdit_);
  const auto put = [](QSpinBox* f, int v) {
    // An equal value is skipped because setValue could rewrite the text in the field the user is
    // typing in.
    if (f->value() != v) f->setValue(v);
  };
  put(hueEdit_, hue);
  put(satEdit_, sat);
  put(lumEdit_, lum);
  put(redEdit_, static_cast<int>(rgb >> 16 & 0xFF));
  put(greenEdit_, static_cast<int>(rgb >> 8 & 0xFF));
  put(blueEdit_, static_cast<int>(rgb & 0xFF));
  matrix_->SetPosition(hue, sat);
  lumBar_->SetColor(hue, sat, lum);
  swatch_->SetColor(rgb);
}

// Shows the given hue, saturation and luminance rather than deriving them from the rounded RGB.
// Saturation 10 at luminance 1 rounds to the grey 0x010101, and converting that back would drop
// the saturation to 0.
void CMyColor::ChooseHsl(int hue, int sat, int lum) {
  const uint32_t rgb = RgbOf(FromHsl(hue, sat, lum));
  ShowColor(rgb, hue, sat, lum);
  session_.FieldsChanged(rgb);
}

void CMyColor::ChooseRgb(uint32_t rgb) {
  SetCurrentColor(rgb);
  session_.FieldsChanged(rgb);
}

// The counterpart of ChooseHsl: RGB is exact here and the other three are derived. Typing a grey
// sets saturation to 0 but keeps the hue, so the cross does not jump sideways.
void CMyColor::RgbFieldEdited() {
  const uint32_t rgb = FieldsRgb();
  int hue = hue_, sat = sat_, lum = lum_;
  ToHsl(rgb, hue, sat, lum);
  ShowColor(rgb, hue, sat, lum);
  session_.FieldsChanged(rgb);
}

void CMyColor::ShowEntry() {
  {
    // Blocks only the number field while its range and value change. The range is set anew each
    // time because adding a colour can change the count.
    const QSignalBlocker block(entryEdit_);
    entryEdit_->setRange(0, session_.EditCount() - 1);
    entryEdit_->setValue(session_.EditIndex());
    entryEdit_->SetFieldText(QString::number(session_.EditIndex()));
  }
  SetCurrentColor(session_.CurrentRgb());
}

void CMyColor::EntryStepped(int value) {
  // A step need not change the number: with a single entry, wrapping leads from 0 back to 0.
  if (value == session_.EditIndex()) return;
  // The fields still hold the old entry's colour here and are handed to the session with the new
  // index; ShowEntry then overwrites them, so the order matters.
  session_.SelectEditedIndex(value, FieldsRgb());
  ShowEntry();
}

void CMyColor::EntryTyped(const QString&) {
  int value = 0;
  if (!entryEdit_->ReadInteger(value)) {
    // Not a number: the entry's number comes back, all selected.
    const QSignalBlocker block(entryEdit_);
    // Selecting the number lets the next digit typed replace it.
    entryEdit_->SetFieldText(QString::number(session_.EditIndex()), true);
    return;
  }
  if (value == session_.EditIndex()) return;
  // The number goes to the session as typed, even if negative or past the last entry; the index
  // actually chosen is read back below. The old entry's colour must be passed before
  // SetCurrentColor replaces the fields.
  session_.SelectEditedIndex(value, FieldsRgb());
  const QSignalBlocker block(entryEdit_);
  entryEdit_->setValue(session_.EditIndex());
  // A number beyond the entries was clamped: the field shows the entry edited.
  if (value != session_.EditIndex())
    entryEdit_->SetFieldText(QString::number(session_.EditIndex()));
  SetCurrentColor(session_.CurrentRgb());
}

void CMyColor::setVisible(bool visible) {
  // Placed once, before the first show, so the window does not appear elsewhere and jump.
  // adjustSize comes first because the placement needs the final size. A later hide and show
  // leaves the dialog where the user put it.
  if (visible && !placed_) {
    placed_ = true;
    adjustSize();
    PlaceDialog(this, settings_.ColdPos);
  }
  QDialog::setVisible(visible);
}

void CMyColor::done(int result) {
  // accept() and reject() both end here, so the position is remembered for OK and Cancel alike. It
  // is read before the base class hides the dialog; a dialog that is not visible leaves the
  // setting alone.
  if (isVisible()) settings_.ColdPos = DialogPosOf(this);
  QDialog::done(result);
}

void PlaceDialog(QWidget* dialog, const DialogPos& remembered) {
  QWidget* parent = dialog->parentWidget();
  // The parent's screen is preferred, so the dialog opens on the monitor of its window. Without
  // any screen the dialog is not moved.
  QScreen* screen = parent ? parent->screen() : dialog->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Before the first show the frame geometry may be smaller than the dialog will be, so the larger
  // of it and the size hint is taken on each axis.
  const QSize size = dialog->frameGeometry().size().expandedTo(dialog->sizeHint());
  // QRect::right() and bottom() are the last pixels inside, while the Rect passed here takes
  // exclusive edges: an area from 0 that is 1920 wide has right() = 1919 and is passed as 1920.
  const Point at = PlaceWindow(size.width(), size.height(), remembered.AsPoint(),
                               Rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  dialog->move(at.x, at.y);
}

// pos() includes the window frame, as move() does, so a saved position can be given back to
// PlaceDialog without an offset.
DialogPos DialogPosOf(const QWidget* dialog) {
  return DialogPos{dialog->pos().x(), dialog->pos().y()};
}

// EditColor supplies the session and calls the lambda, whose result says whether OK was pressed.
// The dialog lives only inside that call, so it does not outlast the session it works on.
bool RunColorDialog(QWidget* parent, CPavaDoc& doc, int index, int fromImage) {
  return EditColor(doc, index, fromImage, [&](EditColorSession& session) {
    CMyColor dialog(session, doc.settings, parent);
    return dialog.exec() == QDialog::Accepted;
  });
}

}  // namespace pava

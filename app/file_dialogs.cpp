// The open and save dialogs of pictures and palette files. Qt's own file
// dialog (not the desktop's), so that the option check boxes can sit below
// its controls: "パレット付き画像（インデックスカラー）は減色しない" in the
// open dialog, "16色以下のデータも 8ビットで保存する" and "インターレース" in
// the save dialog. The check boxes are read back when the user confirms a
// name; Cancel returns nothing of them.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeView>
#include <utility>

#include "app/shell_parts.h"
#include "doc/settings_dialogs.h"
#include "res/strings.h"

namespace pava {

namespace {

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr std::string_view kPaletteFilter = "パレットファイル(*.act)|*.act||";

// One filter of a "caption|patterns|caption|patterns||" string: the
// caption as the list shows it and its patterns.
struct Filter {
  QString caption;
  QStringList patterns;  // "*.jpg", "*.jpeg", ...
};

std::vector<Filter> ParseFilters(std::string_view filterText) {
  const QStringList parts = Text(filterText).split(QLatin1Char('|'));
  std::vector<Filter> out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    out.push_back({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
  }
  return out;
}

// Qt reads a filter's patterns from the parentheses of its caption and
// separates them by blanks; the captions of the string table separate them
// by semicolons.
QString QtNameFilter(const Filter& f) {
  QString caption = f.caption;
  const qsizetype open = caption.lastIndexOf(QLatin1Char('('));
  if (open >= 0) caption.truncate(open);
  return caption + QLatin1Char('(') + f.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The extension a filter adds to a typed name without one ("png").
QString FilterExtension(const Filter& f) {
  if (f.patterns.isEmpty()) return {};
  QString p = f.patterns.front();
  if (!p.startsWith(QStringLiteral("*."))) return {};
  p.remove(0, 2);
  return p.contains(QLatin1Char('*')) || p.contains(QLatin1Char('?')) ? QString() : p;
}

// Qt's file dialog whose save mode asks before replacing a file in the
// program's language.
class PavaFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    if (acceptMode() == AcceptSave) {
      const QStringList files = selectedFiles();
      const QFileInfo target(files.isEmpty() ? QString() : files.front());
      if (target.exists() && !target.isDir()) {
        const QString question =
            QString::fromUtf8("%1 は既に存在します。\n上書きしますか？").arg(target.fileName());
        QMessageBox box(QMessageBox::Warning, windowTitle(), question, QMessageBox::NoButton, this);
        QPushButton* yes = box.addButton(QString::fromUtf8("はい(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("いいえ(&N)"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        box.setEscapeButton(no);
        box.exec();
        if (box.clickedButton() != yes) return;
      }
    }
    QFileDialog::accept();
  }
};

// Japanese texts for the dialog's own controls.
void SetJapaneseLabels(QFileDialog& dialog, bool saving) {
  dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("ファイルの場所:"));
  dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("ファイル名(&N):"));
  dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("ファイルの種類:"));
  dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8(saving ? "保存(&S)" : "開く(&O)"));
  dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("キャンセル"));
  dialog.setWindowTitle(QString::fromUtf8(saving ? "名前を付けて保存" : "ファイルを開く"));
  // The folder and type lists are announced by the labels beside them (Qt
  // leaves them unnamed).
  const std::pair<const char*, const char*> named[] = {{"lookInLabel", "lookInCombo"},
                                                       {"fileTypeLabel", "fileTypeCombo"}};
  for (const auto& [labelName, listName] : named) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(labelName));
    auto* list = dialog.findChild<QWidget*>(QString::fromLatin1(listName));
    if (!label || !list) continue;
    label->setBuddy(list);
    list->setAccessibleName(label->text().remove(QLatin1Char('&')));
  }
}

// A Qt file dialog set up as the program's file dialogs are: Qt's own
// widgets, the filters, the start folder and the filter chosen first.
void Prepare(QFileDialog& dialog, const std::vector<Filter>& filters, std::string_view folder,
             int filterIndex, bool saving) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, false);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // asked in Japanese instead
  dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  QStringList names;
  for (const Filter& f : filters) names << QtNameFilter(f);
  dialog.setNameFilters(names);
  const int index = filterIndex >= 1 && filterIndex <= static_cast<int>(filters.size())
                        ? filterIndex
                        : static_cast<int>(filters.size());
  dialog.selectNameFilter(names[index - 1]);
  const QString dir = Text(folder);
  if (!dir.isEmpty() && QFileInfo(dir).isDir()) dialog.setDirectory(dir);
  SetJapaneseLabels(dialog, saving);
  // Room for the names, sizes and dates of the list without cutting them:
  // the name takes what the other columns leave.
  dialog.resize(dialog.size().expandedTo(QSize(760, 460)));
  if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    for (int c = 0; c < header->count(); ++c)
      header->setSectionResizeMode(c,
                                   c == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
  if (saving) {
    // The extension of the filter in use goes on a name typed without one.
    auto follow = [&dialog, filters, names](const QString& chosen) {
      const qsizetype i = names.indexOf(chosen);
      if (i >= 0) dialog.setDefaultSuffix(FilterExtension(filters[static_cast<size_t>(i)]));
    };
    follow(names[index - 1]);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
  }
}

// Puts an option check box below the dialog's own controls.
QCheckBox* AddOption(QFileDialog& dialog, const char* text, bool checked, const char* help) {
  auto* box = new QCheckBox(QString::fromUtf8(text), &dialog);
  box->setAccessibleName(box->text());
  box->setWhatsThis(QString::fromUtf8(help));
  box->setChecked(checked);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (dialog.layout()) {
    dialog.layout()->addWidget(box);
  }
  return box;
}

std::string Chosen(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  return QDir::toNativeSeparators(files.front()).toStdString();
}

int ChosenFilterIndex(const QFileDialog& dialog) {
  const qsizetype i = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  return i >= 0 ? static_cast<int>(i) + 1 : 0;
}

}  // namespace

OpenChoice RunOpenFileDialog(QWidget* parent, std::string_view folder, bool loadOnly,
                             int filterIndex) {
  const std::vector<Filter> filters = ParseFilters(LoadString(IDS_OPEN_FILTER));
  PavaFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("openPictureDialog"));
  Prepare(dialog, filters, folder, filterIndex, false);
  QCheckBox* keep =
      AddOption(dialog, "パレット付き画像（インデックスカラー）は減色しない", loadOnly,
                "パレット付きの画像（8 ビット以下）を、そのパレットのまま読み込みます。");

  OpenChoice choice;
  choice.loadOnly = loadOnly;
  choice.filterIndex = filterIndex;
  if (dialog.exec() != QDialog::Accepted) return choice;
  choice.path = Chosen(dialog);
  if (choice.path.empty()) return choice;
  choice.ok = true;
  choice.loadOnly = keep->isChecked();
  if (int i = ChosenFilterIndex(dialog)) choice.filterIndex = i;
  return choice;
}

SaveChoice RunSaveFileDialog(QWidget* parent, std::string_view folder, std::string_view initialName,
                             int filterIndex, bool output8bit, bool interlace) {
  const std::vector<Filter> filters = ParseFilters(LoadString(IDS_SAVE_FILTER));
  PavaFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("savePictureDialog"));
  Prepare(dialog, filters, folder, filterIndex, true);
  if (!initialName.empty()) dialog.selectFile(Text(initialName));
  QCheckBox* eight = AddOption(dialog, "16色以下のデータも 8ビットで保存する", output8bit,
                               "色数が少なくても 1 画素 8 ビットで保存します。");
  QCheckBox* inter =
      AddOption(dialog, "インターレース", interlace,
                "PNG と GIF をインターレース形式で保存します。ビットマップでは使えません。");
  auto followFilter = [&dialog, inter](const QString& chosen) {
    const qsizetype i = dialog.nameFilters().indexOf(chosen);
    inter->setEnabled(InterlaceEnabledForFilter(static_cast<int>(i) + 1));
  };
  followFilter(dialog.selectedNameFilter());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);

  SaveChoice choice;
  choice.output8bit = output8bit;
  choice.interlace = interlace;
  if (dialog.exec() != QDialog::Accepted) return choice;
  choice.path = Chosen(dialog);
  if (choice.path.empty()) return choice;
  choice.ok = true;
  choice.output8bit = eight->isChecked();
  choice.interlace = inter->isChecked();
  return choice;
}

FileChoice RunPaletteFileDialog(QWidget* parent, std::string_view folder, bool forSaving,
                                std::string_view initialName) {
  const std::vector<Filter> filters = ParseFilters(kPaletteFilter);
  PavaFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("paletteFileDialog"));
  Prepare(dialog, filters, folder, 1, forSaving);
  if (forSaving) {
    dialog.setDefaultSuffix(QStringLiteral("act"));
    if (!initialName.empty()) dialog.selectFile(Text(initialName));
  }
  FileChoice choice;
  if (dialog.exec() != QDialog::Accepted) return choice;
  choice.path = Chosen(dialog);
  choice.ok = !choice.path.empty();
  return choice;
}

}  // namespace pava

#include "dialogs/ParametersDialog.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QShowEvent>

#include <algorithm>

#include "dialogs/TempFolderDialog.h"
#include "platform/CenterOnScreen.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/RussianQt.h"
#include "state/GlobalState.h"
#include "state/Settings.h"
#include "ui_ParametersDialog.h"

ParametersDialog* TheParameters = nullptr;

namespace {

// The indices of the two choices, as the settings store them.
constexpr int kSelectedColumns = 0;
constexpr int kAllColumns = 1;
constexpr int kSkipBadSectors = 0;
constexpr int kSkipBadFiles = 1;

// A stored text must come back whole: the store reads at most this many bytes with the terminator.
constexpr std::size_t kLongestPath = kPathBufferSize - 1;

constexpr int kReadAheadArrowMinimum = 1;
constexpr int kReadAheadArrowMaximum = 9999;

std::optional<int32_t> IntegerFromText(const QString& text) {
  bool isInteger = false;
  const int32_t value = text.trimmed().toInt(&isInteger, 10);
  if (!isInteger) return std::nullopt;
  return value;
}

// An empty folder means the system's temporary directory (never empty itself); the folder always
// ends in "/", so a copy's name is the folder followed by the file name.
std::string TempDirFromText(const QString& text) {
  std::string folder = text.toStdString();
  if (folder.empty()) folder = platform::TempPath();
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Stored flags other than 0 and 1 are shown as the nearest choice, so confirming never writes an
// index that names no choice.
int ChoiceFromSetting(int32_t value) { return std::clamp<int32_t>(value, 0, 1); }

int32_t FlagFrom(bool checked) { return checked ? 1 : 0; }

}  // namespace

ParametersDialog::ParametersDialog(QWidget* parent)
    : QDialog(parent),
      ui(new Ui::ParametersDialog),
      colsShowChoice_(new QButtonGroup(this)),
      skipFileChoice_(new QButtonGroup(this)) {
  ui->setupUi(this);
  colsShowChoice_->addButton(ui->ColsShowRGSelected, kSelectedColumns);
  colsShowChoice_->addButton(ui->ColsShowRGAll, kAllColumns);
  skipFileChoice_->addButton(ui->SkpFlRGSectors, kSkipBadSectors);
  skipFileChoice_->addButton(ui->SkpFlRGFiles, kSkipBadFiles);
  ui->RAUpDown->setRange(kReadAheadArrowMinimum, kReadAheadArrowMaximum);
  ui->RAUpDown->setPosition(kReadAheadArrowMinimum);
  ui->RAUpDown->setBuddy(ui->RA);

  connect(ui->BitBtn1, &QPushButton::clicked, this, &ParametersDialog::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &ParametersDialog::BitBtn2Click);
  connect(colsShowChoice_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) ColsShowRGClick();
  });
  connect(ui->Ok, &QPushButton::clicked, this, &ParametersDialog::OkClick);
  connect(ui->Cancel, &QPushButton::clicked, this, &ParametersDialog::CancelClick);
  CenterOnScreen(this);
}

ParametersDialog::~ParametersDialog() { delete ui; }

// Every showing starts from the settings as they are, so edits of a cancelled showing are gone.
void ParametersDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

void ParametersDialog::FormActivate() {
  ui->PathWA->setText(QString::fromStdString(Global.Settings.PlayerPath));
  ui->PathTemp->setText(QString::fromStdString(Global.Settings.TempDir));
  ui->RA->setText(QString::number(Global.Settings.ReadAhead));
  ui->CopyRoom->setText(QString::number(Global.Settings.CopyRoomMB));
  skipFileChoice_->button(ChoiceFromSetting(Global.Settings.SkipFile))->setChecked(true);
  colsShowChoice_->button(ChoiceFromSetting(Global.Settings.ShowAll))->setChecked(true);
  ColsShowRGClick();  // a choice that did not change sends no signal
  ui->NameCB->setChecked(Global.Settings.ShowName != 0);
  ui->TypeCB->setChecked(Global.Settings.ShowType != 0);
  ui->PathCB->setChecked(Global.Settings.ShowPath != 0);
  ui->MediumCB->setChecked(Global.Settings.ShowMedium != 0);
  ui->SizeCB->setChecked(Global.Settings.ShowSize != 0);
  ui->ReadyCB->setChecked(Global.Settings.ShowReady != 0);
  ui->ArtistCB->setChecked(Global.Settings.ShowArtist != 0);
  ui->TagTitleCB->setChecked(Global.Settings.ShowTagTitle != 0);
  ui->LengthCB->setChecked(Global.Settings.ShowLength != 0);
  ui->TapeNameCB->setChecked(Global.Settings.ShowTapeName != 0);
  ui->RunStrCB->setChecked(Global.Settings.RunString != 0);
  ui->Ok->setFocus();
}

// The column boxes matter only for "Выбранные"; with "Все" they keep their marks, greyed. The
// tags' columns are not among the list file's own, which "Все" stands for: they stay free.
void ParametersDialog::ColsShowRGClick() {
  const int choice = colsShowChoice_->checkedId();
  if (choice != kSelectedColumns && choice != kAllColumns) return;
  const bool selectable = choice == kSelectedColumns;
  for (QCheckBox* box :
       {ui->NameCB, ui->TypeCB, ui->PathCB, ui->MediumCB, ui->SizeCB, ui->ReadyCB, ui->TapeNameCB})
    box->setEnabled(selectable);
}

// The player is the program Lumbra starts, mpv by default. The file dialog is made for
// each use: it reads folders on a thread of its own, which has no business running while the
// parameters dialog merely sits there.
void ParametersDialog::BitBtn1Click() {
  QFileDialog SearchWA(this, "Путь к проигрывателю", "/usr/bin");
  SearchWA.setObjectName("SearchWA");
  platform::ShowFilesInRussian(SearchWA);
  SearchWA.setFileMode(QFileDialog::ExistingFile);
  SearchWA.setNameFilters({"Программа проигрывателя (mpv)", "Все файлы (*)"});
  SearchWA.selectFile("mpv");
  const QFileInfo current(ui->PathWA->text());
  if (current.isAbsolute()) {
    SearchWA.setDirectory(current.absolutePath());
    SearchWA.selectFile(current.fileName());
  }
  if (SearchWA.exec() != QDialog::Accepted || SearchWA.selectedFiles().isEmpty()) return;
  ui->PathWA->setText(SearchWA.selectedFiles().constFirst());
}

// The chooser starts from the stored folder, not from the edit's text; its answer already ends in
// "/", a volume's root included, so it goes into the edit as it is.
void ParametersDialog::BitBtn2Click() {
  TheTempFolderDialog->SetDrive(Global.Settings.TempDir);
  TheTempFolderDialog->SetDirectory(Global.Settings.TempDir);
  if (TheTempFolderDialog->exec() != QDialog::Accepted) return;
  ui->PathTemp->setText(QString::fromStdString(TheTempFolderDialog->Directory()));
}

void ParametersDialog::OkClick() {
  const std::optional<CheckedTexts> texts = CheckTexts();
  if (!texts) return;  // the user has been told what to correct; nothing has changed
  // Settings change only once they are stored. When they cannot be, the user has been told why
  // and the dialog stays open with the edits, to try again or cancel.
  if (!SaveSettings(EditedSettings(*texts))) return;
  accept();
}

void ParametersDialog::CancelClick() { reject(); }

// The arrows keep the count between 1 and 9999, but a typed count is taken as typed: only text that
// is no integer at all is refused.
std::optional<ParametersDialog::CheckedTexts> ParametersDialog::CheckTexts() {
  CheckedTexts texts;
  texts.winAmpPath = ui->PathWA->text().toStdString();
  if (texts.winAmpPath.size() > kLongestPath) {
    RefuseEdit("Слишком длинный путь к проигрывателю: он не может быть длиннее " +
                   std::to_string(kLongestPath) + " байт.",
               ui->PathWA);
    return std::nullopt;
  }
  texts.tempDir = TempDirFromText(ui->PathTemp->text());
  if (texts.tempDir.size() > kLongestPath) {
    RefuseEdit("Слишком длинный путь для временных файлов: он не может быть длиннее " +
                   std::to_string(kLongestPath) + " байт.",
               ui->PathTemp);
    return std::nullopt;
  }
  const std::optional<int32_t> readAhead = IntegerFromText(ui->RA->text());
  if (!readAhead) {
    RefuseEdit("Количество файлов для упреждающего чтения должно быть целым числом.", ui->RA);
    return std::nullopt;
  }
  texts.readAhead = *readAhead;
  const std::optional<int32_t> room = IntegerFromText(ui->CopyRoom->text());
  if (!room || *room < 0) {
    RefuseEdit("Место для копий должно быть целым числом мегабайт, не меньше 0.", ui->CopyRoom);
    return std::nullopt;
  }
  texts.copyRoomMB = *room;
  return texts;
}

// The dialog stays open with the offending text selected, ready to be typed over.
void ParametersDialog::RefuseEdit(const std::string& text, QLineEdit* culprit) {
  platform::ShowMessageBox(text, "Ошибка!", platform::Buttons::Ok);
  culprit->setFocus();
  culprit->selectAll();
}

// The column flags are taken whether their boxes are enabled or not, so switching to "Все" and
// back keeps the user's selection.
SettingsValues ParametersDialog::EditedSettings(const CheckedTexts& texts) const {
  SettingsValues edited;
  edited.SkipFile = skipFileChoice_->checkedId();
  edited.ShowAll = colsShowChoice_->checkedId();
  edited.ShowName = FlagFrom(ui->NameCB->isChecked());
  edited.ShowType = FlagFrom(ui->TypeCB->isChecked());
  edited.ShowPath = FlagFrom(ui->PathCB->isChecked());
  edited.ShowMedium = FlagFrom(ui->MediumCB->isChecked());
  edited.ShowSize = FlagFrom(ui->SizeCB->isChecked());
  edited.ShowReady = FlagFrom(ui->ReadyCB->isChecked());
  edited.ShowArtist = FlagFrom(ui->ArtistCB->isChecked());
  edited.ShowTagTitle = FlagFrom(ui->TagTitleCB->isChecked());
  edited.ShowLength = FlagFrom(ui->LengthCB->isChecked());
  edited.ShowTapeName = FlagFrom(ui->TapeNameCB->isChecked());
  edited.CopyRoomMB = texts.copyRoomMB;
  edited.PlayerPath = texts.winAmpPath;
  edited.TempDir = platform::AbsolutePath(texts.tempDir);
  edited.ReadAhead = texts.readAhead;
  edited.RunString = FlagFrom(ui->RunStrCB->isChecked());
  return edited;
}

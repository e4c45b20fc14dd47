// The main window's play-list handlers: adding disk files, editing, list files.
#include <QFileDialog>
#include <QFileInfo>

#include "app/MainWindow.h"
#include "catalogue/TapeBrowser.h"
#include "platform/MessageBox.h"
#include "platform/RussianQt.h"
#include "playlist/DiskFiles.h"
#include "playlist/DroppedFiles.h"
#include "playlist/ListEditing.h"
#include "playlist/ListFile.h"
#include "playlist/TapeFiles.h"
#include "state/CopiesFolder.h"
#include "state/GlobalState.h"
#include "ui_MainWindow.h"

namespace {

const QStringList kMusicFilters = {
    QStringLiteral("Все музыкальные файлы (%1)").arg(MusicFilePatterns().join(' ')),
    QStringLiteral("Все файлы (*)"),
};
const QString kM3uFilter = QStringLiteral("Списки M3U (*.m3u8 *.m3u)");
const QStringList kListFilters = {
    QStringLiteral("Списки воспроизведения (*.lmb *.m3u8 *.m3u)"),
    QStringLiteral("Списки Lumbra (*.lmb)"),
    kM3uFilter,
    QStringLiteral("Все файлы (*)"),
};

// Sets the filters and keeps the one chosen last time when it is among them.
void SetFilters(QFileDialog* dialog, const QStringList& filters) {
  const QString chosen = dialog->selectedNameFilter();
  dialog->setNameFilters(filters);
  if (filters.contains(chosen)) dialog->selectNameFilter(chosen);
}

QStringList ChosenFiles(QFileDialog* dialog) {
  return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

// The save dialog asks before replacing the name it was given; a file that only the added
// extension makes it name is asked about here.
bool MayReplace(const QString& chosen, const QString& named) {
  if (named == chosen || !QFileInfo::exists(named)) return true;
  const QString question = QStringLiteral("Файл %1 уже существует.\nЗаменить его?").arg(named);
  return platform::ShowMessageBox(question.toStdString(), "Внимание!", platform::Buttons::YesNo) ==
         platform::AnswerYes;
}

}  // namespace

QFileDialog* MainWindow::OpenDialog() {
  if (OpenDialog1 == nullptr) {
    OpenDialog1 = new QFileDialog(this);
    platform::ShowFilesInRussian(*OpenDialog1);
  }
  return OpenDialog1;
}

QFileDialog* MainWindow::SaveDialog() {
  if (SaveDialog1 == nullptr) {
    SaveDialog1 = new QFileDialog(this);
    platform::ShowFilesInRussian(*SaveDialog1);
  }
  return SaveDialog1;
}

bool MainWindow::ListTakesFiles() const { return ui->DiskSearchMn->isEnabled(); }

bool MainWindow::MayReplaceList() {
  if (!List().HoldsUnsavedChanges()) return true;
  switch (platform::ShowMessageBox("Сохранить изменения в списке?", "Внимание!",
                                   platform::Buttons::YesNoCancel)) {
    case platform::AnswerYes:
      SaveListMnClick();  // a list without a name asks for one, which may be refused
      return !List().HoldsUnsavedChanges();
    case platform::AnswerNo:
      return true;
    default:
      return false;
  }
}

bool MainWindow::AppendDiskFiles(const QStringList& files) {
  if (!AddDiskFiles(List(), files)) return false;
  LedShowCurrentRow();
  GridSetup();
  return true;
}

void MainWindow::DrivesButtonClick() {
  OpenDialog()->setOptions({});
  OpenDialog()->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog()->setFileMode(QFileDialog::ExistingFiles);
  SetFilters(OpenDialog(), kMusicFilters);
  AppendDiskFiles(ChosenFiles(OpenDialog()));
}

// Dropped files join the list as chosen ones do; while a run keeps the list commands off, a drop
// is refused as they are.
void MainWindow::StringGridDrop(const QList<QUrl>& urls) {
  if (!ListTakesFiles()) return;
  if (const QByteArray listFile = DroppedListFile(urls); !listFile.isEmpty()) {
    if (MayReplaceList() && OpenListFileAt(List(), listFile)) LedShowCurrentRow();
    return;
  }
  AppendDiskFiles(DroppedMusicFiles(urls));
}

// The browser closes the tape it read; the files it gathered are read from the tape when played.
void MainWindow::TapesButtonClick() {
  if (TheTapeBrowser->exec() != 1) return;
  if (!AddTapeFiles(List(), TheTapeBrowser->LowerList(), TheTapeBrowser->BrowsedTape())) return;
  GridSetup();
  LedShowCurrentRow();
}

void MainWindow::UpButtonClick() { MoveRowUp(List()); }

void MainWindow::DownButtonClick() { MoveRowDown(List()); }

void MainWindow::TopButtonClick() { MoveRowToTop(List()); }

void MainWindow::BottomButtonClick() { MoveRowToBottom(List()); }

void MainWindow::DeleteButtonClick() {
  if (DeleteSelectedRows(List(), CopiesFolder()) == ListAfterDelete::Empty)
    LedOff();
  else
    LedShowCurrentRow();
}

void MainWindow::OpenListMnClick() {
  if (!MayReplaceList()) return;
  OpenDialog()->setOptions({});
  OpenDialog()->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog()->setFileMode(QFileDialog::AnyFile);
  SetFilters(OpenDialog(), kListFilters);
  OpenDialog()->selectFile(QString());
  // By its URL, which a desktop's own dialog gives with the name's bytes as they are.
  if (OpenDialog()->exec() != QDialog::Accepted || OpenDialog()->selectedUrls().isEmpty()) return;
  if (OpenListFileAt(List(), LocalPathOf(OpenDialog()->selectedUrls().first()))) LedShowCurrentRow();
}

QString MainWindow::ChooseListFileToSave() {
  SaveDialog()->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog()->setFileMode(QFileDialog::AnyFile);
  SetFilters(SaveDialog(), kListFilters);
  SaveDialog()->selectFile(QString());
  const QStringList chosen = ChosenFiles(SaveDialog());
  return chosen.isEmpty() ? QString() : chosen.first();
}

void MainWindow::SaveListMnClick() {
  if (Global.ListFileName.empty()) {
    const QString chosen = ChooseListFileToSave();
    if (chosen.isEmpty()) return;
    const bool m3u = SaveDialog()->selectedNameFilter() == kM3uFilter;
    const QString named =
        WithListExtension(chosen, m3u ? QStringLiteral(".m3u8") : kLumbraListExtension);
    if (!MayReplace(chosen, named)) return;
    Global.ListFileName = named.toStdString();
  }
  Global.ListFileNameCopy = Global.ListFileName;
  SaveListFile(List(), QString::fromStdString(Global.ListFileName));
}

void MainWindow::SaveListAsMnClick() {
  Global.ListFileNameCopy = Global.ListFileName;
  Global.ListFileName.clear();
  SaveListMnClick();
  Global.ListFileName = Global.ListFileNameCopy;
}

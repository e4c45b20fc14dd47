// Qt's own dialogs in Russian: the standard buttons, and the file dialog's list of files.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "platform/RussianQt.h"
#include "tests/support/Pumping.h"

namespace {

// Loads the Russian texts into the running application once, then checks what Qt's own widgets
// show. One test reads button labels and a folder's type; the other fills a temporary folder,
// opens a file dialog on it and reads the cells of its list through the view's model. Both stop at
// once if the texts did not load.
class RussianQtTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite and needs the application object to exist
  // already, as its instance is dereferenced.
  static void SetUpTestSuite() { loaded = platform::LoadRussianQtTexts(*QCoreApplication::instance()); }
  static bool loaded;
};
bool RussianQtTest::loaded = false;

TEST_F(RussianQtTest, StandardButtonsAndFileTypesSpeakRussian) {
  ASSERT_TRUE(loaded) << "qtbase_ru.qm of qt6-translations-l10n is missing";
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("ОК"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
  QTemporaryDir dir;
  // The folder has to exist on disk, since its type is read from there.
  EXPECT_EQ(QFileIconProvider().type(QFileInfo(dir.path())), QStringLiteral("Папка"));
}

// The dialog's own widgets, not a desktop's dialog: the header, a folder's type, a file's date
// and size as the Russian locale writes them, whatever the session's locale.
TEST_F(RussianQtTest, TheFileDialogsListOfFilesIsInRussian) {
  ASSERT_TRUE(loaded);
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Альбом")));
  QFile file(dir.filePath(QStringLiteral("track.mp3")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(3 * 1024 * 1024, 'x'));
  // Set while the file is open, as Qt requires, and after the write, which would itself change the
  // time.
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(21, 5)), QFileDevice::FileModificationTime));
  file.close();

  QFileDialog dialog(nullptr, QStringLiteral("Файлы"), dir.path());
  platform::ShowFilesInRussian(dialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr) << "not the dialog's own widgets";
  QAbstractItemModel* model = view->model();
  // Finds the row by the name in column 0, so the order of the list does not matter. Until the
  // name is listed the result is empty, which the wait below relies on.
  const auto cell = [&](const QString& name, int column) {
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
      const QModelIndex index = model->index(row, 0, view->rootIndex());
      if (index.data().toString() == name) return model->index(row, column, view->rootIndex()).data().toString();
    }
    return QString();
  };
  // The model fills in the folder in the background, so events are pumped until both rows are
  // there.
  ASSERT_TRUE(PumpUntil([&] { return !cell(QStringLiteral("track.mp3"), 3).isEmpty() &&
                                   !cell(QStringLiteral("Альбом"), 2).isEmpty(); }));
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Имя"));
  EXPECT_EQ(cell(QStringLiteral("Альбом"), 2), QStringLiteral("Папка"));
  EXPECT_EQ(cell(QStringLiteral("track.mp3"), 3), QStringLiteral("04.03.2026 21:05"));
  EXPECT_EQ(cell(QStringLiteral("track.mp3"), 1), QLocale(QLocale::Russian).formattedDataSize(3 * 1024 * 1024));
  // Pins the comma and two decimals apart from QLocale's own answer: 3145728 bytes / 1048576 =
  // 3,00.
  EXPECT_TRUE(cell(QStringLiteral("track.mp3"), 1).startsWith(QStringLiteral("3,00 ")));
}

}  // namespace

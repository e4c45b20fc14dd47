#pragma once
// A shown main window and helpers to fill its grid, for the play-list tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/MessageBox.h"
#include "playlist/StringGrid.h"
#include "state/GlobalState.h"
#include "tests/support/ByteNamedFiles.h"
#include "ui_MainWindow.h"

// Qt's file dialog watches folders on a thread of its own inside Qt, which is not built for the
// thread sanitizer: what it reports there is Qt's, so the dialog tests run in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// Answers the next file dialog from inside its own event loop.
inline void AnswerNextFileDialog(std::function<void(QFileDialog*)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(dialog);
  });
}

inline PlaylistRow MakeRow(const QString& name, const QString& type, const QString& carry,
                           const QString& ready, const QString& tape = QString()) {
  PlaylistRow row;
  row.Name = name;
  row.Type = type;
  row.Path = QStringLiteral("/music/");
  row.Medium = carry;
  row.Size = QStringLiteral("4096");
  row.Ready = ready;
  row.TapeName = tape;
  return row;
}

inline void FillGrid(PlaylistModel& list, const std::vector<PlaylistRow>& rows) {
  list.ReplaceEntries(rows);
}

inline QStringList Names(const PlaylistModel& list) {
  QStringList names;
  for (int row = 1; row < list.RowCount(); ++row) names << list.Cells(FieldName, row);
  return names;
}

// Selects as the user does in the grid, so the model learns the range through its view.
inline void SelectRows(StringGrid& grid, int top, int bottom) {
  grid.List().SetRow(top);
  const QItemSelection range(grid.model()->index(top - 1, 0),
                             grid.model()->index(bottom - 1, kShownFields - 1));
  grid.selectionModel()->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tempRoot.isValid());
    Global.Settings.TempDir = tempRoot.filePath(QStringLiteral("copies/")).toStdString();
    QDir(tempRoot.path()).mkdir(QStringLiteral("copies"));
    Global.ListFileName.clear();
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      // The question before a list with changes is replaced is answered Нет unless a test says
      // otherwise: Да would save, and ask for a name first.
      if (box.text == kUnsavedListQuestion) {
        ++unsavedQuestions;
        return unsavedAnswer;
      }
      messages.push_back(box.caption + ": " + box.text);
      return platform::DefaultAnswer(box.buttons);
    });
    form = std::make_unique<MainWindow>();
    TheMainWindow = form.get();
    form->show();
    grid = form->Grid();
    list = &form->List();
  }

  void TearDown() override {
    TheMainWindow = nullptr;
    form.reset();
    platform::SetMessageBoxHandler({});
    RemoveFolderByBytes(tempRoot.path());
  }

  QString Led() const { return form->ui->Panel3->accessibleName(); }

  static constexpr const char* kUnsavedListQuestion = "Сохранить изменения в списке?";

  QTemporaryDir tempRoot;
  std::vector<std::string> messages;  // but the unsaved-list question
  int unsavedQuestions = 0;
  int unsavedAnswer = platform::AnswerNo;
  std::unique_ptr<MainWindow> form;
  StringGrid* grid = nullptr;
  PlaylistModel* list = nullptr;
};

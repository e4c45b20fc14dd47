// A list with changes not saved to its file is not replaced without the user's word, whichever way
// the other list comes: the open dialog, a drop, a second start handing its list over.
#include "tests/playlist/PlaylistFixture.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>

#include "app/SessionStart.h"
#include "playlist/ListFile.h"
#include "state/GlobalState.h"
#include "tests/support/CaseName.h"

namespace {

enum class Way { Dialog, Drop, HandOver };

struct UnsavedCase {
  std::string what;
  Way way;
  bool edited;    // a row added since the list was saved
  int answer;     // to the question, when it is asked
  bool replaced;  // the other list took its place
};

void PrintTo(const UnsavedCase& c, std::ostream* out) { *out << c.what; }

class UnsavedListTest : public MainWindowFixture, public ::testing::WithParamInterface<UnsavedCase> {
 protected:
  void Bring(Way way, const QString& other) {
    switch (way) {
      case Way::Dialog:
        form->OpenListMnClick();
        return;
      case Way::Drop: {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        QWidget* target = grid->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return;
      }
      case Way::HandOver:
        WindowRequests(*form).openList(QFile::encodeName(other));
        return;
    }
  }
};

TEST_P(UnsavedListTest, IsAskedAboutAndSavedKeptOrDroppedAsAnswered) {
  const UnsavedCase& c = GetParam();
  if (kThreadSanitizer && c.way == Way::Dialog) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  const QString mine = tempRoot.filePath("mine.lmb"), other = tempRoot.filePath("other.lmb");
  FillGrid(*list, {MakeRow("O", "mp3", "Disk", "+")});
  ASSERT_TRUE(SaveListFile(*list, other));
  FillGrid(*list, {MakeRow("M", "mp3", "Disk", "+")});
  Global.ListFileName = mine.toStdString();
  form->SaveListMnClick();
  if (c.edited) list->AppendRows({MakeRow("added", "mp3", "Disk", "+")});
  list->SetCells(FieldReady, 1, "-");  // a copy made or deleted is no change to save
  unsavedAnswer = c.answer;
  const bool dialogShown = c.way == Way::Dialog && (!c.edited || c.answer != platform::AnswerCancel);
  if (dialogShown)
    AnswerNextFileDialog([other](QFileDialog* dialog) {
      dialog->selectFile(other);
      static_cast<QDialog*>(dialog)->accept();
    });

  Bring(c.way, other);

  EXPECT_EQ(unsavedQuestions, c.edited ? 1 : 0);
  EXPECT_EQ(Names(*list), c.replaced ? QStringList{"O"}
                                     : (c.edited ? QStringList{"M", "added"} : QStringList{"M"}));
  PlaylistModel saved;
  ASSERT_TRUE(OpenListFile(saved, mine));
  const bool savedFirst = c.edited && c.answer == platform::AnswerYes;
  EXPECT_EQ(Names(saved), savedFirst ? QStringList({"M", "added"}) : QStringList{"M"});
  EXPECT_TRUE(messages.empty()) << messages.front();
}

std::vector<UnsavedCase> AllCases() {
  const std::pair<const char*, Way> ways[] = {
      {"dialog", Way::Dialog}, {"drop", Way::Drop}, {"hand_over", Way::HandOver}};
  std::vector<UnsavedCase> cases;
  for (const auto& [name, way] : ways) {
    const std::pair<const char*, int> answers[] = {
        {"yes", platform::AnswerYes}, {"no", platform::AnswerNo}, {"cancel", platform::AnswerCancel}};
    for (const auto& [answerName, answer] : answers)
      cases.push_back({std::string(name) + "_edited_" + answerName, way, true, answer,
                       answer != platform::AnswerCancel});
    cases.push_back({std::string(name) + "_unedited", way, false, platform::AnswerCancel, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, UnsavedListTest, ::testing::ValuesIn(AllCases()), CaseName());

}  // namespace

namespace {

// Да on a list that has no file yet asks for a name; refused, the list stays as it was.
TEST_F(MainWindowFixture, SavingFirstAListWithoutANameThatIsThenRefusedKeepsIt) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  const QString other = tempRoot.filePath("other.lmb");
  FillGrid(*list, {MakeRow("O", "mp3", "Disk", "+")});
  ASSERT_TRUE(SaveListFile(*list, other));
  FillGrid(*list, {MakeRow("M", "mp3", "Disk", "+")});
  unsavedAnswer = platform::AnswerYes;
  AnswerNextFileDialog([](QFileDialog* dialog) {
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->reject();
  });
  WindowRequests(*form).openList(QFile::encodeName(other));
  EXPECT_EQ(unsavedQuestions, 1);
  EXPECT_EQ(Names(*list), QStringList{"M"});
  EXPECT_TRUE(list->HoldsUnsavedChanges());
}

}  // namespace

// The main window's two commands that open the dialogs.
#include "app/MainWindow.h"
#include "dialogs/AboutBox.h"
#include "playlist/PlaylistModel.h"
#include "playlist/StringGrid.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct ParametersAnswer {
  const char* label;
  const char* button;   // the button that closes the dialog
  int32_t showAllAfter;  // what the settings say once it is closed
};

void PrintTo(const ParametersAnswer& c, std::ostream* out) { *out << c.label; }

class ParametersCommand : public DialogsTest,
                          public ::testing::WithParamInterface<ParametersAnswer> {};

// Whatever the answer, the grid's columns follow the settings as they are after the dialog.
TEST_P(ParametersCommand, GridColumnsFollowTheSettingsAfterTheDialog) {
  // ShowAll starts as 1, so the width of column 2 is above zero before the command and a later
  // zero must come from the change to ShowAll. ShowName stays 1, which keeps column 0 visible in
  // both cases.
  Global.Settings.ShowAll = 1;
  Global.Settings.ShowName = 1;
  MainWindow form;
  form.List().SetRowCount(2);
  for (int column = 0; column < form.Grid()->ColCount(); ++column)
    form.List().SetCells(column, 1, "текст");
  form.GridSetup();
  ASSERT_GT(form.Grid()->ColWidth(2), 0);

  const ParametersAnswer answer = GetParam();
  // Set before N5Click, so that it fires from the event loop while the dialog is open.
  QTimer::singleShot(0, TheParameters, [&answer] {
    Radio("ColsShowRGSelected")->click();
    // Cancel stores nothing from the dialog, so the setting is changed here by hand; the grid can
    // follow it only if the command lays the columns out again after a cancelled dialog too.
    if (std::string(answer.button) == "Cancel") Global.Settings.ShowAll = answer.showAllAfter;
    Button(TheParameters, answer.button)->click();
  });
  form.N5Click();

  EXPECT_EQ(Global.Settings.ShowAll, answer.showAllAfter);
  EXPECT_GT(form.Grid()->ColWidth(0), 0);
  EXPECT_EQ(form.Grid()->ColWidth(2) > 0, answer.showAllAfter == 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, ParametersCommand,
                         ::testing::Values(ParametersAnswer{"Confirmed", "Ok", 0},
                                           ParametersAnswer{"Cancelled", "Cancel", 0}),
                         CaseName());

TEST_F(DialogsTest, AboutCommandShowsTheBoxBesideTheWindowAndOnlyOnce) {
  MainWindow form;
  TheAboutBox = new AboutBox(&form);
  form.AboutClick();
  form.AboutClick();
  EXPECT_TRUE(TheAboutBox->isVisible());
  EXPECT_FALSE(TheAboutBox->isModal());
  EXPECT_EQ(form.findChildren<AboutBox*>().size(), 1);
  // The box is a child of form, so it is deleted while form still lives, and the global pointer is
  // cleared rather than left dangling.
  delete TheAboutBox;
  TheAboutBox = nullptr;
}

}  // namespace

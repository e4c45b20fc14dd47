/*
 * Checks the text of the about box against the versions held in Global. The parameterised test
 * writes three fields of Global, asks AboutBox::AboutLines() for the lines without building a
 * window, and compares the last two with their expected beginnings. The second test builds the
 * box, shows it twice with a different PlayerVersion and reads the text from its memo.
 */
#include <QPushButton>
#include <QTextEdit>

#include "dialogs/AboutBox.h"
#include "state/GlobalState.h"
#include "tests/app/HiveFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct Versions {
  const char* label;
  int arvidMissing;
  const char* arvid;
  const char* winAmp;
  const char* arvidLineStart;
  const char* winAmpLineStart;
};

void PrintTo(const Versions& c, std::ostream* out) { *out << c.label; }

}  // namespace

class AboutLines : public HiveTest, public ::testing::WithParamInterface<Versions> {};

TEST_P(AboutLines, LinesNameTheProgramAndTheVersionsFound) {
  Global.ArvidMissing = GetParam().arvidMissing;
  Global.Arvid.ArvidVersion = GetParam().arvid;
  Global.PlayerVersion = GetParam().winAmp;
  const QStringList lines = AboutBox::AboutLines();
  // Put back before the first ASSERT, since a failing ASSERT leaves the test at once and would
  // skip a later reset.
  Global.ArvidMissing = 0;
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(lines[0].startsWith("Lumbra 0.7b ")) << lines[0].toStdString();
  EXPECT_EQ(lines[2], "Интерфейс между Арвидом и проигрывателем.");
  for (int empty : {1, 3, 5, 9}) EXPECT_TRUE(lines[empty].isEmpty()) << empty;
  EXPECT_TRUE(lines[10].startsWith(QString::fromUtf8(GetParam().arvidLineStart)))
      << lines[10].toStdString();
  EXPECT_TRUE(lines[11].startsWith(QString::fromUtf8(GetParam().winAmpLineStart)))
      << lines[11].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Found, AboutLines,
    ::testing::Values(
        Versions{"NeitherFound", 1, "", "not found.", "Arvid не установлен",
                 "Проигрыватель: проигрыватель не найден"},
        Versions{"BothFound", 0, "1.10", "mpv 0.35.1", "Arvid 1.10 © KSI", "Проигрыватель: mpv 0.35.1"},
        Versions{"BusPlayer", 0, "1.10", "VLC media player", "Arvid 1.10 © KSI",
                 "Проигрыватель: VLC media player"}),
    CaseName());

// The text is rebuilt at every showing, so a player found meanwhile shows its version.
TEST_F(HiveTest, AboutBoxShowsTheVersionsOfTheMomentItOpens) {
  AboutBox about;
  auto* memo = about.findChild<QTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  // Set after the constructor has run, so a text filled in only there would fail the check below.
  Global.PlayerVersion = "not found.";
  about.show();
  EXPECT_TRUE(memo->toPlainText().contains("Проигрыватель: проигрыватель не найден"));
  about.findChild<QPushButton*>("Button1")->click();
  EXPECT_FALSE(about.isVisible());

  Global.PlayerVersion = "mpv 0.35.1";
  about.show();
  EXPECT_FALSE(about.isModal());
  EXPECT_TRUE(memo->toPlainText().contains("Проигрыватель: mpv 0.35.1"));
  // Still twelve lines: a second showing that appended to the memo instead of replacing its text
  // would give more.
  EXPECT_EQ(memo->toPlainText().split('\n').size(), 12);
}

// The LED counter: what a sequence of calls leaves on the six positions and the separator.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

namespace {

// When off is set, the call is LedOff and the numbers are ignored.
struct LedCall {
  bool off;
  int first;
  int second;
  int dots;
};

struct LedCase {
  const char* label;
  std::vector<LedCall> calls;
  QString shown;
};

void PrintTo(const LedCase& c, std::ostream* out) { *out << c.label; }

class LedTest : public MainWindowFixture, public ::testing::WithParamInterface<LedCase> {};

// The calls run in order on one window and only the final picture is compared, so earlier calls
// set up what a later one must keep or replace.
TEST_P(LedTest, ShowsThreeDigitsEachAndKeepsPositionsOutOfRange) {
  for (const LedCall& call : GetParam().calls) {
    if (call.off)
      form->LedOff();
    else
      form->LedShow(call.first, call.second, call.dots);
  }
  EXPECT_EQ(Led(), GetParam().shown);
}

// For 1234 the hundreds come to 12, which no single position can show, so that position keeps the
// 0 of the earlier 012 while tens and units become 34.
INSTANTIATE_TEST_SUITE_P(
    Calls, LedTest,
    ::testing::Values(LedCase{"RowThreeOfTwelve", {{false, 3, 12, 1}}, "003:012"},
                      LedCase{"ZeroShowsAllZeros", {{false, 0, 0, 1}}, "000:000"},
                      LedCase{"ThousandsKeepTheHundreds", {{false, 3, 12, 1}, {false, 3, 1234, 1}},
                              "003:034"},
                      LedCase{"DarkAfterOff", {{false, 3, 12, 1}, {true, 0, 0, 0}}, ""},
                      LedCase{"DotsStayDarkWithoutTheFlag", {{true, 0, 0, 0}, {false, 7, 8, 0}},
                              "007 008"},
                      LedCase{"NegativeUnitsKeepTheirPicture",
                              {{false, 1, 2, 1}, {false, -5, 2, 1}}, "001:002"}),
    CaseName());

TEST_F(MainWindowFixture, PositionsShowingTheSameDigitShowTheSamePicture) {
  // The numbers read 101 and 010, so the first, third and fifth positions show 1 and the second
  // shows 0.
  form->LedShow(101, 10, 1);
  const auto image = [](QLabel* label) { return label->pixmap().toImage(); };
  EXPECT_EQ(image(form->ui->Digit1), image(form->ui->Digit3));
  EXPECT_EQ(image(form->ui->Digit1), image(form->ui->Digit5));
  EXPECT_NE(image(form->ui->Digit1), image(form->ui->Digit2));
  form->LedOff();
  // These two showed 1 and 0 before, so they can match only because LedOff gave both the same dark
  // picture.
  EXPECT_EQ(image(form->ui->Digit1), image(form->ui->Digit6));
  EXPECT_NE(image(form->ui->Digit1), image(form->ui->Blinks));
}

}  // namespace

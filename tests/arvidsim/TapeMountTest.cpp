// The mount as Lumbra makes it, against the simulated libraries: every step made to fail through
// the deck's answers, the quick mount and its fall-back, the catalogue's folders and name.
#include "arvid/TapeMount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "arvid/ArvidErrors.h"
#include "tests/arvidsim/ArvidFixture.h"
#include "tests/arvidsim/ArvidLibraries.h"
#include "tests/support/CaseName.h"

namespace arvidsim::testing {
namespace {

// CallsAfterFailure finds the forced failure by this number at the end of a log line, so the
// answer given to the deck and the search in the log have to share it.
constexpr int32_t kForced = 24;  // a code the deck is told to answer

// Log lines begin with the call's name and a space. A line without a space comes back whole, since
// find then gives npos.
std::string CallName(const std::string& line) { return line.substr(0, line.find(' ')); }

class TapeMountTest : public ::testing::Test {
 protected:
  // Jazz goes into the second catalogue folder and Rock into the default one, so mounting Jazz has
  // to search past a folder that lacks it. A failed ASSERT here keeps the test body from running
  // on unbound libraries.
  void SetUp() override {
    jazzId_ = arvid_.AddTape("Jazz", {{"\\a.mp3", std::string(3000, 'j')}}, {.id = 0, .description = "", .avtFolder = 1, .tableGap = 0, .locatorAfterTable = false});
    rockId_ = arvid_.AddTape("Rock", {{"\\r.mp3", std::string(2000, 'r')}});
    libs_ = BindArvidLibraries(arvid_.MainDir());
    ASSERT_TRUE(libs_.missing.empty()) << libs_.missing;
  }

  void TearDown() override {
    // Answers are cleared first, so that a failure forced by the test does not also hit the two
    // closing calls. The catalogue is closed before the driver it was opened through.
    arvid_.SetAnswers("");
    Driver().CloseCatalogue();
    Driver().CloseDriver();
  }

  // Each call builds a new wrapper over the same members. What one mount leaves in mounted_ and
  // tape_ is what the next mount or TearDown finds.
  TapeDriver Driver() { return TapeDriver(libs_.api, mounted_.DriverHandle, tape_); }

  bool Mount(const std::string& name) {
    MountRequest request{name, arvid_.MainDir(), {}, arvid_.DeckDir(), {0x10, 0x27}};
    // The folders are listed in index order, and the 3 must agree with avtFolders = 3 in arvid_
    // below.
    for (size_t i = 0; i < 3; ++i) request.AvtDirs.push_back(arvid_.AvtDir(i));
    TapeDriver driver = Driver();
    TapeMount mount(driver, request, mounted_, [this](const std::string& text) { reports_.push_back(text); });
    const bool done = mount.Run();
    // The mount object ends with this function, so its flag is copied out for QuickMountTest to
    // compare.
    cassetteMissing_ = mount.CassetteMissing();
    return done;
  }

  // A later run's mount: the run has closed the catalogue before.
  bool MountAgain(const std::string& name) {
    Driver().CloseCatalogue();
    arvid_.StartCallLog();
    return Mount(name);
  }

  bool cassetteMissing_ = false;

  bool Called(const std::string& name) const {
    for (const std::string& line : arvid_.CallLog())
      if (CallName(line) == name) return true;
    return false;
  }

  // The calls made after the last one that answered the forced code.
  std::vector<std::string> CallsAfterFailure() const {
    // The list is emptied at each line that ends in the forced code, so the calls after the last
    // such line remain. With AvdOpen answering 24 and then AvdDeInstall answering 0, the result is
    // {"AvdDeInstall"}. If no line carries the code, the whole log is returned.
    std::vector<std::string> after;
    for (const std::string& line : arvid_.CallLog()) {
      if (line.ends_with("-> " + std::to_string(kForced)))
        after.clear();
      else
        after.push_back(CallName(line));
    }
    return after;
  }

  // Declared before libs_, so it is destroyed after the libraries bound from its main folder.
  ArvidInstallation arvid_{{.avtFolders = 3}};
  ArvidLibraries libs_;
  MountedDriver mounted_;
  int32_t tape_ = 0;
  uint32_t jazzId_ = 0, rockId_ = 0;
  std::vector<std::string> reports_;
};

struct FailingStep {
  const char* call;
  std::vector<std::string> closing;  // the calls that follow the failure
};

// googletest calls this to print the parameter in its messages; without it a struct is shown as
// raw bytes.
void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.call; }

class MountStepFailureTest : public TapeMountTest,
                             public ::testing::WithParamInterface<FailingStep> {};

TEST_P(MountStepFailureTest, FailsWithOneBoxAndClosesWhatItOpened) {
  arvid_.Insert("Jazz");
  arvid_.SetAnswers(std::string(GetParam().call) + " " + std::to_string(kForced) + "\n");
  arvid_.StartCallLog();
  EXPECT_FALSE(Mount("Jazz"));
  EXPECT_EQ(reports_, std::vector<std::string>{ArvidErrorText(kForced)});
  EXPECT_EQ(CallsAfterFailure(), GetParam().closing);
  // mounted_ and tape_ outlive the failed mount, so both must show that nothing is open before the
  // same members serve the second mount below.
  EXPECT_EQ(tape_, 0);
  EXPECT_EQ(mounted_.DriverOpen, 0);

  arvid_.SetAnswers("");
  reports_.clear();
  EXPECT_TRUE(Mount("Jazz"));  // and without the answer the same mount goes through
  EXPECT_TRUE(reports_.empty());
  EXPECT_NE(tape_, 0);
  EXPECT_EQ(mounted_.DriverOpen, 1);
  EXPECT_EQ(mounted_.LastTapeId, jazzId_);
}

const std::vector<std::string> kCloseAndRemove = {"AvdClose", "AvdDeInstall"};

// Closing undoes what had succeeded, last step first. A failed AvdInstall leaves nothing to undo,
// a failed AvdOpen leaves the installation, and the steps up to AvdOpenTape leave an open driver
// too. AvdSetPT fails with the catalogue already open, so AvdCloseTape comes first.
INSTANTIATE_TEST_SUITE_P(
    Steps, MountStepFailureTest,
    ::testing::Values(FailingStep{"AvdInstall", {}}, FailingStep{"AvdOpen", {"AvdDeInstall"}},
                      FailingStep{"AvdSetCDPB", kCloseAndRemove},
                      FailingStep{"AvdSetVCR", kCloseAndRemove},
                      FailingStep{"AvdPowerOn", kCloseAndRemove},
                      FailingStep{"AvdResetTape", kCloseAndRemove},
                      FailingStep{"AvdIdentify", kCloseAndRemove},
                      FailingStep{"AvdGetTape", kCloseAndRemove},
                      FailingStep{"AvdOpenTape", kCloseAndRemove},
                      FailingStep{"AvdSetPT", {"AvdCloseTape", "AvdClose", "AvdDeInstall"}}),
    CaseName());

TEST_F(TapeMountTest, CatalogueIsTakenFromTheFirstFolderThatHoldsIt) {
  arvid_.Insert("Jazz");
  arvid_.StartCallLog();
  ASSERT_TRUE(Mount("Jazz"));
  // Folder 0 has no Jazz, so the log must show the path in folder 1 being opened with answer 0.
  bool opened = false;
  for (const std::string& line : arvid_.CallLog())
    opened |= line.starts_with("AvdOpenTape \"" + arvid_.CataloguePath("Jazz", 1) + "\" -> 0");
  EXPECT_TRUE(opened);
}

TEST_F(TapeMountTest, ACatalogueNamedInUpperCaseIsMounted) {
  arvid_.AddTape("DOS", {{"\\D.MP3", std::string(1000, 'd')}});
  const std::string upper = arvid_.AvtDir() + "DOS.AVT";
  // Only the case of the extension changes. On a case-sensitive file system DOS.avt no longer
  // exists, so the mount has to find the file by its real name.
  std::filesystem::rename(arvid_.CataloguePath("DOS"), upper);
  arvid_.Insert("DOS");
  arvid_.StartCallLog();
  ASSERT_TRUE(Mount("DOS")) << (reports_.empty() ? "" : reports_[0]);
  bool opened = false;
  for (const std::string& line : arvid_.CallLog())
    opened |= line.starts_with("AvdOpenTape \"" + upper + "\" -> 0");
  EXPECT_TRUE(opened);
  EXPECT_FALSE(mounted_.PositionTable.empty());
}

TEST_F(TapeMountTest, MissingOrUnusableCatalogueFailsTheMountWithItsReason) {
  struct Case {
    const char* name;
    // An empty string means that the wording is not compared; exactly one report is still
    // required.
    std::string report;
    bool catalogueAsked;
  } cases[] = {
      {"Blues", ArvidErrorText(257), true},  // in no folder: the last folder's path is asked for
      {"../AVT/Jazz", "", false},
      {"a/b", "", false},
      {"", "", false},
      {"..", "", false},
  };
  arvid_.Insert("Jazz");
  for (const Case& c : cases) {
    reports_.clear();
    arvid_.StartCallLog();
    EXPECT_FALSE(Mount(c.name)) << c.name;
    ASSERT_EQ(reports_.size(), 1u) << c.name;
    if (!c.report.empty()) {
      EXPECT_EQ(reports_[0], c.report) << c.name;
    }
    // Names with a slash, the empty name and ".." must be refused before any catalogue is asked
    // for, while Blues is a proper name and gets as far as AvdOpenTape.
    EXPECT_EQ(Called("AvdOpenTape"), c.catalogueAsked) << c.name;
    EXPECT_EQ(tape_, 0) << c.name;
    // The last call shows that the driver was taken down again, also where the name itself was
    // refused.
    EXPECT_EQ(CallName(arvid_.CallLog().back()), "AvdDeInstall") << c.name;
  }
}

TEST_F(TapeMountTest, TableIsFoundWhereverTheLocatorPutsIt) {
  struct Case {
    const char* name;
    uint32_t gap;
    bool locatorAfterTable;
  } cases[] = {{"Moved", 1000, false}, {"Located", 0, true}, {"Both", 333, true}};
  for (const Case& c : cases) {
    arvid_.AddTape(c.name, {{"\\m.mp3", std::string(700, 'm')}},
                   {.id = 0, .description = "", .avtFolder = 0, .tableGap = c.gap,
                    .locatorAfterTable = c.locatorAfterTable});
    arvid_.Insert(c.name);
    reports_.clear();
    // The case before left its catalogue open in tape_, and it has to be closed before the next
    // cassette is mounted.
    Driver().CloseCatalogue();
    EXPECT_TRUE(Mount(c.name)) << c.name << ": " << (reports_.empty() ? "" : reports_[0]);
  }
}

struct QuickCase {
  const char* what;
  const char* inserted;  // the cassette in the recorder at the second mount; "": none
  const char* listTape;  // the tape the second run names
  const char* answers;
  // fullMount says whether AvdInstall is called again, which tells a complete mount from the quick
  // one that reuses the open driver.
  bool mounted, fullMount;
  bool missing = false;  // the mount fails for want of the cassette: nothing is told, it is asked for
};

void PrintTo(const QuickCase& c, std::ostream* out) { *out << c.what; }

class QuickMountTest : public TapeMountTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickMountTest, SecondMount) {
  const QuickCase& c = GetParam();
  arvid_.Insert("Jazz");
  // This first mount leaves the driver open in mounted_, which is what makes a quick second mount
  // possible.
  ASSERT_TRUE(Mount("Jazz"));
  if (*c.inserted)
    arvid_.Insert(c.inserted);
  else
    arvid_.Eject();
  arvid_.SetAnswers(c.answers);
  EXPECT_EQ(MountAgain(c.listTape), c.mounted);
  EXPECT_EQ(Called("AvdInstall"), c.fullMount);
  // reports_ is not cleared between the mounts, so this also requires the first one to have been
  // silent.
  EXPECT_EQ(reports_.empty(), c.mounted || c.missing);
  EXPECT_EQ(cassetteMissing_, c.missing);
  EXPECT_EQ(tape_ != 0, c.mounted);  // mounted means with the catalogue open
  if (c.mounted) {
    EXPECT_EQ(mounted_.LastTapeId, std::string(c.listTape) == "Jazz" ? jazzId_ : rockId_);
  }
}

// The number after the code limits how often it is given: "AvdOpenTape 257 1" fails one open, so
// the full mount that follows can get through. AvdIdentify answering 5 does not end the quick
// mount, but 10 does. With the wrong cassette or none, the full mount is tried too, and then ends
// with cassetteMissing_ set and no report.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickMountTest,
    ::testing::Values(
        QuickCase{"same_cassette", "Jazz", "Jazz", "", true, false},
        QuickCase{"identify_answers_5", "Jazz", "Jazz", "AvdIdentify 5 2\n", true, false},
        QuickCase{"another_cassette_put_in", "Rock", "Rock", "", true, true},
        QuickCase{"quick_identify_fails", "Jazz", "Jazz", "AvdIdentify 10 2\n", true, true},
        QuickCase{"quick_catalogue_fails", "Jazz", "Jazz", "AvdOpenTape 257 1\n", true, true},
        QuickCase{"list_names_a_tape_not_in_the_recorder", "Jazz", "Rock", "", false, true, true},
        QuickCase{"recorder_empty", "", "Jazz", "", false, true, true}),
    CaseName());

}  // namespace
}  // namespace arvidsim::testing

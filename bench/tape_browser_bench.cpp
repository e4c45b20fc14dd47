// "Все" in the tape browser on a tape of 50,000 files in 2,000 folders: the time per file of the
// browser's depth-first walk into its lower list, printed beside the simulated libraries' own
// listing of the same tree (the same calls, walking the folders without a window), in this run.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "catalogue/TapeBrowser.h"
#include "catalogue/TapeListDialog.h"
#include "state/GlobalState.h"
#include "tests/arvidsim/ArvidFixture.h"

namespace {

constexpr int kFolders = 2'000;
constexpr int kFilesPerFolder = 25;

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<arvidsim::testing::TapeContent> ManyFiles() {
  std::vector<arvidsim::testing::TapeContent> files;
  for (int folder = 0; folder < kFolders; ++folder)
    for (int file = 0; file < kFilesPerFolder; ++file)
      files.push_back({"\\Альбом " + std::to_string(folder / 100) + "\\Диск " +
                           std::to_string(folder) + "\\Трек " + std::to_string(file) + ".mp3",
                       "x"});
  return files;
}

// The libraries' own listing: every folder opened, read to its end and closed, depth first.
size_t ListTree(int32_t tape, const std::string& path) {
  int32_t listing = 0;
  if (Global.Libraries.Api.AvdOpenDirectory(tape, path.c_str(), &listing) != 0) return 0;
  std::vector<char> record(tapefilerec::kSize);
  std::vector<std::string> folders;
  size_t files = 0;
  while (Global.Libraries.Api.AvdGetNextFile(listing, record.data()) == 0) {
    const std::string child = (path == "\\" ? path : path + "\\") + &record[tapefilerec::kName];
    if (record[tapefilerec::kIsDirectory])
      folders.push_back(child);
    else
      ++files;
  }
  Global.Libraries.Api.AvdCloseDirectory(listing);
  for (const std::string& folder : folders) files += ListTree(tape, folder);
  return files;
}

double Baseline(const std::string& cataloguePath) {
  int32_t tape = 0;
  Global.Libraries.Api.AvdOpenTape(cataloguePath.c_str(), &tape);
  const double ms = Milliseconds([&] { ListTree(tape, "\\"); });
  Global.Libraries.Api.AvdCloseTape(&tape);
  return ms;
}

// The browser shown as the play list shows it, the tape picked, then "Все".
double Browser() {
  double ms = 0;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] { TheTapeList->findChild<QPushButton*>("Button1")->click(); });
    QTimer::singleShot(0, TheTapeBrowser, [&] {
      QTimer::singleShot(0, TheTapeBrowser, [&] {
        ms = Milliseconds([] { TheTapeBrowser->RecursiveAdd("\\"); });
        TheTapeBrowser->SpeedButton2Click();
      });
    });
  });
  TheTapeBrowser->exec();
  if (TheTapeBrowser->LowerList().size() != size_t{kFolders} * kFilesPerFolder)
    std::fprintf(stderr, "the browser gathered %zu files\n", TheTapeBrowser->LowerList().size());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  arvidsim::testing::ArvidInstallation arvid;
  arvid.AddTape("Big", ManyFiles());
  UseRegistryHive(arvid.HivePath());
  Global.Arvid.AvtDirs.assign(Global.Arvid.AvtDirCount, std::string());
  if (!ReadArvidConfig(RegistryRoot(), Global.Arvid) || !BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries)) return 1;
  TheTapeList = new TapeListDialog;
  TheTapeBrowser = new TapeBrowser;
  const double files = double(kFolders) * kFilesPerFolder;
  const double baseline = Baseline(arvid.CataloguePath("Big"));
  const double ours = Browser();
  std::printf("\"Все\" on 50,000 files  %7.2f us/file   libraries' listing %7.2f us/file   ratio %5.2f\n",
              1000 * ours / files, 1000 * baseline / files, ours / baseline);
  delete TheTapeBrowser;
  delete TheTapeList;
  return 0;
}

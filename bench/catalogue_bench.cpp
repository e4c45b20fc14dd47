// The tape list over 10,000 catalogues in 10 folders with an 11,000-line "descript.ion", against a
// baseline measured in the same run that reads the same folders, reads and decodes the same
// description file, sorts the same pairs and fills a bare table model with them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/TapeList.h"
#include "catalogue/TapeListModel.h"
#include "platform/CodePage.h"

namespace {

// 10 x 1,000 tapes and 1,000 other lines give the 11,000 lines. The "10,000" in the printed result
// is plain text and has to be changed along with these.
constexpr int kFolders = 10;
constexpr int kTapesPerFolder = 1'000;
constexpr int kOtherLines = 1'000;

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The name holds exactly one space, as in "Лента 3-17"; Baseline counts on that when it cuts the
// description out of a line.
QString TapeName(int folder, int tape) { return QStringLiteral("Лента %1-%2").arg(folder).arg(tape); }

// Fills the root with empty .avt files, one folder per ten thousandth's thousand, and one
// description file beside the folders. The stream is local, so its destructor flushes the file
// before anyone reads it.
std::vector<std::string> MakeCatalogues(const QTemporaryDir& root) {
  std::vector<std::string> folders;
  std::ofstream descriptions(root.filePath("descript.ion").toStdString(), std::ios::binary);
  for (int folder = 0; folder < kFolders; ++folder) {
    const QString path = root.filePath(QStringLiteral("AVT%1/").arg(folder));
    QDir().mkpath(path);
    folders.push_back(path.toStdString());
    for (int tape = 0; tape < kTapesPerFolder; ++tape) {
      const QString file = TapeName(folder, tape) + ".avt";
      QFile(path + file).open(QIODevice::WriteOnly);
      // The name is written in upper case while the file on disk keeps its own, so finding a
      // description by name has to match across case, Cyrillic included.
      descriptions << platform::Utf8ToOem((file.toUpper() + " Сборник номер " +
                                           QString::number(tape)).toStdString())
                   << "\r\n";
    }
  }
  // These lines match no tape. They come last, so Baseline's first 10,000 lines are all tape
  // lines.
  for (int other = 0; other < kOtherLines; ++other)
    descriptions << "TRACK" << other << ".MP3 other file\r\n";
  return folders;
}

// The same work without finding descriptions by name: each tape takes the next line's rest.
double Baseline(const std::vector<std::string>& folders, const QString& descriptionFile) {
  // Built outside the timed part, as in TapeListOf, so that creating the widget counts in neither
  // figure.
  QTableView view;
  return Milliseconds([&] {
    QFile file(descriptionFile);
    file.open(QIODevice::ReadOnly);
    const QStringList lines =
        QString::fromStdString(platform::OemToUtf8(file.readAll().toStdString())).split("\r\n");
    std::vector<TapeListEntry> tapes;
    // Fields split at spaces: in "ЛЕНТА 0-5.AVT Сборник номер 5" the description starts at field
    // 2. Past the last line, value() gives an empty string.
    qsizetype line = 0;
    for (const std::string& folder : folders) {
      for (const QString& name : QDir(QString::fromStdString(folder))
                                     .entryList({"*.avt"}, QDir::Files | QDir::Dirs, QDir::NoSort))
        tapes.push_back({name.left(name.lastIndexOf('.')), lines.value(line++).section(' ', 2)});
    }
    SortTapes(tapes);
    // The view is the parent and deletes the model after the timing ends.
    auto* model = new QStandardItemModel(static_cast<int>(tapes.size()), 2, &view);
    for (int row = 0; row < static_cast<int>(tapes.size()); ++row) {
      model->setItem(row, 0, new QStandardItem(tapes[row].Name));
      model->setItem(row, 1, new QStandardItem(tapes[row].Description));
    }
    view.setModel(model);
  });
}

double TapeListOf(const std::vector<std::string>& folders, const std::string& descriptionFolder) {
  QTableView view;
  TapeListModel model;
  // Attached before the clock starts, so the time includes the view's response to the new rows.
  view.setModel(&model);
  return Milliseconds([&] { model.SetTapes(ListTapes(folders, descriptionFolder)); });
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin when constructed; a value already
  // set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir root;
  const std::vector<std::string> folders = MakeCatalogues(root);
  const std::string descriptionFolder = root.path().toStdString() + "/";
  const double baseline = Baseline(folders, root.filePath("descript.ion"));
  const double ours = TapeListOf(folders, descriptionFolder);
  // A ratio above 1 means the tape list is slower: 60 ms against 40 ms prints 1.50.
  std::printf("tape list of 10,000 tapes %9.1f ms   baseline %9.1f ms   ratio %5.2f\n", ours,
              baseline, ours / baseline);
  return 0;
}

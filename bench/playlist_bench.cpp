// The play list against a bare table: adding 10,000 disk files, laying out the columns of
// 100,000 rows, saving and opening a 100,000-row list file, and opening it with its layout. Each
// figure is printed beside the time of filling a QStandardItemModel under a QTableView with the
// same strings, in this run; deleting 1 and 1,000 rows of 100,000 beside removing them from it. Opening an m3u list of 100,000 files on disk is printed beside a
// bare parse of the same list, beside that parse with one stat() of each file it names, and
// beside mpv loading the same list until it tells that it holds every entry. The memory at its
// peak while a 1,000,000-row list opens is printed beside what the open list holds, both measured
// in a child process of this program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "playlist/DiskFiles.h"
#include "playlist/ListFile.h"
#include "playlist/PlaylistModel.h"

namespace {

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The machine is shared with other work: a figure of a few tens of milliseconds is the best of a
// few tries, and so is its baseline.
double BestOfTries(const std::function<double()>& trial) {
  constexpr int kTries = 7;
  double best = trial();
  for (int attempt = 1; attempt < kTries; ++attempt) best = std::min(best, trial());
  return best;
}

// The baseline: one item per cell in the standard model under a plain table view.
double FillBareTable(const std::vector<PlaylistRow>& rows) {
  QTableView view;
  return Milliseconds([&] {
    auto* model = new QStandardItemModel(static_cast<int>(rows.size()), kShownFields, &view);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
      for (int column = 0; column < kShownFields; ++column)
        model->setItem(row, column, new QStandardItem(rows[row].Field(column)));
    view.setModel(model);
  });
}

void Report(const char* what, double ours, double baseline) {
  std::printf("%-34s %9.1f ms   bare table %9.1f ms   ratio %5.2f\n", what, ours, baseline,
              ours / baseline);
}

std::vector<PlaylistRow> RowsOfGrid(const PlaylistModel& list) {
  std::vector<PlaylistRow> rows;
  for (int row = 1; row < list.RowCount(); ++row) rows.push_back(list.RowFields(row));
  return rows;
}

std::vector<PlaylistRow> ManyRows(int count) {
  std::vector<PlaylistRow> rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    rows.push_back(PlaylistRow{QStringLiteral("Песня номер %1").arg(i), QStringLiteral("mp3"),
                               QStringLiteral("/home/user/Музыка/Альбом %1/").arg(i / 12),
                               QStringLiteral("Disk"), QString::number(3'000'000 + i * 17),
                               QStringLiteral("+"), QString()});
  }
  return rows;
}

void BenchAddingFiles(MainWindow& form, const QTemporaryDir& folder) {
  QStringList names;
  for (int i = 0; i < 10'000; ++i) {
    const QString name = folder.filePath(QStringLiteral("Track %1.mp3").arg(i));
    QFile(name).open(QIODevice::WriteOnly);
    names << name;
  }
  PlaylistModel& grid = form.List();
  const double ours = BestOfTries([&] {
    grid.ReplaceEntries({});
    return Milliseconds([&] {
      AddDiskFiles(grid, names);
      form.GridSetup();
    });
  });
  const std::vector<PlaylistRow> added = RowsOfGrid(grid);
  Report("adding 10,000 disk files", ours, BestOfTries([&] { return FillBareTable(added); }));
}

void BenchLists(MainWindow& form, const QTemporaryDir& folder) {
  const std::vector<PlaylistRow> rows = ManyRows(100'000);
  PlaylistModel& grid = form.List();
  grid.ReplaceEntries(rows);
  const double baseline = FillBareTable(rows);
  Report("GridSetup over 100,000 rows", Milliseconds([&] { form.GridSetup(); }), baseline);
  const QString path = folder.filePath(QStringLiteral("big.lmb"));
  Report("saving a 100,000-row list", Milliseconds([&] { SaveListFile(grid, path); }), baseline);
  grid.ReplaceEntries({});
  Report("opening a 100,000-row list", Milliseconds([&] { OpenListFile(grid, path); }), baseline);
  std::printf("rows read back: %d\n", grid.RowCount() - 1);
  grid.ReplaceEntries({});
  Report("opening + GridSetup, 100,000 rows", Milliseconds([&] {
           OpenListFile(grid, path);
           form.GridSetup();
         }),
         baseline);
}

// Rows deleted from the middle of a 100,000-row list, until the grid has laid itself out, against
// removing the same rows from the bare table under its view.
void BenchDeleting(MainWindow& form) {
  const std::vector<PlaylistRow> rows = ManyRows(100'000);
  PlaylistModel& grid = form.List();
  for (const auto& [count, what] : {std::pair{1, "deleting 1 row of 100,000"},
                                    std::pair{1'000, "deleting 1,000 rows of 100,000"}}) {
    const double ours = BestOfTries([&, count = count] {
      grid.ReplaceEntries(rows);
      form.GridSetup();
      QCoreApplication::processEvents();
      return Milliseconds([&] {
        grid.RemoveRows(50'000, count);
        QCoreApplication::processEvents();
      });
    });
    const double bare = BestOfTries([&, count = count] {
      QTableView view;
      auto* model = new QStandardItemModel(static_cast<int>(rows.size()), kShownFields, &view);
      for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        for (int column = 0; column < kShownFields; ++column)
          model->setItem(row, column, new QStandardItem(rows[row].Field(column)));
      view.setModel(model);
      view.show();
      QCoreApplication::processEvents();
      return Milliseconds([&] {
        model->removeRows(50'000, count);
        QCoreApplication::processEvents();
      });
    });
    Report(what, ours, bare);
  }
}

// An extended m3u list of count files below folder, in folders of a thousand, made on disk.
QString WriteM3uOfFilesOnDisk(const QTemporaryDir& folder, int count) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < count; ++i) {
    const QString album = QStringLiteral("Альбом %1").arg(i / 1000);
    const QString name = QStringLiteral("%1/Песня %2.mp3").arg(album).arg(i);
    if (i % 1000 == 0) QDir(folder.path()).mkdir(album);
    QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
    text += "#EXTINF:-1,Песня " + std::to_string(i) + "\n" + name.toStdString() + "\n";
  }
  const QString path = folder.filePath(QStringLiteral("big.m3u8"));
  std::ofstream(path.toStdString(), std::ios::binary) << text;
  return path;
}

// The least any reader of the list does: read it, split it into lines, keep the names.
std::vector<std::string> ParseM3u(const QString& path) {
  std::ifstream file(path.toStdString(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  std::vector<std::string> names;
  std::string line;
  while (std::getline(bytes, line))
    if (!line.empty() && line[0] != '#') names.push_back(line);
  return names;
}

// mpv started idle on the same list, until it answers over its socket that it holds every entry.
double MpvLoad(const QString& list, int count) {
  QTemporaryDir own;
  const QString socket = own.filePath(QStringLiteral("mpv.sock"));
  QProcess mpv;
  const auto start = std::chrono::steady_clock::now();
  mpv.start(QStringLiteral("mpv"), {QStringLiteral("--idle"), QStringLiteral("--no-config"),
                                    QStringLiteral("--no-terminal"), QStringLiteral("--ao=null"),
                                    QStringLiteral("--vo=null"), QStringLiteral("--pause"),
                                    QStringLiteral("--playlist=") + list,
                                    QStringLiteral("--input-ipc-server=") + socket});
  QLocalSocket link;
  for (;;) {
    link.connectToServer(socket);
    if (link.waitForConnected(1)) break;
    if (mpv.state() == QProcess::NotRunning) return -1;
  }
  const QByteArray ask = R"({"command":["get_property","playlist-count"]})" "\n";
  const QByteArray whole = QByteArrayLiteral("\"data\":") + QByteArray::number(count) + ',';
  bool loaded = false;
  while (!loaded && link.state() == QLocalSocket::ConnectedState) {
    link.write(ask);
    link.waitForBytesWritten();
    while (link.waitForReadyRead(1000)) {
      const QByteArray answer = link.readAll();
      if (answer.contains("request_id")) {
        loaded = answer.contains(whole);
        break;
      }
    }
  }
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  link.write(R"({"command":["quit"]})" "\n");
  link.waitForBytesWritten();
  mpv.waitForFinished();
  return loaded ? took : -1;
}

void BenchM3uImport(MainWindow& form, const QTemporaryDir& folder) {
  const QString path = WriteM3uOfFilesOnDisk(folder, 100'000);
  const std::string base = folder.path().toStdString() + '/';
  const double parse = Milliseconds([&] { ParseM3u(path); });
  const double parseAndStat = Milliseconds([&] {
    struct stat info;
    for (const std::string& name : ParseM3u(path)) stat((base + name).c_str(), &info);
  });
  PlaylistModel& grid = form.List();
  grid.ReplaceEntries({});
  const double ours = Milliseconds([&] { OpenListFile(grid, path); });
  std::printf("m3u rows read: %d\n", grid.RowCount() - 1);
  std::printf("%-34s %9.1f ms   bare m3u parse %9.1f ms   ratio %5.2f\n",
              "opening a 100,000-file m3u list", ours, parse, ours / parse);
  std::printf("%-34s %9.1f ms   parse + stat each %9.1f ms   ratio %5.2f\n",
              "opening a 100,000-file m3u list", ours, parseAndStat, ours / parseAndStat);
  const double mpv = MpvLoad(path, 100'000);
  if (mpv < 0)
    std::printf("%-34s mpv did not load the list\n", "opening a 100,000-file m3u list");
  else
    std::printf("%-34s %9.1f ms   mpv loading it %9.1f ms   ratio %5.2f\n",
                "opening a 100,000-file m3u list", ours, mpv, ours / mpv);
}

// The process's resident memory and its peak so far, in kB, as the kernel counts them.
struct Resident {
  long now = 0;
  long peak = 0;
};

Resident ResidentMemory() {
  std::ifstream status("/proc/self/status");
  Resident resident;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) resident.now = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) resident.peak = std::stol(line.substr(6));
  }
  return resident;
}

// Memory freed is handed back to the system first, so that only what is held counts.
Resident HeldMemory() {
  malloc_trim(0);
  return ResidentMemory();
}

// The peak counts from here on: what the program's start took before is no part of the opening.
void StartCountingPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr const char* kPeakChild = "--open-list-measuring-memory";

// In the child: the list opened and laid out in a fresh window, its rows' tags asked for, printing
// the memory before, at the peak while opening, and after.
int OpenListMeasuringMemory(const QString& path) {
  MainWindow form;
  form.show();
  QCoreApplication::processEvents();
  const Resident before = HeldMemory();
  StartCountingPeak();
  if (!OpenListFile(form.List(), path)) return 1;
  form.GridSetup();
  while (form.List().TagsPending() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const long peak = ResidentMemory().peak;
  const Resident after = HeldMemory();
  std::printf("%ld %ld %ld %d\n", before.now, peak, after.now, form.List().RowCount() - 1);
  return 0;
}

void BenchOpeningMemory(const QTemporaryDir& folder) {
  constexpr int kRows = 1'000'000;
  const QString path = folder.filePath(QStringLiteral("million.lmb"));
  std::ofstream(path.toStdString(), std::ios::binary) << EncodeRows(ManyRows(kRows));
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPeakChild), path});
  child.waitForFinished(-1);
  long before = 0, peak = 0, after = 0;
  int rows = 0;
  std::istringstream(child.readAllStandardOutput().toStdString()) >> before >> peak >> after >> rows;
  const char* what = "peak memory opening a list of 1,000,000 rows";
  if (rows != kRows) {
    std::printf("%s: the list did not open (%d rows)\n", what, rows);
    return;
  }
  const double peakMb = (peak - before) / 1024.0;
  const double heldMb = (after - before) / 1024.0;
  std::printf("%s %7.1f MB   the open list %7.1f MB   ratio %5.2f\n", what, peakMb, heldMb,
              peakMb / heldMb);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == kPeakChild)
    return OpenListMeasuringMemory(QString::fromLocal8Bit(argv[2]));
  QTemporaryDir folder;
  BenchOpeningMemory(folder);
  MainWindow form;
  form.show();
  BenchAddingFiles(form, folder);
  BenchLists(form, folder);
  BenchDeleting(form);
  BenchM3uImport(form, folder);
  return 0;
}

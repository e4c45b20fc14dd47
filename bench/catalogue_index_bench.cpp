// The search over every tape on 1,000 tapes of 2,000 files each (2,000,000 files, written by the
// simulated Arvid software's catalogue writer), each figure beside a baseline measured in this run:
//   - the first index build, against reading the same catalogues through the same library calls
//     and decoding their names, keeping nothing;
//   - a three-letter, a two-word and a two-letter query on the built index, against a
//     case-folded linear scan of the same paths held in memory;
//   - the first search of a new session, which takes the index up from its file, against the
//     first build;
//   - the update after one tape changed, against the first build;
//   - the real search window building the index from nothing while a 10 ms timer ticks: the
//     longest gap between two ticks, against the tick.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arvid/ArvidBinding.h"
#include "arvid/ArvidConfig.h"
#include "catalogue/CatalogueIndex.h"
#include "catalogue/TapeCatalogue.h"
#include "catalogue/TapeSearchWindow.h"
#include "state/GlobalState.h"
#include "tests/arvidsim/ArvidFixture.h"

namespace {

using arvidsim::testing::TapeContent;

constexpr int kTapes = 1'000;
constexpr int kArtists = 10, kAlbums = 10, kTracks = 20;  // 2,000 files per tape
constexpr int kQueryRuns = 5;

// Titles of two words of two syllables each, Cyrillic or Latin: 512 words, so that a fragment of
// three letters is in about one name of a hundred, as in a real collection.
const char* const kSyllables[2][16] = {
    {"ка", "ро", "ми", "ла", "ту", "не", "зи", "мо", "ва", "ле", "ри", "то", "ся", "бу", "да", "жи"},
    {"ka", "ro", "mi", "la", "tu", "ne", "zi", "mo", "va", "le", "ri", "to", "sa", "bu", "da", "ji"}};

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Best(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) best = std::min(best, Milliseconds(work));
  return best;
}

std::string Title(unsigned seed) {
  const auto& syllables = kSyllables[seed & 1];
  std::string title;
  for (int syllable = 0; syllable < 4; ++syllable) {
    if (syllable == 2) title += ' ';
    title += syllables[(seed >> (1 + 4 * syllable)) & 15];
  }
  return title;
}

std::vector<TapeContent> TapeFiles(int tape, int variant) {
  std::vector<TapeContent> files;
  unsigned seed = static_cast<unsigned>(tape) * 7919u + static_cast<unsigned>(variant) * 104729u;
  for (int artist = 0; artist < kArtists; ++artist)
    for (int album = 0; album < kAlbums; ++album)
      for (int track = 0; track < kTracks; ++track) {
        seed = seed * 1103515245u + 12345u;
        const std::string path = "\\Artist " + std::to_string(tape * kArtists + artist) +
                                 "\\Альбом " + std::to_string(album + 1) + "\\" +
                                 std::to_string(track + 1) + " " + Title(seed >> 8) + ".mp3";
        files.push_back({path, "", false, 0});
      }
  return files;
}

std::string TapeName(int tape) { return "Tape" + std::to_string(tape); }

CatalogueSources Sources() {
  return {{Global.Arvid.AvtDirs.begin(), Global.Arvid.AvtDirs.begin() + Global.Arvid.AvtDirCount}, Global.Arvid.AvtDir};
}

// The library's listing of every folder, each name decoded as the index decodes it.
size_t ReadTree(const TapeCatalogue& tape, const QString& path) {
  size_t files = 0;
  const std::optional<std::vector<TapeFileEntry>> entries = tape.Folder(path);
  if (!entries) return 0;
  for (const TapeFileEntry& entry : *entries) {
    const QString child = (path.endsWith('\\') ? path : path + '\\') + QString::fromStdString(entry.Name);
    files += entry.IsDirectory ? ReadTree(tape, child) : 1;
  }
  return files;
}

size_t ReadEveryCatalogue(const std::vector<std::string>& catalogues) {
  size_t files = 0;
  for (const std::string& catalogue : catalogues) {
    TapeCatalogue tape(Global.Libraries.Api);
    if (tape.Open(catalogue) == 0) files += ReadTree(tape, QStringLiteral("\\"));
  }
  return files;
}

size_t ScanPaths(const std::vector<QString>& paths, const QStringList& words) {
  size_t found = 0;
  for (const QString& path : paths)
    found += std::all_of(words.begin(), words.end(), [&](const QString& word) {
      return path.contains(word, Qt::CaseInsensitive);
    });
  return found;
}

void CompareQuery(CatalogueIndex& index, const std::vector<QString>& paths, const QString& query,
                  const char* label = "query") {
  size_t found = 0;
  const double ours = Best(kQueryRuns, [&] { found = index.Search(query).Found; });
  const QStringList words = query.split(' ', Qt::SkipEmptyParts);
  size_t scanned = 0;
  const double baseline = Best(kQueryRuns, [&] { scanned = ScanPaths(paths, words); });
  if (found != scanned)
    std::fprintf(stderr, "query \"%s\": the index found %zu, the scan %zu\n", qPrintable(query),
                 found, scanned);
  std::printf("%s \"%s\" (%zu found)  %8.2f ms   linear scan in memory %8.2f ms   ratio %.2f\n",
              label, qPrintable(query), found, ours, baseline, ours / baseline);
}

// The longest time between two ticks of a 10 ms timer while the window builds its index from
// nothing and answers a query, in milliseconds.
double LongestStallOfTheWindow(const QString& cacheFolder, const QString& query) {
  TapeSearchWindow window(nullptr, cacheFolder);
  window.show();
  QTimer ticks;
  ticks.setInterval(10);
  auto last = std::chrono::steady_clock::now();
  double longest = 0;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  ticks.start();
  window.findChild<QLineEdit*>("SearchText")->setText(query);
  last = std::chrono::steady_clock::now();
  window.SearchNow();
  while (window.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  arvidsim::testing::ArvidInstallation arvid;
  std::vector<std::string> catalogues;
  std::vector<QString> paths;
  for (int tape = 0; tape < kTapes; ++tape) {
    const std::vector<TapeContent> files = TapeFiles(tape, 0);
    arvid.AddTape(TapeName(tape), files);
    catalogues.push_back(arvid.CataloguePath(TapeName(tape)));
    for (const TapeContent& file : files) paths.push_back(QString::fromStdString(file.path));
  }
  UseRegistryHive(arvid.HivePath());
  Global.Arvid.AvtDirs.assign(Global.Arvid.AvtDirCount, std::string());
  if (!ReadArvidConfig(RegistryRoot(), Global.Arvid) ||
      !BindArvidLibraries(Global.Arvid.ArvidMainDir, Global.Libraries))
    return 1;

  size_t read = 0;
  const double reading = Milliseconds([&] { read = ReadEveryCatalogue(catalogues); });
  QTemporaryDir cache;
  CatalogueIndex index(Global.Libraries.Api, cache.path());
  const double build = Milliseconds([&] { index.Update(Sources()); });
  std::printf("index build of %zu files on %d tapes  %8.0f ms   reading the catalogues %8.0f ms   ratio %.2f\n",
              read, kTapes, build, reading, build / reading);

  CompareQuery(index, paths, QStringLiteral("зим"));
  CompareQuery(index, paths, QStringLiteral("мока рито"));
  CompareQuery(index, paths, QStringLiteral("ка"), "two-letter");

  const double load = Milliseconds([&] {
    CatalogueIndex next(Global.Libraries.Api, cache.path());
    next.Update(Sources());
    next.Search(QStringLiteral("зим"));
  });
  std::printf("first search of a new session  %8.0f ms   first build %8.0f ms   ratio %.2f\n", load,
              build, load / build);

  arvid.AddTape(TapeName(kTapes / 2), TapeFiles(kTapes / 2, 1));
  const double update = Milliseconds([&] { index.Update(Sources()); });
  std::printf("index update after one tape changed  %8.1f ms   first build %8.0f ms   ratio %.2f\n",
              update, build, update / build);

  QTemporaryDir windowCache;
  const double stall = LongestStallOfTheWindow(windowCache.path(), QStringLiteral("ка"));
  std::printf("longest stall during an index build in the search window  %6.1f ms against 10 ms ticks   ratio %.2f\n",
              stall, stall / 10);
  return 0;
}

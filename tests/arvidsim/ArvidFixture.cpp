/*
 * Builds a temporary Arvid installation on disk and steers the simulated deck through files. The
 * constructor creates the folders, places the libraries, writes the hive and the deck state, and
 * then points two environment variables at the result; the destructor puts the variables back and
 * deletes the folder. The setters keep the wanted state in members and rewrite the whole deck or
 * answers file from them, so a change to one setting preserves the others. Tapes, fault maps and
 * the call log are separate files, found by paths derived from the tape's name or the deck folder.
 */
#include "tests/arvidsim/ArvidFixture.h"

#include <unistd.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "arvidsim/Catalogue.h"
#include "arvidsim/DeckFiles.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/TapeImage.h"
#include "arvidsim/TapeWriter.h"
#include "platform/CodePage.h"
#include "platform/RegistryFormat.h"

namespace fs = std::filesystem;

namespace arvidsim::testing {

namespace {

constexpr const char* kLibraries[] = {"Avdapi.dll", "Avdhlapi.dll", "libarvidsim.so"};

// Turns a failed step into an exception, so that a test stops at the broken set-up and not at some
// later symptom.
void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("ArvidInstallation: " + what);
}

void WriteText(const std::string& path, const std::string& text) {
  Check(ReplaceFile(path, text), "cannot write " + path);
}

// A hard link where the file system allows it (the libraries are large in sanitizer builds).
void PlaceLibrary(const std::string& from, const std::string& to) {
  // A hard link is the same file as the built library, so nothing may write to it in place;
  // removing it with the folder drops only this name. Linking fails across file systems, for
  // example, and then the copy below takes over.
  if (::link(from.c_str(), to.c_str()) == 0) return;
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  Check(!error, "cannot copy " + from + " (build the arvidsim libraries first)");
}

// Encodes a folder as a registry subkey name: "/tmp/a/AVT/" becomes "*tmp*a*AVT*". The
// configuration reader turns the stars back into slashes.
std::string StarPath(std::string folder) {
  for (char& c : folder)
    if (c == '/') c = '*';
  return folder;
}

// Tells an unset variable from one set to empty text, which the returned string alone cannot do.
// The value is copied because a later setenv may invalidate the pointer from getenv.
std::string SaveEnv(const char* name, bool* had) {
  const char* value = std::getenv(name);
  *had = value != nullptr;
  return value ? value : "";
}

// A variable that was unset is removed again, not left behind as empty.
void RestoreEnv(const char* name, bool had, const std::string& value) {
  if (had)
    ::setenv(name, value.c_str(), 1);
  else
    ::unsetenv(name);
}

}  // namespace

ArvidInstallation::ArvidInstallation() : ArvidInstallation(Options{}) {}

// The order matters: the other paths derive from root_ and mainDir_, the folders must exist before
// files go into them, and the environment changes last, so a step that throws leaves it untouched.
// A request for 0 catalogue folders is raised to 1.
ArvidInstallation::ArvidInstallation(const Options& options)
    : avtFolders_(std::max<size_t>(options.avtFolders, 1)), autoload_(options.autoload) {
  // mkdtemp replaces the X's in this very string, so afterwards pattern holds the real folder
  // name.
  std::string pattern = (fs::temp_directory_path() / "arvidsim-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
  root_ = pattern + "/";
  mainDir_ = root_ + "arvid/";
  for (const std::string& folder : {mainDir_, DeckDir(), Shelf()}) fs::create_directories(folder);
  for (size_t i = 0; i < avtFolders_; ++i) fs::create_directories(AvtDir(i));
  // The names are joined without a separator, so ARVIDSIM_LIBRARY_DIR has to end in a slash.
  for (const char* library : kLibraries) PlaceLibrary(std::string(ARVIDSIM_LIBRARY_DIR) + library, mainDir_ + library);
  WriteHive(options);
  WriteDeckState();
  // Both old values are saved before either variable is set. Nested installations therefore hand
  // back the outer one's values if they are destroyed in reverse order.
  savedRegistry_ = SaveEnv("LUMBRA_REGISTRY", &hadRegistry_);
  savedDeck_ = SaveEnv("ARVIDSIM_DECK", &hadDeck_);
  ::setenv("LUMBRA_REGISTRY", HivePath().c_str(), 1);
  ::setenv("ARVIDSIM_DECK", DeckDir().c_str(), 1);
}

ArvidInstallation::~ArvidInstallation() {
  RestoreEnv("LUMBRA_REGISTRY", hadRegistry_, savedRegistry_);
  RestoreEnv("ARVIDSIM_DECK", hadDeck_, savedDeck_);
  // The overload with an error code does not report a failed removal by throwing, which would end
  // the program from a destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// The number in the name is one more than the index: 0 gives "AVT/", 1 gives "AVT2/". The index is
// not compared with avtFolders_ here.
std::string ArvidInstallation::AvtDir(size_t index) const {
  return index == 0 ? mainDir_ + "AVT/" : mainDir_ + "AVT" + std::to_string(index + 1) + "/";
}

std::string ArvidInstallation::ImagePath(const std::string& tape) const { return Shelf() + tape + kImageExtension; }

std::string ArvidInstallation::CataloguePath(const std::string& tape, size_t avtFolder) const {
  return AvtDir(avtFolder) + tape + kCatalogueExtension;
}

std::string ArvidInstallation::FaultMapPath(const std::string& tape) const {
  return FaultMapPathFor(ImagePath(tape));
}

void ArvidInstallation::WriteHive(const Options& options) const {
  using platform::RegType;
  platform::RegKey root;
  platform::RegKey& version = root.FindOrAdd({"SOFTWARE", "KSI", "Arvid for Windows", options.version});
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end() + 1); };  // with NUL
  // Low byte first, as the registry stores a DWORD: 10000 is 0x2710 and becomes 10 27 00 00.
  auto dword = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  version.SetValue("MAINDIRECTORY", RegType::Sz, text(mainDir_));
  version.SetValue("RETRY_READ", RegType::Binary, {options.retryRead});
  version.SetValue("TIMEOUT", RegType::Dword, dword(10000));
  version.SetValue("RATE", RegType::Dword, dword(200));
  for (const char* name : {"PHASE", "CHECKREC", "LP", "AUTOPHASE", "COMPRESS", "XOR_BLOCK_NUMBER",
                           "XOR_BLOCK_SIZE", "XOR_ENABLE"})
    version.SetValue(name, RegType::Binary, {0});
  // The deck folder is published as the VCR value, the same path that ARVIDSIM_DECK receives.
  version.SetValue("VCR", RegType::Sz, text(DeckDir()));
  platform::RegKey& avt = version.AddSubkey("AVT");
  for (size_t i = 0; i < avtFolders_; ++i) avt.AddSubkey(StarPath(AvtDir(i)));
  WriteText(HivePath(), platform::FormatHive(root));
}

// Writes the complete state each time, so a new deck setting needs a member here as well, or the
// next setter call would lose it. An empty insertedImage_ stands for a deck without a tape.
void ArvidInstallation::WriteDeckState() const {
  DeckState state;
  state.tape = insertedImage_;
  state.shelf = Shelf();
  state.autoload = autoload_;
  state.rateKiBs = rateKiBs_;
  state.motion = motion_;
  WriteText(DeckDir() + kDeckStateFile, FormatDeckState(state));
}

uint32_t ArvidInstallation::AddTape(const std::string& name, const std::vector<TapeContent>& files,
                                    const TapeOptions& options) {
  // Checked before anything is written, so a wrong folder number leaves no image behind.
  Check(options.avtFolder < avtFolders_, "no catalogue folder " + std::to_string(options.avtFolder));
  TapeSpec spec;
  spec.tapeId = options.id ? options.id : TapeIdForName(name);
  spec.tableGap = options.tableGap;
  spec.locatorAfterTable = options.locatorAfterTable;
  for (const TapeContent& file : files) spec.files.push_back({file.path, file.folder, "", file.bytes, file.zeros});
  std::string problem;
  // Check takes its text by reference, so it sees what WriteTape has put into problem by the time
  // the call has returned.
  Check(WriteTape(spec, ImagePath(name), CataloguePath(name, options.avtFolder), &problem), problem);
  if (!options.description.empty()) {
    // Upper case is made in Unicode, before the conversion to the OEM code page, so that Cyrillic
    // names change too: "Jazz" gives the key "JAZZ.AVT".
    std::string key = platform::Utf8ToOem(QString::fromStdString(name + ".avt").toUpper().toStdString());
    // Opened for appending, so the descriptions of several tapes gather in one file; binary mode
    // keeps the line ending exactly as written.
    std::ofstream(AvtDir() + "descript.ion", std::ios::app | std::ios::binary)
        << key << ' ' << platform::Utf8ToOem(options.description) << "\r\n";
  }
  return spec.tapeId;
}

// Reads the position back from the catalogue on disk, so avtFolder must be the one given to
// AddTape. The conditions run in order, each using what the one before filled in; an unreadable
// file, a bad catalogue and an unknown path all end in the same exception.
uint32_t ArvidInstallation::FirstSector(const std::string& tape, const std::string& path, size_t avtFolder) const {
  std::string bytes, problem;
  Catalogue catalogue;
  uint32_t index = 0;
  Check(ReadSmallFile(CataloguePath(tape, avtFolder), kMaxCatalogueBytes, &bytes) == ReadResult::Ok &&
            ParseCatalogue(bytes, &catalogue, &problem) == 0 && catalogue.Find(path, &index) == 0,
        "no " + path + " on tape " + tape);
  return catalogue.entries[index].firstSector;
}

void ArvidInstallation::SetFaults(const std::string& tape, const std::string& text) {
  if (text.empty()) {
    // Removing a file that does not exist is no error, so faults can be cleared twice.
    fs::remove(FaultMapPath(tape));
    return;
  }
  WriteText(FaultMapPath(tape), text);
}

// Records the path without looking for the image, so a tape that was never added can be named as
// well.
void ArvidInstallation::Insert(const std::string& tape) {
  insertedImage_ = ImagePath(tape);
  WriteDeckState();
}

void ArvidInstallation::Eject() {
  insertedImage_.clear();
  WriteDeckState();
}

void ArvidInstallation::SetAutoload(bool on) {
  autoload_ = on;
  WriteDeckState();
}

void ArvidInstallation::SetDeckRate(uint32_t kibPerSecond) {
  rateKiBs_ = kibPerSecond;
  WriteDeckState();
}

void ArvidInstallation::SetDeckMotion(const DeckMotion& motion) {
  motion_ = motion;
  WriteDeckState();
}

void ArvidInstallation::SetAnswers(const std::string& text) {
  answers_ = text;
  // The mode lines go first and come from the flags, so new answers do not switch off logging or
  // strict mode.
  WriteText(DeckDir() + kDeckAnswersFile, Modes() + answers_);
}

// With both modes on this is "log\nstrict\n"; with neither it is empty and the file holds only the
// answers.
std::string ArvidInstallation::Modes() const {
  return std::string(log_ ? "log\n" : "") + (strict_ ? "strict\n" : "");
}

void ArvidInstallation::StartStrictMode() {
  strict_ = true;
  WriteText(DeckDir() + kDeckAnswersFile, Modes() + answers_);
}

void ArvidInstallation::StartCallLog() {
  log_ = true;
  // The old log goes before the mode is written, so CallLog() returns no lines from an earlier
  // recording.
  fs::remove(DeckDir() + kDeckCallLogFile);
  WriteText(DeckDir() + kDeckAnswersFile, Modes() + answers_);
}

// Reads the file afresh at each call. When no log exists the first getline fails and the result is
// empty.
std::vector<std::string> ArvidInstallation::CallLog() const {
  std::vector<std::string> lines;
  std::ifstream in(DeckDir() + kDeckCallLogFile);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace arvidsim::testing

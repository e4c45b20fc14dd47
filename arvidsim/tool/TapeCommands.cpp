// Commands that work on tapes: make, insert, eject, list, verify, fault.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "arvidsim/Catalogue.h"
#include "arvidsim/DeckFiles.h"
#include "arvidsim/FaultMap.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/TapeImage.h"
#include "arvidsim/TapeWriter.h"
#include "arvidsim/tool/Tool.h"
#include "platform/CodePage.h"
#include "platform/ErrorText.h"
#include "platform/Posix.h"
#include "platform/RussianPlural.h"

namespace arvidtape {

namespace {

using arvidsim::ReadResult;

const platform::RussianNoun kFiles{"файл", "файла", "файлов"};
const platform::RussianNoun kSectors{"сектор", "сектора", "секторов"};
// Counts catalogue entries, in which folders have a place too, while kFiles is used where folders
// are left out.
const platform::RussianNoun kEntries{"запись", "записи", "записей"};

// An empty folder and an unreadable one both give an empty list. The difference is in *problem, so
// it has to be empty before the call and looked at after it.
std::vector<std::string> SortedNames(const std::string& folder, std::string* problem) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    *problem = "не читается папка " + folder + ": " + platform::ErrorText(errno);
    return names;
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // With "." or ".." in the list, CollectFiles would walk in circles or climb out of the folder.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorting by bytes makes the order on tape the same on each run, with
  // "B" before "a".
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below folder, in name order, depth first; symbolic links to folders are not entered.
bool CollectFiles(const std::string& folder, const std::string& tapeFolder, arvidsim::TapeSpec* spec,
                  std::string* problem) {
  // SortedNames reports failure through *problem alone, so an old text left in it would look like
  // an unreadable folder.
  problem->clear();
  std::vector<std::string> names = SortedNames(folder, problem);
  if (!problem->empty()) return false;
  for (const std::string& name : names) {
    // The same entry has two paths: the one on disk with "/" and the one on tape with "\". At the
    // top tapeFolder is empty, so tape paths begin with a backslash, as in "\MUSIC\a.txt".
    std::string path = folder + "/" + name, tapePath = tapeFolder + "\\" + name;
    // A name that the tape can't hold ends the whole make, unlike the entries below, which are
    // skipped with a message.
    if (!arvidsim::IsValidEntryName(name))
      return *problem = "имя не годится для ленты (не UTF-8, \"\\\" или управляющий символ): " + path, false;
    struct stat link {}, target {};
    // lstat describes the entry itself and stat what it leads to. A link whose target is gone
    // fails the second call and is skipped.
    if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &target) != 0) {
      std::fprintf(stderr, "arvid-tape: пропущен %s: %s\n", path.c_str(), platform::ErrorText(errno).c_str());
      continue;
    }
    // A link to a folder could lead back to a folder above and never end. It fails this test and
    // the one for regular files, so it is reported as skipped, while a link to a file is stored
    // like a file.
    if (S_ISDIR(target.st_mode) && !S_ISLNK(link.st_mode)) {
      size_t before = spec->files.size();
      // The folder is entered before its contents are known, so that an empty one gets a place on
      // the tape.
      spec->files.push_back({tapePath, true, "", "", 0});
      if (!CollectFiles(path, tapePath, spec, problem)) return false;
      // Files imply their folders, so the folder's own entry is needed only when nothing was added
      // below it. With before = 4, one file inside makes the size 6, which is more than 5, and
      // entry 4 is erased; an empty folder leaves the size at 5 and stays.
      if (spec->files.size() > before + 1) spec->files.erase(spec->files.begin() + static_cast<long>(before));
    } else if (S_ISREG(target.st_mode)) {
      spec->files.push_back({tapePath, false, path, "", 0});
    } else {
      std::fprintf(stderr, "arvid-tape: пропущен %s: не обычный файл и не папка\n", path.c_str());
    }
  }
  return true;
}

// The "descript.ion" key of a tape: its catalogue file name upper-cased, in the OEM code page.
std::string DescriptionKey(const std::string& tapeName) {
  // The upper-casing is done on Unicode text before the conversion, so Cyrillic names change as
  // well: "рок" becomes "РОК.AVT". Byte-wise upper-casing would reach only the Latin letters.
  return platform::Utf8ToOem(QString::fromUtf8(tapeName + ".avt").toUpper().toStdString());
}

// The whole file is rewritten: lines of other tapes are carried over as raw bytes, the old line of
// this tape is dropped, and the new one goes to the end. Making a tape again therefore leaves a
// single line for it.
bool SetDescription(const std::string& avtDir, const std::string& tapeName, const std::string& text,
                    std::string* problem) {
  // A line break inside the text would start a line of its own, which would read as the entry of
  // another tape.
  if (text.find_first_of("\r\n", 0) != std::string::npos || text.find('\0') != std::string::npos)
    return *problem = "описание должно быть одной строкой", false;
  std::string path = avtDir + "descript.ion", old;
  // A missing file is no failure: there is nothing to carry over, and the file is created with
  // this tape's line.
  if (arvidsim::ReadSmallFile(path, 16u << 20, &old) == ReadResult::Failed)
    return *problem = "не читается " + path, false;
  std::string key = DescriptionKey(tapeName), kept;
  size_t at = 0;
  while (at < old.size()) {
    // Both characters end a line, so "\r\n" yields an empty piece between them, which is dropped
    // below. Files with bare "\n" are read too and come out with "\r\n".
    size_t end = old.find_first_of("\r\n", at);
    if (end == std::string::npos) end = old.size();
    std::string line = old.substr(at, end - at);
    // The blank after the key is part of the match, so the key "ROCK.AVT" does not take a line
    // that begins with "ROCK.AVTX". The size test keeps the index of that blank inside the line.
    bool ours = line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ';
    if (!line.empty() && !ours) kept += line + "\r\n";
    at = end + 1;
  }
  kept += key + " " + platform::Utf8ToOem(text) + "\r\n";
  if (arvidsim::ReplaceFile(path, kept)) return true;
  return *problem = "не записывается " + path, false;
}

// An id of 0 means that none was given, and hasDescription tells an empty description from a
// missing one; MakeCommand picks its own value in both cases.
struct MakeOptions {
  std::string name, folder, description;
  bool hasDescription = false;
  uint32_t id = 0;
};

bool ParseMakeArgs(const std::vector<std::string>& args, MakeOptions* options, std::string* problem) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    bool hasValue = i + 1 < args.size();
    if (args[i] == "--description" && hasValue) {
      options->description = args[++i];
      options->hasDescription = true;
    } else if (args[i] == "--id" && hasValue) {
      char* end = nullptr;
      // Base 0 takes the prefix into account, so the form that list and make print, such as
      // 0x0000001f, can be given back as it is. A leading 0 alone means octal: 017 is 15.
      unsigned long long id = std::strtoull(args[++i].c_str(), &end, 0);
      // args[i] is the value by now, since i was advanced in the line above. Zero is refused
      // because it stands for "not given" in MakeOptions.
      if (args[i].empty() || *end || id == 0 || id > UINT32_MAX)
        return *problem = "--id: ожидалось число 1..4294967295", false;
      options->id = static_cast<uint32_t>(id);
    } else if (args[i].starts_with("--")) {
      return *problem = "неизвестный или неполный параметр " + args[i], false;
    } else {
      positional.push_back(args[i]);
    }
  }
  // Names are collected first and counted after the loop, so options may stand before, between or
  // after them.
  if (positional.size() != 2) return *problem = "нужны NAME и FOLDER", false;
  options->name = positional[0];
  options->folder = positional[1];
  if (!IsValidTapeName(options->name)) return *problem = "недопустимое имя ленты \"" + options->name + "\"", false;
  return true;
}

// Reads the first 512 bytes and leaves the judgement to ParseImageHeader, which also gets the
// file's size. The data behind the header is not looked at; that is the work of VerifyFiles.
std::optional<arvidsim::ImageHeader> ReadImageHeader(const std::string& path, std::string* problem) {
  const platform::posix::UniqueFd file = platform::posix::OpenForReading(path);
  if (!file) {
    *problem = "нет образа " + path + ": " + platform::ErrorText(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string block(512, '\0');
  // The block is cut to the bytes that were really read, so a short file is not judged by the
  // zeros the buffer was filled with. If fstat fails, it becomes empty.
  block.resize(::fstat(file.get(), &st) == 0 ? platform::posix::ReadAt(file.get(), block.data(), block.size(), 0) : 0);
  arvidsim::ImageHeader header;
  if (!arvidsim::ParseImageHeader(block, static_cast<uint64_t>(st.st_size), &header, problem)) {
    *problem = path + ": " + *problem;
    return std::nullopt;
  }
  return header;
}

// The deck state names its cassette by this full path, and the commands compare it as text.
// Building the path in another way would make an inserted tape look like a different one.
std::string ImagePath(const Installation& arvid, const std::string& name) {
  return arvid.Shelf() + name + arvidsim::kImageExtension;
}

// The catalogue of the tape in folder: the usual spelling, else the extension in other letters
// ("ROCK.AVT" from DOS media), the least such name when there are several.
std::optional<std::string> CatalogueIn(const std::string& folder, const std::string& name) {
  const std::string_view ext = arvidsim::kCatalogueExtension;
  std::string usual = folder + name + std::string(ext);
  // The usual spelling is tried first, which spares the walk through the folder in the common case
  // and lets it win over other spellings.
  if (::access(usual.c_str(), F_OK) == 0) return usual;
  std::optional<std::string> found;
  std::error_code error;
  // With the error code given, a folder that can't be opened makes an empty loop and not an
  // exception, so the search goes on to the next folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    // The name has to match exactly; the letter case is free in the extension alone. The length is
    // compared first, so what follows the name is exactly as long as the extension.
    if (file.size() != name.size() + ext.size() || !file.starts_with(name) ||
        strcasecmp(file.c_str() + name.size(), ext.data()) != 0)
      continue;
    // The order of a directory walk is not fixed, so the smallest path is kept to get the same
    // answer on each run.
    if (!found || folder + file < *found) found = folder + file;
  }
  return found;
}

// The first catalogue folder that holds the tape's catalogue, as Lumbra searches them.
std::optional<std::string> FindCatalogue(const Installation& arvid, const std::string& name) {
  // The order of avtDirs decides when two folders hold a catalogue of the same name.
  for (const std::string& folder : arvid.avtDirs) {
    if (std::optional<std::string> path = CatalogueIn(folder, name)) return path;
  }
  return std::nullopt;
}

// The named tape's installation, for commands that take NAME as their only argument.
std::optional<Installation> ForTape(const std::vector<std::string>& args, const char* command, int* exitCode) {
  // When the result is nullopt, the message has been printed and *exitCode holds what the command
  // must return. On success *exitCode is not touched.
  std::string problem;
  // These commands have no options, so a word that begins with "--" is a usage error and not a
  // tape name.
  if (args.size() != 1 || args[0].starts_with("--")) {
    *exitCode = UsageError("нужно одно имя ленты", command);
    return std::nullopt;
  }
  if (!IsValidTapeName(args[0])) {
    *exitCode = Fail("недопустимое имя ленты \"" + args[0] + "\"");
    return std::nullopt;
  }
  std::optional<Installation> arvid = FindInstallation(&problem);
  if (!arvid) *exitCode = Fail(problem);
  return arvid;
}

// The deck's part in a verify: taking in the cassette when the deck does not have it, and a wind
// to each file, slept as the deck would spend them; the head is left after the last file. The
// files themselves are read at the disk's speed: a verify checks the image, not the tape's speed.
class DeckPass {
 public:
  // The expected order is TakeIn once, ReadFile for the files in turn, then Leave and Report. The
  // installation is held by reference and must outlive the object; the motion settings are copied.
  DeckPass(const Installation& arvid, const arvidsim::DeckState& deck, std::string image, uint32_t rateKiBs)
      : arvid_(arvid), motion_(deck.motion), image_(std::move(image)), rateKiBs_(rateKiBs) {}

  // A stored head that names this image means that the cassette is already loaded: the pass goes
  // on from that sector and costs no loading time. Otherwise the head starts at sector 1 and the
  // loading time is slept.
  void TakeIn() {
    std::optional<arvidsim::DeckHead> head = ReadHead(arvid_);
    if (head && head->tape == image_) {
      head_ = head->sector;
      return;
    }
    head_ = 1;
    loadSeconds_ = arvidsim::LoadSeconds(motion_);
    Sleep(loadSeconds_);
  }

  // Nothing is read here; the call moves the head and spends the time of the wind. A file of 20
  // sectors from sector 100 leaves the head at 120, where a file that follows directly begins.
  void ReadFile(uint32_t firstSector, uint32_t sectors) {
    const arvidsim::Travel travel = arvidsim::HeadTravel(motion_, rateKiBs_, head_, firstSector);
    windSeconds_ += travel.seconds;
    Sleep(travel.seconds);
    head_ = firstSector + sectors;
  }

  // The stored position names the image too, so the next verify of the same tape recognizes it,
  // skips the loading and winds from here.
  void Leave() const { WriteHead(arvid_, {image_, head_}); }

  // "дека: загрузка 5 с, перемотка 3.2 с", or nothing for a deck that took no time.
  std::string Report() const {
    // The empty text can be printed as it is, so the caller needs no case of its own for a deck
    // without delays.
    if (loadSeconds_ <= 0 && windSeconds_ <= 0) return "";
    return "дека: загрузка " + arvidsim::SecondsText(Ms(loadSeconds_)) + " с, перемотка " +
           arvidsim::SecondsText(Ms(windSeconds_)) + " с\n";
  }

 private:
  // Rounded and not cut off, because a time such as 3.2 s may be held as slightly less and would
  // then come out as 3199 ms.
  static uint32_t Ms(double seconds) { return static_cast<uint32_t>(std::lround(seconds * 1000)); }
  static void Sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  const Installation& arvid_;
  arvidsim::DeckMotion motion_;
  std::string image_;
  uint32_t rateKiBs_;
  uint32_t head_ = 1;
  double loadSeconds_ = 0, windSeconds_ = 0;
};

// The tape's speed in the deck: its fault map's, else the deck's.
uint32_t TapeRate(const std::string& image, const arvidsim::DeckState& deck) {
  std::string text, problem;
  arvidsim::FaultMap faults;
  // A map that is missing, unreadable or damaged falls back to the deck's rate without a message.
  // hasRate is tested and not the number, so the number in the map needs no special value for "not
  // given".
  if (arvidsim::ReadSmallFile(arvidsim::FaultMapPathFor(image), arvidsim::kMaxFaultMapBytes, &text) == ReadResult::Ok &&
      arvidsim::ParseFaultMap(text, &faults, &problem) && faults.hasRate)
    return faults.rateKiBs;
  return deck.rateKiBs;
}

// The deck a verify of image goes through: the deck that holds the cassette, or whose
// auto-loader brings it; nullopt (the image is checked on its own) for a cassette on the shelf.
std::optional<DeckPass> DeckFor(const Installation& arvid, const std::string& image, std::string* problem) {
  // For the caller nullopt has two meanings, told apart by *problem: filled in, the deck state
  // could not be read; empty, the image is to be checked without the deck.
  std::optional<arvidsim::DeckState> deck = ReadDeck(arvid, problem);
  if (!deck) return std::nullopt;
  problem->clear();
  if (deck->tape != image) {
    if (!deck->autoload) return std::nullopt;
    // The position of the cassette that goes out is dropped before the new one is recorded, so
    // TakeIn finds no head and spends the loading time.
    ForgetHead(arvid);
    deck->tape = image;
    // WriteDeck has printed its message by then. *problem stays empty, so the verify goes on with
    // the image alone.
    if (WriteDeck(arvid, *deck) != 0) return std::nullopt;
  }
  return DeckPass(arvid, *deck, image, TapeRate(image, *deck));
}

// Reads each file's data from the image in pieces and compares its checksum with the catalogue. A
// mismatch does not end the loop, so one run names all the files that differ. A null deck means
// that no winding is simulated.
bool VerifyFiles(const arvidsim::Catalogue& catalogue, const std::string& imagePath, DeckPass* deck) {
  const platform::posix::UniqueFd file = platform::posix::OpenForReading(imagePath);
  if (!file) return false;
  std::vector<char> buffer(1 << 20);
  bool allGood = true;
  for (const arvidsim::CatalogueEntry& entry : catalogue.entries) {
    // A folder has no data on the tape, so there is nothing to compare.
    if (entry.folder) continue;
    // An empty file occupies no data to wind to, so it must not move the head or cost time.
    if (deck && entry.size > 0) deck->ReadFile(entry.firstSector, arvidsim::SectorsFor(entry.size));
    // The starting value for the running checksum. An empty file never enters the loop, so this is
    // what its catalogue entry is compared with.
    uint32_t crc = arvidsim::Crc32(0, nullptr, 0);
    uint64_t offset = arvidsim::SectorOffset(entry.firstSector), left = entry.size;
    while (left > 0) {
      // At most 1 MiB is read at a time: a file of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB. The
      // type is spelled out because std::min needs both arguments to have the same one.
      size_t n = platform::posix::ReadAt(file.get(), buffer.data(), std::min<uint64_t>(left, buffer.size()), offset);
      // The image ended early or could not be read. left stays above zero, so the file is reported
      // as different whatever its checksum is so far.
      if (n == 0) break;
      crc = arvidsim::Crc32(crc, buffer.data(), n);
      offset += n;
      left -= n;
    }
    if (left == 0 && crc == entry.crc32) continue;
    std::fprintf(stderr, "arvid-tape: файл %s (сектор %u) не совпадает с оглавлением\n", entry.name.c_str(),
                 entry.firstSector);
    allGood = false;
  }
  return allGood;
}

}  // namespace

// A deck without a state file gets the default state, so callers can change a field and let
// WriteDeck create the file. nullopt comes with a message that names the path.
std::optional<arvidsim::DeckState> ReadDeck(const Installation& arvid, std::string* problem) {
  std::string text;
  arvidsim::DeckState state;
  std::string path = arvid.deckDir + arvidsim::kDeckStateFile;
  ReadResult read = arvidsim::ReadSmallFile(path, arvidsim::kMaxDeckFileBytes, &text);
  if (read == ReadResult::Missing) return state;
  // The text is parsed only after a successful read; the message below uses the same distinction
  // to choose between the parser's words and "can't be read".
  if (read != ReadResult::Ok || !arvidsim::ParseDeckState(text, &state, problem)) {
    *problem = path + ": " + (read == ReadResult::Ok ? *problem : std::string("не читается"));
    return std::nullopt;
  }
  return state;
}

// The state is taken by value, so filling in the shelf does not change the caller's copy. A
// failure is printed here, and the result is ready to be returned as the exit code.
int WriteDeck(const Installation& arvid, arvidsim::DeckState state) {
  // A state that came from no file may lack a shelf, so the installation's own is written; a shelf
  // that is already set is kept.
  if (state.shelf.empty()) state.shelf = arvid.Shelf();
  std::string path = arvid.deckDir + arvidsim::kDeckStateFile;
  if (!arvidsim::ReplaceFile(path, arvidsim::FormatDeckState(state))) return Fail("не записывается " + path);
  return 0;
}

// A missing, unreadable or damaged file all mean the same to the callers: the deck has no cassette
// loaded, and the next pass pays for loading it.
std::optional<arvidsim::DeckHead> ReadHead(const Installation& arvid) {
  std::string text;
  arvidsim::DeckHead head;
  if (arvidsim::ReadSmallFile(arvid.deckDir + arvidsim::kDeckHeadFile, arvidsim::kMaxDeckFileBytes, &text) !=
          ReadResult::Ok ||
      !arvidsim::ParseDeckHead(text, &head))
    return std::nullopt;
  return head;
}

// A failure is reported but not returned, so it does not change the result of a verify; a lost
// position costs the next pass some time and no data.
void WriteHead(const Installation& arvid, const arvidsim::DeckHead& head) {
  std::string path = arvid.deckDir + arvidsim::kDeckHeadFile;
  if (!arvidsim::ReplaceFile(path, arvidsim::FormatDeckHead(head)))
    std::fprintf(stderr, "arvid-tape: не записывается %s\n", path.c_str());
}

// The result of unlink is not needed when there is no file: the deck then already has no stored
// position.
void ForgetHead(const Installation& arvid) { ::unlink((arvid.deckDir + arvidsim::kDeckHeadFile).c_str()); }

// The image and the catalogue are written before the description, so descript.ion gets no line for
// a tape that could not be made.
int MakeCommand(const std::vector<std::string>& args) {
  MakeOptions options;
  std::string problem;
  if (!ParseMakeArgs(args, &options, &problem)) return UsageError(problem, "make");
  std::optional<Installation> arvid = FindInstallation(&problem);
  if (!arvid) return Fail(problem);
  struct stat st {};
  // stat follows links, so FOLDER itself may be a link to a folder, although such links inside it
  // are not entered.
  if (::stat(options.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail("нет папки " + options.folder);
  arvidsim::TapeSpec spec;
  spec.tapeId = options.id ? options.id : arvidsim::TapeIdForName(options.name);
  // The empty tape folder makes the contents of FOLDER the top level of the tape; FOLDER's own
  // name is not stored as an entry.
  if (!CollectFiles(options.folder, "", &spec, &problem)) return Fail(problem);
  std::string image = ImagePath(*arvid, options.name);
  std::string catalogue = arvid->avtDirs[0] + options.name + arvidsim::kCatalogueExtension;
  if (!arvidsim::WriteTape(spec, image, catalogue, &problem)) return Fail(problem);
  // Without a description of its own, a tape is described by the name of the folder it was made from.
  std::string description = options.hasDescription
                                ? options.description
                                : std::filesystem::weakly_canonical(options.folder).filename().string();
  if (!SetDescription(arvid->AvtDir(), options.name, description, &problem)) return Fail(problem);
  // Read back only for the sector count in the report. If that fails, the count is printed as 0
  // and the command still succeeds.
  std::optional<arvidsim::ImageHeader> header = ReadImageHeader(image, &problem);
  // The list also holds entries for empty folders, which are not counted as files.
  size_t files = std::count_if(spec.files.begin(), spec.files.end(), [](const auto& f) { return !f.folder; });
  std::printf("Лента %s (номер 0x%08x): %s, %s\n  образ %s\n  оглавление %s\n", options.name.c_str(),
              spec.tapeId, platform::RussianCount(files, kFiles).c_str(),
              platform::RussianCount(header ? header->sectorCount : 0, kSectors).c_str(), image.c_str(),
              catalogue.c_str());
  return 0;
}

// Records the cassette in the deck state and spends no loading time; that falls to the first pass
// that uses the deck. Inserting the tape that is already in keeps its head position.
int InsertCommand(const std::vector<std::string>& args) {
  int exitCode = 0;
  std::optional<Installation> arvid = ForTape(args, "insert", &exitCode);
  if (!arvid) return exitCode;
  std::string problem, image = ImagePath(*arvid, args[0]);
  // The header itself is not needed; reading it keeps a missing or damaged image out of the deck.
  if (!ReadImageHeader(image, &problem)) return Fail(problem);
  std::optional<arvidsim::DeckState> deck = ReadDeck(*arvid, &problem);
  if (!deck) return Fail(problem);
  if (deck->tape != image) ForgetHead(*arvid);  // the deck lets the other cassette go
  deck->tape = image;
  return WriteDeck(*arvid, *deck);
}

int EjectCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("у eject нет аргументов", "eject");
  std::string problem;
  std::optional<Installation> arvid = FindInstallation(&problem);
  if (!arvid) return Fail(problem);
  std::optional<arvidsim::DeckState> deck = ReadDeck(*arvid, &problem);
  if (!deck) return Fail(problem);
  // The tape and its head position go together; the other settings of the deck are written back
  // unchanged. An empty deck can be ejected again without an error.
  deck->tape.clear();
  ForgetHead(*arvid);
  return WriteDeck(*arvid, *deck);
}

// The shelf decides what is listed, so a catalogue without an image does not appear.
int ListCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("у list нет аргументов", "list");
  std::string problem;
  std::optional<Installation> arvid = FindInstallation(&problem);
  if (!arvid) return Fail(problem);
  std::optional<arvidsim::DeckState> deck = ReadDeck(*arvid, &problem);
  std::vector<std::string> names = SortedNames(arvid->Shelf(), &problem);
  // Covers both calls above, which report into the same text: an unreadable deck state ends the
  // command just as an unreadable shelf does.
  if (!problem.empty()) return Fail(problem);
  std::string_view ext = arvidsim::kImageExtension;
  for (const std::string& file : names) {
    // A file called just like the extension has no tape name in front of it and is skipped, as are
    // files of other kinds such as fault maps.
    if (file.size() <= ext.size() || !file.ends_with(ext)) continue;
    std::string name = file.substr(0, file.size() - ext.size()), image = arvid->Shelf() + file;
    // A damaged image gets a line that says so and the listing goes on. The text left in problem
    // is not looked at again.
    std::optional<arvidsim::ImageHeader> header = ReadImageHeader(image, &problem);
    std::optional<std::string> catalogue = FindCatalogue(*arvid, name);
    bool inserted = deck && deck->tape == image;
    bool faults = ::access(arvidsim::FaultMapPathFor(image).c_str(), F_OK) == 0;
    if (header)
      std::printf("%s%s  номер 0x%08x  %s", inserted ? "* " : "  ", name.c_str(), header->tapeId,
                  platform::RussianCount(header->sectorCount, kSectors).c_str());
    else
      std::printf("%s%s  (испорченный образ)", inserted ? "* " : "  ", name.c_str());
    std::printf("  оглавление %s%s\n", catalogue ? catalogue->c_str() : "(нет)", faults ? "  есть карта сбоев" : "");
  }
  return 0;
}

// The comparisons that need no tape movement come first, so a wrong tape number or sector count is
// reported without the deck's loading time. After them the files are compared one by one.
int VerifyCommand(const std::vector<std::string>& args) {
  int exitCode = 0;
  std::optional<Installation> arvid = ForTape(args, "verify", &exitCode);
  if (!arvid) return exitCode;
  std::string problem, bytes, image = ImagePath(*arvid, args[0]);
  std::optional<std::string> path = FindCatalogue(*arvid, args[0]);
  if (!path) return Fail("нет оглавления " + args[0] + ".avt ни в одной папке оглавлений");
  if (arvidsim::ReadSmallFile(*path, arvidsim::kMaxCatalogueBytes, &bytes) != ReadResult::Ok)
    return Fail("не читается " + *path);
  arvidsim::Catalogue catalogue;
  // ParseCatalogue returns 0 for success; another value is shown as the code beside its message.
  if (int32_t code = arvidsim::ParseCatalogue(bytes, &catalogue, &problem))
    return Fail(*path + ": " + problem + " (код " + std::to_string(code) + ")");
  std::optional<arvidsim::ImageHeader> header = ReadImageHeader(image, &problem);
  if (!header) return Fail(problem);
  if (header->tapeId != catalogue.tapeId) return Fail("номер ленты в образе и в оглавлении различаются");
  if (header->sectorCount != catalogue.sectorCount) return Fail("число секторов в образе и в оглавлении различается");
  std::optional<DeckPass> deck = DeckFor(*arvid, image, &problem);
  // Tested on the text and not on deck, because a cassette on the shelf gives no deck either and
  // is no error.
  if (!problem.empty()) return Fail(problem);
  if (deck) deck->TakeIn();
  bool matches = VerifyFiles(catalogue, image, deck ? &*deck : nullptr);
  if (deck) {
    // Done even when files differ, because the winding has taken place and the next pass has to
    // start from where the head is.
    deck->Leave();
    std::fputs(deck->Report().c_str(), stdout);
  }
  if (!matches) return 1;
  std::printf("Лента %s: образ соответствует оглавлению (%s)\n", args[0].c_str(),
              platform::RussianCount(catalogue.entries.size() - 1, kEntries).c_str());
  return 0;
}

// The map is built as text in memory: old lines first, then the rules from the arguments. It
// replaces the file only after the whole text has been parsed.
int FaultCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0].starts_with("--")) return UsageError("нужно имя ленты", "fault");
  std::string name = args[0], problem;
  if (!IsValidTapeName(name)) return Fail("недопустимое имя ленты \"" + name + "\"");
  std::optional<Installation> arvid = FindInstallation(&problem);
  if (!arvid) return Fail(problem);
  std::string image = ImagePath(*arvid, name), path = arvidsim::FaultMapPathFor(image), text;
  // A map can be attached only to a tape whose image exists and has a valid header.
  if (!ReadImageHeader(image, &problem)) return Fail(problem);
  ReadResult read = arvidsim::ReadSmallFile(path, arvidsim::kMaxFaultMapBytes, &text);
  if (read != ReadResult::Ok && read != ReadResult::Missing) return Fail("не читается " + path);
  // The map is shown as it is stored, comments included; a tape without one prints nothing.
  if (args.size() == 1) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    // The option acts at its place in the row. In "fault ROCK RULE1 --clear RULE2" the old map and
    // RULE1 are dropped, and RULE2 alone remains.
    if (args[i] == "--clear") {
      text.clear();
      continue;
    }
    // One argument is one rule; a line break inside it would add a second line to the map.
    if (args[i].find('\n') != std::string::npos) return Fail("правило должно быть одной строкой");
    text += args[i] + "\n";
  }
  arvidsim::FaultMap map;
  // The old lines are parsed along with the new ones, so one bad rule leaves the stored map as it
  // was, and a map that is already damaged has to be cleared before rules can be added.
  if (!arvidsim::ParseFaultMap(text, &map, &problem)) return Fail(path + ": " + problem);
  // Nothing is left after --clear, so the file is removed and not written empty; list goes by the
  // file's existence when it says that a tape has a fault map.
  if (text.empty()) {
    ::unlink(path.c_str());
    return 0;
  }
  if (!arvidsim::ReplaceFile(path, text)) return Fail("не записывается " + path);
  return 0;
}

}  // namespace arvidtape

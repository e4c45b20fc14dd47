// Installing the simulated Arvid software and finding it again through the registry.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "arvidsim/DeckFiles.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/tool/Tool.h"
#include "platform/Paths.h"
#include "platform/ErrorText.h"
#include "platform/Posix.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace arvidtape {

namespace {

// Lumbra reads these into 260-byte buffers and appends "AVT\" to the main directory.
constexpr size_t kMaxMainDirChars = 255;
// 259 characters and the closing zero fill a 260-byte buffer. The main directory has the lower
// limit because "AVT\" adds four characters: 255 + 4 is 259 again.
constexpr size_t kMaxFolderChars = 259;
// Looked for in "arvidsim/" beside the tool's executable and copied under the same names into the
// installation folder.
constexpr const char* kLibraries[] = {"Avdapi.dll", "Avdhlapi.dll", "libarvidsim.so"};

// The key that holds one version's values, for example kArvidKey followed by "\2.0". WriteArvidKey
// and FindInstallation both build it here, so they agree on the place.
std::string VersionKey(const std::string& version) { return std::string(kArvidKey) + "\\" + version; }

// A value that does not exist gives nullopt, which callers can tell from an empty string. The type
// of the value is not looked at; its bytes are taken as text.
std::optional<std::string> StringValue(const platform::Registry& registry, const std::string& key,
                                       const char* name) {
  std::optional<platform::RegValue> value = registry.Value(key, name);
  if (!value) return std::nullopt;
  std::string text(value->data.begin(), value->data.end());
  // The stored data may include the closing zero. Left in the string, it would end up in the
  // middle of the paths built from it.
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// Copies a file beside its target and renames it into place, so a program that has the old
// library loaded keeps its mapping intact. The copy takes the source's permission bits.
bool CopyReplacing(const std::string& from, const std::string& to, std::string* problem) {
  const platform::posix::UniqueFd source = platform::posix::OpenRegularFile(from);
  struct stat info {};
  // The steps are chained with &&, so a source that can't be opened or examined stops the copy
  // before the target is touched.
  const bool copied =
      source && ::fstat(source.get(), &info) == 0 &&
      platform::posix::ReplaceFileWith(to, [&](int fd) {
        // The mask drops the file type bits and keeps the permissions: a mode of 0100755 becomes
        // 0755. The bits are set through the descriptor, as part of writing the copy, so they are
        // there when it takes its final name.
        return platform::posix::CopyContents(source.get(), fd) && ::fchmod(fd, info.st_mode & 07777) == 0;
      });
  if (!copied) *problem = "не копируется " + from + " в " + to + ": " + platform::ErrorText(errno);
  return copied;
}

// The initial values are what an installation gets when the option is not given. An empty dir
// means that DIR has not been seen yet.
struct InstallOptions {
  std::string dir;
  std::string version = "2.0";
  unsigned retryRead = 3;
  std::vector<std::string> extraAvtFolders;
};

// Options and DIR may come in any order. A repeated --version or --retry-read replaces the earlier
// value, while --avt-folder adds a folder each time.
bool ParseInstallArgs(const std::vector<std::string>& args, InstallOptions* options, std::string* problem) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that stands last has no value, so it fails its own branch and is caught by the
    // "--" branch, whose message speaks of an unknown or incomplete parameter.
    bool hasValue = i + 1 < args.size();
    if (arg == "--version" && hasValue) {
      // ++i takes the value out of the loop's sight, so it is not mistaken for DIR or for another
      // option.
      options->version = args[++i];
    } else if (arg == "--retry-read" && hasValue) {
      const std::string& value = args[++i];
      char* end = nullptr;
      unsigned long n = std::strtoul(value.c_str(), &end, 10);
      // The limit is 255 because RETRY_READ goes into the registry as a single byte. The comma
      // expression fills in the message and then returns false.
      if (value.empty() || *end || n > 255) return *problem = "--retry-read: ожидалось число 0..255", false;
      options->retryRead = static_cast<unsigned>(n);
    } else if (arg == "--avt-folder" && hasValue) {
      options->extraAvtFolders.push_back(args[++i]);
    } else if (arg.starts_with("--")) {
      return *problem = "неизвестный или неполный параметр " + arg, false;
    } else if (options->dir.empty()) {
      // The first bare word is DIR; a second one is refused by the branch below.
      options->dir = arg;
    } else {
      return *problem = "лишний аргумент " + arg, false;
    }
  }
  if (options->dir.empty()) return *problem = "не указана папка DIR", false;
  // A backslash separates registry keys: a version "2\1" would become key "2" with a subkey "1",
  // and FindInstallation, which reads one level of names, would take "2" for the version.
  if (options->version.empty() || options->version.find('\\') != std::string::npos)
    return *problem = "недопустимая версия \"" + options->version + "\"", false;
  return true;
}

// An absolute folder path ending in "/" that Lumbra can read back from the registry.
bool FolderPath(const std::string& given, size_t maxChars, std::string* folder, std::string* problem) {
  std::error_code error;
  // The normalizing works on the text alone, so the folder need not exist yet: "x/../y" becomes
  // "y" below the current folder.
  fs::path path = fs::absolute(given, error).lexically_normal();
  *folder = arvidsim::WithSlash(path.string());
  // Measured after the slash was added, since the path is stored with it. The size counts bytes,
  // so a Cyrillic letter in UTF-8 takes two.
  if (folder->size() > maxChars) return *problem = "слишком длинный путь: " + *folder, false;
  // ToStarPath writes "/" as "*", so a real "*" in a name would come back as a folder boundary. A
  // backslash would split the registry key that carries the path.
  if (folder->find_first_of("*\\") != std::string::npos)
    return *problem = "путь не должен содержать \"*\" или \"\\\": " + *folder, false;
  return true;
}

// Missing parent folders are made as well, and a folder that already exists is no error, so
// installing again into the same place works. The first failure ends the loop; folders made before
// it stay.
bool MakeFolders(const std::vector<std::string>& folders, std::string* problem) {
  for (const std::string& folder : folders) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return *problem = "не создаётся папка " + folder + ": " + platform::ErrorText(error.value()), false;
  }
  return true;
}

// A deck installed before keeps its settings; a new one (or a damaged one) starts as a recorder.
bool WriteDeckState(const std::string& deckDir, const std::string& shelf, std::string* problem) {
  arvidsim::DeckState state;
  // Set before the old state is parsed; set afterwards, it would overwrite the winding and loading
  // times chosen for an existing deck.
  state.motion = arvidsim::kRecorderMotion;
  std::string text, ignored;
  if (arvidsim::ReadSmallFile(deckDir + arvidsim::kDeckStateFile, arvidsim::kMaxDeckFileBytes, &text) ==
      arvidsim::ReadResult::Ok)
    arvidsim::ParseDeckState(text, &state, &ignored);  // a damaged state is left as a new deck's
  // Assigned after the parse, so the shelf is that of this installation whatever the old state
  // named.
  state.shelf = shelf;
  if (arvidsim::ReplaceFile(deckDir + arvidsim::kDeckStateFile, arvidsim::FormatDeckState(state))) return true;
  *problem = "не записывается " + deckDir + arvidsim::kDeckStateFile;
  return false;
}

// The whole key goes in one write of the hive, so Lumbra never finds half an installation, not even
// after the tool was killed.
bool WriteArvidKey(const InstallOptions& options, const std::string& mainDir,
                   const std::vector<std::string>& avtFolders, std::string* problem) {
  // FindInstallation opens the same default hive path, which is how the other commands find what
  // is written here.
  platform::Registry registry(platform::Registry::DefaultHivePath());
  const std::string key = VersionKey(options.version);
  platform::RegBatch batch;
  batch.DeleteKey(kArvidKey);  // a new installation replaces the old one, other versions included
  batch.CreateKey(key);
  batch.SetString(key, "MAINDIRECTORY", mainDir);
  // The cast loses nothing, because ParseInstallArgs let no number above 255 through.
  batch.SetValue(key, "RETRY_READ", platform::RegType::Binary, {static_cast<uint8_t>(options.retryRead)});
  batch.SetDword(key, "TIMEOUT", 10000);
  batch.SetDword(key, "RATE", 200);
  for (const char* name : {"PHASE", "CHECKREC", "LP", "AUTOPHASE", "COMPRESS", "XOR_BLOCK_NUMBER",
                           "XOR_BLOCK_SIZE", "XOR_ENABLE"})
    batch.SetValue(key, name, platform::RegType::Binary, {0});
  // FindInstallation reads this value back as the deck folder, where the deck state, the head
  // position and the answers are kept.
  batch.SetString(key, "VCR", mainDir + "deck/");
  // The folder is carried by the name of a subkey and not by a value, so its slashes have to be
  // turned into stars: "/data/AVT/" becomes "*data*AVT*".
  for (const std::string& folder : avtFolders) batch.CreateKey(key + "\\AVT\\" + ToStarPath(folder));
  if (registry.Apply(batch)) return true;
  *problem = "не записывается реестр " + registry.HivePath();
  return false;
}

}  // namespace

// FromStarPath undoes this. The pair is reversible because FolderPath has refused paths that
// contain a "*" of their own.
std::string ToStarPath(const std::string& folder) {
  std::string name = folder;
  for (char& c : name)
    if (c == '/') c = '*';
  return name;
}

// "*data*AVT" and "*data*AVT*" both give "/data/AVT/": the closing slash is added if missing, so
// callers can append a file name directly.
std::string FromStarPath(const std::string& name) {
  std::string folder = name;
  for (char& c : folder)
    if (c == '*') c = '/';
  return arvidsim::WithSlash(folder);
}

// Returns the exit code for a failure at run time, so a command can report and leave with "return
// Fail(...)". stderr keeps the message out of piped output.
int Fail(const std::string& message) {
  std::fprintf(stderr, "arvid-tape: %s\n", message.c_str());
  return 1;
}

// Exit code 2 separates a wrongly written call from the failures that Fail reports with 1.
int UsageError(const std::string& message, const char* command) {
  std::fprintf(stderr, "arvid-tape: %s\n", message.c_str());
  // The blank depends on the command being named: "deck" gives "arvid-tape deck --help", the empty
  // string gives "arvid-tape --help".
  std::fprintf(stderr, "Подробности: arvid-tape %s%s--help\n", command, *command ? " " : "");
  return 2;
}

// The name becomes part of file names on the shelf and in the catalogue folders, so a slash or
// ".." must not lead out of them. With at most 200 bytes there is room for the extensions under
// the usual 255-byte limit of a file name. The explicit length 3 keeps the zero byte in the set of
// refused characters.
bool IsValidTapeName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<Installation> FindInstallation(std::string* problem) {
  platform::Registry registry(platform::Registry::DefaultHivePath());
  // The first subkey is taken as the version. WriteArvidKey deletes the whole key before it
  // writes, so an installation made by this tool has just one.
  std::optional<std::string> version = registry.SubkeyName(kArvidKey, 0);
  if (!version) {
    *problem = "Arvid не установлен (нет ключа в " + registry.HivePath() + "); сначала arvid-tape install DIR";
    return std::nullopt;
  }
  Installation found;
  found.version = *version;
  std::string key = VersionKey(*version);
  // A missing value is turned into an empty string, and the added slash makes "/" of it; the check
  // for "/" further down catches that case.
  found.mainDir = arvidsim::WithSlash(StringValue(registry, key, "MAINDIRECTORY").value_or(""));
  found.deckDir = arvidsim::WithSlash(StringValue(registry, key, "VCR").value_or(found.mainDir + "deck/"));
  // Subkeys are numbered from 0 without gaps, so the first missing name ends the list. Their order
  // is the order in which catalogues are searched.
  for (uint32_t i = 0;; ++i) {
    std::optional<std::string> name = registry.SubkeyName(key + "\\AVT", i);
    if (!name) break;
    found.avtDirs.push_back(FromStarPath(*name));
  }
  // Callers rely on this check: MakeCommand uses avtDirs[0] without testing for an empty list.
  if (found.mainDir == "/" || found.avtDirs.empty()) {
    *problem = "ключ Arvid в " + registry.HivePath() + " неполон (нет MAINDIRECTORY или папок AVT)";
    return std::nullopt;
  }
  return found;
}

// Paths are checked before anything is created, and the registry key is written last. A run that
// fails on the way leaves the previous key in place, so neither Lumbra nor the other commands are
// pointed at a half-copied installation.
int InstallCommand(const std::vector<std::string>& args) {
  InstallOptions options;
  std::string problem, mainDir;
  if (!ParseInstallArgs(args, &options, &problem)) return UsageError(problem, "install");
  if (!FolderPath(options.dir, kMaxMainDirChars, &mainDir, &problem)) return Fail(problem);
  // The folder inside the installation comes first, before those given with --avt-folder.
  std::vector<std::string> avtFolders = {mainDir + "AVT/"};
  for (const std::string& extra : options.extraAvtFolders) {
    std::string folder;
    if (!FolderPath(extra, kMaxFolderChars, &folder, &problem)) return Fail(problem);
    avtFolders.push_back(folder);
  }
  // A separate list, because the deck and the shelf have to be created but must not be registered
  // as catalogue folders.
  std::vector<std::string> folders = avtFolders;
  folders.push_back(mainDir + "deck/");
  folders.push_back(mainDir + "tapes/");
  if (!MakeFolders(folders, &problem)) return Fail(problem);
  std::string libraries = platform::ExecutableDir() + "arvidsim/";
  for (const char* library : kLibraries)
    if (!CopyReplacing(libraries + library, mainDir + library, &problem)) return Fail(problem);
  if (!WriteDeckState(mainDir + "deck/", mainDir + "tapes/", &problem)) return Fail(problem);
  if (!WriteArvidKey(options, mainDir, avtFolders, &problem)) return Fail(problem);
  std::printf("Arvid %s установлен в %s\n", options.version.c_str(), mainDir.c_str());
  return 0;
}

}  // namespace arvidtape

/*
 * Finds the catalogue file of a tape, trying the usual spelling first and listing the folder only
 * when that file is absent. CataloguePathIn asks CatalogueFileIn about the folders in order and
 * stops at the first path that is not empty. Between these functions an empty string means that
 * nothing was found.
 */
#include "arvid/CatalogueFile.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

#include "platform/Files.h"

namespace {

bool HasCatalogueExtension(std::string_view fileName) {
  return fileName.size() >= kCatalogueExtension.size() &&
         strncasecmp(fileName.data() + fileName.size() - kCatalogueExtension.size(),
                     kCatalogueExtension.data(), kCatalogueExtension.size()) == 0;
}

bool IsCatalogueOf(std::string_view fileName, const std::string& tapeName) {
  // Equal lengths keep longer names out: for the tape ROCK, "ROCK2.avt" has 9 bytes where 8 are
  // wanted.
  return fileName.size() == tapeName.size() + kCatalogueExtension.size() &&
         fileName.starts_with(tapeName) && HasCatalogueExtension(fileName);
}

// Any spelling of the extension; the least name when several are there, so the choice is the
// same on every run.
std::string AnySpellingIn(const std::string& folder, const std::string& tapeName) {
  std::string found;
  // With an error code passed in, a folder that cannot be opened yields an empty listing instead
  // of an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (IsCatalogueOf(name, tapeName) && (found.empty() || name < found)) found = name;
  }
  return found.empty() ? std::string() : platform::PathIn(folder, found);
}

}  // namespace

std::string CatalogueFileIn(const std::string& folder, const std::string& tapeName) {
  const std::string usual = platform::PathIn(folder, tapeName + std::string(kCatalogueExtension));
  if (platform::FileExists(usual)) return usual;
  return AnySpellingIn(folder, tapeName);
}

std::string CataloguePathIn(const std::vector<std::string>& folders, const std::string& tapeName) {
  for (const std::string& folder : folders) {
    if (std::string path = CatalogueFileIn(folder, tapeName); !path.empty()) return path;
  }
  // Calling back() on an empty list would be undefined, so this check comes first.
  if (folders.empty()) return std::string();
  return platform::PathIn(folders.back(), tapeName + std::string(kCatalogueExtension));
}

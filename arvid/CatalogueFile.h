#pragma once
// Where a tape's catalogue lies: a file named after the tape with the extension ".avt", which
// catalogues copied from DOS media spell "ROCK.AVT". The tape's name is matched exactly, the
// extension in any letter case.
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCatalogueExtension = ".avt";

// The path of the tape's catalogue in folder (ending with "/" or not), the extension spelt as it
// is there; empty when the folder holds none.
std::string CatalogueFileIn(const std::string& folder, const std::string& tapeName);

// The tape's catalogue in the first folder that holds one; when none does, the path it would have
// in the last folder, so that the library's own error names the missing file. Empty when there
// are no folders.
std::string CataloguePathIn(const std::vector<std::string>& folders, const std::string& tapeName);

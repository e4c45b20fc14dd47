#pragma once
// Conversions between UTF-8 (every string Lumbra holds) and the code pages of files written on
// Windows: CP866 (the OEM page of "descript.ion") and Windows-1251 (the legacy ANSI page).
#include <string>
#include <string_view>

namespace platform {

std::string OemToUtf8(std::string_view cp866);        // undecodable bytes become '?'
std::string Utf8ToOem(std::string_view utf8);         // characters without a CP866 form become '?'
std::string Cp1251ToUtf8(std::string_view cp1251);
bool IsValidUtf8(std::string_view bytes);
// Valid UTF-8 stays as it is; anything else is read as Windows-1251.
std::string Utf8OrCp1251(std::string_view bytes);
// At most maxBytes of a UTF-8 text, cut before a character rather than inside one.
std::string CutUtf8(std::string_view utf8, std::size_t maxBytes);

}  // namespace platform

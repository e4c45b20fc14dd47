#pragma once
// The system's reason for a failed call, said in Russian like every message of Lumbra: the C
// library's own texts would put English into a Russian sentence. Plain C++, so the file layer
// and the tape tool can say it too.
#include <string>

namespace platform {

// A lower-case phrase that reads after a colon ("нет такого файла или папки"); an error without
// a wording of its own is named by its number.
std::string ErrorText(int error);

}  // namespace platform

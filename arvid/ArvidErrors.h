#pragma once
// The Russian texts of the Arvid libraries' result codes.
#include <cstdint>
#include <string>

std::string ArvidErrorText(int32_t code);
// Shows the code's text in a box with the caption "Ошибка!"; callable from a worker thread.
int ReportArvidError(int32_t code);

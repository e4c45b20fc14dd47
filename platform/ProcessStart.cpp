#include "platform/ProcessStart.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {

// In /proc/PID/stat the program's name stands in parentheses and may hold spaces and
// parentheses itself: the fields are counted from its closing one, which is the last.
constexpr int kFieldsBeforeStartTime = 19;  // after the name (field 2): fields 3 to 21

std::optional<uint64_t> StartMarkIn(const std::string& statPath) {
  std::ifstream stat(statPath);
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  for (int i = 0; i < kFieldsBeforeStartTime && fields >> field; ++i) {
  }
  uint64_t ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

}  // namespace

std::optional<uint64_t> ProcessStartMark(int pid) {
  if (pid <= 0) return std::nullopt;
  return StartMarkIn("/proc/" + std::to_string(pid) + "/stat");
}

}  // namespace platform

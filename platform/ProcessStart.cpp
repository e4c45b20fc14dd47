#include "platform/ProcessStart.h"

#include <time.h>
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

std::chrono::nanoseconds ClockNow(clockid_t clock) {
  timespec now {};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds TicksAsTime(uint64_t ticks, long ticksPerSecond) {
  return std::chrono::seconds(ticks / ticksPerSecond) +
         std::chrono::nanoseconds((ticks % ticksPerSecond) * 1'000'000'000 / ticksPerSecond);
}

}  // namespace

std::optional<uint64_t> ProcessStartMark(int pid) {
  if (pid <= 0) return std::nullopt;
  return StartMarkIn("/proc/" + std::to_string(pid) + "/stat");
}

// The mark counts from boot on the clock that goes on through suspend; the wall clock's reading
// of the boot is now's reading less the time since.
std::optional<std::chrono::system_clock::time_point> ProcessStartTime(int pid) {
  const std::optional<uint64_t> ticks = ProcessStartMark(pid);
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (!ticks || ticksPerSecond <= 0) return std::nullopt;
  const std::chrono::nanoseconds bootOnWallClock = ClockNow(CLOCK_REALTIME) - ClockNow(CLOCK_BOOTTIME);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      bootOnWallClock + TicksAsTime(*ticks, ticksPerSecond)));
}

}  // namespace platform

#include "tests/support/ProcessState.h"

#include <fstream>
#include <string>

char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the program's name, which is in parentheses and may hold anything.
  const std::size_t end = line.rfind(") ");
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : 0;
}

bool ProcessStopped(int pid) {
  const char state = ProcessState(pid);
  return state == 'T' || state == 't';
}

bool ProcessEnded(int pid) {
  const char state = ProcessState(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

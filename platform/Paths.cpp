/*
 * Builds folder paths that end in a slash and makes relative paths absolute, falling back to "./"
 * or the unchanged path on an error.
 */
#include "platform/Paths.h"

#include <QDir>

#include <filesystem>

namespace platform {

std::string TempPath() {
  std::string path = QDir::tempPath().toStdString();
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::string ExecutableDir() {
  std::error_code error;
  // The kernel's link names the running program whatever the current folder is.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "./";
  return exe.parent_path().string() + "/";
}

}  // namespace platform

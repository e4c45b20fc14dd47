/*
 * Remembers the folder for copies until the temporary folder setting changes.
 */
#include "state/CopiesFolder.h"

#include <mutex>

#include "platform/MadeFiles.h"
#include "state/GlobalState.h"

std::string CopiesFolder() {
  static std::mutex guard;
  static std::string madeFor;
  static std::string folder;
  const std::lock_guard<std::mutex> hold(guard);
  // An empty folder name is never kept as an answer: the next call asks again.
  if (folder.empty() || madeFor != Global.Settings.TempDir) {
    madeFor = Global.Settings.TempDir;
    folder = platform::PrivateFolderIn(madeFor, "lumbra-");
  }
  return folder;
}

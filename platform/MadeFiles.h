#pragma once
// What a process makes in folders that are not its own (a shared temporary folder): every file,
// pipe and folder is written down, before it is made, in a record in a private folder, and once
// made with what tells it on the disk (device, inode, owner). The record is locked for as long as
// its process runs. A later process clears what the records of ended processes name, and only
// where the name still is the very thing written down: a file of the same name that someone else
// made since, or that was never written down (a copy of an older version, the user's own), stays.
//
// The record lives as long as this object; the things it names are deleted by those who made them
// or by ClearOwn.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/FileLock.h"
#include "platform/Posix.h"

namespace platform {

class MadeFiles {
 public:
  // A new record in recordFolder (a folder only this user can enter), locked; nullptr when it
  // cannot be made.
  static std::unique_ptr<MadeFiles> Open(const std::string& recordFolder);
  // Unlocks and removes the record; what it names stays where ClearOwn did not run.
  ~MadeFiles();

  // Before name is made in folder.
  void Coming(const posix::Folder& folder, const std::string& name);
  // Once it is there.
  void Made(const posix::Folder& folder, const std::string& name);

  // Deletes everything this record names that is still there as it was made: the end of a run.
  // Returns how many were deleted.
  int ClearOwn();

  // Clears what the records in recordFolder whose process has ended name, and removes those
  // records; a record still locked is a process that runs and is left alone. Returns how many
  // files, pipes and folders were deleted.
  static int ClearLeft(const std::string& recordFolder);

 private:
  MadeFiles(posix::Folder recordFolder, std::string name, FileLock lock);
  void Write(const std::string& line);

  posix::Folder recordFolder_;
  std::string name_;
  FileLock lock_;
  std::mutex writing_;
};

// The record this process writes what it makes into, for the makers below the program that know
// nothing of it (a fetch, a copy, a feed); nullptr while none is kept.
void KeepMadeFilesRecord(std::unique_ptr<MadeFiles> record);
MadeFiles* MadeFilesRecord();

// A folder in parent for this process's files that no other user can reach into: parent itself
// when only this user can write to it, else a new owner-only folder prefix + six random
// characters made in it and written down in MadeFilesRecord(). parent itself where the folder
// cannot be made.
std::string PrivateFolderIn(const std::string& parent, const std::string& prefix);

}  // namespace platform

#pragma once
// File helpers. Names that come from outside (a list file, a tape catalogue) are used only as one
// path component inside a folder that is opened once: creation and deletion go through openat()
// with O_NOFOLLOW and unlinkat(), so neither "..", a "/" nor a planted symbolic link can make
// them touch a file elsewhere. The work is done by the Qt-free layer of Posix.h.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Posix.h"

namespace platform {

using posix::IsSafeComponent;

bool FileExists(const std::string& path);
std::optional<uint64_t> FileSize(const std::string& path);

// A new file of ours at name for writing, owner read/write only, and never what was there before:
// in a shared folder such as /tmp another user could have put a file, a link or a pipe under the
// name to catch what we write. One of ours under the name (a copy an earlier run left, a link, a
// pipe) is removed first without being opened; one of another user's stays, and the name counts
// as taken (invalid descriptor, errno EEXIST).
posix::UniqueFd CreateOwnFileIn(const posix::Folder& dir, const std::string& name);
// The file is written down in MadeFilesRecord() before it is made, and again once it is there.
//
// A named pipe at name, owner-only, made as CreateOwnFileIn makes a file (and written down as it
// is); false when the name is another user's or the folder refuses it.
bool MakeOwnPipeIn(const posix::Folder& dir, const std::string& name);
// For tests only: called with the name after CreateOwnFileIn has looked at what stands there and
// before it creates the file, the window in which another user's file could appear. Set it while
// no copy is being made; an empty function removes it.
void SetBeforeCreateHook(std::function<void(const std::string& name)> hook);
// folder + "/" + name, one "/" between them whether or not folder ends with one.
std::string PathIn(const std::string& folder, const std::string& name);

// Deletes folder/name; false when the name is unsafe or the file could not be deleted.
bool DeleteFileIn(const std::string& folder, const std::string& name);

enum class CopyResult { Copied, Failed, NameTaken };
// Copies the regular file source to a new file folder/name (see CreateOwnFileIn) with source's
// permission bits. A source that is not a regular file (a pipe, a device) fails at once instead
// of waiting. On failure no partial target is left behind.
CopyResult CopyFileInto(const std::string& source, const std::string& folder,
                        const std::string& name);

// Permission-bit stand-ins of the Windows attributes: read-only = no write bits, normal = owner rw.
bool SetReadOnly(const std::string& path);
bool SetNormal(const std::string& path);

// Replaces path with bytes so that a crash leaves the old or the new file: a temporary file beside
// it, fsync, rename, fsync of the folder. An existing file keeps its permission bits. False when
// a step failed, the folder's fsync included (the new file is then in place but may not survive a
// crash).
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         unsigned newFileMode = 0644);
// The content of a regular file of at most maxBytes; nullopt with errno set otherwise (EINVAL for
// a pipe or device, EISDIR for a folder, EFBIG for a file over the limit).
constexpr uint64_t kReadWholeFileLimit = 256ull * 1024 * 1024;
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         uint64_t maxBytes = kReadWholeFileLimit);

}  // namespace platform

/*
 * Picks and prepares the per-user folder of the control socket, and tells whether a socket file or
 * a connected process belongs to this user. Both folder functions build the same path and pass it
 * through MakePrivateFolder at each call. Failures come back as an empty string, false or 0.
 */
#include "player/PlayerSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"

namespace {

std::string PrivateFolderPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/lumbra";
  return platform::TempPath() + "lumbra-" + std::to_string(geteuid());
}

// Made if missing; an existing one must be a real folder of ours (a link is refused), and loses
// any access others had to it.
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // The checks and the mode change below work on this descriptor, so they concern one and the same
  // folder even if the path is renamed meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ours = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
  // 077 covers group and others: 0755 leaves 055 and is reset to 0700, while 0700 leaves 0 and
  // stays.
  if (ours && (info.st_mode & 077) != 0) ours = fchmod(fd, 0700) == 0;
  close(fd);
  return ours;
}

}  // namespace

std::string PrivateRuntimeFolder() {
  const std::string folder = PrivateFolderPath();
  return MakePrivateFolder(folder) ? folder : std::string();
}

std::string PlayerSocketPath() {
  const std::string folder = PrivateFolderPath();
  const std::string path = folder + "/player.sock";
  // The array must also hold the terminating zero, so a path exactly as long is refused too,
  // before any folder is made.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
  if (!MakePrivateFolder(folder)) return {};
  return path;
}

bool IsOurSocketFile(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid();
}

bool PeerIsOurs(long long socketDescriptor) {
  ucred peer {};
  socklen_t size = sizeof peer;
  return getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == geteuid();
}

int PeerProcessId(long long socketDescriptor) {
  ucred peer {};
  socklen_t size = sizeof peer;
  if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return 0;
  return peer.pid;
}

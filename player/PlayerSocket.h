#pragma once
// Where the player's control socket lives: a folder only this user can enter, so nobody else can
// plant a socket there or listen in on what Lumbra tells the player.
#include <string>

// $XDG_RUNTIME_DIR/lumbra/player.sock, or <temp>/lumbra-<uid>/player.sock without a runtime
// folder. The folder is created 0700; empty when it cannot be made ours and private, or the path
// would be too long for a socket address.
std::string PlayerSocketPath();

// That folder, made as it is for the socket; empty when it cannot be made ours and private.
std::string PrivateRuntimeFolder();

// A socket file (not a link, not a plain file) owned by this user.
bool IsOurSocketFile(const std::string& path);

// The process at the other end of a connected local socket runs as this user.
bool PeerIsOurs(long long socketDescriptor);

// The process at the other end of a connected local socket, as it was when it connected; 0 when
// the system does not tell.
int PeerProcessId(long long socketDescriptor);

// LocalSocket: Unix stream sockets at a path of any length, and whole-buffer sends and receives with a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace peers::orsawire {

// A listening socket at `path` (a stale socket file there is replaced), readable and writable by its owner
// only; its folder is created with mode 0700. -1 with errno on failure.
int Listen(const std::filesystem::path& path);
// A connected socket, or -1 with errno (ENOENT or ECONNREFUSED when nobody listens).
int Connect(const std::filesystem::path& path);
// The user ID of the peer of a connected socket, or -1.
long PeerUid(int fd);
// Sends every byte (0) or gives the errno value. Never raises SIGPIPE.
int SendAll(int fd, const std::uint8_t* bytes, std::size_t count);
// True when the connection has been closed by its peer or failed (so that an idle one can be replaced before
// a request is written into it).
bool PeerClosed(int fd);

} // namespace peers::orsawire

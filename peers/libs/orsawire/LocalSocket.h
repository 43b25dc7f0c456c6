// LocalSocket: Unix stream sockets at a path of any length, and whole-buffer sends and receives with a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace peers::orsawire {

// The folder that holds a socket, made when missing (mode 0700, its parents as needed), opened without following
// a link and set to mode 0700 through that descriptor. -1 with errno on failure: ELOOP when the folder is a
// symbolic link, ENOTDIR when it is no folder, EPERM when another user owns it.
int OpenPrivateFolder(const std::filesystem::path& folder);
// A listening socket named `name` in the open folder `folder` (whatever that folder holds under the name is
// replaced), readable and writable by its owner only. -1 with errno on failure.
int ListenIn(int folder, const std::string& name);
// A listening socket at `path`: OpenPrivateFolder of its folder, then ListenIn. -1 with errno on failure.
int Listen(const std::filesystem::path& path);
// A connected socket, or -1 with errno (ENOENT or ECONNREFUSED when nobody listens).
int Connect(const std::filesystem::path& path);
// Sends every byte (0) or gives the errno value. Never raises SIGPIPE.
int SendAll(int fd, const std::uint8_t* bytes, std::size_t count);
// True when the connection has been closed by its peer or failed (so that an idle one can be replaced before
// a request is written into it).
bool PeerClosed(int fd);

} // namespace peers::orsawire

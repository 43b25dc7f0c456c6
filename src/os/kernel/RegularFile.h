// RegularFile: reading a regular file whole up to a size limit, and replacing a file's content through a
// temporary that nobody else can open or redirect.
#pragma once

#include "os/Win32Types.h"

#include <cstddef>
#include <string>

namespace os::kernel {

// Reads the regular file at `path` into `content`; ERROR_SUCCESS or a Win32 code. Anything that is not a
// regular file (a FIFO, a device, a folder, a socket) is refused with ERROR_INVALID_FUNCTION before a byte is
// read and without waiting for a writer; a missing file gives ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a
// missing folder), one not readable ERROR_ACCESS_DENIED. Reading stops at `limit` + 1 bytes, and a file longer
// than `limit` gives ERROR_INVALID_DATA with `content` empty.
DWORD ReadRegularFile(const std::string& path, std::size_t limit, std::string& content);

// Replaces the file at `path` with `content`: written into a fresh file of the same folder, created exclusively
// with permissions for its owner only (so nothing planted there, such as a symbolic link, is followed or
// overwritten), then renamed over `path`. A failure leaves `path` as it was and no temporary behind.
DWORD ReplaceFileContent(const std::string& path, const std::string& content);

} // namespace os::kernel

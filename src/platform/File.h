// File: the path helpers of CorvaneUtility::File (path normalisation, the program's own path).
#pragma once

#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::File {

// Makes a path with a drive part absolute and resolves its "." and ".." parts, as GetFullPathName does; here an
// absolute path ("/...") is what has a drive part, and the parts are resolved by the text alone (symbolic
// links are not followed; ".." never climbs above "/"; repeated separators count as one; a trailing
// separator stays). A relative path is returned unchanged. An empty path logs "The input path is empty." and
// gives 0xE0FF0007.
ORSA_STATUS NormalizeFilePath(std::wstring& path);

// The program's own path, however long: asks for it with 1024 characters and 1024 more on each try, up to
// 33792. Fails with 0xE0F00000 + the error when the path cannot be had, and with 0xE0FF0001 when even the
// largest buffer is filled.
ORSA_STATUS GetModuleFileName_UNC(std::wstring& path);

} // namespace CorvaneUtility::File

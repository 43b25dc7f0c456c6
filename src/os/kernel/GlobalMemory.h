// GlobalMemory: the global heap calls (GlobalAlloc, GlobalFree) through which system libraries hand out
// blocks that their callers free.
#pragma once

#include "os/Win32Types.h"

using HGLOBAL = void*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Only fixed blocks exist: the handle is the block's address. Backed by the C heap that every library of the
// process shares. Fails with ERROR_NOT_ENOUGH_MEMORY; movable blocks are refused with ERROR_INVALID_PARAMETER.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as on Windows; freeing null does nothing.
HGLOBAL GlobalFree(HGLOBAL memory);

// TaskMemory: the task allocator (CoTaskMemAlloc, CoTaskMemFree) through which system libraries hand out memory
// that their callers free.
#pragma once

#include "os/Win32Types.h"

// Backed by the C heap, which every library of the process shares, so memory allocated in one shared library
// may be freed by the program or another library. CoTaskMemFree of null does nothing.
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID memory);

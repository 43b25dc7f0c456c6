// SocketPair: two connected stream sockets, one end for this process and one to hand to a child process as
// its standard input and output.
#pragma once

#include "os/winsock/Socket.h"

namespace os::winsock {

struct SocketPair {
    Socket parentEnd; // non-blocking, close-on-exec
    Socket childEnd;  // blocking (a child reads and writes it plainly), close-on-exec until mapped for a child

    // Answers 0 or the Winsock code of the failure.
    DWORD Create();
};

} // namespace os::winsock

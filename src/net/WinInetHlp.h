// CWinInetHlp: whether the machine is on a network at all.
#pragma once

class CWinInetHlp {
public:
    // True when the system reports an Internet connection. The IPv4 route table is read and its default
    // route logged, but its absence does not change the answer.
    static bool CheckBasicNetworkConnection();
};

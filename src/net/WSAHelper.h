// CWSAHelper: Winsock started for the lifetime of the object (version 1.2), stopped again only when it started.
#pragma once

#include "os/winsock/WsaStartup.h"

class CWSAHelper {
public:
    CWSAHelper();
    ~CWSAHelper();
    CWSAHelper(const CWSAHelper&) = delete;
    CWSAHelper& operator=(const CWSAHelper&) = delete;

    // 0 when Winsock started, else its error code.
    int Result() const { return m_iResult; }

private:
    int m_iResult = 0;
    WSADATA m_wsaData{};
};

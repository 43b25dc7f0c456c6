/*
 * Starts Winsock when constructed and cleans up only if that start succeeded.
 */
#include "net/WSAHelper.h"

CWSAHelper::CWSAHelper()
{
    m_iResult = WSAStartup(0x0102, &m_wsaData);
}

CWSAHelper::~CWSAHelper()
{
    if (m_iResult == 0)
        WSACleanup();
}

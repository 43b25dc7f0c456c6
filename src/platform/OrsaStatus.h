// OrsaStatus: the ORSA_STATUS type and the status codes the system produces or tests.
#pragma once

#include <cstdint>

using ORSA_STATUS = std::uint32_t;

// Bit 31 set means failure; 0 and the 0x20xxxxxx values are successes.
constexpr bool ORSA_FAILED(ORSA_STATUS status)
{
    return static_cast<std::int32_t>(status) < 0;
}
constexpr bool ORSA_SUCCEEDED(ORSA_STATUS status)
{
    return !ORSA_FAILED(status);
}

inline constexpr ORSA_STATUS ORSA_SUCCESS = 0x20FF0000u;
inline constexpr ORSA_STATUS ORSA_S_ALREADY_INITIALIZED = 0x20FF000Eu;
inline constexpr ORSA_STATUS ORSA_S_CLIENT_READY = 0x20110001u;
inline constexpr ORSA_STATUS ORSA_S_CLIENT_READY2 = 0x20110002u;
inline constexpr ORSA_STATUS ORSA_S_PRODUCT_REGISTERED = 0x20110003u;
inline constexpr ORSA_STATUS ORSA_S_SERVICE_ALREADY_RUNNING = 0x20E00022u;
inline constexpr ORSA_STATUS ORSA_E_CLIENT_NOT_INITIALIZED = 0xE0110003u;
inline constexpr ORSA_STATUS ORSA_E_CLIENT_NOT_READY = 0xE0110004u;
inline constexpr ORSA_STATUS ORSA_E_INVALID_CONTEXT = 0xE0110005u;
inline constexpr ORSA_STATUS ORSA_E_INSTALLATION_NOT_FOUND = 0xE012000Cu;
inline constexpr ORSA_STATUS ORSA_E_BUFFER_TOO_SHORT = 0xE012001Bu;
inline constexpr ORSA_STATUS ORSA_E_PRODUCT_NOT_REGISTERED = 0xE012003Du;
inline constexpr ORSA_STATUS ORSA_E_OUTPUT_TOO_SMALL = 0xE018000Du;
inline constexpr ORSA_STATUS ORSA_E_ENCRYPTION_FAILED = 0xE018001Au;
inline constexpr ORSA_STATUS ORSA_E_ENTRY_POINT_MISSING = 0xE0190001u;
inline constexpr ORSA_STATUS ORSA_E_OUT_OF_MEMORY = 0xE0190016u;
inline constexpr ORSA_STATUS ORSA_E_NOT_FOUND = 0xE0E00005u;
inline constexpr ORSA_STATUS ORSA_E_DEFAULT_CHAR_USED = 0xE0E00021u;
inline constexpr ORSA_STATUS ORSA_E_SERVICE_START_TIMEOUT = 0xE0E00023u;
inline constexpr ORSA_STATUS ORSA_E_SERVICE_START_REFUSED = 0xE0E00024u;
inline constexpr ORSA_STATUS ORSA_E_XML_VERSION = 0xE0E00502u;
inline constexpr ORSA_STATUS ORSA_E_XML_INVALID = 0xE0E00503u;
inline constexpr ORSA_STATUS ORSA_E_WIN32_BASE = 0xE0F00000u;
inline constexpr ORSA_STATUS ORSA_E_FAIL = 0xE0FF0001u;
inline constexpr ORSA_STATUS ORSA_E_INVALID_ARG = 0xE0FF0007u;
inline constexpr ORSA_STATUS ORSA_E_ACCESS_DENIED = 0xE0FF000Bu;
inline constexpr ORSA_STATUS ORSA_E_LAUNCHER_KEY = 0xE0FF000Cu;
inline constexpr ORSA_STATUS ORSA_E_NOT_SUPPORTED = 0xE0FF000Du;
// The window that should receive data (a popup's opener) does not exist.
inline constexpr ORSA_STATUS ORSA_E_NO_TARGET_WINDOW = 0xE0FF000Fu;

// Wraps a failed Windows call: 0xE0F00000 plus the low 16 bits of its error.
constexpr ORSA_STATUS ORSA_FROM_WIN32(std::uint32_t error)
{
    return ORSA_E_WIN32_BASE + (error & 0xFFFFu);
}

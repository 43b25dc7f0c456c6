// OrsaContext: the context record that the platform's client library fills when it creates a context.
#pragma once

#include "os/Win32Types.h"

#include <cstddef>
#include <cstdint>

// The record is opaque to the system apart from the fields below; it is copied whole wherever it is kept.
struct ORSA_CLI_CONTEXT {
    // 36 ASCII characters and a NUL; a valid context begins with "00000003".
    char szContextID[40];
    // A second identifier of 36 ASCII characters and a NUL.
    char szSessionID[40];
    BYTE reserved0[292];
    // The number that names the context's own configuration key below the product family's settings.
    std::uint32_t uiConfigurationKey;
    BYTE reserved1[540];
};

static_assert(sizeof(ORSA_CLI_CONTEXT) == 916, "the context record is 916 bytes");
static_assert(offsetof(ORSA_CLI_CONTEXT, szContextID) == 0);
static_assert(offsetof(ORSA_CLI_CONTEXT, szSessionID) == 40);
static_assert(offsetof(ORSA_CLI_CONTEXT, uiConfigurationKey) == 372);

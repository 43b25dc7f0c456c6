/* orsaclient.h: the C interface of the platform's client library (orsaclient.so), which carries a product's
   registration, contexts and commands to the platform service. */
#ifndef ORSA_ORSACLIENT_H
#define ORSA_ORSACLIENT_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#include <wchar.h>

#include "orsa/parcelbuf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A product as it registers: its name (UTF-16, NUL-terminated within the 128 units), its ID and four values
   the caller fills. 276 bytes. */
typedef struct ORSA_CLI_PRODUCT_INFO {
    char16_t szProductName[128];
    uint32_t uiProductID;
    uint32_t auiValues[4];
} ORSA_CLI_PRODUCT_INFO;

/* Filled by ORSA_CLI_RegisterProductInfo: the registration's 36-character identifier and NUL; the caller may
   keep its own tracking ID at offset 37. 876 bytes. */
typedef struct ORSA_CLI_REGISTRATION {
    char szRegistrationID[37];
    char szTrackingID[37];
    uint8_t reserved[802];
} ORSA_CLI_REGISTRATION;

/* Filled by ORSA_CLI_CreateContext: the context's identifier (a valid one begins with "00000003") and a second
   identifier at offset 40, each 36 characters and a NUL. 916 bytes. */
typedef struct ORSA_CLI_CONTEXT_RECORD {
    char szContextID[40];
    char szSessionID[40];
    uint8_t reserved[836];
} ORSA_CLI_CONTEXT_RECORD;

/* A command: the context it runs in, its code, a value of 1, a tracking ID and a data handle (the envelope)
   that the library serialises and sends. 992 bytes. */
typedef struct ORSA_CLI_COMMAND {
    uint8_t context[916];
    uint32_t uiCommand;
    uint32_t uiOne;
    char szTrackingID[37];
    uint8_t pad[7];
    ORSA_DATA_HANDLE hEnvelope;
    uint8_t reserved[8];
} ORSA_CLI_COMMAND;

/* What a command answers: at offset 56 the answer envelope, a data handle the caller releases with
   ORSA_CLI_DestroyDataHandle. 80 bytes. */
typedef struct ORSA_CLI_RESULT {
    uint8_t reserved0[56];
    ORSA_DATA_HANDLE hAnswer;
    uint8_t reserved1[8];
} ORSA_CLI_RESULT;

/* Fills `buffer` (n bytes) with a text unique to this moment, process and thread, NUL at n-1. */
typedef void (*ORSA_CLI_UNIQUE_TEXT_CALLBACK)(uint8_t* buffer, uint32_t n);
/* Encrypts `bytes` with data protection under `passPhrase` (null: the default one). */
typedef ORSA_STATUS (*ORSA_CLI_ENCRYPT_CALLBACK)(const char* passPhrase, const uint8_t* bytes, uint32_t length,
                                                 uint8_t* output, uint32_t capacity, uint32_t* outputLength);

/* The library's own path (`capacity` characters, NUL included): 0x20FF0000, or 0xE012001B when it does not fit. */
ORSA_STATUS ORSA_CLI_GetClientPath(wchar_t* buffer, uint32_t capacity);
/* 0x20110001: the library is ready; 0xE0FF0007 without a unique-text callback. Each successful call counts one
   user of the library in the process; ORSA_CLI_UnInit ends one, and the library stays ready while it has one. */
ORSA_STATUS ORSA_CLI_InitWithPrepare(ORSA_CLI_UNIQUE_TEXT_CALLBACK uniqueText, ORSA_CLI_ENCRYPT_CALLBACK encrypt,
                                     void* reserved, uint32_t flags);
/* 36 characters and a NUL; `capacity` must be at least 37 (0xE012001B). */
ORSA_STATUS ORSA_CLI_GenerateTrackingID(char* buffer, uint32_t capacity);
ORSA_STATUS ORSA_CLI_DestroyTrackingID(const char* trackingId);

/* The calls below reach the service over its socket (<host root>/run/orsa/orsa.sock). Before the library is
   ready they return 0xE0110004. A service that cannot be reached gives 0xE0F00000 plus the Windows error
   (2: no service listening, 109: the connection ended during the call, 1460: no answer within 30 seconds); the
   next call connects again. */
ORSA_STATUS ORSA_CLI_RegisterProductInfo(const ORSA_CLI_PRODUCT_INFO* product, ORSA_CLI_REGISTRATION* registration);
ORSA_STATUS ORSA_CLI_ProductLogOff(const ORSA_CLI_REGISTRATION* registration);
ORSA_STATUS ORSA_CLI_CreateContext(const ORSA_CLI_REGISTRATION* registration, ORSA_CLI_CONTEXT_RECORD* context);
ORSA_STATUS ORSA_CLI_DestroyContext(const ORSA_CLI_CONTEXT_RECORD* context);
/* Synchronous. The status is the service's: 0xE012003D when the context is not one of a registered product. */
ORSA_STATUS ORSA_CLI_ExecuteCommand(const ORSA_CLI_COMMAND* command, void* reserved, ORSA_CLI_RESULT* result);
ORSA_STATUS ORSA_CLI_DestroyDataHandle(ORSA_DATA_HANDLE* handle);

ORSA_STATUS ORSA_CLI_ClientWaitEnding(const char* trackingId);
/* Ends one user; with the last one the connection is closed and the library is no longer ready. Returns
   0xE0110003 (not initialised) for the caller. */
ORSA_STATUS ORSA_CLI_UnInit(void);

#ifdef __cplusplus
}
#endif

#endif

/* fastcall.h: the binary interface of fast-call plug-in libraries: four exported C functions that the host
   looks up by name. */
#ifndef ORSA_FASTCALL_H
#define ORSA_FASTCALL_H

#include <stdint.h>

#include "orsa/jsonbridge.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The highest interface version a host accepts; a library reporting a greater one is refused. */
#define ORSA_FASTCALL_HIGHEST_VERSION 0x10001u

/* Marks a plug-in's definition of an entry point as exported. */
#define ORSA_FASTCALL_EXPORT __attribute__((visibility("default")))

/* Each entry point returns an ORSA status; bit 31 set means failure.
   - Versioning: fills *version; called once, right after loading.
   - Initialize: called once, after a successful version check; a failure unloads the library, and the next
     look-up loads and initialises it again.
   - CallFunc: called once per call, possibly from several threads at the same time. Both handles are copies
     of the caller's handles of JSON values of jsonbridge.so: *input holds what the caller passed, *output is
     an empty value the library fills and the caller uses as an object.
   - Uninitialize: called once, when the host unloads its libraries. */
typedef ORSA_STATUS (*INTERFACE_FASTCALL_VERSIONING)(uint32_t* version);
typedef ORSA_STATUS (*INTERFACE_FASTCALL_INITIALIZE)(void);
typedef ORSA_STATUS (*INTERFACE_FASTCALL_CALLFUNC)(ORSA_JSON_HANDLE* input, ORSA_JSON_HANDLE* output);
typedef ORSA_STATUS (*INTERFACE_FASTCALL_UNINITIALIZE)(void);

ORSA_STATUS Interface_FastCall_Versioning(uint32_t* version);
ORSA_STATUS Interface_FastCall_Initialize(void);
ORSA_STATUS Interface_FastCall_CallFunc(ORSA_JSON_HANDLE* input, ORSA_JSON_HANDLE* output);
ORSA_STATUS Interface_FastCall_Uninitialize(void);

#ifdef __cplusplus
}
#endif

#endif

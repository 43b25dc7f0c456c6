/* tracekit.h: the C interface of the platform's debug log library (tracekit.so). Text is UTF-16. */
#ifndef ORSA_TRACEKIT_H
#define ORSA_TRACEKIT_H

#include <stdint.h>
#include <uchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ORSA_LOG_HANDLE;

/* Creates the process's default log handle; `folder` is the platform's installed folder. Returns the handle
   (the existing one when called again), or null on failure. */
ORSA_LOG_HANDLE Log_ConstructServer(const char16_t* folder);

/* Directs the handle's records to files in `folder` whose names start with `prefix`. `reserved` is empty text.
   Returns an ORSA status (0x20FF0000 on success). */
uint32_t Log_SetLogFilePath(ORSA_LOG_HANDLE handle, const char16_t* reserved, const char16_t* folder,
                            const char16_t* prefix);

/* The default handle, or null when none was constructed. */
ORSA_LOG_HANDLE Log_GetDefaultHandle(void);

/* The threshold configured for a module tag; 0 means the module is silent. */
uint32_t Log_GetLogLevel(ORSA_LOG_HANDLE handle, const char16_t* module);

/* Writes one record. `module` and `sourceFile` are NUL-terminated; `text` is not terminated (null when empty)
   and `byteLength` is its size in bytes. Returns an ORSA status. */
uint32_t Log_Flush(ORSA_LOG_HANDLE handle, const char16_t* module, uint32_t level, const char16_t* sourceFile,
                   uint32_t line, const char16_t* text, uint32_t byteLength);

/* Destroys a handle (the default handle becomes null when it was the default). */
void Log_Destroy(ORSA_LOG_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif

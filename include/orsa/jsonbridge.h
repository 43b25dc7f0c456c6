/* jsonbridge.h: the C interface of the platform's JSON library (jsonbridge.so). Text is wide (wchar_t). */
#ifndef ORSA_JSONBRIDGE_H
#define ORSA_JSONBRIDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ORSA_STATUS_DEFINED
#define ORSA_STATUS_DEFINED
typedef uint32_t ORSA_STATUS;
#endif

/* A JSON handle: 24 opaque bytes, passed by value. The caller zeroes it and sets `version` to 1 before
   creating a value. A handle made by CreateJsonHandle or ShareJsonHandle owns a reference to its value and is
   released with DestroyJsonHandle. A handle made by GetAtKey or GetAtIndex refers into its parent's value:
   writing through it changes the parent; it owns nothing, stays usable as long as the parent value lives
   (some owning handle of it exists), and destroying it only clears it. */
typedef struct ORSA_JSON_HANDLE {
    uint32_t version;
    uint32_t flags;
    uint64_t value;
    uint64_t node;
} ORSA_JSON_HANDLE;

/* Status codes of these calls: 0x20FF0000 success; 0xE0FF0007 bad argument, unknown or released handle, a
   value of another type than the call needs, or a text that does not parse; 0xE0E00005 the key is not a
   member (isMember); 0xE012001B the caller's buffer is too short; 0xE0190016 out of memory; 0xE0FF0001 any
   other failure. A value may be used from several threads: each call on a value is atomic. */

/* Creates an empty (null) value and an owning handle to it. */
ORSA_STATUS ORSA_PA_JsonValue_CreateJsonHandle(ORSA_JSON_HANDLE* handle);
/* Releases an owning handle's reference (the value goes with the last one) and zeroes *handle. */
ORSA_STATUS ORSA_PA_JsonValue_DestroyJsonHandle(ORSA_JSON_HANDLE* handle);
/* A new owning handle to the same value: writes through either are seen through both. */
ORSA_STATUS ORSA_PA_JsonValue_ShareJsonHandle(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE* shared);

/* Replaces the value with the parsed text. A text that does not parse leaves the value null and fails. */
ORSA_STATUS ORSA_PA_JsonValue_Reader(ORSA_JSON_HANDLE handle, const wchar_t* text);
/* The compact JSON text of the value, and the text of a string value. Both are read in two calls: with a
   null buffer *length receives the text's length in characters (without the NUL); then with a buffer, *length
   gives its capacity in characters (length + 1 is enough) and receives the length again. A short buffer
   gives 0xE012001B with the needed length in *length. */
ORSA_STATUS ORSA_PA_JsonValue_FastWriter(ORSA_JSON_HANDLE handle, wchar_t* buffer, uint32_t* length);
ORSA_STATUS ORSA_PA_JsonValue_GetString(ORSA_JSON_HANDLE handle, wchar_t* buffer, uint32_t* length);

/* The member `key` of an object (a null value becomes an object; a missing member is created as null). */
ORSA_STATUS ORSA_PA_JsonValue_GetAtKey(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE* child, const wchar_t* key);
/* The element `index` of an array (a null value becomes an array; the array grows to hold the index). */
ORSA_STATUS ORSA_PA_JsonValue_GetAtIndex(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE* child, uint32_t index);
/* The number of members or elements; 0 for any other value. */
ORSA_STATUS ORSA_PA_JsonValue_GetSize(ORSA_JSON_HANDLE handle, uint32_t* size);
/* A whole number from 0 to 0xFFFFFFFF; anything else fails and gives 0. */
ORSA_STATUS ORSA_PA_JsonValue_GetUInt(ORSA_JSON_HANDLE handle, uint32_t* value);
/* 0x20FF0000 when the value is an object with the member `key`, 0xE0E00005 when it is not. */
ORSA_STATUS ORSA_PA_JsonValue_isMember(ORSA_JSON_HANDLE handle, const wchar_t* key);

ORSA_STATUS ORSA_PA_JsonValue_PutInt(ORSA_JSON_HANDLE handle, int32_t value);
ORSA_STATUS ORSA_PA_JsonValue_PutUInt(ORSA_JSON_HANDLE handle, uint32_t value);
ORSA_STATUS ORSA_PA_JsonValue_PutString(ORSA_JSON_HANDLE handle, const wchar_t* text);
ORSA_STATUS ORSA_PA_JsonValue_PutBool(ORSA_JSON_HANDLE handle, int32_t value);
/* Replaces the value with a copy of `value`'s value. */
ORSA_STATUS ORSA_PA_JsonValue_PutJsonHandle(ORSA_JSON_HANDLE handle, ORSA_JSON_HANDLE value);

#ifdef __cplusplus
}
#endif

#endif

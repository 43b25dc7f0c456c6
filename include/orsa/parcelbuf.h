/* parcelbuf.h: the C interface of the platform's message library (parcelbuf.so). Text is wide (wchar_t). */
#ifndef ORSA_PARCELBUF_H
#define ORSA_PARCELBUF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef ORSA_STATUS_DEFINED
#define ORSA_STATUS_DEFINED
typedef uint32_t ORSA_STATUS;
#endif

/* A data handle: 16 opaque bytes, zeroed before creation and passed by value. Every handle the library gives
   out (created, duplicated, shared, read with GetDataAt or parsed) owns a reference to its message and is
   released with DestroyDataHandle; the message goes with its last reference. */
typedef struct ORSA_DATA_HANDLE {
    uint32_t version;
    uint32_t flags;
    uint64_t message;
} ORSA_DATA_HANDLE;

/* A message has a 32-bit name ID and fields addressed by a 32-bit field ID and an index: each Put appends a
   value to its field (the first one is index 0). Values are unsigned or signed 32-bit numbers, wide strings or
   messages.

   Status codes: 0x20FF0000 success; 0xE0FF0007 bad argument, unknown or released handle, a value of another
   type than the call reads, or bytes that are not a message; 0xE0E00005 no value at that field ID and index;
   0xE012001B the caller's buffer is too short; 0xE0190016 out of memory; 0xE0FF0001 any other failure.
   Every call is safe from any thread. */

ORSA_STATUS ORSA_Msg_CreateDataHandle(uint32_t nameId, ORSA_DATA_HANDLE* handle);
/* Releases the handle's reference and zeroes *handle. */
ORSA_STATUS ORSA_Msg_DestroyDataHandle(ORSA_DATA_HANDLE* handle);
/* A deep copy: a new message with copies of every value, nested messages included. */
ORSA_STATUS ORSA_Msg_DuplicateDataHandle(ORSA_DATA_HANDLE handle, ORSA_DATA_HANDLE* copy);
/* A second handle to the same message. */
ORSA_STATUS ORSA_Msg_ShareDataHandle(ORSA_DATA_HANDLE handle, ORSA_DATA_HANDLE* shared);
ORSA_STATUS ORSA_Msg_GetNameID(ORSA_DATA_HANDLE handle, uint32_t* nameId);

ORSA_STATUS ORSA_Msg_PutUInt32(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t value);
ORSA_STATUS ORSA_Msg_PutInt32(ORSA_DATA_HANDLE handle, uint32_t fieldId, int32_t value);
/* `length` characters of `text`, without a NUL (null text only with length 0). */
ORSA_STATUS ORSA_Msg_PutWString(ORSA_DATA_HANDLE handle, uint32_t fieldId, const wchar_t* text, uint32_t length);
/* Stores a copy of the message `inner` in the field whose ID is inner's name ID. */
ORSA_STATUS ORSA_Msg_PutData(ORSA_DATA_HANDLE handle, ORSA_DATA_HANDLE inner);

ORSA_STATUS ORSA_Msg_GetUInt32At(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, uint32_t* value);
ORSA_STATUS ORSA_Msg_GetInt32At(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, int32_t* value);
/* A new handle to the stored message (writes through it change the stored message). */
ORSA_STATUS ORSA_Msg_GetDataAt(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, ORSA_DATA_HANDLE* inner);
/* Read in two calls: with a null buffer *length receives the text's length in characters; then a buffer of
   `capacity` characters (length + 1 is enough) receives the text and a NUL. A short buffer gives 0xE012001B
   with the length in *length. */
ORSA_STATUS ORSA_Msg_GetWStringAt(ORSA_DATA_HANDLE handle, uint32_t fieldId, uint32_t index, wchar_t* buffer,
                                  uint32_t capacity, uint32_t* length);

/* The message as bytes, read in two calls like a string: with a null buffer *length receives the size; then
   *length gives the buffer's capacity in bytes and receives the size again. */
ORSA_STATUS ORSA_Msg_Serialize(ORSA_DATA_HANDLE handle, uint8_t* buffer, uint32_t* length);
/* A new message from bytes that Serialize made. */
ORSA_STATUS ORSA_Msg_Parse(const uint8_t* bytes, uint32_t length, ORSA_DATA_HANDLE* handle);

#ifdef __cplusplus
}
#endif

#endif

// WinCrypt: the part of the Windows cryptography interface the system uses (a verify-only provider context,
// MD5 hashes, RC4 keys derived from a hash, stream encryption and decryption), over OpenSSL.
//
// Every call returns TRUE or FALSE and leaves its reason in the thread's last error, as on Windows. Handles are
// owned by the caller and released with the matching Destroy/Release call; one handle is not meant to be used
// from two threads at once, while different handles are independent.
#pragma once

#include "os/Win32Types.h"

#include <string>

using ALG_ID = unsigned int;
using HCRYPTPROV = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using HCRYPTKEY = std::uintptr_t;

inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
inline constexpr const wchar_t* MS_ENHANCED_PROV_W = L"Microsoft Enhanced Cryptographic Provider v1.0";

inline constexpr ALG_ID CALG_MD5 = 0x00008003u;
inline constexpr ALG_ID CALG_RC4 = 0x00006801u;

// CryptDeriveKey flags: the key length in bits sits in the upper 16 bits.
inline constexpr DWORD CRYPT_EXPORTABLE = 0x00000001u;
inline constexpr DWORD CRYPT_NO_SALT = 0x00000010u;

// CryptGetHashParam parameters.
inline constexpr DWORD HP_HASHVAL = 0x0002u;
inline constexpr DWORD HP_HASHSIZE = 0x0004u;

// Last-error codes of the cryptography calls.
inline constexpr DWORD NTE_BAD_UID = 0x80090001u;
inline constexpr DWORD NTE_BAD_HASH = 0x80090002u;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003u;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004u;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005u;
inline constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006u;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008u;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009u;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000Au;
inline constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000Cu;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000Eu;
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016u;
inline constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017u;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019u;
inline constexpr DWORD NTE_PROVIDER_DLL_FAIL = 0x8009001Du;
inline constexpr DWORD NTE_FAIL = 0x80090020u;

// Only verify-only contexts (CRYPT_VERIFYCONTEXT, no container) of PROV_RSA_FULL are offered; the provider name
// may be null or MS_ENHANCED_PROV_W.
BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD providerType,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);

// CALG_MD5 only, without a key.
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
// HP_HASHVAL finishes the hash: no data may be added afterwards. A null `data` asks for the size.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// CALG_RC4 with a 128-bit key (key length 0 or 128): the key is the first 16 bytes of the hash value, without
// salt. The hash is finished by the derivation.
BOOL CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH hash, DWORD flags, HCRYPTKEY* key);
BOOL CryptDestroyKey(HCRYPTKEY key);

// Stream encryption in place. Successive calls continue one key stream; a call marked final ends the message,
// and the key starts its stream afresh for the next one. A null `data` asks for the size the whole call would
// produce (for RC4 the input size) in *length. When *length exceeds `capacity` the call fails with
// ERROR_MORE_DATA and leaves the needed size in *length.
BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length,
                  DWORD capacity);
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length);

namespace os::crypto {

// A short description of a last-error code of these calls (and of the Win32 codes they set), the way the
// system describes an error to a person.
std::wstring CryptErrorText(DWORD error);

} // namespace os::crypto

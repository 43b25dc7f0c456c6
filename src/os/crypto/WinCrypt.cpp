#include "os/crypto/WinCrypt.h"

#include "os/crypto/OpenSslContext.h"
#include "os/kernel/LastError.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

namespace {

// Each handle points to one of these objects; the tag tells a handle of one kind from another passed by mistake.
enum class Kind : std::uint32_t { Provider = 0x50524f56, Hash = 0x48415348, Key = 0x4b455920 };

constexpr DWORD kMd5Size = 16;
constexpr DWORD kRc4KeyBits = 128;

struct ProviderObject {
    Kind kind = Kind::Provider;
    const os::crypto::OpenSslContext* context = nullptr;
};

struct HashObject {
    Kind kind = Kind::Hash;
    EVP_MD_CTX* digest = nullptr;
    bool finished = false;
    std::array<BYTE, EVP_MAX_MD_SIZE> value{};
    ~HashObject() { EVP_MD_CTX_free(digest); }
};

struct KeyObject {
    Kind kind = Kind::Key;
    EVP_CIPHER_CTX* cipher = nullptr;
    std::array<BYTE, kRc4KeyBits / 8> key{};
    ~KeyObject()
    {
        EVP_CIPHER_CTX_free(cipher);
        OPENSSL_cleanse(key.data(), key.size());
    }
};

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL Succeed()
{
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

template <typename T>
T* FromHandle(std::uintptr_t handle, Kind kind)
{
    auto* object = reinterpret_cast<T*>(handle);
    return object && object->kind == kind ? object : nullptr;
}

// Finishes the digest once; later calls see the same value.
bool FinishHash(HashObject& hash)
{
    if (hash.finished)
        return true;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(hash.digest, hash.value.data(), &size) != 1)
        return false;
    hash.finished = true;
    return true;
}

// Runs the key stream over `length` bytes in place. EVP takes int lengths, so very large blocks go in parts.
bool Transform(KeyObject& key, BYTE* data, DWORD length)
{
    DWORD done = 0;
    while (done < length) {
        int part = static_cast<int>(std::min<DWORD>(length - done, 1u << 30));
        int produced = 0;
        if (EVP_CipherUpdate(key.cipher, data + done, &produced, data + done, part) != 1 || produced != part)
            return false;
        done += static_cast<DWORD>(part);
    }
    return true;
}

BOOL StreamCall(HCRYPTKEY keyHandle, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length,
                DWORD capacity)
{
    KeyObject* key = FromHandle<KeyObject>(keyHandle, Kind::Key);
    if (!key)
        return Fail(NTE_BAD_KEY);
    if (hash != 0)
        return Fail(NTE_BAD_HASH); // hashing alongside the cipher is not offered
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!length)
        return Fail(ERROR_INVALID_PARAMETER);
    // A stream cipher produces exactly as many bytes as it is given.
    if (!data)
        return Succeed();
    if (*length > capacity)
        return Fail(ERROR_MORE_DATA);
    if (!Transform(*key, data, *length)) {
        os::crypto::TakeOpenSslError();
        return Fail(NTE_FAIL);
    }
    // The end of a message restarts the key stream, so the same key can process the next message.
    if (final && EVP_CipherInit_ex2(key->cipher, nullptr, key->key.data(), nullptr, -1, nullptr) != 1) {
        os::crypto::TakeOpenSslError();
        return Fail(NTE_FAIL);
    }
    return Succeed();
}

} // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD providerType,
                          DWORD flags)
{
    if (!provider)
        return Fail(ERROR_INVALID_PARAMETER);
    *provider = 0;
    if (providerType != PROV_RSA_FULL)
        return Fail(NTE_PROV_TYPE_NOT_DEF);
    if (providerName && std::wstring_view(providerName) != MS_ENHANCED_PROV_W)
        return Fail(NTE_KEYSET_NOT_DEF);
    // Key containers are not kept: only contexts for hashing and session keys exist.
    if (flags != CRYPT_VERIFYCONTEXT || (container && *container))
        return Fail(NTE_BAD_KEYSET);
    const os::crypto::OpenSslContext* context = os::crypto::OpenSslContext::Instance();
    if (!context)
        return Fail(NTE_PROVIDER_DLL_FAIL);
    auto* object = new (std::nothrow) ProviderObject;
    if (!object)
        return Fail(NTE_NO_MEMORY);
    object->context = context;
    *provider = reinterpret_cast<HCRYPTPROV>(object);
    return Succeed();
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags)
{
    ProviderObject* object = FromHandle<ProviderObject>(provider, Kind::Provider);
    if (!object)
        return Fail(NTE_BAD_UID);
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    delete object;
    return Succeed();
}

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash)
{
    if (!hash)
        return Fail(ERROR_INVALID_PARAMETER);
    *hash = 0;
    ProviderObject* owner = FromHandle<ProviderObject>(provider, Kind::Provider);
    if (!owner)
        return Fail(NTE_BAD_UID);
    if (algorithm != CALG_MD5)
        return Fail(NTE_BAD_ALGID);
    if (key != 0)
        return Fail(NTE_BAD_KEY);
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    auto* object = new (std::nothrow) HashObject;
    if (!object)
        return Fail(NTE_NO_MEMORY);
    object->digest = EVP_MD_CTX_new();
    if (!object->digest || EVP_DigestInit_ex2(object->digest, owner->context->Md5(), nullptr) != 1) {
        os::crypto::TakeOpenSslError();
        delete object;
        return Fail(NTE_FAIL);
    }
    *hash = reinterpret_cast<HCRYPTHASH>(object);
    return Succeed();
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags)
{
    HashObject* object = FromHandle<HashObject>(hash, Kind::Hash);
    if (!object)
        return Fail(NTE_BAD_HASH);
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!data && length != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (object->finished)
        return Fail(NTE_BAD_HASH_STATE);
    if (length != 0 && EVP_DigestUpdate(object->digest, data, length) != 1) {
        os::crypto::TakeOpenSslError();
        return Fail(NTE_FAIL);
    }
    return Succeed();
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags)
{
    HashObject* object = FromHandle<HashObject>(hash, Kind::Hash);
    if (!object)
        return Fail(NTE_BAD_HASH);
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!length)
        return Fail(ERROR_INVALID_PARAMETER);
    if (parameter == HP_HASHSIZE) {
        DWORD size = kMd5Size;
        if (!data) {
            *length = sizeof size;
            return Succeed();
        }
        if (*length < sizeof size) {
            *length = sizeof size;
            return Fail(ERROR_MORE_DATA);
        }
        std::copy_n(reinterpret_cast<const BYTE*>(&size), sizeof size, data);
        *length = sizeof size;
        return Succeed();
    }
    if (parameter != HP_HASHVAL)
        return Fail(NTE_BAD_TYPE);
    if (!data) {
        *length = kMd5Size;
        return Succeed();
    }
    if (*length < kMd5Size) {
        *length = kMd5Size;
        return Fail(ERROR_MORE_DATA);
    }
    if (!FinishHash(*object)) {
        os::crypto::TakeOpenSslError();
        return Fail(NTE_FAIL);
    }
    std::copy_n(object->value.data(), kMd5Size, data);
    *length = kMd5Size;
    return Succeed();
}

BOOL CryptDestroyHash(HCRYPTHASH hash)
{
    HashObject* object = FromHandle<HashObject>(hash, Kind::Hash);
    if (!object)
        return Fail(NTE_BAD_HASH);
    delete object;
    return Succeed();
}

BOOL CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH hash, DWORD flags, HCRYPTKEY* key)
{
    if (!key)
        return Fail(ERROR_INVALID_PARAMETER);
    *key = 0;
    ProviderObject* owner = FromHandle<ProviderObject>(provider, Kind::Provider);
    if (!owner)
        return Fail(NTE_BAD_UID);
    HashObject* base = FromHandle<HashObject>(hash, Kind::Hash);
    if (!base)
        return Fail(NTE_BAD_HASH);
    if (algorithm != CALG_RC4)
        return Fail(NTE_BAD_ALGID);
    DWORD bits = flags >> 16;
    if ((bits != 0 && bits != kRc4KeyBits) || (flags & 0xFFFFu & ~(CRYPT_EXPORTABLE | CRYPT_NO_SALT)) != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!FinishHash(*base)) {
        os::crypto::TakeOpenSslError();
        return Fail(NTE_FAIL);
    }
    auto* object = new (std::nothrow) KeyObject;
    if (!object)
        return Fail(NTE_NO_MEMORY);
    // A 128-bit key takes the first 16 bytes of the hash value, which for MD5 is the whole value.
    std::copy_n(base->value.data(), object->key.size(), object->key.data());
    object->cipher = EVP_CIPHER_CTX_new();
    if (!object->cipher ||
        EVP_CipherInit_ex2(object->cipher, owner->context->Rc4(), object->key.data(), nullptr, 1, nullptr) != 1) {
        os::crypto::TakeOpenSslError();
        delete object;
        return Fail(NTE_FAIL);
    }
    *key = reinterpret_cast<HCRYPTKEY>(object);
    return Succeed();
}

BOOL CryptDestroyKey(HCRYPTKEY key)
{
    KeyObject* object = FromHandle<KeyObject>(key, Kind::Key);
    if (!object)
        return Fail(NTE_BAD_KEY);
    delete object;
    return Succeed();
}

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length,
                  DWORD capacity)
{
    return StreamCall(key, hash, final, flags, data, length, capacity);
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length)
{
    // Decryption never produces more than it is given, so the buffer always holds the result.
    return StreamCall(key, hash, final, flags, data, length, length ? *length : 0);
}

namespace os::crypto {

std::wstring CryptErrorText(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS: return L"The operation completed successfully.";
    case ERROR_INVALID_PARAMETER: return L"The parameter is incorrect.";
    case ERROR_MORE_DATA: return L"More data is available.";
    case ERROR_NOT_ENOUGH_MEMORY: return L"Not enough memory resources are available to process this command.";
    case ERROR_FILE_NOT_FOUND: return L"The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return L"Access is denied.";
    case NTE_BAD_UID: return L"Bad UID.";
    case NTE_BAD_HASH: return L"Bad hash.";
    case NTE_BAD_KEY: return L"Bad key.";
    case NTE_BAD_LEN: return L"Bad length.";
    case NTE_BAD_DATA: return L"Bad data.";
    case NTE_BAD_SIGNATURE: return L"Invalid signature.";
    case NTE_BAD_ALGID: return L"Invalid algorithm specified.";
    case NTE_BAD_FLAGS: return L"Invalid flags specified.";
    case NTE_BAD_TYPE: return L"Invalid type specified.";
    case NTE_BAD_HASH_STATE: return L"Hash not valid for use in specified state.";
    case NTE_NO_MEMORY: return L"Insufficient memory available for the operation.";
    case NTE_BAD_KEYSET: return L"Keyset does not exist.";
    case NTE_PROV_TYPE_NOT_DEF: return L"Provider type not defined.";
    case NTE_KEYSET_NOT_DEF: return L"The keyset is not defined.";
    case NTE_PROVIDER_DLL_FAIL: return L"Provider DLL failed to initialize correctly.";
    case NTE_FAIL: return L"An internal error occurred.";
    default: {
        wchar_t text[64];
        std::swprintf(text, 64, L"Unknown error 0x%08x.", static_cast<unsigned>(error));
        return text;
    }
    }
}

} // namespace os::crypto

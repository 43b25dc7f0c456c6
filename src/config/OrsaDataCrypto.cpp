#include "config/OrsaDataCrypto.h"

#include "config/DataProtectionSetting.h"
#include "diag/LogRecord.h"
#include "os/crypto/WinCrypt.h"
#include "os/kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace CorvaneUtility::Configuration {

namespace {

// Records of this routine name this source file, whatever the file is called in this tree.
constexpr const char* kSourceFile = "util_OrsaDataCrypto.cpp";

constexpr DWORD kPieceSize = 1000;
// Room for a block cipher's padding behind a piece; RC4 needs none, but the work buffer keeps the margin.
constexpr DWORD kWorkBufferSize = 1008;

#define CRYPTO_LOG(level)                                                                                            \
    !::diag::LogRecord::Enabled(::diag::module::Common, (level))                                                     \
        ? (void)0                                                                                                    \
        : ::diag::LogStatementEnd() & ::diag::LogRecord(::diag::module::Common, (level), kSourceFile, __LINE__)

// Logs a failure with the thread's last error and the system's text for it.
void LogError(const wchar_t* message)
{
    DWORD error = GetLastError();
    CRYPTO_LOG(diag::kError) << L"OrsaDataCrypto error. " << message;
    CRYPTO_LOG(diag::kError) << L"error(" << error << L"). Msg = \"" << os::crypto::CryptErrorText(error);
}

// Owners of the provider's handles. Releasing them at the end is logged when it fails but does not change the
// routine's result.
class ContextOwner {
public:
    ~ContextOwner()
    {
        if (handle && !CryptReleaseContext(handle, 0))
            LogError(L"Error during CryptReleaseContext");
    }
    HCRYPTPROV handle = 0;
};

class KeyOwner {
public:
    ~KeyOwner()
    {
        if (handle && !CryptDestroyKey(handle))
            LogError(L"Error during CryptDestroyKey");
    }
    HCRYPTKEY handle = 0;
};

// The hash is destroyed explicitly once the key is made; this only cleans up after an earlier failure.
class HashOwner {
public:
    ~HashOwner()
    {
        if (handle)
            (void)CryptDestroyHash(handle);
    }
    HCRYPTHASH handle = 0;
};

} // namespace

bool OrsaDataCrypto::Protect(ProtectDirection direction, const char* passPhrase, const BYTE* data, DWORD length,
                             Buffer& output, DWORD& outputLength)
{
    output.reset();
    outputLength = 0;
    const bool encrypt = direction == ProtectDirection::Encrypt;

    // Reading a piece from a null block would crash, so a missing block of non-zero length is refused first.
    if (!data && length != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        LogError(L"Invalid argument: data is NULL. \n");
        return false;
    }
    std::string phrase;
    if (passPhrase) {
        phrase = passPhrase;
    } else if (!DataProtectionSetting::DefaultPassPhrase(phrase)) {
        SetLastError(ERROR_CANTREAD);
        LogError(L"Error during reading the default pass phrase setting. \n");
        return false;
    }

    ContextOwner context;
    if (!CryptAcquireContextW(&context.handle, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        LogError(L"Error during CryptAcquireContext!");
        return false;
    }
    HashOwner hash;
    if (!CryptCreateHash(context.handle, CALG_MD5, 0, 0, &hash.handle)) {
        LogError(L"Error during CryptCreateHash!\n");
        return false;
    }
    if (!CryptHashData(hash.handle, reinterpret_cast<const BYTE*>(phrase.data()), static_cast<DWORD>(phrase.size()),
                       0)) {
        LogError(L"Error during CryptHashData. \n");
        return false;
    }
    KeyOwner key;
    constexpr DWORD kKeyLength128 = 128u << 16;
    if (!CryptDeriveKey(context.handle, CALG_RC4, hash.handle, kKeyLength128, &key.handle)) {
        LogError(L"Error during CryptDeriveKey!\n");
        return false;
    }
    HCRYPTHASH hashHandle = std::exchange(hash.handle, 0);
    if (!CryptDestroyHash(hashHandle)) {
        LogError(L"Error during CryptDestroyHash");
        return false;
    }

    DWORD outputSize = length;
    if (encrypt && !CryptEncrypt(key.handle, 0, TRUE, 0, nullptr, &outputSize, 0)) {
        LogError(L"Error during CryptEncrypt - count crypto size. \n");
        return false;
    }
    std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[kWorkBufferSize]);
    Buffer result(new (std::nothrow) BYTE[std::max<DWORD>(outputSize, 1)]);
    if (!work || !result) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        LogError(L"Out of memory. \n");
        return false;
    }

    DWORD consumed = 0;
    DWORD written = 0;
    // An empty input still makes one (empty) final call, which ends the message cleanly.
    do {
        DWORD piece = std::min(kPieceSize, length - consumed);
        BOOL final = consumed + piece == length;
        if (piece != 0)
            std::memcpy(work.get(), data + consumed, piece);
        DWORD produced = piece;
        if (encrypt) {
            if (!CryptEncrypt(key.handle, 0, final, 0, work.get(), &produced, kWorkBufferSize)) {
                LogError(L"Error during CryptEncrypt. \n");
                return false;
            }
        } else if (!CryptDecrypt(key.handle, 0, final, 0, work.get(), &produced)) {
            LogError(L"Error during CryptDecrypt. \n");
            return false;
        }
        if (outputSize - written < produced) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            LogError(L"Output buffer is not enough. \n");
            return false;
        }
        if (produced != 0)
            std::memcpy(result.get() + written, work.get(), produced);
        written += produced;
        consumed += piece;
    } while (consumed < length);

    output = std::move(result);
    outputLength = written;
    return true;
}

ORSA_STATUS OrsaDataCrypto::EncryptCallback(const char* passPhrase, const BYTE* data, DWORD length, BYTE* output,
                                            DWORD capacity, DWORD* outputLength)
{
    if (!outputLength) {
        CRYPTO_LOG(diag::kError) << L"Invalid argument: pdwOutLen is NULL.";
        return ORSA_E_INVALID_ARG;
    }
    Buffer encrypted;
    DWORD encryptedLength = 0;
    if (!Protect(ProtectDirection::Encrypt, passPhrase, data, length, encrypted, encryptedLength))
        return ORSA_E_ENCRYPTION_FAILED;
    *outputLength = encryptedLength;
    if (!output || encryptedLength > capacity)
        return ORSA_E_OUTPUT_TOO_SMALL;
    if (encryptedLength != 0)
        std::memcpy(output, encrypted.get(), encryptedLength);
    return ORSA_SUCCESS;
}

} // namespace CorvaneUtility::Configuration

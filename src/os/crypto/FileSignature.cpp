#include "os/crypto/FileSignature.h"

#include "os/crypto/OpenSslContext.h"
#include "os/crypto/WinCrypt.h"
#include "os/kernel/LastError.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

namespace os::crypto {

namespace {

// The label in front of the digest; the NUL ends it, so no label can be the prefix of another.
constexpr std::string_view kLabel{"Norvale file signature 1\0", 25};

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

} // namespace

DWORD FileSignature::Message(const std::filesystem::path& file, std::vector<BYTE>& message)
{
    message.clear();
    const OpenSslContext* context = OpenSslContext::Instance();
    if (!context)
        return NTE_PROVIDER_DLL_FAIL;
    std::unique_ptr<std::FILE, FileClose> stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        return os::kernel::Win32ErrorFromErrno(errno);
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex2(digest.get(), context->Sha512(), nullptr) != 1) {
        TakeOpenSslError();
        return NTE_FAIL;
    }
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        size_t got = std::fread(buffer.data(), 1, buffer.size(), stream.get());
        if (got > 0 && EVP_DigestUpdate(digest.get(), buffer.data(), got) != 1) {
            TakeOpenSslError();
            return NTE_FAIL;
        }
        if (got < buffer.size()) {
            if (std::ferror(stream.get()))
                return os::kernel::Win32ErrorFromErrno(errno);
            break;
        }
    }
    BYTE value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(digest.get(), value, &size) != 1) {
        TakeOpenSslError();
        return NTE_FAIL;
    }
    message.assign(kLabel.begin(), kLabel.end());
    message.insert(message.end(), value, value + size);
    return ERROR_SUCCESS;
}

DWORD FileSignature::Verify(const Ed25519PublicKey& signer, const std::filesystem::path& file,
                            const Ed25519Signature& signature)
{
    const OpenSslContext* context = OpenSslContext::Instance();
    if (!context)
        return NTE_PROVIDER_DLL_FAIL;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key_ex(context->LibraryContext(), "ED25519",
                                                                          nullptr, signer.data(), signer.size()));
    if (!key) {
        TakeOpenSslError();
        return NTE_BAD_KEY;
    }
    std::vector<BYTE> message;
    if (DWORD error = Message(file, message); error != ERROR_SUCCESS)
        return error;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> verifying(EVP_MD_CTX_new());
    if (!verifying || EVP_DigestVerifyInit_ex(verifying.get(), nullptr, nullptr, context->LibraryContext(), nullptr,
                                              key.get(), nullptr) != 1) {
        TakeOpenSslError();
        return NTE_FAIL;
    }
    int verdict = EVP_DigestVerify(verifying.get(), signature.data(), signature.size(), message.data(),
                                   message.size());
    TakeOpenSslError(); // a rejected signature leaves its reason in the queue
    return verdict == 1 ? ERROR_SUCCESS : NTE_BAD_SIGNATURE;
}

} // namespace os::crypto

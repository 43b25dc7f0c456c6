/*
 * Holds an OpenSSL Ed25519 private key as an owned EVP_PKEY pointer and wraps key generation, PEM
 * import and export, and signing. Generate, FromPem and Sign get the library context from
 * OpenSslContext::Instance and fail without it. Failed OpenSSL calls hand the error to
 * TakeOpenSslError. A move hands the pointer over and leaves the source null, and the destructor
 * frees whatever is held. SignFile builds the bytes to sign with FileSignature::Message and then
 * signs them with Sign.
 */
#include "os/crypto/Ed25519Key.h"

#include "os/crypto/FileSignature.h"
#include "os/crypto/OpenSslContext.h"
#include "os/crypto/WinCrypt.h"
#include "os/kernel/LastError.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <utility>

namespace os::crypto {

namespace {

// These deleters let unique_ptr free BIOs and digest contexts on every return path.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<Ed25519Key> Ed25519Key::Generate()
{
    const OpenSslContext* context = OpenSslContext::Instance();
    if (!context)
        return std::nullopt;
    // The key is made in the engine's library context, and the returned object takes ownership of
    // it.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(context->LibraryContext(), nullptr, "ED25519");
    if (!key) {
        TakeOpenSslError();
        return std::nullopt;
    }
    return Ed25519Key(key);
}

std::optional<Ed25519Key> Ed25519Key::FromPem(std::string_view pem)
{
    const OpenSslContext* context = OpenSslContext::Instance();
    if (!context)
        return std::nullopt;
    // The memory BIO reads the PEM in place from pem's bytes. It is freed on return, after the key
    // has been read.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return std::nullopt;
    EVP_PKEY* key = PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, nullptr, nullptr, context->LibraryContext(),
                                               nullptr);
    if (!key) {
        TakeOpenSslError();
        return std::nullopt;
    }
    // A valid private key of another type is freed and refused, so a PEM holding another kind of
    // key yields no Ed25519Key.
    if (!EVP_PKEY_is_a(key, "ED25519")) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return Ed25519Key(key);
}

Ed25519Key::Ed25519Key(Ed25519Key&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}

Ed25519Key& Ed25519Key::operator=(Ed25519Key&& other) noexcept
{
    if (this != &other) {
        // The key held so far is freed before the other one is taken. The self check keeps a
        // self-move from freeing the key it would keep.
        EVP_PKEY_free(m_key);
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

Ed25519Key::~Ed25519Key()
{
    // EVP_PKEY_free ignores null, so destroying a moved-from key does nothing.
    EVP_PKEY_free(m_key);
}

std::string Ed25519Key::ToPem() const
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The key is written unencrypted (no cipher, no password). Any failure gives an empty string.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        TakeOpenSslError();
        return {};
    }
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied into the string before the
    // BIO is freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

Ed25519PublicKey Ed25519Key::PublicKey() const
{
    Ed25519PublicKey publicKey{};
    size_t size = publicKey.size();
    // An Ed25519 key always has a 32-byte public half, so this cannot come back short.
    EVP_PKEY_get_raw_public_key(m_key, publicKey.data(), &size);
    return publicKey;
}

bool Ed25519Key::Sign(const BYTE* message, size_t length, Ed25519Signature& signature) const
{
    const OpenSslContext* context = OpenSslContext::Instance();
    if (!context)
        return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> signing(EVP_MD_CTX_new());
    // size starts as the buffer's capacity and comes back as the bytes written. Anything short of
    // a full signature counts as failure.
    size_t size = signature.size();
    // Ed25519 hashes internally, so no digest is named and the message is signed in one call.
    bool ok = signing &&
              EVP_DigestSignInit_ex(signing.get(), nullptr, nullptr, context->LibraryContext(), nullptr, m_key,
                                    nullptr) == 1 &&
              EVP_DigestSign(signing.get(), signature.data(), &size, message, length) == 1 && size == signature.size();
    if (!ok)
        TakeOpenSslError();
    return ok;
}

DWORD Ed25519Key::SignFile(const std::filesystem::path& file, Ed25519Signature& signature) const
{
    std::vector<BYTE> message;
    if (DWORD error = FileSignature::Message(file, message); error != ERROR_SUCCESS)
        return error;
    // An error from reading the file passes through unchanged; a signing failure becomes NTE_FAIL.
    return Sign(message.data(), message.size(), signature) ? ERROR_SUCCESS : NTE_FAIL;
}

} // namespace os::crypto

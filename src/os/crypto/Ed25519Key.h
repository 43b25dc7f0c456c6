// Ed25519Key: an Ed25519 signing key (a private key with its public half), made fresh or read from PEM text.
#pragma once

#include "os/Win32Types.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

namespace os::crypto {

using Ed25519PublicKey = std::array<BYTE, 32>;
using Ed25519Signature = std::array<BYTE, 64>;

// Move-only owner of the key. Signing is safe from several threads at once.
class Ed25519Key {
public:
    // A new key from the system's random source; nothing when the random source or OpenSSL fails.
    static std::optional<Ed25519Key> Generate();
    // The key of PKCS#8 PEM text ("-----BEGIN PRIVATE KEY-----"); nothing when the text holds no Ed25519 key.
    static std::optional<Ed25519Key> FromPem(std::string_view pem);

    Ed25519Key(Ed25519Key&& other) noexcept;
    Ed25519Key& operator=(Ed25519Key&& other) noexcept;
    Ed25519Key(const Ed25519Key&) = delete;
    Ed25519Key& operator=(const Ed25519Key&) = delete;
    ~Ed25519Key();

    // The private key as unencrypted PKCS#8 PEM text; whoever stores it must keep the file private.
    std::string ToPem() const;
    Ed25519PublicKey PublicKey() const;

    // Signs a message of any length. False only when OpenSSL fails.
    bool Sign(const BYTE* message, size_t length, Ed25519Signature& signature) const;
    // Signs what FileSignature::Message makes of the file. Returns ERROR_SUCCESS or the Win32 error of reading
    // the file (NTE_FAIL when OpenSSL fails).
    DWORD SignFile(const std::filesystem::path& file, Ed25519Signature& signature) const;

private:
    explicit Ed25519Key(EVP_PKEY* key) : m_key(key) {}
    EVP_PKEY* m_key = nullptr;
};

} // namespace os::crypto

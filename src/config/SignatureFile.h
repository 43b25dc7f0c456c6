// SignatureFile: the detached signature kept beside a signed file ("<file>.sig"): who signed it and the signature.
#pragma once

#include "os/crypto/Ed25519Key.h"

#include <filesystem>
#include <optional>

namespace CorvaneUtility::Configuration {

// The file holds one line of text: "ed25519 <signer's public key, 64 hex digits> <signature, 128 hex digits>".
struct SignatureFile {
    os::crypto::Ed25519PublicKey signer{};
    os::crypto::Ed25519Signature signature{};

    // Where the signature of `signedFile` is kept: its own path with ".sig" added.
    static std::filesystem::path PathFor(const std::filesystem::path& signedFile);

    // The signature of `signedFile`; nothing when the file is missing, unreadable or not of the form above.
    static std::optional<SignatureFile> Read(const std::filesystem::path& signedFile);
    bool Write(const std::filesystem::path& signedFile) const;
};

} // namespace CorvaneUtility::Configuration

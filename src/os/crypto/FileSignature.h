// FileSignature: checks an Ed25519 signature over a file's content, and makes the message such a signature signs.
#pragma once

#include "os/crypto/Ed25519Key.h"

#include <filesystem>
#include <vector>

namespace os::crypto {

// What is signed is not the file itself but a fixed label followed by the SHA-512 digest of the file's bytes:
// files of any size are read piece by piece, and a signature made for a file cannot be passed off as a
// signature of anything else that is not labelled the same way.
class FileSignature {
public:
    // The signed message of a file. Returns ERROR_SUCCESS, or the Win32 error of opening or reading it.
    static DWORD Message(const std::filesystem::path& file, std::vector<BYTE>& message);

    // ERROR_SUCCESS when `signature` is a valid signature of `signer` over the file; NTE_BAD_SIGNATURE when it
    // is not; the Win32 error of reading the file when that fails; NTE_BAD_KEY when `signer` is no valid public
    // key; NTE_PROVIDER_DLL_FAIL when OpenSSL could not be set up.
    static DWORD Verify(const Ed25519PublicKey& signer, const std::filesystem::path& file,
                        const Ed25519Signature& signature);
};

} // namespace os::crypto

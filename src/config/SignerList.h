// SignerList: the accepted signers of libraries the system loads, stored enciphered in the installed platform
// folder.
#pragma once

#include "os/crypto/Ed25519Key.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CorvaneUtility::Configuration {

// The stored form is the text below, enciphered with the data-protection routine (OrsaDataCrypto):
//
//     Norvale accepted signers 1
//     ed25519 <public key, 64 hex digits> <name of the signer, free text>
//     ...
//
// The first line tells a list deciphered with the right pass phrase from one deciphered with a wrong one. A list
// with any line that is not of this form is refused as a whole, so a damaged list accepts no one.
//
// Enciphering keeps the list from being read or edited by accident; it is no protection against someone who can
// write the installed platform folder (the routine's default pass phrase is known), so that folder must only be
// writable by the installation.
class SignerList {
public:
    struct Signer {
        os::crypto::Ed25519PublicKey publicKey{};
        std::string name;
    };

    // "<installed platform folder>/signers.dat".
    static std::filesystem::path DefaultFile();

    void Add(const os::crypto::Ed25519PublicKey& publicKey, std::string_view name);
    bool Contains(const os::crypto::Ed25519PublicKey& publicKey) const;
    const std::vector<Signer>& Signers() const { return m_signers; }

    std::string ToText() const;
    static std::optional<SignerList> FromText(std::string_view text);

    // Enciphers and writes the list; a null pass phrase selects the default pass phrase setting.
    bool Save(const std::filesystem::path& file, const char* passPhrase = nullptr) const;
    // Reads and deciphers a list; nothing when the file is missing, cannot be deciphered or is not a list.
    static std::optional<SignerList> Load(const std::filesystem::path& file, const char* passPhrase = nullptr);

private:
    std::vector<Signer> m_signers;
};

} // namespace CorvaneUtility::Configuration

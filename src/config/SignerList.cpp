/*
 * Keeps the list of accepted signers, each a public key with an optional name, and stores it
 * encrypted. ToText and FromText convert between the list and a header line followed by one
 * "ed25519 <hex> <name>" line per signer. Save encrypts that text with OrsaDataCrypto and replaces
 * the file through a ".new" file renamed into place. Load reads at most 1 MiB, decrypts with the
 * same pass phrase and parses; a null pass phrase selects the default pass phrase setting. Add
 * ignores a key already listed, so no key is held twice.
 */
#include "config/SignerList.h"

#include "config/OrsaDataCrypto.h"
#include "os/crypto/Hex.h"
#include "os/kernel/HostRoot.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace CorvaneUtility::Configuration {

namespace {

constexpr std::string_view kHeader = "Norvale accepted signers 1";
constexpr std::string_view kScheme = "ed25519";

std::optional<SignerList::Signer> ParseSigner(std::string_view line)
{
    // "ed25519 <hex> <name>": the name is the rest of the line and may hold blanks.
    if (line.substr(0, kScheme.size()) != kScheme || line.size() <= kScheme.size() || line[kScheme.size()] != ' ')
        return std::nullopt;
    std::string_view rest = line.substr(kScheme.size() + 1);
    // Without a further blank the hex runs to the end of the line and the name stays empty.
    // "ed25519 <hex> Build server" gives the name "Build server".
    size_t blank = rest.find(' ');
    std::string_view hex = rest.substr(0, blank);
    auto bytes = os::crypto::FromHex(hex);
    if (!bytes || bytes->size() != os::crypto::Ed25519PublicKey{}.size())
        return std::nullopt;
    SignerList::Signer signer;
    std::copy(bytes->begin(), bytes->end(), signer.publicKey.begin());
    if (blank != std::string_view::npos)
        signer.name = rest.substr(blank + 1);
    return signer;
}

} // namespace

fs::path SignerList::DefaultFile()
{
    return os::kernel::HostRoot::DefaultInstallFolder() / "signers.dat";
}

void SignerList::Add(const os::crypto::Ed25519PublicKey& publicKey, std::string_view name)
{
    // A repeated key keeps the name of its first entry.
    if (Contains(publicKey))
        return;
    // Names are kept on one line.
    std::string clean(name);
    // CR and LF become blanks so each signer stays on one line and FromText reads back the same
    // entries.
    std::replace_if(clean.begin(), clean.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    m_signers.push_back({publicKey, std::move(clean)});
}

bool SignerList::Contains(const os::crypto::Ed25519PublicKey& publicKey) const
{
    return std::any_of(m_signers.begin(), m_signers.end(),
                       [&](const Signer& signer) { return signer.publicKey == publicKey; });
}

std::string SignerList::ToText() const
{
    std::string text(kHeader);
    text += '\n';
    for (const auto& signer : m_signers) {
        text += kScheme;
        text += ' ';
        text += os::crypto::ToHex(signer.publicKey.data(), signer.publicKey.size());
        // An empty name writes no trailing blank, so ParseSigner finds no blank and reads the name
        // back as empty.
        if (!signer.name.empty()) {
            text += ' ';
            text += signer.name;
        }
        text += '\n';
    }
    return text;
}

std::optional<SignerList> SignerList::FromText(std::string_view text)
{
    SignerList list;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Lines are split on LF, and one trailing CR is removed below, so text with CRLF line ends
        // parses the same.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            // The first line must be the header exactly, and any malformed signer line after it
            // refuses the whole list. Blank lines are skipped.
            if (line != kHeader)
                return std::nullopt;
            first = false;
            continue;
        }
        if (line.empty())
            continue;
        auto signer = ParseSigner(line);
        if (!signer)
            return std::nullopt;
        // Going through Add folds duplicate keys in a file into their first entry.
        list.Add(signer->publicKey, signer->name);
    }
    // Text without even a header line, empty text included, is refused; a header alone gives an
    // empty list.
    if (first)
        return std::nullopt;
    return list;
}

bool SignerList::Save(const fs::path& file, const char* passPhrase) const
{
    std::string text = ToText();
    OrsaDataCrypto::Buffer enciphered;
    DWORD length = 0;
    // The enciphered length equals the text length, as Protect promises.
    if (!OrsaDataCrypto::Protect(ProtectDirection::Encrypt, passPhrase, reinterpret_cast<const BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size()), enciphered, length))
        return false;
    std::error_code ec;
    // A bare file name has no folder to create.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), ec);
    fs::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(enciphered.get()), length);
        if (!out.flush())
            return false;
    }
    // Renaming over the old list means a reader never sees half a list.
    fs::rename(temporary, file, ec);
    return !ec;
}

std::optional<SignerList> SignerList::Load(const fs::path& file, const char* passPhrase)
{
    // A list of accepted signers is small; a huge file is not one and is not read into memory.
    constexpr std::uintmax_t kMaxSize = 1 << 20;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxSize)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string enciphered((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    OrsaDataCrypto::Buffer text;
    DWORD length = 0;
    if (!OrsaDataCrypto::Decrypt(passPhrase, reinterpret_cast<const BYTE*>(enciphered.data()),
                                 static_cast<DWORD>(enciphered.size()), text, length))
        return std::nullopt;
    // The decrypted bytes must still pass FromText's header check before a list is returned.
    return FromText(std::string_view(reinterpret_cast<const char*>(text.get()), length));
}

} // namespace CorvaneUtility::Configuration

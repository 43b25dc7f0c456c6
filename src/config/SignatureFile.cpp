#include "config/SignatureFile.h"

#include "os/crypto/Hex.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace CorvaneUtility::Configuration {

namespace {

constexpr const char* kScheme = "ed25519";
// A signature file is one short line; anything much longer is not one.
constexpr std::streamsize kMaxSize = 1024;

template <size_t N>
bool ParseHex(const std::string& text, std::array<BYTE, N>& out)
{
    auto bytes = os::crypto::FromHex(text);
    // The decoded length must equal the array's size exactly; a shorter or longer hex field
    // refuses the whole file.
    if (!bytes || bytes->size() != N)
        return false;
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return true;
}

} // namespace

std::filesystem::path SignatureFile::PathFor(const std::filesystem::path& signedFile)
{
    std::filesystem::path path = signedFile;
    path += ".sig";
    return path;
}

std::optional<SignatureFile> SignatureFile::Read(const std::filesystem::path& signedFile)
{
    std::ifstream in(PathFor(signedFile), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kMaxSize + 1, '\0');
    // Reading one byte past the limit tells a file of exactly 1024 bytes, which is accepted, from
    // a longer one, which shows a count of 1025.
    in.read(text.data(), kMaxSize + 1);
    if (in.gcount() > kMaxSize)
        return std::nullopt;
    text.resize(static_cast<size_t>(in.gcount()));

    std::istringstream fields(text);
    std::string scheme, signer, signature, extra;
    // Fewer than three fields, or any fourth one, refuses the file; since >> splits on any
    // whitespace, the trailing newline does no harm.
    if (!(fields >> scheme >> signer >> signature) || (fields >> extra) || scheme != kScheme)
        return std::nullopt;
    SignatureFile file;
    if (!ParseHex(signer, file.signer) || !ParseHex(signature, file.signature))
        return std::nullopt;
    return file;
}

bool SignatureFile::Write(const std::filesystem::path& signedFile) const
{
    std::ofstream out(PathFor(signedFile), std::ios::binary | std::ios::trunc);
    out << kScheme << ' ' << os::crypto::ToHex(signer.data(), signer.size()) << ' '
        << os::crypto::ToHex(signature.data(), signature.size()) << '\n';
    // A stream that failed to open is already in a failed state, so this result reports open and
    // write failures alike.
    return static_cast<bool>(out.flush());
}

} // namespace CorvaneUtility::Configuration

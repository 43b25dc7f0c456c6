// orsasign: makes Ed25519 signing keys, signs files for the signer check, writes the enciphered list of accepted
// signers, and runs the signer check on files.

#include "config/CheckSignAndSigner.h"
#include "config/SignatureFile.h"
#include "config/SignerList.h"
#include "os/crypto/Ed25519Key.h"
#include "os/crypto/Hex.h"
#include "os/kernel/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace CorvaneUtility::Configuration;

namespace {

// Printed to stderr for a missing or unknown command, and to stdout for --help.
constexpr const char* kUsage =
    "usage:\n"
    "  orsasign keygen <private-key.pem> [<public-key.txt>]\n"
    "      makes a new key; the private key file is readable by its owner only and is never overwritten;\n"
    "      prints the public key (64 hex digits) and writes it to <public-key.txt> when given\n"
    "  orsasign pubkey <private-key.pem>\n"
    "      prints the public key of a private key\n"
    "  orsasign sign <private-key.pem> <file>...\n"
    "      writes the signature of each file beside it as <file>.sig\n"
    "  orsasign signers [--out <list>] [--pass-phrase <text>] <signer>...\n"
    "      writes the enciphered list of accepted signers (default: the installed platform folder of the host\n"
    "      root, $PANEHOST_ROOT); a signer is a private-key PEM file, a public-key text file or 64 hex digits;\n"
    "      without --pass-phrase the list is enciphered with the default pass phrase setting\n"
    "  orsasign verify <file>...\n"
    "      runs the signer check on each file against the host root's list; exit status 0 when all pass\n";

// Prints the message with the tool's prefix and returns 1; subcommands use it for bad arguments
// too, while main returns 2 for a missing or unknown command.
int Fail(const std::string& message)
{
    std::cerr << "orsasign: " << message << '\n';
    return 1;
}

// Reads the whole file as bytes; false when it cannot be opened or the stream reports a read
// error.
bool ReadFile(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Strips whitespace from both ends; a text of only whitespace becomes empty.
std::string Trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    return text.substr(first);
}

// nullopt both for an unreadable file and for content FromPem does not accept.
std::optional<os::crypto::Ed25519Key> LoadKey(const fs::path& path)
{
    std::string pem;
    if (!ReadFile(path, pem))
        return std::nullopt;
    return os::crypto::Ed25519Key::FromPem(pem);
}

std::string Hex(const os::crypto::Ed25519PublicKey& key)
{
    return os::crypto::ToHex(key.data(), key.size());
}

std::optional<os::crypto::Ed25519PublicKey> PublicKeyFromHex(const std::string& text)
{
    // Trimming lets a public-key file with the trailing newline KeyGen writes be read back; the
    // byte count must equal the key size, 32 for Ed25519, that is 64 hex digits.
    auto bytes = os::crypto::FromHex(Trimmed(text));
    if (!bytes || bytes->size() != os::crypto::Ed25519PublicKey{}.size())
        return std::nullopt;
    os::crypto::Ed25519PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

// Creates the file for the owner only and refuses an existing one, so a key is never replaced by accident.
bool WritePrivateFile(const fs::path& path, const std::string& content)
{
    // O_EXCL makes the open fail when the path already exists, and mode 0600 (less any umask bits)
    // keeps the key to its owner.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A write interrupted by a signal is retried, and a short write continues from where it
        // stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

int KeyGen(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        return Fail("keygen needs a private key file and optionally a public key file");
    auto key = os::crypto::Ed25519Key::Generate();
    if (!key)
        return Fail("could not make a key");
    // The private key is written before the public one, so if the public key file then fails the
    // private key stays, and a rerun with the same path is refused.
    if (!WritePrivateFile(args[0], key->ToPem()))
        return Fail("could not create " + args[0] + ": " + std::strerror(errno));
    std::string publicKey = Hex(key->PublicKey());
    if (args.size() == 2) {
        // Unlike the private key, the public key file is overwritten if present.
        std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
        if (!(out << publicKey << '\n') || !out.flush())
            return Fail("could not write " + args[1]);
    }
    std::cout << publicKey << '\n';
    return 0;
}

int PubKey(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return Fail("pubkey needs one private key file");
    auto key = LoadKey(args[0]);
    if (!key)
        return Fail("no Ed25519 private key in " + args[0]);
    std::cout << Hex(key->PublicKey()) << '\n';
    return 0;
}

int Sign(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return Fail("sign needs a private key file and at least one file");
    auto key = LoadKey(args[0]);
    if (!key)
        return Fail("no Ed25519 private key in " + args[0]);
    // Files are signed in order and the first failure stops the run; files before it already have
    // their .sig.
    for (size_t i = 1; i < args.size(); ++i) {
        SignatureFile signature;
        signature.signer = key->PublicKey();
        if (DWORD error = key->SignFile(args[i], signature.signature); error != 0)
            return Fail("could not sign " + args[i] + " (error " + std::to_string(error) + ")");
        if (!signature.Write(args[i]))
            return Fail("could not write " + SignatureFile::PathFor(args[i]).string());
    }
    return 0;
}

// A signer given on the command line: a private key file, a public key file, or the hex digits themselves.
std::optional<SignerList::Signer> SignerFrom(const std::string& arg)
{
    std::string text;
    if (ReadFile(arg, text)) {
        if (auto key = os::crypto::Ed25519Key::FromPem(text))
            return SignerList::Signer{key->PublicKey(), fs::path(arg).stem().string()};
        if (auto publicKey = PublicKeyFromHex(text))
            return SignerList::Signer{*publicKey, fs::path(arg).stem().string()};
        return std::nullopt;
    }
    if (auto publicKey = PublicKeyFromHex(arg))
        return SignerList::Signer{*publicKey, "signer"};
    return std::nullopt;
}

int Signers(const std::vector<std::string>& args)
{
    // Options may appear anywhere among the signers and the last one given wins; an option with no
    // value after it is taken as a signer and fails as not a key.
    fs::path out = SignerList::DefaultFile();
    std::optional<std::string> passPhrase;
    SignerList list;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
            continue;
        }
        if (args[i] == "--pass-phrase" && i + 1 < args.size()) {
            passPhrase = args[++i];
            continue;
        }
        auto signer = SignerFrom(args[i]);
        if (!signer)
            return Fail("not a key: " + args[i]);
        list.Add(signer->publicKey, signer->name);
    }
    if (list.Signers().empty())
        return Fail("signers needs at least one signer");
    // A null pass phrase selects the default pass phrase setting, as the usage text says.
    if (!list.Save(out, passPhrase ? passPhrase->c_str() : nullptr))
        return Fail("could not write " + out.string());
    return 0;
}

int Verify(const std::vector<std::string>& args)
{
    if (args.empty())
        return Fail("verify needs at least one file");
    int status = 0;
    // Every file is checked and reported even after a rejection; the status is 1 if any file was
    // rejected.
    for (const auto& file : args) {
        bool ok = CheckSignAndSigner(os::kernel::Utf8ToWide(file)) == ORSA_SUCCESS;
        std::cout << file << ": " << (ok ? "signed by an accepted signer" : "REJECTED") << '\n';
        if (!ok)
            status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    // Everything after the command goes to the subcommand, which checks its own argument count.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "keygen")
        return KeyGen(args);
    if (command == "pubkey")
        return PubKey(args);
    if (command == "sign")
        return Sign(args);
    if (command == "signers")
        return Signers(args);
    if (command == "verify")
        return Verify(args);
    std::cerr << kUsage;
    return 2;
}

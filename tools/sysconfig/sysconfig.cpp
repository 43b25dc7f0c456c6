// sysconfig: writes the protected system configuration file from a plain XML file, and reads values of it back.

#include "config/OrsaDataCrypto.h"
#include "config/SysConfigManager.h"
#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/RegularFile.h"
#include "os/kernel/Text.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using CorvaneUtility::Configuration::OrsaDataCrypto;
using CorvaneUtility::Configuration::ProtectDirection;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage:\n"
    "  sysconfig write <plain.xml> [--out <file>]\n"
    "      checks the XML (root element \"SysConfigManager\", each value the text of an element\n"
    "      <SysConfigManager>/<section>/<name>) and writes it protected with the default pass phrase, by default\n"
    "      to system_config.cfg in the installed platform folder of the host root ($PANEHOST_ROOT)\n"
    "  sysconfig get <section> <name> [--folder <folder>]\n"
    "      prints the value, read the way the system reads it (default folder: the installed platform folder)\n"
    "  sysconfig show [--folder <folder>]\n"
    "      prints the deciphered XML of the file (fails when it does not decipher to XML the system reads)\n"
    "Exit status: 0 done, 1 failed (the value is missing, the file cannot be read or written), 2 wrong usage.\n";

int Usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

int Fail(const std::string& message)
{
    std::cerr << "sysconfig: " << message << '\n';
    return kFailed;
}

// A regular file of at most the size the system reads.
bool ReadFile(const fs::path& path, std::string& content, std::string& problem)
{
    switch (os::kernel::ReadRegularFile(path.string(), SysConfigManager::kMaxFileSize, content)) {
    case ERROR_SUCCESS:
        return true;
    case ERROR_INVALID_DATA:
        problem = path.string() + " is larger than the system reads (" +
                  std::to_string(SysConfigManager::kMaxFileSize) + " bytes)";
        return false;
    case ERROR_INVALID_FUNCTION:
        problem = path.string() + " is not a regular file";
        return false;
    default:
        problem = "cannot read " + path.string();
        return false;
    }
}

// `--name value` out of the arguments; false when it is given without a value.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name)
            continue;
        if (i + 1 >= args.size())
            return false;
        value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return true;
    }
    return true;
}

fs::path DefaultFolder()
{
    return os::kernel::HostRoot::DefaultInstallFolder();
}

int Write(std::vector<std::string> args)
{
    std::string out;
    if (!TakeOption(args, "--out", out) || args.size() != 1)
        return Usage();
    fs::path target = out.empty() ? DefaultFolder() / SysConfigManager::kFileName : fs::path(out);

    std::string text;
    std::string problem;
    if (!ReadFile(args[0], text, problem))
        return Fail(problem);
    // The file is checked the way the system will read it, so what is written also loads: a text that is not
    // UTF-8 (say ISO-8859-1) is refused rather than stored to read back as replacement characters.
    TiXmlDocument document;
    if (!SysConfigManager::ParseText(text, document, &problem))
        return Fail(args[0] + " is not a document the system can read: " + problem);
    if (document.RootElement()->ValueStr() != "SysConfigManager")
        return Fail(args[0] + ": the root element is \"" + document.RootElement()->ValueStr() +
                    "\", lookups look below \"SysConfigManager\"");

    OrsaDataCrypto::Buffer cipher;
    DWORD length = 0;
    if (!OrsaDataCrypto::Protect(ProtectDirection::Encrypt, nullptr, reinterpret_cast<const BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size()), cipher, length))
        return Fail("data protection failed (is the default pass phrase setting readable?)");
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    std::string bytes = length ? std::string(reinterpret_cast<const char*>(cipher.get()), length) : std::string();
    // Written into a fresh file beside the target and renamed over it, so a reader never meets half a file and
    // nothing planted beside the target is written through.
    if (os::kernel::ReplaceFileContent(target.string(), bytes) != ERROR_SUCCESS)
        return Fail("cannot write " + target.string());
    std::cout << target.string() << '\n';
    return 0;
}

int Get(std::vector<std::string> args)
{
    std::string folder;
    if (!TakeOption(args, "--folder", folder) || args.size() != 2)
        return Usage();
    SysConfigManager manager(os::kernel::Utf8ToWide(folder.empty() ? DefaultFolder().string() : folder));
    if (!manager.Load())
        return Fail("the system configuration file could not be loaded");
    std::wstring value;
    if (manager.GetSysConfig(os::kernel::Utf8ToWide(args[0]), os::kernel::Utf8ToWide(args[1]), value) != ORSA_SUCCESS)
        return Fail("no value " + args[0] + "/" + args[1]);
    std::cout << os::kernel::WideToUtf8(value) << '\n';
    return 0;
}

int Show(std::vector<std::string> args)
{
    std::string folder;
    if (!TakeOption(args, "--folder", folder) || !args.empty())
        return Usage();
    fs::path file = (folder.empty() ? DefaultFolder() : fs::path(folder)) / SysConfigManager::kFileName;
    std::string bytes;
    std::string problem;
    if (!ReadFile(file, bytes, problem))
        return Fail(problem);
    OrsaDataCrypto::Buffer plain;
    DWORD length = 0;
    if (!OrsaDataCrypto::Decrypt(nullptr, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                 plain, length))
        return Fail("data protection failed");
    std::string text = length ? std::string(reinterpret_cast<const char*>(plain.get()), length) : std::string();
    // Deciphering never fails by itself: with another pass phrase (or none) it gives bytes that are no XML, which
    // are not printed.
    TiXmlDocument document;
    if (!SysConfigManager::ParseText(text, document, &problem))
        return Fail(file.string() + " does not decipher to a document the system can read (protected with another "
                                    "pass phrase, not protected, or damaged): " + problem);
    std::cout << text;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "write")
        return Write(std::move(args));
    if (command == "get")
        return Get(std::move(args));
    if (command == "show")
        return Show(std::move(args));
    if (command == "--help" || command == "-h") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    return Usage();
}

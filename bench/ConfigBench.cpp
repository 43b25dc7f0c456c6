// What the loader-view check adds to the first load of a plug-in, and what a system configuration file costs to
// load and to ask.
#include "config/OrsaDataCrypto.h"
#include "config/SysConfigManager.h"
#include "os/kernel/LibraryDependencies.h"
#include "support/ScopedHostRoot.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace fs = std::filesystem;
using CorvaneUtility::Configuration::OrsaDataCrypto;
using CorvaneUtility::Configuration::ProtectDirection;

namespace {

// The example plug-in beside a library it needs, in a folder outside the system folders.
void ResolvePluginDependencies(benchmark::State& state)
{
    // The two libraries are copied into a fresh temporary folder once, before timing starts, so
    // the copies never count toward the measured time.
    testsupport::TempDir folder;
    for (const char* name : {"fctest_needs_dependency", "fctest_dependency"})
        fs::copy_file(testsupport::BinaryDir() / (std::string(name) + ".so"), folder.path() / (std::string(name) + ".so"));
    const fs::path plugin = folder.path() / "fctest_needs_dependency.so";
    // Each timed iteration resolves the plug-in's dependencies again from scratch, and
    // DoNotOptimize keeps the result from being discarded.
    for (auto _ : state) {
        auto result = os::kernel::LibraryDependencies::Resolve(plugin);
        if (result.error != ERROR_SUCCESS)
            state.SkipWithError("resolve failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ResolvePluginDependencies)->Unit(benchmark::kMicrosecond);

// A file of `state.range(0)` sections of ten values each.
void WriteSystemConfig(const fs::path& folder, int sections)
{
    // Every section holds ten values, so a call with 2 produces Section0 and Section1, each
    // running from <Value0>text of value 0</Value0> through <Value9>text of value 9</Value9>.
    std::string text = "<SysConfigManager>\n";
    for (int s = 0; s < sections; ++s) {
        text += "  <Section" + std::to_string(s) + ">";
        for (int v = 0; v < 10; ++v)
            text += "<Value" + std::to_string(v) + ">text of value " + std::to_string(v) + "</Value" +
                    std::to_string(v) + ">";
        text += "</Section" + std::to_string(s) + ">\n";
    }
    text += "</SysConfigManager>\n";
    // The file is stored encrypted with a null pass phrase, so the timed Load reads this protected
    // form and not the plain text.
    OrsaDataCrypto::Buffer cipher;
    DWORD length = 0;
    OrsaDataCrypto::Protect(ProtectDirection::Encrypt, nullptr, reinterpret_cast<const BYTE*>(text.data()),
                            static_cast<DWORD>(text.size()), cipher, length);
    // Exactly `length` bytes of the cipher buffer are written to the file.
    std::ofstream(folder / SysConfigManager::kFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(cipher.get()), length);
}

void LoadSystemConfig(benchmark::State& state)
{
    // The host root and the folder live for the whole benchmark and are created before the file is
    // written.
    testsupport::ScopedHostRoot root;
    testsupport::TempDir folder;
    WriteSystemConfig(folder.path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration builds a new manager, so every Load reads the file again and the cost of
        // construction is included.
        SysConfigManager manager(folder.path().wstring());
        if (!manager.Load())
            state.SkipWithError("load failed");
    }
    // Bytes are counted against the encrypted file on disk: 500 iterations over a 4,000-byte file
    // report 2,000,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(folder.path() / SysConfigManager::kFileName)));
}
// These arguments give 100 and 10,000 values.
BENCHMARK(LoadSystemConfig)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

void LookUpSystemConfig(benchmark::State& state)
{
    testsupport::ScopedHostRoot root;
    testsupport::TempDir folder;
    const int sections = static_cast<int>(state.range(0));
    WriteSystemConfig(folder.path(), sections);
    // The file is loaded once, outside the loop, so only the lookup is timed.
    SysConfigManager manager(folder.path().wstring());
    if (!manager.Load()) {
        state.SkipWithError("load failed");
        return;
    }
    // The last section: the lookup walks every section before it.
    const std::wstring section = L"Section" + std::to_wstring(sections - 1);
    std::wstring value;
    for (auto _ : state) {
        // Value9 is the last value in that section.
        if (manager.GetSysConfig(section, L"Value9", value) != ORSA_SUCCESS)
            state.SkipWithError("lookup failed");
    }
}
BENCHMARK(LookUpSystemConfig)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// fastcall_bench: round trips per second through the fast-call manager (a cache hit of the look-up, then the call
// with JSON values of the JSON library) against calling the same plug-in function directly, with the same JSON
// work, without the manager.
//
// The echo plug-in runs from a host root of the benchmark's own whose signer list accepts the build's signer.

#include "channel/JsonWrapper.h"
#include "config/SignerList.h"
#include "fastcall/CFastCallMgr.h"
#include "os/crypto/Hex.h"
#include "platform/JsonBridgeLibrary.h"
#include "support/ScopedHostRoot.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kInput = L"{\"a\":1,\"b\":\"text\",\"c\":[true,false]}";

// The host root and the plug-in in it, made once for the whole run.
struct Setup {
    Setup()
    {
        if (!platform::JsonBridgeLibrary::Get()) {
            error = "jsonbridge.so could not be loaded";
            return;
        }
        std::ifstream keyFile(PANEHOST_SIGNING_PUBLIC_KEY);
        std::string hex;
        auto bytes = keyFile >> hex ? os::crypto::FromHex(hex) : std::nullopt;
        if (!bytes || bytes->size() != 32) {
            error = "no build signing key";
            return;
        }
        os::crypto::Ed25519PublicKey key;
        std::copy(bytes->begin(), bytes->end(), key.begin());
        CorvaneUtility::Configuration::SignerList list;
        list.Add(key, "build signer");
        if (!list.Save(CorvaneUtility::Configuration::SignerList::DefaultFile())) {
            error = "cannot write the signer list";
            return;
        }
        fs::path folder = root.Layout().CommonBaseFolder() / "plugins";
        fs::create_directories(folder);
        plugin = folder / "echoplugin.so";
        // The plug-in and its signature come from the build's program folder, where this program lives too.
        std::error_code ec;
        fs::path programFolder = fs::read_symlink("/proc/self/exe", ec).parent_path();
        fs::copy_file(programFolder / "echoplugin.so", plugin, ec);
        fs::copy_file(programFolder / "echoplugin.so.sig", folder / "echoplugin.so.sig", ec);
        STRUCT_FASTCALL_INTERFACE record;
        if (CFastCallMgr::LookUpInterfaceByLibraryPath(plugin.wstring(), record) != ORSA_SUCCESS)
            error = "the echo plug-in did not load";
    }

    testsupport::ScopedHostRoot root;
    fs::path plugin;
    std::string error;
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void ThroughTheManager(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    const std::wstring path = setup.plugin.wstring();
    JsonWrapper input;
    input.Parse(kInput);
    for (auto _ : state) {
        STRUCT_FASTCALL_INTERFACE record;
        if (CFastCallMgr::LookUpInterfaceByLibraryPath(path, record) != ORSA_SUCCESS) {
            state.SkipWithError("look-up failed");
            break;
        }
        JsonWrapper output;
        if (CFastCallMgr::FastCall_CallFunc(&record.fpCallFunc, input.Handle(), output.Handle()) != ORSA_SUCCESS) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(output.ToJsonString());
    }
    state.counters["round_trips_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DirectCall(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    void* library = dlopen(setup.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto callFunc = library ? reinterpret_cast<INTERFACE_FASTCALL_CALLFUNC>(
                                  dlsym(library, "Interface_FastCall_CallFunc"))
                            : nullptr;
    if (!callFunc) {
        state.SkipWithError("dlopen/dlsym failed");
        return;
    }
    JsonWrapper input;
    input.Parse(kInput);
    for (auto _ : state) {
        JsonWrapper output;
        ORSA_JSON_HANDLE in = input.Handle();
        ORSA_JSON_HANDLE out = output.Handle();
        if (callFunc(&in, &out) != ORSA_SUCCESS) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(output.ToJsonString());
    }
    state.counters["round_trips_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    dlclose(library);
}

} // namespace

BENCHMARK(ThroughTheManager);
BENCHMARK(DirectCall);
BENCHMARK(ThroughTheManager)->Threads(8)->UseRealTime();
BENCHMARK(DirectCall)->Threads(8)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    CFastCallMgr::UnloadAndFlushCache();
    benchmark::Shutdown();
    return 0;
}

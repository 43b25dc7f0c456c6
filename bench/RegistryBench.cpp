// registry_bench: registry calls per second on one thread, in a fresh host root below $TMPDIR (or /tmp).
// Every write is durable (synced to disk before the call returns), so write figures measure the disk's
// sync time as much as this code.

#include "os/registry/HostRootBuilder.h"
#include "os/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every benchmark works under this key of HKEY_LOCAL_MACHINE, creating it if it is missing.
const wchar_t* const kKey = L"Software\\Norvale\\Corvane\\Bench";

HKEY OpenBenchKey(benchmark::State& state)
{
    HKEY key = nullptr;
    // On failure the benchmark is marked as errored and the null key is still returned.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        state.SkipWithError("cannot create the benchmark key");
    return key;
}

void QueryStringValue(benchmark::State& state)
{
    HKEY key = OpenBenchKey(state);
    std::wstring text = L"C:\\Program Files\\Norvale\\ORSA\\platform";
    // The size counts the terminating NUL: the 38-character path is stored as 39 wchar_t.
    RegSetValueExW(key, L"text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    std::vector<BYTE> buffer(1024);
    for (auto _ : state) {
        // Both size and type are reset each iteration, because the query overwrites them with what
        // it returned.
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD type = 0;
        if (RegQueryValueExW(key, L"text", nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    // Reporting one item per iteration makes the output show calls per second.
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(key);
}

void OpenReadClose(benchmark::State& state)
{
    // What a caller that reads one setting does: open, size query, read, close.
    HKEY setup = OpenBenchKey(state);
    DWORD value = 7;
    RegSetValueExW(setup, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(setup);
    for (auto _ : state) {
        HKEY key = nullptr;
        DWORD size = 0;
        DWORD data = 0;
        // The first query passes no buffer and only fills in size; the second reads into data
        // using that size.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS ||
            RegQueryValueExW(key, L"number", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
            RegQueryValueExW(key, L"number", nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
            state.SkipWithError("read failed");
        RegCloseKey(key);
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations());
}

void EnumerateValues(benchmark::State& state)
{
    HKEY key = OpenBenchKey(state);
    // Fifty values, enum0 to enum49, are written once before timing starts. Each iteration then
    // reads index 25, a fixed middle position.
    for (DWORD i = 0; i < 50; ++i) {
        std::wstring name = L"enum" + std::to_wstring(i);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i);
    }
    for (auto _ : state) {
        wchar_t name[64];
        // The length is in characters and is reset each time, because the call overwrites it.
        DWORD length = 64;
        if (RegEnumValueW(key, 25, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            state.SkipWithError("enumeration failed");
    }
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(key);
}

void SetValueDurably(benchmark::State& state)
{
    HKEY key = OpenBenchKey(state);
    DWORD i = 0;
    for (auto _ : state) {
        ++i;
        // Names cycle through w0 to w63, so after 64 iterations each write overwrites an existing
        // value; for example, i = 65 writes w1. The key therefore stops growing.
        std::wstring name = L"w" + std::to_wstring(i % 64);
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i) !=
            ERROR_SUCCESS)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(key);
}

void CreateAndDeleteKey(benchmark::State& state)
{
    // Each iteration does a create and a delete, both of them writes, so this benchmark also waits
    // on disk syncs.
    for (auto _ : state) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\Corvane\\Bench\\Temp", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            state.SkipWithError("create failed");
        RegCloseKey(key);
        if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\Corvane\\Bench\\Temp") != ERROR_SUCCESS)
            state.SkipWithError("delete failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is used, so time spent blocked on syncs counts toward each call.
BENCHMARK(QueryStringValue)->UseRealTime();
BENCHMARK(OpenReadClose)->UseRealTime();
BENCHMARK(EnumerateValues)->UseRealTime();
BENCHMARK(SetValueDurably)->UseRealTime();
BENCHMARK(CreateAndDeleteKey)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp as well. mkdtemp replaces the XXXXXX in place, and
    // pattern then names the new directory.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/registry-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root = fs::path(pattern) / "root";
    std::string message;
    if (os::registry::HostRootBuilder::Create(root, "", message) != ERROR_SUCCESS) {
        std::fprintf(stderr, "registry_bench: %s\n", message.c_str());
        return 1;
    }
    // The variable is set after the root is built and before any benchmark runs, so every registry
    // call uses this fresh root.
    setenv("PANEHOST_ROOT", root.c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    // The error_code overload keeps a failed cleanup from throwing; the status is 0 either way.
    fs::remove_all(pattern, error);
    return 0;
}

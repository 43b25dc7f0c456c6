// Window commands per second through JsonWrapper: parse a 1 KiB command, then write it back as compact text.
#include "channel/JsonWrapper.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A window command of about 1 KiB, shaped like those the session agent sends.
std::wstring Command()
{
    std::wstring userData = L"{\"page\":\"overview\",\"items\":[";
    for (int i = 0; i < 12; ++i) {
        if (i)
            userData += L",";
        userData += L"{\"id\":" + std::to_wstring(i) + L",\"name\":\"item number " + std::to_wstring(i) +
                    L"\",\"on\":true}";
    }
    userData += L"]}";
    return L"{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE\":\"EN-US\","
           L"\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":1033,\"ID_DATA_UIFRMWRK_MAXIMUM_THREADS\":8,"
           L"\"ID_DATA_UIFRMWRK_MAXIMUM_THREADS_EXCEPTION\":\"main\"},"
           L"\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
           L"\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\",\"ID_DATA_UIFRMWRK_POSITION\":\"ID_VALUE_UIFRMWRK_CENTER\","
           L"\"ID_DATA_UIFRMWRK_ADD_STYLES\":262144,\"ID_DATA_UIFRMWRK_REMOVE_STYLES\":0,"
           L"\"ID_DATA_UIFRMWRK_MODE\":[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\","
           L"\"ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST\"],\"ID_DATA_UIFRMWRK_USERDATA\":" +
           userData + L"}}";
}

void ParseAndWrite(benchmark::State& state)
{
    // The command is built once, outside the timed loop, so each iteration measures only one parse
    // and one write.
    const std::wstring command = Command();
    state.counters["command_bytes"] = static_cast<double>(command.size());
    for (auto _ : state) {
        // A fresh JsonWrapper in each iteration, so every parse starts from an empty value.
        JsonWrapper value;
        // A failed parse ends the benchmark with an error instead of timing the failure path.
        if (ORSA_FAILED(value.Parse(command))) {
            state.SkipWithError("the command did not parse (is jsonbridge.so beside the program?)");
            return;
        }
        std::wstring text = value.ToJsonString();
        benchmark::DoNotOptimize(text);
    }
    // One item per iteration, so the report reads as commands per second.
    state.SetItemsProcessed(state.iterations());
}

// What the window manager client does with each command: parse, test the groups, read a few keys.
void ParseAndRead(benchmark::State& state)
{
    const std::wstring command = Command();
    for (auto _ : state) {
        JsonWrapper value;
        (void)value.Parse(command);
        if (!value.HasMember(L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE")) {
            state.SkipWithError("the command did not parse");
            return;
        }
        JsonWrapper& window = value[L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE"];
        std::wstring uri = window[L"ID_DATA_UIFRMWRK_URI"].GetString();
        // The user data is written back as text on its own, so this case also times serialising
        // one nested subtree.
        std::wstring userData = window[L"ID_DATA_UIFRMWRK_USERDATA"].ToJsonString();
        benchmark::DoNotOptimize(uri);
        benchmark::DoNotOptimize(userData);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Both cases are registered, and BENCHMARK_MAIN supplies main with the library's usual
// command-line options.
BENCHMARK(ParseAndWrite);
BENCHMARK(ParseAndRead);
BENCHMARK_MAIN();

// Records per second through the debug log library: at a level the threshold lets through (formatted and
// written to the log file) and at one it filters (only the threshold test runs).
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One log folder for the whole run; paneHost writes from level 3 on, so level 2 is filtered.
testsupport::LogCapture& Log()
{
    static testsupport::TempDir dir;
    static testsupport::LogCapture capture(dir.path(), "paneHost=3");
    return capture;
}

void WrittenRecord(benchmark::State& state)
{
    if (!Log().Ready()) {
        state.SkipWithError("tracekit.so could not be loaded");
        return;
    }
    std::uint32_t status = 0xE0FF0007u;
    for (auto _ : state)
        PH_LOG(diag::module::PaneHost, diag::kError) << L"OpenEvent() failed. nRet=" << status
                                                     << diag::Pair(L"name", L"Local\\Norvale.Corvane.Event");
    state.SetItemsProcessed(state.iterations());
}

void FilteredRecord(benchmark::State& state)
{
    if (!Log().Ready()) {
        state.SkipWithError("tracekit.so could not be loaded");
        return;
    }
    std::uint32_t status = 0xE0FF0007u;
    for (auto _ : state)
        PH_LOG(diag::module::PaneHost, diag::kTrace) << L"value=" << status;
    state.SetItemsProcessed(state.iterations());
}

void FilteredTracer(benchmark::State& state)
{
    if (!Log().Ready()) {
        state.SkipWithError("tracekit.so could not be loaded");
        return;
    }
    for (auto _ : state)
        PH_TRACE(diag::module::PaneHost, L"CNvWinDlg::extSetTopMost");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(WrittenRecord);
BENCHMARK(WrittenRecord)->Threads(2);
BENCHMARK(FilteredRecord);
BENCHMARK(FilteredRecord)->Threads(2);
BENCHMARK(FilteredTracer);
BENCHMARK_MAIN();

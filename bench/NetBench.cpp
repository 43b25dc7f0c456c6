// Network helpers: PAC evaluations per second for a realistic corporate script (against the cost of a fresh
// script heap), and the time of a connection check against a local server beside a bare libcurl HEAD request
// of the same URL. Run from the build's bin folder: ./net_bench
#include "net/NetCfg.h"
#include "os/jsproxy/PacEngine.h"
#include "os/kernel/Text.h"

#include "LocalServers.h"
#include "support/ScopedHostRoot.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string CorporateScript()
{
    // The script is read from the path PANEHOST_BENCH_PAC. An unreadable file yields an empty
    // script.
    std::ifstream in(PANEHOST_BENCH_PAC);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

DWORD Copy(const char* text, LPSTR out, LPDWORD size)
{
    DWORD needed = static_cast<DWORD>(std::strlen(text) + 1);
    if (!out || *size < needed) {
        *size = needed;
        return 122;
    }
    std::memcpy(out, text, needed);
    return 0;
}

// Answers from a table, so the figure is the engine's and not a name server's.
DWORD ResolveHostName(LPSTR host, LPSTR out, LPDWORD size)
{
    return Copy(std::strstr(host, "corp") ? "10.20.30.40" : "203.0.113.7", out, size);
}
BOOL IsResolvable(LPSTR)
{
    return TRUE;
}
DWORD GetIPAddress(LPSTR out, LPDWORD size)
{
    return Copy("10.1.9.9", out, size);
}
BOOL IsInNet(LPSTR address, LPSTR pattern, LPSTR mask)
{
    unsigned a[4], p[4], m[4];
    if (std::sscanf(address, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4 ||
        std::sscanf(pattern, "%u.%u.%u.%u", &p[0], &p[1], &p[2], &p[3]) != 4 ||
        std::sscanf(mask, "%u.%u.%u.%u", &m[0], &m[1], &m[2], &m[3]) != 4)
        return FALSE;
    for (int i = 0; i < 4; ++i) {
        if ((a[i] & m[i]) != p[i])
            return FALSE;
    }
    return TRUE;
}
// Aggregate initialisation is positional, so these entries must follow the field order of
// AutoProxyHelperVtbl.
const AutoProxyHelperVtbl kTable = {IsResolvable, GetIPAddress, ResolveHostName, IsInNet};
const AutoProxyHelperFunctions kResolver = {&kTable};

// Each entry is a URL and its host; BM_PacEvaluation cycles through them in order.
const char* kUrls[][2] = {
    {"http://www.example.com/index.html", "www.example.com"},
    {"https://update3.norvale.example/api/v1", "update3.norvale.example"},
    {"http://wiki.intra.corp.example/page", "wiki.intra.corp.example"},
    {"https://198.51.100.4/download/x", "198.51.100.4"},
    {"http://10.1.2.3/", "10.1.2.3"},
    {"http://intranet/", "intranet"},
};

void BM_PacEvaluation(benchmark::State& state)
{
    // The script is loaded once outside the loop, so only FindProxyForUrl is timed.
    os::jsproxy::PacEngine engine(&kResolver);
    if (engine.Load(CorporateScript()).status != os::jsproxy::PacEngine::Status::Ok) {
        state.SkipWithError("the benchmark script does not load");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // i++ % 6 walks the six URLs in turn.
        const auto& url = kUrls[i++ % std::size(kUrls)];
        auto result = engine.FindProxyForUrl(url[0], url[1]);
        if (result.status != os::jsproxy::PacEngine::Status::Ok) {
            state.SkipWithError("an evaluation failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacEvaluation);

void BM_PacLoadAndEvaluate(benchmark::State& state)
{
    // Here the engine is built and the script loaded in every iteration, so the figure is a fresh
    // script heap plus one evaluation, to set beside BM_PacEvaluation. The Load result is not
    // checked.
    std::string script = CorporateScript();
    for (auto _ : state) {
        os::jsproxy::PacEngine engine(&kResolver);
        (void)engine.Load(script);
        auto result = engine.FindProxyForUrl(kUrls[0][0], kUrls[0][1]);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacLoadAndEvaluate);

void BM_ConnectionCheck(benchmark::State& state)
{
    // The host root and the local server live for the whole benchmark, and each iteration runs one
    // full check against the server's /200 path.
    testsupport::ScopedHostRoot root;
    nettest::HttpTestServer server;
    std::wstring url = os::kernel::Utf8ToWide(server.Origin() + "/200");
    for (auto _ : state) {
        bool reachable = CorvaneUtility::NetCfg::IsConnectionAvailable(url.c_str(), 10);
        if (!reachable) {
            state.SkipWithError("the local server was not reachable");
            return;
        }
    }
}
BENCHMARK(BM_ConnectionCheck)->Unit(benchmark::kMicrosecond);

void BM_BareCurlHead(benchmark::State& state)
{
    nettest::HttpTestServer server;
    std::string url = server.Origin() + "/200";
    for (auto _ : state) {
        // A new easy handle is used in each iteration, so no connection is reused between
        // requests.
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // CURLOPT_NOBODY makes this a HEAD request, and an empty CURLOPT_PROXY tells libcurl to
        // use no proxy, even one named in the environment.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        CURLcode code = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        // Either a transport error or a status other than 200 ends the benchmark.
        if (code != CURLE_OK || status != 200) {
            state.SkipWithError("the bare request failed");
            return;
        }
    }
}
BENCHMARK(BM_BareCurlHead)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

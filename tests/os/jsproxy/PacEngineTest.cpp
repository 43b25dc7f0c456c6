// The PAC engine: helper functions answered through the host's resolver, bad scripts, the time limit and what
// one evaluation can leave for the next.
#include "os/jsproxy/PacEngine.h"

#include "FakeResolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>

using os::jsproxy::PacEngine;
using Status = PacEngine::Status;
using namespace std::chrono_literals;

namespace {

// Evaluates `expression` as the answer of FindProxyForURL(url, host), turned into a string.
std::string Eval(const std::string& expression, const std::string& url = "http://web.example/x",
                 const std::string& host = "web.example")
{
    // Each expression gets a fresh engine, so no globals from one case reach the next.
    PacEngine engine(jsproxytest::FakeResolver());
    // String() turns any value into text, so booleans, numbers and null come back as "true", "2"
    // or "null".
    auto loaded = engine.Load("function FindProxyForURL(url, host) { return String(" + expression + "); }");
    EXPECT_EQ(loaded.status, Status::Ok) << loaded.text;
    auto result = engine.FindProxyForUrl(url, host);
    EXPECT_EQ(result.status, Status::Ok) << result.text;
    return result.text;
}

} // namespace

TEST(PacEngine, HelperFunctionsAnswerThroughTheResolver)
{
    struct Case {
        // The two timeRange calls together cover every second of the day, including 23:59:59 on
        // its own. weekdayRange('SUN', 'SAT') and dateRange(1, 31) cover every day, so these cases
        // hold whatever the clock reads.
        const char* expression;
        const char* expected;
    } cases[] = {
        {"isPlainHostName('intranet')", "true"},
        {"isPlainHostName('intranet.corp')", "false"},
        {"dnsDomainIs('www.Corp.example', '.corp.example')", "true"},
        {"dnsDomainIs('www.other.example', '.corp.example')", "false"},
        {"localHostOrDomainIs('www', 'www.corp.example')", "true"},
        {"localHostOrDomainIs('www.corp.example', 'www.corp.example')", "true"},
        {"localHostOrDomainIs('www.other.example', 'www.corp.example')", "false"},
        {"localHostOrDomainIs('ww', 'www.corp.example')", "false"},
        {"isResolvable('intranet.corp')", "true"},
        {"isResolvable('nowhere.corp')", "false"},
        {"dnsResolve('intranet.corp')", "10.1.2.3"},
        {"dnsResolve('nowhere.corp')", "null"},
        {"dnsResolve('192.0.2.77')", "192.0.2.77"},
        {"myIpAddress()", "10.1.9.9"},
        {"isInNet('intranet.corp', '10.1.0.0', '255.255.0.0')", "true"},
        {"isInNet('10.1.2.3', '10.2.0.0', '255.255.0.0')", "false"},
        {"isInNet('10.1.2.3', 'not-a-net', '255.255.0.0')", "false"},
        {"isInNet('nowhere.corp', '0.0.0.0', '0.0.0.0')", "false"},
        {"dnsDomainLevels('www')", "0"},
        {"dnsDomainLevels('a.b.c')", "2"},
        {"shExpMatch('http://web.example/x', '*/x')", "true"},
        {"shExpMatch('web.example', '*.corp')", "false"},
        {"weekdayRange('SUN', 'SAT')", "true"},
        {"dateRange(1, 31)", "true"},
        {"timeRange(0, 0, 0, 23, 59, 59) || timeRange(23, 59, 59, 23, 59, 59)", "true"},
        {"isResolvableEx('web.example')", "true"},
        {"dnsResolveEx('nowhere.corp')", ""},
        {"myIpAddressEx()", "10.1.9.9"},
        {"isInNetEx('intranet.corp', '10.1.0.0/16')", "true"},
        {"isInNetEx('10.1.2.3', '10.0.0.0/16')", "false"},
        {"isInNetEx('2001:db8::1', '2001:db8::/32')", "true"},
        {"isInNetEx('10.1.2.3', '10.1.0.0')", "false"},
        {"sortIpAddressList('10.0.0.2;2001:db8::1;10.0.0.1')", "2001:db8::1;10.0.0.1;10.0.0.2"},
        {"sortIpAddressList('10.0.0.2;bogus')", "false"},
        {"getClientVersion()", "1.0"},
        {"typeof alert('x')", "undefined"},
    };
    // The streamed expression names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST(PacEngine, NumericHostsAreNotResolvedAgain)
{
    // ResolveHostName counts a call before its own numeric check, so any pass through it, even
    // with a dotted address, would leave the count above zero.
    jsproxytest::ResetResolveCalls();
    EXPECT_EQ(Eval("dnsResolve('10.9.8.7') + isInNet('10.9.8.7', '10.9.0.0', '255.255.0.0')"), "10.9.8.7true");
    EXPECT_EQ(jsproxytest::ResolveCalls(), 0);
}

TEST(PacEngine, ScriptsThatCannotGiveAnAnswerFailWithTheirReason)
{
    struct Case {
        const char* name;
        const char* script;
        Status load;
        // After a failed load the status is NotLoaded.
        Status find; // when the load succeeded
    } cases[] = {
        {"empty", "", Status::ScriptError, Status::NotLoaded},
        {"not javascript", "<html><body>proxy</body></html>", Status::ScriptError, Status::NotLoaded},
        {"no function", "var x = 1;", Status::ScriptError, Status::NotLoaded},
        {"throws at top level", "throw new Error('boom');", Status::ScriptError, Status::NotLoaded},
        {"throws", "function FindProxyForURL(u, h) { throw 'no'; }", Status::Ok, Status::ScriptError},
        {"number", "function FindProxyForURL(u, h) { return 42; }", Status::Ok, Status::NotAString},
        {"null", "function FindProxyForURL(u, h) { return null; }", Status::Ok, Status::NotAString},
        {"nothing", "function FindProxyForURL(u, h) { }", Status::Ok, Status::NotAString},
        {"object", "function FindProxyForURL(u, h) { return {toString: function() { return 'DIRECT'; }}; }",
         Status::Ok, Status::NotAString},
        {"deep recursion", "function f(n) { return f(n + 1) + 1; } function FindProxyForURL(u, h) { return f(0); }",
         Status::Ok, Status::ScriptError},
        {"memory hog", "function FindProxyForURL(u, h) { var a = [], s = 'x'; for (;;) { s = s + s; a.push(s); } }",
         Status::Ok, Status::ScriptError},
    };
    for (const auto& c : cases) {
        // With a 10-second limit, the deep-recursion and memory-hog cases must end as ScriptError,
        // not TimedOut. Only a string primitive counts as an answer: 42, null, undefined and an
        // object whose toString gives 'DIRECT' are all NotAString.
        PacEngine engine(jsproxytest::FakeResolver(), 10s);
        auto loaded = engine.Load(c.script);
        EXPECT_EQ(loaded.status, c.load) << c.name << ": " << loaded.text;
        if (loaded.status != Status::Ok)
            EXPECT_FALSE(loaded.text.empty()) << c.name;
        // The call is made even after a failed load, where it must give NotLoaded.
        auto found = engine.FindProxyForUrl("http://web.example/", "web.example");
        EXPECT_EQ(found.status, c.find) << c.name << ": " << found.text;
    }
}

TEST(PacEngine, AScriptThatNeverReturnsIsStoppedAndTheNextCallStartsClean)
{
    PacEngine engine(jsproxytest::FakeResolver(), 300ms);
    // The endless inner loop sits in a try block inside another endless loop. If stopping it were
    // a catchable exception, the catch would swallow it and the outer loop would go on.
    auto loaded = engine.Load(R"(
        var calls = 0;
        function FindProxyForURL(url, host) {
            calls++;
            if (host == 'loop') { for (;;) { try { for (;;) {} } catch (e) {} } }
            return 'PROXY p:' + calls;
        })");
    ASSERT_EQ(loaded.status, Status::Ok) << loaded.text;
    EXPECT_EQ(engine.FindProxyForUrl("http://a/", "a").text, "PROXY p:1");
    EXPECT_EQ(engine.FindProxyForUrl("http://a/", "a").text, "PROXY p:2"); // globals kept by design

    auto stopped = engine.FindProxyForUrl("http://loop/", "loop");
    // Before it loops, the third call has already raised calls to 3.
    EXPECT_EQ(stopped.status, Status::TimedOut) << stopped.text;

    // The stopped call's half-done work is gone: the script starts again from its top level.
    auto next = engine.FindProxyForUrl("http://a/", "a");
    EXPECT_EQ(next.status, Status::Ok);
    // The answer is p:1 rather than p:4, which shows calls is back at 0: after a stop, the globals
    // are rebuilt from the top level.
    EXPECT_EQ(next.text, "PROXY p:1");
}

TEST(PacEngine, ATopLevelThatNeverEndsIsStopped)
{
    PacEngine engine(jsproxytest::FakeResolver(), 300ms);
    // The top level loops before FindProxyForURL is ever defined, so the load times out with no
    // function in place.
    auto loaded = engine.Load("while (true) {} function FindProxyForURL(u, h) { return 'DIRECT'; }");
    EXPECT_EQ(loaded.status, Status::TimedOut);
    // A timed-out load leaves nothing loaded.
    EXPECT_EQ(engine.FindProxyForUrl("http://a/", "a").status, Status::NotLoaded);
}

TEST(PacEngine, WithoutResolverCallbacksResolutionFails)
{
    // There is no callback table, so the helpers fall back to fixed answers.
    PacEngine engine(nullptr);
    ASSERT_EQ(engine.Load("function FindProxyForURL(u, h) { return String(dnsResolve(h)) + ' ' + myIpAddress() + "
                          "' ' + isResolvable(h) + ' ' + isInNet(h, '0.0.0.0', '0.0.0.0'); }")
                  .status,
              Status::Ok);
    // dnsResolve gives null, shown as "null", and myIpAddress gives 127.0.0.1. isResolvable and
    // isInNet both give false, isInNet even with pattern and mask 0.0.0.0.
    EXPECT_EQ(engine.FindProxyForUrl("http://web.example/", "web.example").text, "null 127.0.0.1 false false");
}

TEST(PacEngine, ALoopOfCostlyStepsIsStoppedToo)
{
    // Every step copies an ever longer string; the clock is still looked at often enough.
    PacEngine engine(jsproxytest::FakeResolver(), 300ms);
    // The loop runs for up to 1e9 steps, each appending the 24-character host, so every step
    // copies more than the one before.
    ASSERT_EQ(engine.Load("function FindProxyForURL(u, h) { var s = ''; for (var i = 0; i < 1e9; i++) s += h; "
                          "return s; }")
                  .status,
              Status::Ok);
    auto start = std::chrono::steady_clock::now();
    auto result = engine.FindProxyForUrl("http://a-long-host-name.example/", "a-long-host-name.example");
    // Any status but Ok passes; what matters is that the call ends.
    EXPECT_NE(result.status, Status::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s); // a guard against hanging, not a speed measure
}

namespace {

// Runs `step` on a thread of its own and ends the whole test program when it outlives `guard`: a script that
// escaped the engine's time limit would otherwise hang the test for good.
template <typename Step>
void WithinGuard(const std::string& name, std::chrono::seconds guard, Step step)
{
    // The step runs on its own thread so that a hang can be seen from here.
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(guard) == std::future_status::timeout) {
        std::fprintf(stderr, "%s: still running after %lld s, the time limit did not hold\n", name.c_str(),
                     static_cast<long long>(guard.count()));
        // _Exit skips destructors, so the program ends without the future's destructor waiting for
        // the stuck thread.
        std::_Exit(1);
    }
    // get() rethrows any exception the step threw.
    done.get();
}

} // namespace

// Every way a script can run code, or make the engine work, outside the plain call of FindProxyForURL: each
// ends within the limit and a second, none ends the process, and none gives an answer after the limit.
TEST(PacEngine, HostileScriptsEndWithinTheLimitAndNeverAnswerLate)
{
    // kLimit is the engine's time limit. kSlack is the extra time allowed for stopping a script
    // and for tearing an engine down.
    constexpr auto kLimit = 1000ms;
    constexpr auto kSlack = 1000ms;
    using Statuses = std::set<Status>;
    const Statuses ok{Status::Ok};
    // A thrown object whose toString loops may end as a script error or be cut off by the limit.
    const Statuses failed{Status::ScriptError, Status::TimedOut};
    const Statuses timedOut{Status::TimedOut};
    const Statuses notAString{Status::NotAString};
    // For costly built-ins, the test asks only that the call ends in time and never gives
    // NotAString.
    const Statuses anyEnd{Status::Ok, Status::ScriptError, Status::TimedOut};
    // This is appended to top levels that only set a trap, so the load still finds a function.
    const std::string answer = " function FindProxyForURL(u, h) { return 'DIRECT'; }";
    // Joining 400001 empty slots puts 400000 'a' separators between them.
    const std::string longText = "var t = new Array(400001).join('a');";
    // Patterns follow the same join rule. 200001 slots give 200000 'a', 100001 slots give 100000
    // 'a?' pairs, and 1 << 22 slots give 4194303 'a' against a needle of 2097151 'a' followed by
    // 'b'. 4294967295 is the largest array length.
    struct Case {
        const char* name;
        std::string script;
        // Getters on FindProxyForURL and replaced toString methods run script code during the
        // engine's own reads and conversions.
        Statuses load;
        // An empty set marks a case whose load must fail, so it is never consulted.
        Statuses find; // when the load succeeded
    } cases[] = {
        {"getter that throws",
         "Object.defineProperty(this, 'FindProxyForURL', { get: function () { throw new Error('boom'); } });",
         {Status::ScriptError}, {}},
        {"getter that throws the second time",
         "var n = 0; Object.defineProperty(this, 'FindProxyForURL', { get: function () {"
         " if (n++) throw new Error('boom'); return function () { return 'DIRECT'; }; } });",
         ok, {Status::ScriptError}},
        {"getter that loops", "Object.defineProperty(this, 'FindProxyForURL', { get: function () { for (;;) {} } });",
         timedOut, {}},
        {"getter that loops the second time",
         "var n = 0; Object.defineProperty(this, 'FindProxyForURL', { get: function () {"
         " if (n++) for (;;) {} return function () { return 'DIRECT'; }; } });",
         ok, timedOut},
        {"thrown object whose toString loops",
         "function FindProxyForURL(u, h) { throw { toString: function () { for (;;) {} } }; }", ok, failed},
        {"answer whose toString loops",
         "function FindProxyForURL(u, h) { return { toString: function () { for (;;) {} } }; }", ok, notAString},
        {"String.prototype.toString that loops, answered",
         "String.prototype.toString = function () { for (;;) {} };"
         " function FindProxyForURL(u, h) { return new String('DIRECT'); }",
         ok, notAString},
        {"String.prototype.toString that loops, thrown",
         "String.prototype.toString = function () { for (;;) {} };"
         " function FindProxyForURL(u, h) { throw new String('DIRECT'); }",
         ok, failed},
        {"finalizer that loops when the heap goes",
         "var o = {}; if (typeof Duktape == 'object' && typeof Duktape.fin == 'function')"
         " Duktape.fin(o, function () { for (;;) {} });" + answer,
         ok, ok},
        {"shExpMatch of a long text against a long tail",
         "function FindProxyForURL(u, h) { " + longText +
             " return String(shExpMatch(t, '*' + new Array(200001).join('a') + 'b')); }",
         ok, anyEnd},
        {"shExpMatch of a long text against a long middle piece",
         "function FindProxyForURL(u, h) { " + longText +
             " return String(shExpMatch(t, '*' + new Array(200001).join('a') + 'b*')); }",
         ok, anyEnd},
        {"shExpMatch of a long text against a long piece with question marks",
         "function FindProxyForURL(u, h) { " + longText +
             " return String(shExpMatch(t, '*' + new Array(100001).join('a?') + 'b*')); }",
         ok, anyEnd},
        {"a long join", "function FindProxyForURL(u, h) { return String(new Array(5e6).join('x').length); }", ok,
         anyEnd},
        {"a backtracking regular expression",
         "function FindProxyForURL(u, h) { return String(/^(a+)+$/.test(new Array(40).join('a') + 'b')); }", ok,
         anyEnd},
        {"a search through a sparse array",
         "function FindProxyForURL(u, h) { var a = []; a.length = 4294967295; return String(a.indexOf(1)); }", ok,
         anyEnd},
        {"a substring search that compares long prefixes",
         "function FindProxyForURL(u, h) { var s = new Array(1 << 22).join('a');"
         " return String(s.indexOf(new Array(1 << 21).join('a') + 'b')); }",
         ok, anyEnd},
        {"a symbol", "function FindProxyForURL(u, h) { return Symbol('DIRECT'); }", ok, notAString},
        {"a top level that builds a long value", "var s = new Array(5e6).join('x');" + answer, anyEnd, anyEnd},
    };
    for (const Case& c : cases) {
        // Thirty seconds is far beyond kLimit plus kSlack, so reaching the guard means a script
        // escaped the limit altogether.
        WithinGuard(c.name, std::chrono::seconds(30), [&] {
            using Clock = std::chrono::steady_clock;
            // Results and times live outside the inner block, so the engine can be destroyed
            // inside it and its teardown timed on its own.
            PacEngine::Result loaded;
            PacEngine::Result found;
            Clock::duration loadTime{};
            Clock::duration findTime{};
            Clock::time_point goneFrom;
            {
                PacEngine engine(jsproxytest::FakeResolver(), kLimit);
                auto start = Clock::now();
                loaded = engine.Load(c.script);
                loadTime = Clock::now() - start;
                // FindProxyForUrl runs only after a successful load; otherwise found keeps its
                // default.
                if (loaded.status == Status::Ok) {
                    start = Clock::now();
                    found = engine.FindProxyForUrl("http://web.example/", "web.example");
                    findTime = Clock::now() - start;
                }
                // The engine's destructor runs at the closing brace, so goneTime covers the heap
                // teardown, including any finalizer the script registered.
                goneFrom = Clock::now();
            }
            const auto goneTime = Clock::now() - goneFrom;
            EXPECT_TRUE(c.load.count(loaded.status)) << c.name << ": load " << loaded.text;
            // A load may overrun the limit only by kSlack while its script is being stopped.
            EXPECT_LE(loadTime, kLimit + kSlack) << c.name;
            EXPECT_LE(goneTime, kSlack) << c.name << ": the heap took long to go";
            // When the load failed, there is no call to check.
            if (loaded.status != Status::Ok)
                return;
            EXPECT_TRUE(c.find.count(found.status)) << c.name << ": " << found.text;
            EXPECT_LE(findTime, kLimit + kSlack) << c.name;
            if (found.status == Status::Ok) {
                // An Ok answer must arrive within the limit itself, not in the slack, so no answer
                // is ever produced after time ran out.
                EXPECT_LE(findTime, kLimit) << c.name << ": an answer came after the limit";
            }
            if (found.status == Status::NotAString) {
                // A rejected answer's text must not carry 'DIRECT', so the script's value was not
                // converted to build the reason.
                EXPECT_EQ(found.text.find("DIRECT"), std::string::npos) << c.name;
            }
        });
    }
}

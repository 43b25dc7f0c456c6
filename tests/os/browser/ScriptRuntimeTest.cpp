// The script runtime's later language pieces (promises, maps, sets, Array.from ...), when promise reactions
// run against timers and events, animation frames, and what hostile uses of them cost.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace browsertest;

namespace {

TEST(ScriptRuntimeTest, MapsAndSetsFindKeysAsBrowsersDo)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    ExpectEvals(page, {
        {"var m = new Map(); m.set(NaN, 'a'); m.set(NaN, 'b'); m.get(NaN) + m.size", "b1"},
        {"var m = new Map([[0, 'zero']]); m.get(-0) + ' ' + (1 / m.keys()[0])", "zero Infinity"},
        {"var m = new Map([['1', 's'], [1, 'n'], [true, 'b'], [null, 'l'], [undefined, 'u'], ['true', 't']]);"
         "[m.get('1'), m.get(1), m.get(true), m.get(null), m.get(undefined), m.get('true'), m.size].join()",
         "s,n,b,l,u,t,6"},
        {"var a = {}, b = {}; var m = new Map([[a, 1], [b, 2]]); m.get(a) + m.get(b) + ' ' + m.has({})", "3 false"},
        // Keys that cannot carry anything of the map's: frozen objects, proxies, symbols, DOM objects.
        {"var f = Object.freeze({}), p = new Proxy({}, {}), s = Symbol('k'), st = document.body.style;"
         "var m = new Map([[f, 'f'], [p, 'p'], [s, 's'], [st, 'st'], [document.body, 'el']]);"
         "[m.get(f), m.get(p), m.get(s), m.get(document.body.style), m.get(document.body), m.has(Object.freeze({})),"
         " m.delete(p), m.has(p), m.get(s), m.size].join()",
         "f,p,s,st,el,false,true,false,s,4"},
        // An object that is a key's prototype is not that key.
        {"var proto = {}; var m = new Map([[proto, 1]]); m.has(Object.create(proto))", "false"},
        {"var m = new Map([['a', 1], ['b', 2], ['c', 3]]); m.delete('a'); m.set('a', 4); m.set('b', 5);"
         "m.keys().join() + ' ' + m.values().join() + ' ' + JSON.stringify(m.entries())",
         "b,c,a 5,3,4 [[\"b\",5],[\"c\",3],[\"a\",4]]"},
        {"var s = new Set([1, 2, 3]); var seen = []; s.forEach(function (v) { seen.push(v); if (v === 1) { s.delete(2); s.add(4); } });"
         "seen.join()",
         "1,3,4"},
        {"var m = new Map([[1, 1], [2, 2]]); var seen = []; m.forEach(function (v, k) { seen.push(k); if (k === 1) { m.clear(); m.set(9, 9); } });"
         "seen.join() + ' ' + m.size",
         "1,9 1"},
        {"var it = new Set(['x', 'y']).values(); var a = it.next(), b = it.next(), c = it.next();"
         "a.value + b.value + c.done + (it[Symbol.iterator]() === it)",
         "xytruetrue"},
        {"new Set([NaN, NaN, 0, -0, '0']).size", "3"},
        {"var s = new Set(); s.add(s).add(s); s.has(s) + ' ' + s.size", "true 1"},
        // Many deletions squeeze the store without losing order or entries.
        {"var m = new Map(); for (var i = 0; i < 1000; i++) m.set('k' + i, i);"
         "for (i = 0; i < 990; i++) m.delete('k' + i); m.set('k5', 5);"
         "m.keys().join() + ' ' + m.get('k995') + ' ' + m.has('k10')",
         "k990,k991,k992,k993,k994,k995,k996,k997,k998,k999,k5 995 false"},
        {"Object.prototype.toString.call(new Map()) + Object.prototype.toString.call(new Set())", "[object Map][object Set]"},
        {"try { Map(); 'called' } catch (e) { e.name }", "TypeError"},
        {"try { Map.prototype.get.call({}, 1); 'read' } catch (e) { e.name }", "TypeError"},
        {"try { new Map([1]); 'made' } catch (e) { e.name }", "TypeError"},
        {"JSON.stringify(new Map([[1, 2]])) + Object.keys(new Set([1])).length", "{}0"},
    });
}

TEST(ScriptRuntimeTest, ArrayAndObjectHelpersWorkOnIterablesAndArrayLikes)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    ExpectEvals(page, {
        {"Array.from('a\\uD83D\\uDE00b').length", "3"},
        {"Array.from({length: 3}, function (v, i) { return i * 2; }).join()", "0,2,4"},
        {"JSON.stringify(Array.from(new Map([[1, 'a'], [2, 'b']])))", "[[1,\"a\"],[2,\"b\"]]"},
        {"Array.from(new Set([3, 3, 1])).join() + ' ' + Array.from(new Map([[1, 2]]).keys()).join()", "3,1 1"},
        {"var n = 0; var counter = { next: function () { return n < 3 ? { value: n++, done: false } : { done: true }; } };"
         "Array.from(counter).join()",
         "0,1,2"},
        {"Array.from(document.getElementsByTagName('p')).every(function (p) { return p.tagName === 'P'; })", "true"},
        {"Array.isArray(Array.from([1])) + ' ' + Array.of(7, 8).join()", "true 7,8"},
        {"try { Array.from(null); 'made' } catch (e) { e.name }", "TypeError"},
        {"JSON.stringify(Object.assign({a: 1}, null, {b: 2}, {a: 3}))", "{\"a\":3,\"b\":2}"},
        {"[1, 2, 3].find(function (x) { return x > 1; }) + ' ' + [1, 2, 3].findIndex(function (x) { return x > 5; })", "2 -1"},
        {"[NaN].includes(NaN) + ' ' + [1, 2].includes(1, 1) + ' ' + [0].includes(-0)", "true false true"},
        {"JSON.stringify(Object.entries({a: 1, b: 'x'})) + Object.values({c: 3}).join()", "[[\"a\",1],[\"b\",\"x\"]]3"},
        // The helpers are not enumerable: for-in over arrays still lists indices only.
        {"var k = []; for (var i in [5]) k.push(i); k.join()", "0"},
    });
}

TEST(ScriptRuntimeTest, PromisesSettleAsBrowsersDo)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    page.Eval("var out = {};"
              "function record(name) { return function (v) { out[name] = v; }; }"
              "Promise.reject(new Error('x')).catch(function (e) { return 'caught ' + e.message; }).then(record('caught'));"
              "Promise.resolve(1).finally(function () { return 99; }).then(record('finallyKeeps'));"
              "Promise.reject(2).finally(function () {}).catch(record('finallyRethrows'));"
              "Promise.resolve(1).finally(function () { throw 'f'; }).catch(record('finallyThrows'));"
              "new Promise(function () { throw new TypeError('in executor'); }).catch(function (e) { out.executor = e.name; });"
              "new Promise(function (resolve, reject) { resolve('first'); reject('second'); resolve('third'); }).then(record('once'));"
              "Promise.all([1, Promise.resolve(2), { then: function (r) { r(3); } }]).then(function (v) { out.all = v.join(); });"
              "Promise.all([Promise.resolve(1), Promise.reject('no'), new Promise(function () {})]).catch(record('allRejects'));"
              "Promise.all([]).then(function (v) { out.allEmpty = v.length; });"
              "Promise.race([new Promise(function () {}), Promise.resolve('fast')]).then(record('race'));"
              "Promise.allSettled([Promise.resolve(1), Promise.reject(2)]).then(function (v) { out.settled = JSON.stringify(v); });"
              "var self; self = new Promise(function (r) { setTimeout(function () { r(self); }, 0); });"
              "self.catch(function (e) { out.cycle = e.name; });"
              "Promise.resolve().then(function () { return Promise.reject('inner'); }).catch(record('innerReject'));"
              "var p = Promise.resolve(5); out.same = Promise.resolve(p) === p;"
              "Promise.all(5).catch(function (e) { out.notIterable = e.name; });"
              "Promise.resolve(1).then(2, 3).then(record('ignoredHandlers'));");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("out.cycle !== undefined") == "true"; }));
    ExpectEvals(page, {
        {"out.caught", "caught x"},
        {"out.finallyKeeps", "1"},
        {"out.finallyRethrows", "2"},
        {"out.finallyThrows", "f"},
        {"out.executor", "TypeError"},
        {"out.once", "first"},
        {"out.all", "1,2,3"},
        {"out.allRejects", "no"},
        {"out.allEmpty", "0"},
        {"out.race", "fast"},
        {"out.settled", "[{\"status\":\"fulfilled\",\"value\":1},{\"status\":\"rejected\",\"reason\":2}]"},
        {"out.cycle", "TypeError"},
        {"out.innerReject", "inner"},
        {"out.same", "true"},
        {"out.notIterable", "TypeError"},
        {"out.ignoredHandlers", "1"},
        {"Object.prototype.toString.call(Promise.resolve())", "[object Promise]"},
    });
    EXPECT_TRUE(page.events.errors.empty()) << page.events.errors.front();
}

TEST(ScriptRuntimeTest, ReactionsRunAfterEachTaskBeforeTheNextTimerOrEvent)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("events.html")));
    // Within a task: synchronous code first, then the microtasks in the order they were queued; a promise
    // resolved with a promise takes two more turns, as the language says.
    EXPECT_EQ(page.Eval("var log = [];"
                        "setTimeout(function () { log.push('timer1'); Promise.resolve().then(function () { log.push('timer1 micro'); }); }, 0);"
                        "setTimeout(function () { log.push('timer2'); }, 0);"
                        "Promise.resolve().then(function () { return Promise.resolve(); }).then(function () { log.push('adopted'); });"
                        "Promise.resolve().then(function () { log.push('a'); }).then(function () { log.push('b'); })"
                        "  .then(function () { log.push('c'); });"
                        "queueMicrotask(function () { log.push('queued'); });"
                        "new Promise(function (resolve) { log.push('executor'); resolve(); });"
                        "log.push('sync'); log.join()"),
              "executor,sync");
    // The task (this execScript) ended: its microtasks have all run.
    EXPECT_EQ(page.Eval("log.join()"), "executor,sync,a,queued,b,c,adopted");
    // Two timers due together are two tasks: the first one's microtask runs before the second timer.
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("log.length") == "10"; }));
    EXPECT_EQ(page.Eval("log.slice(7).join()"), "timer1,timer1 micro,timer2");

    // An event from the window is a task of its own: its microtasks have run when the host call returns.
    page.Eval("log = []; document.getElementById('inner').addEventListener('mousedown', function () {"
              " log.push('listener'); Promise.resolve().then(function () { log.push('after event'); }); });");
    page.host.MouseDown(60, 60, os::browser::PageHost::MouseButton::Left);
    EXPECT_EQ(page.Eval("log.join()"), "listener,after event");

    // A microtask that throws is reported and the rest still run; a rejection nobody handles is reported once
    // the queue is empty, one handled in the same task is not.
    std::size_t errors = page.events.errors.size();
    page.Eval("log = []; queueMicrotask(function () { throw new Error('microtask failed'); });"
              "queueMicrotask(function () { log.push('next'); });"
              "Promise.reject(new Error('nobody handles this'));"
              "var later = Promise.reject(new Error('handled')); later.catch(function () { log.push('handled'); });");
    EXPECT_EQ(page.Eval("log.join()"), "next,handled");
    ASSERT_EQ(page.events.errors.size(), errors + 2);
    EXPECT_NE(page.events.errors[errors].find("microtask failed"), std::string::npos) << page.events.errors[errors];
    EXPECT_NE(page.events.errors[errors + 1].find("Uncaught (in promise) Error: nobody handles this"), std::string::npos)
        << page.events.errors[errors + 1];
}

TEST(ScriptRuntimeTest, AnimationFramesShareATimeAndRunOnTheTimers)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    page.Eval("var frames = [];"
              "var start = performance.now();"
              "requestAnimationFrame(function (t) { frames.push(['a', t]);"
              "  requestAnimationFrame(function (t2) { frames.push(['next', t2]); }); });"
              "requestAnimationFrame(function (t) { frames.push(['b', t]); cancelAnimationFrame(dropped); });"
              "var dropped = requestAnimationFrame(function () { frames.push(['cancelled in the frame']); });"
              "var never = requestAnimationFrame(function () { frames.push(['cancelled before']); });"
              "cancelAnimationFrame(never);"
              "requestAnimationFrame(function () { throw new Error('frame callback failed'); });"
              "requestAnimationFrame(function () { frames.push(['after the failure']); });");
    // Nothing runs inside the task that asked.
    EXPECT_EQ(page.Eval("frames.length"), "0");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("frames.length") == "4"; }));
    PumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(page.Eval("frames.map(function (f) { return f[0]; }).join()"), "a,b,after the failure,next");
    EXPECT_EQ(page.Eval("frames[0][1] === frames[1][1] && frames[3][1] > frames[0][1] && frames[0][1] >= start"), "true");
    // The time counts from the page's start, as browsers count it.
    EXPECT_EQ(page.Eval("typeof start === 'number' && start >= 0 && start < 600000"), "true");
    ASSERT_EQ(page.events.errors.size(), 1u);
    EXPECT_NE(page.events.errors[0].find("frame callback failed"), std::string::npos);
    EXPECT_EQ(page.Eval("try { requestAnimationFrame(5); 'asked' } catch (e) { e.name }"), "TypeError");
}

// Hostile uses end within the page's limits and leave the page working. How fast chains and maps are is
// page_bench's "promises" case; here, on a machine that may be too busy to finish them within the page's time,
// a task may also end stopped by its time limit, said as an error.
bool StoppedByTheTimeLimit(const RecordingEvents& events, std::size_t since)
{
    for (std::size_t i = since; i < events.errors.size(); ++i) {
        if (events.errors[i].find("script ran longer than its time limit") != std::string::npos)
            return true;
    }
    return false;
}

TEST(ScriptRuntimeTest, LongChainsAndHugeMapsStayWithinTheScriptLimits)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    // A chain of 100,000 reactions, and a promise waiting on one 100,000 promises deep.
    std::size_t errors = page.events.errors.size();
    os::ui::Variant result;
    page.host.ExecScript("var chainEnd, deepEnd, p = Promise.resolve(0);"
                         "for (var i = 0; i < 100000; i++) p = p.then(function (v) { return v + 1; });"
                         "p.then(function (v) { chainEnd = v; });"
                         "function down(n) { return n === 0 ? Promise.resolve('bottom') : Promise.resolve().then(function () { return down(n - 1); }); }"
                         "down(100000).then(function (v) { deepEnd = v; });",
                         &result);
    std::string ends = page.Eval("chainEnd + ' ' + deepEnd");
    if (ends != "100000 bottom") {
        EXPECT_TRUE(StoppedByTheTimeLimit(page.events, errors)) << ends;
        EXPECT_TRUE(ends == "undefined undefined" || ends == "100000 undefined") << ends;
    }

    // A map of a million keys either fits or is stopped inside the script; the page goes on either way.
    errors = page.events.errors.size();
    HRESULT hr = page.host.ExecScript("var big = new Map(); for (var i = 0; i < 1e6; i++) big.set(i, i); big.size", &result);
    if (SUCCEEDED(hr))
        EXPECT_EQ(page.Eval("big.size + ' ' + big.get(999999) + ' ' + big.has(1e6)"), "1000000 999999 false");
    else
        EXPECT_TRUE(StoppedByTheTimeLimit(page.events, errors));
    EXPECT_LE(page.host.ScriptHeapBytes(), std::size_t{256} << 20);
    EXPECT_EQ(page.Eval("big = null; 6 * 7"), "42");

    // Microtasks that queue more without end are stopped by the time limit, and what they left queued is
    // dropped: the next task finds nothing of it (had it been kept, it would spin again there).
    page.host.SetScriptTimeLimit(std::chrono::milliseconds(300));
    errors = page.events.errors.size();
    page.Eval("var spins = 0; function again() { spins++; Promise.resolve().then(again); } again(); 'started'");
    EXPECT_TRUE(StoppedByTheTimeLimit(page.events, errors));
    std::string spins = page.Eval("spins");
    EXPECT_EQ(page.Eval("spins"), spins);
    EXPECT_EQ(page.Eval("var done = false; Promise.resolve().then(function () { done = true; }); 'again'"), "again");
    EXPECT_EQ(page.Eval("done"), "true");
}

} // namespace

// sq_setstopflag: a raised flag stops a running script at its next loop jump or script call,
// whatever the loop's form (fused or not), through try, natives that call back and coroutines.
#include <gtest/gtest.h>

#include "squirrel/squirrel.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Exercises the VM's stop flag, a host atomic the VM reads through the pointer given to
// sq_setstopflag, by running scripts that call the native tick. SetUp installs the flag, an error
// handler that only counts, and tick in the root table. tick raises the flag at a chosen call, so
// each test sets g_stop, g_ticks and g_raiseAt before Run, then checks the tick count, the last
// error and the handler count. A stop fails the call with the text "script stopped"; catch blocks
// do not catch it, and the error handler never sees it, even though Run calls with raiseerror on.
std::atomic<bool> g_stop{false};
// Counts tick calls; tests reset it before each script.
int g_ticks = 0;
// The tick count at which tick raises the flag; 0 leaves it down, as the count is at least 1 once
// tick has run.
int g_raiseAt = 0;
// Error handler calls; a stop must leave this at zero, while a thrown error adds one.
int g_handled = 0;

// tick(): counts; raises the stop flag at the g_raiseAt-th call.
SQInteger Tick(HSQUIRRELVM) {
    // Returning 0 gives no value, so tick() is null in script and any condition on it is false.
    if (++g_ticks == g_raiseAt) g_stop.store(true);
    return 0;
}

SQInteger CountingErrorHandler(HSQUIRRELVM) {
    ++g_handled;
    return 0;
}

class StopFlag : public ::testing::Test {
  protected:
    void SetUp() override {
        g_stop.store(false);
        g_ticks = 0;
        g_raiseAt = 0;
        g_handled = 0;
        v = sq_open(1024);
        sq_setstopflag(v, &g_stop);
        sq_newclosure(v, CountingErrorHandler, 0);
        sq_seterrorhandler(v);
        sq_pushroottable(v);
        sq_pushstring(v, "tick", -1);
        sq_newclosure(v, Tick, 0);
        // tick becomes a root slot; the root table pushed before it is then popped.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
    void TearDown() override { sq_close(v); }
    bool Run(const char* source) {
        SQInteger top = sq_gettop(v);
        if (SQ_FAILED(sq_compilebuffer(v, source, (SQInteger)strlen(source), "test", SQTrue))) {
            ADD_FAILURE() << "does not compile";
            return false;
        }
        sq_pushroottable(v);
        // raiseerror is on, so an ordinary error reaches CountingErrorHandler; the tests use that
        // to tell a stop from a plain error.
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        sq_settop(v, top);
        return ok;
    }
    // Pushes the VM's last error and pops it again, leaving the stack as found.
    std::string LastError() {
        sq_getlasterror(v);
        const SQChar* text = nullptr;
        std::string error = SQ_SUCCEEDED(sq_getstring(v, -1, &text)) ? text : "<not a string>";
        sq_pop(v, 1);
        return error;
    }
    SQInteger RootInteger(const char* name) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        SQInteger value = -1;
        // rawget skips delegates; a missing slot or a non-integer is a test failure and gives -1.
        if (SQ_FAILED(sq_rawget(v, -2)) || SQ_FAILED(sq_getinteger(v, -1, &value))) ADD_FAILURE() << "no ::" << name;
        sq_settop(v, 0);
        return value;
    }
    bool RootHas(const char* name) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
        sq_settop(v, 0);
        return found;
    }
    HSQUIRRELVM v = nullptr;
};

// Each loop would tick a million times; raised at the tenth tick, the flag ends it there.
TEST_F(StopFlag, EveryLoopAndCallStopsAtItsNextJumpOrCall) {
    // The scripts cover fused and plain compare-and-jump loops, float counters, foreach over
    // arrays and generators, recursion, script calls made by natives such as apply and sort,
    // another thread, a constructor and metamethods; f(30) with two calls per level would
    // otherwise make about two billion calls.
    const char* const scripts[] = {
        "while (true) tick();",
        "for (;;) tick();",
        "for (local i = 0; i < 1000000; i++) tick();",
        "for (local i = 0; i < 1000000; ++i) tick();",
        "local n = 1000000; for (local i = 0; i < n; i++) tick();",
        "local n = 1000000; for (local i = n; i > 0; i -= 1) tick();",
        "local i = 0; while (i++ < 1000000) tick();",
        "local i = 0; do { tick(); } while (++i < 1000000);",
        "local i = 0; do { tick(); i++; } while (i != 1000000);",
        "local i = 0; do { tick(); i++; } while (i < 1000000);",
        "local i = 0, n = 1000000; do { tick(); i++; } while (i < n);",
        "local i = 0; while (i < 1000000) { tick(); i++; }",
        "local t = true; do { tick(); } while (t);",
        "local i = 0; while (i < 1000000) { tick(); if (i++ < 0) break; }",
        "for (local f = 0.0; f < 1e6; f += 1.0) tick();",
        "local f = 0.0; while (f < 1e6) { tick(); f += 1.0; }",
        "local t = true; while (t) { tick(); continue; }",
        "foreach (x in array(1000000)) tick();",
        "function g() { for (;;) yield 1; } foreach (x in g()) tick();",
        "function f(n) { tick(); return f(n + 1); } f(0);",
        "function f(n) { tick(); if (n > 0) { f(n - 1); f(n - 1); } } f(30);",
        "function f() { tick(); } while (true) f();",
        "while (true) { try { while (true) tick(); } catch (e) { ::caught <- e; } }",
        "try { for (;;) tick(); } catch (e) { for (;;) ::caught <- e; }",
        "array(100000, 0).apply(function(x) { tick(); return x; });",
        "array(100000, 0).sort(function(a, b) { tick(); return a <=> b; });",
        "::newthread(function() { while (true) tick(); }).call();",
        "class C { constructor() { tick(); } } while (true) C();",
        // Inside a metamethod the stop ends the statement that ran it, and the script.
        "class B { function _inherited(a) { while (true) tick(); } } local D = class extends B {}; ::caught <- 1;",
        "class C { function _get(k) { while (true) ::tick(); } } local x = C().k; ::caught <- 1;",
        "class C { function _set(k, v) { while (true) tick(); } } C().k = 1; ::caught <- 1;",
        "local t = {}.setdelegate({ _newslot = function(k, v) { while (true) tick(); } }); t.k <- 1; ::caught <- 1;",
        "local t = { k = 1 }.setdelegate({ _delslot = function(k) { while (true) tick(); } }); delete t.k; ::caught <- 1;",
        "class C { function _cmp(o) { while (true) tick(); } } local b = C() < C(); ::caught <- 1;",
        "class C { function _tostring() { while (true) tick(); } } local s = \"\" + C(); ::caught <- 1;",
        "class C { function _tostring() { while (true) tick(); } } local s = C().tostring(); ::caught <- 1;",
        "class C { function _typeof() { while (true) tick(); } } local s = typeof C(); ::caught <- 1;",
        "class C { function _add(o) { while (true) tick(); } } local s = C() + 1; ::caught <- 1;",
        "class C { function _unm() { while (true) tick(); } } local s = -C(); ::caught <- 1;",
        "class C { function _call(o) { while (true) tick(); } } C()(); ::caught <- 1;",
        "class C { function _cloned(o) { while (true) tick(); } } local c = clone C(); ::caught <- 1;",
        "class C { function _nexti(i) { while (true) tick(); } } foreach (k in C()) {} ::caught <- 1;",
        "class C { function _cmp(o) { while (true) tick(); } } [C(), C()].sort(); ::caught <- 1;",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        g_stop.store(false);
        g_ticks = 0;
        g_raiseAt = 10;
        EXPECT_FALSE(Run(script));
        // Exactly ten ticks: the tenth raises the flag, and nothing ticks after it.
        EXPECT_EQ(g_ticks, 10);
        EXPECT_EQ(LastError(), "script stopped");
        // No caught slot: neither a catch block nor a statement after a stopped metamethod ran.
        EXPECT_FALSE(RootHas("caught"));
        EXPECT_EQ(g_handled, 0);
    }
}

// A jump forward closes no loop: raised at the tenth tick, the flag lets each forward jump of the
// tenth pass land, and ::n counts that pass, until the loop's jump back stops it. Compiled both
// ways: with fused opcodes and shortcuts, and without.
TEST_F(StopFlag, AForwardJumpGoesOnToTheLoopsJumpBack) {
    // tick() is null, so each if takes its other way, the ternary adds 1, and none of the -100
    // branches is taken within ten passes; each pass ends with ::n growing by one.
    const char* const scripts[] = {
        "::n <- 0; while (true) { if (tick()) ::n = -100; ::n++; }",
        "::n <- 0; while (true) { ::n += tick() ? -100 : 1; }",
        "::n <- 0; while (true) { if (!tick()) {} else ::n = -100; ::n++; }",
        "local one = 1, i = 0; ::n <- 0; while (true) { tick(); if (i > one) ::n = -100; ::n++; }",
        "local i = 0; ::n <- 0; while (true) { tick(); if (++i > 1000000000) ::n = -100; ::n++; }",
        "local i = 0; ::n <- 0; while (true) { tick(); if (i++ > 1000000000) ::n = -100; ::n++; }",
        "local i = 0; ::n <- 0; while (true) { if (!tick()) i++; else i--; ::n++; }",
        "local i = 0; ::n <- 0; while (true) { if (!tick()) ++i; else --i; ::n++; }",
        "local one = 1, two = 2, i = 0; ::n <- 0; while (true) { tick(); i++; if (two < one) ::n = -100; ::n++; }",
        "local k = 1000000000; ::n <- 0; for (local i = 0; i < k; i++) { tick(); ::n++; }",
        "local k = -1000000000; ::n <- 0; for (local i = 0; i >= k; --i) { tick(); ::n++; }",
    };
    for (const bool shortcuts : {true, false}) {
        sq_setshortcuts(v, shortcuts ? SQTrue : SQFalse);
        for (const char* script : scripts) {
            SCOPED_TRACE(testing::Message() << script << (shortcuts ? "" : " (plain)"));
            g_stop.store(false);
            g_ticks = 0;
            g_raiseAt = 10;
            EXPECT_FALSE(Run(script));
            EXPECT_EQ(LastError(), "script stopped");
            EXPECT_EQ(g_ticks, 10);
            // Ten passes each reached their ::n++, so the tenth pass finished before the jump back
            // stopped the loop.
            EXPECT_EQ(RootInteger("n"), 10);
            EXPECT_EQ(g_handled, 0);
        }
    }
}

// A thread made before the flag was set stops at its next call all the same.
TEST_F(StopFlag, AThreadMadeBeforeTheFlagStopsAtItsNextCall) {
    // The thread is made while v has no flag, then the flag is set on v alone.
    sq_setstopflag(v, nullptr);
    HSQUIRRELVM thread = sq_newthread(v, 1024);
    sq_setstopflag(v, &g_stop);
    g_raiseAt = 10;
    const char* source = "function f(n) { tick(); f(n + 1); } f(0);";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(thread, source, (SQInteger)strlen(source), "test", SQTrue)));
    sq_pushroottable(thread);
    // The flag was never set on the thread directly, yet its recursive calls stop after the tenth
    // tick.
    EXPECT_TRUE(SQ_FAILED(sq_call(thread, 1, SQFalse, SQTrue)));
    EXPECT_EQ(g_ticks, 10);
    sq_getlasterror(thread);
    const SQChar* text = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(thread, -1, &text)));
    EXPECT_STREQ(text, "script stopped");
    EXPECT_EQ(g_handled, 0);
    // Clears v's stack, where sq_newthread left the thread.
    sq_settop(v, 0);
}

TEST_F(StopFlag, RaisedBeforeACallNothingRuns) {
    // f is defined while the flag is still down.
    ASSERT_TRUE(Run("function f() { tick(); }"));
    g_stop.store(true);
    sq_pushroottable(v);
    sq_pushstring(v, "f", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_pushroottable(v);
    // The flag is up before the call, so f's body never runs and no tick happens.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
    sq_settop(v, 0);
    EXPECT_EQ(g_ticks, 0);
    EXPECT_EQ(LastError(), "script stopped");
    EXPECT_EQ(g_handled, 0);
}

// sq_setstopletsin: with the flag raised the host's call still starts, and only its loop jumps and
// script calls stop, with the same silent error; a native's call back into scripts stays refused.
TEST_F(StopFlag, LetInTheHostsCallStartsAndItsLoopsAndCallsStop) {
    ASSERT_TRUE(Run("function f() { tick(); }"));
    g_stop.store(true);
    sq_setstopletsin(v, SQTrue);
    const struct {
        const char* script;
        int ticks;
    } cases[] = {
        {"tick(); ::reached <- true;", 1},
        {"tick(); ::reached <- true; while (true) tick(); ::caught <- 1;", 2},
        {"::reached <- true; for (local i = 0; i < 1000000; i++) tick(); ::caught <- 1;", 0},
        {"tick(); ::reached <- true; f(); ::caught <- 1;", 1},
        {"::reached <- true; array(100, 0).apply(function(x) { tick(); return x; }); ::caught <- 1;", 0},
        {"::reached <- true; try { while (true) tick(); } catch (e) { ::caught <- e; }", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        g_ticks = 0;
        const bool whole = Run(c.script);
        // Only the scripts that mention caught are meant to stop; the rest run to their end and
        // succeed.
        EXPECT_EQ(whole, std::strstr(c.script, "caught") == nullptr);
        if (!whole) EXPECT_EQ(LastError(), "script stopped");
        EXPECT_EQ(g_ticks, c.ticks);
        EXPECT_TRUE(RootHas("reached"));
        EXPECT_FALSE(RootHas("caught"));
        EXPECT_EQ(g_handled, 0);
        // Lowers the flag just long enough to remove ::reached, so each case starts without it.
        g_stop.store(false);
        ASSERT_TRUE(Run("delete ::reached;"));
        g_stop.store(true);
    }
    sq_setstopletsin(v, SQFalse);
    // With let-in off again, the raised flag refuses the host's call before any statement runs.
    EXPECT_FALSE(Run("::reached <- true;"));
    EXPECT_FALSE(RootHas("reached"));
}

// Down again, or no flag at all: scripts run as before, errors caught and reported as ever.
TEST_F(StopFlag, DownOrUnsetTheVmRunsAsBefore) {
    // Raised at the fifth tick, the flag is up when the loop below starts.
    g_raiseAt = 5;
    EXPECT_FALSE(Run("while (true) tick();"));
    for (const bool unset : {false, true}) {
        SCOPED_TRACE(unset);
        g_stop.store(false);
        // With the pointer cleared, g_raiseAt 3 raises g_stop at the third tick, but the VM no
        // longer reads it and all 1000 ticks run.
        if (unset) sq_setstopflag(v, nullptr);
        // Removes a caught slot left by the previous pass, if there is one.
        ASSERT_TRUE(Run("if (\"caught\" in getroottable()) delete ::caught;"));
        g_ticks = 0;
        g_raiseAt = unset ? 3 : 0;
        EXPECT_TRUE(Run("for (local i = 0; i < 1000; i++) tick(); try { throw \"x\"; } catch (e) { ::caught <- e; }"));
        EXPECT_EQ(g_ticks, 1000);
        EXPECT_TRUE(RootHas("caught"));
        EXPECT_EQ(g_handled, 0);
        EXPECT_FALSE(Run("throw \"reported\";"));
        // A thrown error reaches the error handler exactly once, unlike a stop.
        EXPECT_EQ(g_handled, 1);
        g_handled = 0;
    }
}

} // namespace

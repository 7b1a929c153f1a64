// The C API as a host uses it: release hooks, type tags, quiet lookups, parameter checks,
// metamethod fallbacks from C, handlers and stack information, object words.
#include <gtest/gtest.h>

#include "squirrel/squirrel.h"
#include "squirrel/sqvm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_printed;
std::string g_errPrinted;
std::vector<std::string> g_events;

// Formats the VM's printf-style arguments into a 1024-byte buffer, where vsnprintf cuts anything
// longer, and appends the text to g_printed so a test can compare everything a script printed
// since the last clear.
void CapturePrint(HSQUIRRELVM, const SQChar *fmt, ...) {
    char buf[1024];
    va_list vl;
    va_start(vl, fmt);
    vsnprintf(buf, sizeof(buf), fmt, vl);
    va_end(vl);
    g_printed += buf;
}

// Same as CapturePrint but for the VM's error function;
// PrintAndErrorGoThroughThePrintFunctionsVerbatim expects script text with percent signs, such as
// "e%n%s", to arrive here unchanged.
void CaptureErrorPrint(HSQUIRRELVM, const SQChar *fmt, ...) {
    char buf[1024];
    va_list vl;
    va_start(vl, fmt);
    vsnprintf(buf, sizeof(buf), fmt, vl);
    va_end(vl);
    g_errPrinted += buf;
}

// What the release hooks of a test heard (LogReleases), for the hooks, which get no context.
struct HookLog {
    // The VM the hooks use to call back into script (ReenteringHook), since a release hook
    // receives only the pointer and size.
    HSQUIRRELVM vm;
    // Ids in the order their hooks ran; an instance's id is the integer stored as its user
    // pointer.
    std::vector<int> released;
};
// Set by LogReleases and cleared in TearDown only after sq_close, because closing the VM can still
// run hooks that append here.
HookLog *g_hookLog = nullptr;

// Each test gets a fresh VM with a 1024-slot initial stack and captured print output; the global
// capture strings are cleared first so no text carries over from an earlier test.
class CApi : public ::testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        g_errPrinted.clear();
        g_events.clear();
        v = sq_open(1024);
        sq_setprintfunc(v, CapturePrint, CaptureErrorPrint);
    }
    void TearDown() override {
        // v is null when a test already closed the VM itself
        // (CloseRunsEveryRemainingHookIncludingCycles), so it is not closed twice.
        if (v) sq_close(v);
        g_hookLog = nullptr;  // after the close, whose hooks may still log
    }
    // Starts a log of released hooks, kept until the test's VM is closed, even after a failed assertion.
    HookLog &LogReleases() {
        // The log lives in the fixture rather than on the test's stack, so hooks that run during
        // TearDown's close still write to valid memory after a failed ASSERT has left the test
        // body.
        hooks = HookLog{v, {}};
        g_hookLog = &hooks;
        return hooks;
    }
    // Compiles and runs source with the root table as this; true when both succeed.
    bool Run(const char *source, bool raiseerror = true) {
        // The top is recorded so that the compiled closure, the root table and anything a failed
        // call leaves behind are dropped; locals of the script are then released, which the
        // release-hook tests rely on.
        SQInteger top = sq_gettop(v);
        // A failed compile returns before settop; CompileErrorHandlerIsCalledOnlyWithRaiseError
        // checks that such a failure leaves the stack top at 0.
        if (SQ_FAILED(sq_compilebuffer(v, source, (SQInteger)strlen(source), "test", raiseerror))) return false;
        // The root table is the call's only argument and becomes the script's this.
        sq_pushroottable(v);
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, raiseerror));
        sq_settop(v, top);
        return ok;
    }
    std::string LastError() {
        sq_getlasterror(v);
        const SQChar *s = nullptr;
        // A thrown non-string, for example throw 5, reads as "<not a string>" rather than failing
        // the test here.
        std::string text = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
        sq_pop(v, 1);
        // Clears the error so a later LastError or check does not see this one.
        sq_reseterror(v);
        return text;
    }
    // Registers a native closure in the root table.
    void Register(const char *name, SQFUNCTION f, SQInteger nparams = 0, const char *mask = nullptr) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, f, 0);
        if (nparams != 0 || mask) {
            EXPECT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, nparams, mask)));
        }
        // The name is what stack information reports for the native frame, e.g. "invoke NATIVE -1"
        // in the error handler tests.
        sq_setnativeclosurename(v, -1, name);
        // Stack here is root, name, closure, so -3 is the root table; newslot pops the key and the
        // closure.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
    HSQUIRRELVM v = nullptr;
    HookLog hooks;
};

// ---- release hooks -------------------------------------------------------------------------

SQInteger RecordRelease(SQUserPointer p, SQInteger) {
    g_hookLog->released.push_back((int)(intptr_t)p);
    return 1;
}

// Makes a bare instance of the root-table class "Holder" with the given user pointer and hook.
SQInteger NewHolder(HSQUIRRELVM v) {
    SQInteger id;
    sq_getinteger(v, 2, &id);
    sq_pushroottable(v);
    sq_pushstring(v, "Holder", -1);
    // The script must declare class Holder before calling NewHolder, since the class is looked up
    // by name on each call.
    if (SQ_FAILED(sq_get(v, -2))) return sq_throwerror(v, "no Holder");
    // sq_createinstance makes the instance without running any constructor.
    sq_createinstance(v, -1);
    // The id itself is stored as the pointer value; it points at nothing and is read back only by
    // the hooks and sq_getinstanceup.
    sq_setinstanceup(v, -1, (SQUserPointer)(intptr_t)id);
    sq_setreleasehook(v, -1, RecordRelease);
    return 1;
}

TEST_F(CApi, ReleaseHookRunsWhenLastReferenceGoes) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    // a and b share one instance, so a = null frees nothing; the only remaining reference, local
    // b, goes when Run's settop drops the script's frame.
    ASSERT_TRUE(Run("class Holder {}\n"
                    "local a = NewHolder(1);\n"
                    "local b = a;\n"
                    "a = null;\n"
                    "::mark1 <- 1;\n"));
    // b went out of scope at the end of the call
    EXPECT_EQ(log.released, std::vector<int>({1}));
    // keep holds id 2 and the array in keep2 holds id 3, so both survive the call.
    ASSERT_TRUE(Run("::keep <- NewHolder(2); ::keep2 <- [NewHolder(3)];"));
    EXPECT_EQ(log.released, std::vector<int>({1}));
    // Overwriting the array's only reference releases 3 at once, with no collection.
    ASSERT_TRUE(Run("::keep2[0] = null;"));
    EXPECT_EQ(log.released, std::vector<int>({1, 3}));
    // Deleting the slot drops the last reference to 2, giving the order 1, 3, 2.
    ASSERT_TRUE(Run("delete ::keep;"));
    EXPECT_EQ(log.released, std::vector<int>({1, 3, 2}));
}

SQInteger ReleasedCount(HSQUIRRELVM v) {
    // Lets the script read how many hooks have run at that point of its own execution.
    sq_pushinteger(v, (SQInteger)g_hookLog->released.size());
    return 1;
}
SQInteger PushFirstArgument(HSQUIRRELVM v) {
    // Slot 1 is this, so slot 2 is the first real argument; a copy is pushed and returned.
    sq_push(v, 2);
    return 1;
}
// Returns the current top without pushing: with one argument that is the argument's own slot, with
// none the call returns nothing and yields null.
SQInteger ReturnTopInPlace(HSQUIRRELVM v) { return sq_gettop(v) >= 2 ? 1 : 0; }
SQInteger ReturnNothing(HSQUIRRELVM) { return 0; }

// A native's result replaces its target register: the old value goes at once, the result
// stays whether the native pushed it or returned an argument's own slot.
TEST_F(CApi, NativeResultReplacesItsTargetAndReleasesTheOldValue) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    Register("released", ReleasedCount);
    Register("first", PushFirstArgument);
    Register("inplace", ReturnTopInPlace);
    Register("nothing", ReturnNothing);
    // Traced: first(5) overwrites h, releasing 1 at once ("5 1"); nothing() gives null and
    // releases 2 ("true 2"); inplace and first hand back the same instance 3, so nothing more
    // goes; inplace(7) finally replaces it ("7 3").
    ASSERT_TRUE(Run("class Holder {}\n"
                    "local h = NewHolder(1);\n"
                    "h = first(5); print(h + \" \" + released() + \"\\n\");\n"
                    "h = NewHolder(2);\n"
                    "h = nothing(); print((h == null) + \" \" + released() + \"\\n\");\n"
                    "h = inplace(NewHolder(3)); print(typeof h + \" \" + released() + \"\\n\");\n"
                    "h = inplace(h); h = first(h); print(typeof h + \" \" + released() + \"\\n\");\n"
                    "h = inplace(7); print(h + \" \" + released() + \"\\n\");\n"));
    EXPECT_EQ(g_printed, "5 1\ntrue 2\ninstance 2\ninstance 2\n7 3\n");
    EXPECT_EQ(log.released, std::vector<int>({1, 2, 3}));
}

// Removes itself from the root table while it runs: its frame keeps it alive until it returns.
SQInteger DeleteOwnSlot(HSQUIRRELVM v) {
    sq_pushroottable(v);
    sq_pushstring(v, "selfdelete", -1);
    // Stack is root, name, and deleteslot at -2 pops the key, removing the root's only reference
    // to the closure now running.
    sq_deleteslot(v, -2, SQFalse);
    sq_pop(v, 1);
    sq_pushinteger(v, 42);
    return 1;
}

TEST_F(CApi, NativeRemovingItsOwnSlotFinishesItsCall) {
    Register("selfdelete", DeleteOwnSlot);
    // The call still yields 42, and the slot is gone afterwards, so the output is "42 false".
    ASSERT_TRUE(Run("function f() {\n"
                    "  local x = selfdelete();\n"
                    "  return x + \" \" + (\"selfdelete\" in getroottable());\n"
                    "}\n"
                    "print(f() + \"\\n\");\n"));
    EXPECT_EQ(g_printed, "42 false\n");
}

// The VM keeps no hidden reference to the last value a script read once the
// script has returned to the host.
TEST_F(CApi, ReleaseHookIsNotDelayedByTheLastValueReadBeforeReturning) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    // Both values are also held by the locals read and inner until Run's settop, after which only
    // the root slots hold them.
    ASSERT_TRUE(Run("class Holder {}\n"
                    "::keep <- NewHolder(4);\n"
                    "::table <- { h = NewHolder(5) };\n"
                    "local read = ::keep;\n"
                    "local inner = ::table.h;\n"));
    sq_pushroottable(v);
    sq_pushstring(v, "keep", -1);
    // Stack is root and key; the delete pops the key and leaves the root table for the second
    // delete, and the hook for 4 runs inside this call.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, -2, SQFalse)));
    EXPECT_EQ(log.released, std::vector<int>({4}));
    sq_pushstring(v, "table", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, -2, SQFalse)));
    // Drops the root table left by the two deletes.
    sq_pop(v, 1);
    EXPECT_EQ(log.released, std::vector<int>({4, 5}));
}

TEST_F(CApi, ReleaseHookOfHeldObjectRunsAtSqRelease) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    ASSERT_TRUE(Run("class Holder {}"));
    // 20 is the length of "return NewHolder(7);".
    ASSERT_EQ(SQ_OK, sq_compilebuffer(v, "return NewHolder(7);", 20, "t", SQTrue));
    sq_pushroottable(v);
    // With retval true the result is pushed above the closure, which stays; the pop of 2 below
    // removes both.
    ASSERT_EQ(SQ_OK, sq_call(v, 1, SQTrue, SQTrue));
    HSQOBJECT held;
    sq_resetobject(&held);
    sq_getstackobj(v, -1, &held);
    // The handle now holds its own reference, which is the count of 1 checked next, so popping the
    // stack does not free the instance.
    sq_addref(v, &held);
    EXPECT_EQ(sq_getrefcount(v, &held), 1u);
    sq_pop(v, 2);
    EXPECT_TRUE(log.released.empty());
    // sq_release drops the handle's reference, which is the last one, and the hook for 7 runs
    // inside it.
    EXPECT_TRUE(sq_release(v, &held));
    EXPECT_EQ(log.released, std::vector<int>({7}));
}

// A hook that re-enters the VM: it calls the script function "onRelease" with its pointer.
SQInteger ReenteringHook(SQUserPointer p, SQInteger) {
    // The VM comes from the global log because the hook receives only the pointer and size.
    HSQUIRRELVM v = g_hookLog->vm;
    g_hookLog->released.push_back((int)(intptr_t)p);
    // The top is saved and restored so the re-entrant call leaves the stack of whatever code was
    // releasing the object exactly as it found it.
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "onRelease", -1);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_pushroottable(v);
        sq_pushinteger(v, (SQInteger)(intptr_t)p);
        // raiseerror is true, so a failing onRelease goes to the VM's error handler; its result is
        // dropped by the settop below.
        sq_call(v, 2, SQFalse, SQTrue);
    }
    sq_settop(v, top);
    return 1;
}

// Like NewHolder but its instances get ReenteringHook; sq_get's result is not checked, so the
// script must define Holder first.
SQInteger NewReentrant(HSQUIRRELVM v) {
    SQInteger id;
    sq_getinteger(v, 2, &id);
    sq_pushroottable(v);
    sq_pushstring(v, "Holder", -1);
    sq_get(v, -2);
    sq_createinstance(v, -1);
    sq_setinstanceup(v, -1, (SQUserPointer)(intptr_t)id);
    sq_setreleasehook(v, -1, ReenteringHook);
    return 1;
}

TEST_F(CApi, ReleaseHookMayCallBackIntoTheVm) {
    HookLog &log = LogReleases();
    Register("NewReentrant", NewReentrant, 2, ".i");
    // Each handler makes and drops a new object whose hook runs inside the first one.
    ASSERT_TRUE(Run("class Holder {}\n"
                    "::seen <- [];\n"
                    "function onRelease(id) { ::seen.append(id); if (id < 200) { ::last <- NewReentrant(id + 100); ::last = null; } }\n"
                    "local a = NewReentrant(1);\n"
                    "a = null;\n"
                    "::t <- { x = NewReentrant(2) };\n"
                    "::t.x = 5;\n"
                    "foreach (id in ::seen) print(id + \" \");\n"));
    EXPECT_EQ(g_printed, "1 101 201 2 102 202 ");
    EXPECT_EQ(log.released, std::vector<int>({1, 101, 201, 2, 102, 202}));
    // Every nested hook restored the stack, so nothing is left over at the host level.
    EXPECT_EQ(sq_gettop(v), 0);
    EXPECT_TRUE(Run("::ok <- 1;"));
}

// A tail call's argument replaces the last reference to an object whose hook sets a debug hook:
// the arguments after it still arrive, and the hook hears the callee's call and return.
TEST_F(CApi, ReleaseHookDuringATailCallsArgumentsMaySetTheDebugHook) {
    HookLog &log = LogReleases();
    Register("NewReentrant", NewReentrant, 2, ".i");
    // callee(5, 6) gives 11; the debug hook is set inside onRelease, so the first event it hears
    // is onRelease's own return, and the later ones are named callee; setdebughook(null) stops the
    // recording before the print.
    ASSERT_TRUE(Run("class Holder {}\n"
                    "::events <- [];\n"
                    "function hook(type, source, line, funcname) {\n"
                    "  if (type == 'c' || type == 'r') ::events.append(type.tochar() + \" \" + funcname);\n"
                    "}\n"
                    "function onRelease(id) { setdebughook(hook); }\n"
                    "function callee(x, y) { return x + y; }\n"
                    "function caller(h, x, y) { return callee(x, y); }\n"
                    "local r = caller(NewReentrant(1), 5, 6);\n"
                    "setdebughook(null);\n"
                    "print(r + \":\");\n"
                    "foreach (e in ::events) print(\" \" + e);\n"));
    // Only the holder passed as caller's first argument was made, and it is released during the
    // call.
    EXPECT_EQ(log.released, std::vector<int>({1}));
    EXPECT_EQ(g_printed, "11: r onRelease c callee r callee r callee");
}

// A return releases the registers above the caller's top from the top down, each hook running
// at once; hooks that call back into the VM and grow its stacks (a deep recursion) leave the
// result in the caller's register, whichever step of the return they run at: a register, the
// callee itself, a closed outer's last holder, the caller's register overwritten.
TEST_F(CApi, ReturnReleasesRegistersTopDownWhileHooksGrowTheStacks) {
    LogReleases();
    Register("NewReentrant", NewReentrant, 2, ".i");
    // Each hook prints its id and runs depth(300), a recursion whose frames each hold a
    // one-element array, so the VM's stacks grow while a return is in progress; the printed sums
    // check that the result still reaches the caller.
    ASSERT_TRUE(Run("class Holder {}\n"
                    "function depth(n) { local pad = [n]; return n == 0 ? 0 : 1 + depth(n - 1); }\n"
                    "function onRelease(id) { print(id + \" \"); depth(300); }\n"
                    "function three() { local a = NewReentrant(1), b = NewReentrant(2), c = NewReentrant(3);\n"
                    "  local keep = [7]; return keep; }\n"
                    "function run(f) { local r = f(); return r[0] + 1; }\n"
                    "print(run(three) + \"\\n\");\n"
                    "print(three.call(this)[0] + \"\\n\");\n"
                    "local h = {};\n"
                    "function makeOnce() { local guard = NewReentrant(5);\n"
                    "  return function() { local a = NewReentrant(4); h.once = null; return guard ? [8] : null; }; }\n"
                    "h.once <- makeOnce();\n"
                    "function callOnce() { local r = h.once(); return r[0] + 1; }\n"
                    "print(callOnce() + \"\\n\");\n"
                    "function makeTrapped() { local guard = NewReentrant(10);\n"
                    "  return function() { local a = NewReentrant(9); try { h.trapped = null; return guard ? [11] : null; } catch (e) {} }; }\n"
                    "h.trapped <- makeTrapped();\n"
                    "function callTrapped() { local r = h.trapped(); return r[0] + 1; }\n"
                    "print(callTrapped() + \"\\n\");\n"
                    "local get = null;\n"
                    "function capturing() { local n = NewReentrant(6); local b = NewReentrant(7);\n"
                    "  get = function() { return n; }; return [9]; }\n"
                    "print(run(capturing) + \"\\n\");\n"
                    "get = null;\n"
                    "print(\"\\n\");\n"
                    "function over() { local r = NewReentrant(8); r = three(); return r[0]; }\n"
                    "print(over() + \"\\n\");\n"))
        << LastError();
    // The last number on each line is the returned value: 7 + 1 = 8, 7 from call, 8 + 1 = 9, 11 +
    // 1 = 12, 9 + 1 = 10, and 7 from over; 6 goes only at get = null, since the closure kept n
    // alive; the ids before each number are the hooks in the order the test expects.
    EXPECT_EQ(g_printed,
              "3 1 2 8\n"
              "2 1 3 7\n"
              "5 4 9\n"
              "10 9 12\n"
              "7 10\n"
              "6 \n"
              "2 1 3 8 7\n");
    // Every hook, including the deep recursions, restored the stack to empty.
    EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(CApi, CloseRunsEveryRemainingHookIncludingCycles) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    // 1 is held by the root, 2 by a table that contains itself and 3 by an array that contains
    // itself, so the last two are cycles no reference count reaches zero on.
    ASSERT_TRUE(Run("class Holder {}\n"
                    "::kept <- NewHolder(1);\n"
                    "local t = {}; t.self <- t; t.h <- NewHolder(2);\n"
                    "local a = [NewHolder(3)]; a.append(a);\n"));
    EXPECT_TRUE(log.released.empty());
    // The root table pushed here checks that closing with values still on the stack also releases
    // them.
    sq_pushroottable(v);  // left on the stack on purpose
    sq_close(v);
    // Null tells TearDown the VM is already closed.
    v = nullptr;
    std::vector<int> released = log.released;
    // Sorted because the test requires only that every hook ran, not their order.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, std::vector<int>({1, 2, 3}));
}

TEST_F(CApi, CollectGarbageRunsHooksOfCycles) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    ASSERT_TRUE(Run("class Holder {}\n"
                    "local t = {}; t.self <- t; t.h <- NewHolder(4);\n"));
    EXPECT_TRUE(log.released.empty());
    // The cycle around id 4 is not freed by the frame's end, only by the collection, which reports
    // at least one object freed.
    EXPECT_GE(sq_collectgarbage(v), 1);
    EXPECT_EQ(log.released, std::vector<int>({4}));
}

// bindenv holds its environment weakly: an object holding a function bound to itself is freed
// when its last outside reference goes, with no collection, and a bound function keeps nothing
// alive.
TEST_F(CApi, BindenvHoldsItsEnvironmentWeakly) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    // Held strongly, each would be a cycle (object -> bound function -> object) that only a
    // collection frees; held weakly, each goes when the script's frame does.
    ASSERT_TRUE(Run("class Holder { f = null; }\n"
                    "local t = { h = NewHolder(1) };\n"
                    "t.f <- function() { return h != null; }.bindenv(t);\n"
                    "t.f();\n"
                    "local i = NewHolder(2);\n"
                    "i.f = function() { return this != null; }.bindenv(i);\n"
                    "i.f();\n"
                    "local n = { h = NewHolder(3) };\n"
                    "n.f <- type.bindenv(n);\n"
                    "n.f(1);\n"));
    std::vector<int> released = log.released;
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, std::vector<int>({1, 2, 3}));
    // Nothing was left for the collector, which confirms no cycle formed through the bound
    // functions.
    EXPECT_EQ(sq_collectgarbage(v), 0);
}

SQInteger UserdataHook(SQUserPointer p, SQInteger size) {
    // Encodes size and contents into one id, e.g. a 4-byte block holding 9 gives 4 * 1000 + 9 =
    // 4009.
    g_hookLog->released.push_back((int)size * 1000 + *(int *)p);
    return 1;
}

TEST_F(CApi, UserdataHookGetsItsBlockAndSize) {
    HookLog &log = LogReleases();
    // sq_newuserdata returns the block it pushed, filled here before the hook is set on the value
    // on top.
    int *block = (int *)sq_newuserdata(v, sizeof(int));
    *block = 9;
    sq_setreleasehook(v, -1, UserdataHook);
    // The pop drops the only reference, so the hook runs at once with the block and its size.
    sq_pop(v, 1);
    EXPECT_EQ(log.released, std::vector<int>({(int)sizeof(int) * 1000 + 9}));
}

// ---- type tags ---------------------------------------------------------------------------

int g_tagBase, g_tagDerived, g_tagOther;

TEST_F(CApi, GetInstanceUpChecksTypeTagsAndAcceptsBaseClasses) {
    // Builds base (slot 1), derived from it (slot 2) and an instance of derived (slot 3); sq_push
    // duplicates the base because sq_newclass with a base consumes the value on top.
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &g_tagBase);
    sq_push(v, -1);
    sq_newclass(v, SQTrue);  // derived from the class on top
    sq_settypetag(v, -1, &g_tagDerived);
    sq_createinstance(v, -1);
    int payload = 0;
    sq_setinstanceup(v, -1, &payload);

    SQUserPointer p = nullptr;
    EXPECT_EQ(sq_getinstanceup(v, -1, &p, &g_tagDerived), SQ_OK);
    EXPECT_EQ(p, &payload);
    p = nullptr;
    // The base class's tag is accepted too, because the check walks up from the instance's class.
    EXPECT_EQ(sq_getinstanceup(v, -1, &p, &g_tagBase), SQ_OK);
    EXPECT_EQ(p, &payload);
    p = nullptr;
    // A null tag skips the tag check and only requires an instance.
    EXPECT_EQ(sq_getinstanceup(v, -1, &p, nullptr), SQ_OK);
    EXPECT_EQ(p, &payload);

    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &g_tagOther)));
    EXPECT_EQ(LastError(), "invalid type tag");

    // An integer on top, slot 4, which later makes -2 the instance again.
    sq_pushinteger(v, 3);
    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &g_tagBase)));
    EXPECT_EQ(LastError(), "the object is not a class instance");
    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, nullptr)));
    EXPECT_EQ(LastError(), "the object is not a class instance");
    // A failed check only sets the error: nothing was raised, the stack is unchanged.
    EXPECT_EQ(sq_gettop(v), 4);

    SQUserPointer tag = nullptr;
    // The instance at -2 reports its own class's tag, the derived one.
    EXPECT_EQ(sq_gettypetag(v, -2, &tag), SQ_OK);
    EXPECT_EQ(tag, &g_tagDerived);
}

// ---- quiet lookups -----------------------------------------------------------------------

int g_handlerCalls = 0;
// Counts handler calls so the quiet-lookup tests can show that a failed sq_get never raises.
SQInteger CountingErrorHandler(HSQUIRRELVM) {
    g_handlerCalls++;
    return 0;
}

TEST_F(CApi, GetOfMissingKeyFailsQuietly) {
    g_handlerCalls = 0;
    // sq_seterrorhandler takes the closure off the stack, so the new table is the only value on
    // it.
    sq_newclosure(v, CountingErrorHandler, 0);
    sq_seterrorhandler(v);
    sq_newtable(v);
    SQInteger top = sq_gettop(v);
    sq_pushstring(v, "missing", -1);
    // A missing key fails, pops the key and leaves the table on top.
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
    EXPECT_EQ(g_handlerCalls, 0);

    // Same on an instance whose _get throws null (a clean miss) and on an array out of range.
    ASSERT_TRUE(Run("class Quiet { function _get(k) { throw null; } }\n::q <- Quiet();"));
    sq_pushroottable(v);
    sq_pushstring(v, "q", -1);
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    top = sq_gettop(v);
    sq_pushstring(v, "nothing", -1);
    // _get throwing null counts as a miss: the get fails without calling the handler.
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(sq_gettype(v, -1), OT_INSTANCE);

    sq_newarray(v, 2);
    top = sq_gettop(v);
    sq_pushinteger(v, 5);
    // Index 5 past the two-element array also fails quietly.
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(g_handlerCalls, 0);
    // The VM still works afterwards.
    EXPECT_TRUE(Run("::z <- 1;"));
}

TEST_F(CApi, GetFindsDelegatesAndDefaultDelegates) {
    ASSERT_TRUE(Run("::d <- { shared = 4 }; ::t <- {}.setdelegate(::d);"));
    sq_pushroottable(v);
    sq_pushstring(v, "t", -1);
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    sq_pushstring(v, "shared", -1);
    // The key is not in t itself and is found through its delegate d, giving 4.
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    SQInteger i = 0;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 4);
    sq_pop(v, 1);
    sq_pushstring(v, "len", -1);
    // len is not in the table or its delegate; it comes from the table default delegate as a
    // native closure.
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE);
    sq_pushstring(v, "shared", -1);
    // Stack is root, t, len, key, so -3 is t; a raw get does not look through delegates and fails.
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, -3)));
}

// ---- parameter checks ----------------------------------------------------------------------

SQInteger ReturnArgCount(HSQUIRRELVM v) {
    // The top counts this plus the arguments, so f(1) returns 2; the tests read the printed count
    // as proof the call got through.
    sq_pushinteger(v, sq_gettop(v));
    return 1;
}

TEST_F(CApi, ParamCheckCountsAndTypemaskMessages) {
    // A positive count includes this, so exact2 takes exactly one argument; -2 means at least two
    // values, this included; SQ_MATCHTYPEMASKSTRING takes the count from the mask.
    Register("exact2", ReturnArgCount, 2, nullptr);
    Register("atleast2", ReturnArgCount, -2, nullptr);
    // Here the count is 3: this (any), a number and a string or null; the space in the mask is
    // skipped, as InvalidTypemaskIsRejected shows.
    Register("frommask", ReturnArgCount, SQ_MATCHTYPEMASKSTRING, ".n s|o");
    // The mask covers only this and the first argument, so the second argument of shortmask may be
    // any type.
    Register("shortmask", ReturnArgCount, 3, ".s");
    Register("floatonly", ReturnArgCount, 2, ".f");
    Register("intonly", ReturnArgCount, 2, ".i");
    Register("thirdstring", ReturnArgCount, 3, "..s");
    // Parameters in the messages are numbered from this as 0; the last two calls show that a bound
    // environment does not skip the check.
    ASSERT_TRUE(Run(
        "function attempt(f) { try { return f(); } catch (e) { return e; } }\n"
        "print(attempt(function() { return exact2(1); }) + \"\\n\");\n"
        "print(attempt(function() { return exact2(); }) + \"\\n\");\n"
        "print(attempt(function() { return exact2(1, 2); }) + \"\\n\");\n"
        "print(attempt(function() { return atleast2(); }) + \"\\n\");\n"
        "print(attempt(function() { return atleast2(1, 2, 3); }) + \"\\n\");\n"
        "print(attempt(function() { return frommask(1.5, \"a\"); }) + \"\\n\");\n"
        "print(attempt(function() { return frommask(1, null); }) + \"\\n\");\n"
        "print(attempt(function() { return frommask(1); }) + \"\\n\");\n"
        "print(attempt(function() { return frommask(\"x\", \"a\"); }) + \"\\n\");\n"
        "print(attempt(function() { return frommask(1, 2); }) + \"\\n\");\n"
        "print(attempt(function() { return shortmask(\"a\", 5); }) + \"\\n\");\n"
        "print(attempt(function() { return shortmask(5, 5); }) + \"\\n\");\n"
        "print(attempt(function() { return floatonly(1); }) + \"\\n\");\n"
        "print(attempt(function() { return intonly(1.0); }) + \"\\n\");\n"
        "print(attempt(function() { return intonly({}); }) + \"\\n\");\n"
        "print(attempt(function() { return thirdstring(1, \"a\"); }) + \"\\n\");\n"
        "print(attempt(function() { return thirdstring(1, 2); }) + \"\\n\");\n"
        "print(attempt(function() { return floatonly.bindenv({})(1); }) + \"\\n\");\n"
        "print(attempt(function() { return floatonly.bindenv({})(1.5); }) + \"\\n\");\n"));
    EXPECT_EQ(g_printed,
              "2\n"
              "wrong number of parameters\n"
              "wrong number of parameters\n"
              "wrong number of parameters\n"
              "4\n"
              "3\n"
              "3\n"
              "wrong number of parameters\n"
              "parameter 1 has an invalid type 'string' ; expected: 'integer|float'\n"
              "parameter 2 has an invalid type 'integer' ; expected: 'null|string'\n"
              "3\n"
              "parameter 1 has an invalid type 'integer' ; expected: 'string'\n"
              "parameter 1 has an invalid type 'integer' ; expected: 'float'\n"
              "parameter 1 has an invalid type 'float' ; expected: 'integer'\n"
              "parameter 1 has an invalid type 'table' ; expected: 'integer'\n"
              "3\n"
              "parameter 2 has an invalid type 'integer' ; expected: 'string'\n"
              "parameter 1 has an invalid type 'integer' ; expected: 'float'\n"
              "2\n");
}

// A native called from a script has each argument checked against its mask, whatever its place:
// the first masks all at once, the ones past them one by one; past the masks an argument takes any
// type. The masks a call checks at once are the closure's first ones, any type past the checked.
TEST_F(CApi, EveryArgumentIsCheckedAgainstItsMaskWhateverItsPlace) {
    // Each row registers one native, runs every argument list in calls and compares the printed
    // results with printed.
    const struct {
        const char *name;
        SQInteger nparams;
        const char *mask;
        const char *calls;  // the argument lists tried, one per line
        const char *printed;
    } natives[] = {
        {"one", 2, ".i", "1\n\"a\"", "2\nparameter 1 has an invalid type 'string' ; expected: 'integer'\n"},
        {"three", 4, ".ifs", "1, 2.0, \"a\"\n1, 2.0, 3\n1, \"x\", \"a\"",
         "4\nparameter 3 has an invalid type 'integer' ; expected: 'string'\n"
         "parameter 2 has an invalid type 'string' ; expected: 'float'\n"},
        {"four", 5, ".ifsb", "1, 2.0, \"a\", true\n1, 2.0, \"a\", 1",
         "5\nparameter 4 has an invalid type 'integer' ; expected: 'bool'\n"},
        {"five", 6, ".ifsba", "1, 2.0, \"a\", true, []\n1, 2.0, \"a\", true, {}\n\"a\", 2.0, \"a\", true, []",
         "6\nparameter 5 has an invalid type 'table' ; expected: 'array'\n"
         "parameter 1 has an invalid type 'string' ; expected: 'integer'\n"},
        {"dots", 4, "..i.", "null, 1, {}\nnull, \"a\", 1", "4\nparameter 2 has an invalid type 'string' ; expected: 'integer'\n"},
        {"fewermasks", 4, ".i", "1, \"a\", {}\n\"a\", 1, 2",
         "4\nparameter 1 has an invalid type 'string' ; expected: 'integer'\n"},
        {"thisarray", 2, "ai", "1", "parameter 0 has an invalid type 'table' ; expected: 'array'\n"},
    };
    // Each native gets its own name, so registering one row does not change an earlier row's
    // native.
    for (const auto &native : natives) {
        Register(native.name, ReturnArgCount, native.nparams, native.mask);
        std::string source = "function attempt(f) { try { return f(); } catch (e) { return e; } }\n";
        std::string calls = native.calls;
        // Splits calls at newlines; start <= size lets the last line, which has no newline, run
        // too, and min turns npos into the string's end.
        for (size_t start = 0; start <= calls.size();) {
            size_t end = std::min(calls.find('\n', start), calls.size());
            source += std::string("print(attempt(function() { return ") + native.name + "(" +
                      calls.substr(start, end - start) + "); }) + \"\\n\");\n";
            start = end + 1;
        }
        g_printed.clear();
        ASSERT_TRUE(Run(source.c_str())) << native.name;
        EXPECT_EQ(g_printed, native.printed) << native.name;

        sq_pushroottable(v);
        sq_pushstring(v, native.name, -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        HSQOBJECT closure;
        sq_getstackobj(v, -1, &closure);
        // Reaches the native closure's internal fields to check which masks it keeps for checking
        // all at once.
        const SQNativeClosure *nc = _nativeclosure(closure);
        // The number of masks in use is the shorter of the count and the mask list, e.g.
        // "fewermasks" with nparams 4 and ".i" gives 2.
        SQInteger checked = std::min<SQInteger>(native.nparams, (SQInteger)nc->_typecheck.size());
        for (SQInteger i = 0; i < SQNativeClosure::kPlainMasks; i++)
            EXPECT_EQ(nc->_plainmasks[i], i < checked ? nc->_typecheck[(size_t)i] : -1) << native.name << " " << i;
        sq_pop(v, 2);
    }
}

// The closure's check set again after calls with the old one: the next call takes the new one.
// The same masks on a call the loop makes itself (not a tail call, the result kept): every one
// of the first four arguments is checked, a wrong type at any place raises its message.
TEST_F(CApi, EveryArgumentOfACallInTheLoopIsCheckedAgainstItsMask) {
    // Per the comments, three's masks fit in what is checked at once while four has one mask past
    // it.
    Register("three", ReturnArgCount, 4, ".ifs");  // masks the call checks at once
    Register("four", ReturnArgCount, 5, ".ifsb");  // one more: checked one by one
    g_printed.clear();
    // Row by row the wrong type moves from place 1 to 4; three takes only the first three values,
    // so the last row passes three and fails only four.
    ASSERT_TRUE(Run("local args = [[1, 2.0, \"a\", true], [\"x\", 2.0, \"a\", true], [1, 2, \"a\", true],\n"
                    "             [1, 2.0, 3, true], [1, 2.0, \"a\", 1]];\n"
                    "foreach (a in args) {\n"
                    "  try { local r = three(a[0], a[1], a[2]); print(r + \" \"); }\n"
                    "  catch (e) print(e + \" \");\n"
                    "  try { local r = four(a[0], a[1], a[2], a[3]); print(r + \"\\n\"); }\n"
                    "  catch (e) print(e + \"\\n\");\n"
                    "}\n"));
    EXPECT_EQ(g_printed,
              "4 5\n"
              "parameter 1 has an invalid type 'string' ; expected: 'integer' "
              "parameter 1 has an invalid type 'string' ; expected: 'integer'\n"
              "parameter 2 has an invalid type 'integer' ; expected: 'float' "
              "parameter 2 has an invalid type 'integer' ; expected: 'float'\n"
              "parameter 3 has an invalid type 'integer' ; expected: 'string' "
              "parameter 3 has an invalid type 'integer' ; expected: 'string'\n"
              "4 parameter 4 has an invalid type 'integer' ; expected: 'bool'\n");
}

TEST_F(CApi, ParamCheckSetAgainAppliesToTheNextCall) {
    Register("counted", ReturnArgCount, 2, ".i");
    // The loop calls the same site twice so a check changed later is tested on a call site that
    // has already run.
    const char *attempts = "function attempt(f) { try { return f(); } catch (e) { return e; } }\n"
                           "for (local i = 0; i < 2; i++)\n"
                           "  print(attempt(function() { return counted(1); }) + \"\\n\");\n"
                           "print(attempt(function() { return counted(1, \"a\"); }) + \"\\n\");\n";
    ASSERT_TRUE(Run(attempts));
    // counted takes exactly one argument, so the two-argument call fails the count.
    EXPECT_EQ(g_printed, "2\n2\nwrong number of parameters\n");
    const struct {
        SQInteger nparams;
        const char *mask;
        const char *printed;
    } checks[] = {
        {3, "..s", "wrong number of parameters\nwrong number of parameters\n3\n"},
        {-2, "..i", "2\n2\nparameter 2 has an invalid type 'string' ; expected: 'integer'\n"},
        {SQ_MATCHTYPEMASKSTRING, ".f", "parameter 1 has an invalid type 'integer' ; expected: 'float'\n"
                                       "parameter 1 has an invalid type 'integer' ; expected: 'float'\n"
                                       "wrong number of parameters\n"},
        {0, nullptr, "2\n2\n3\n"},
    };
    for (const auto &check : checks) {
        sq_pushroottable(v);
        sq_pushstring(v, "counted", -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        // Stack is root and the closure, so the check is set on the closure on top.
        EXPECT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, check.nparams, check.mask)));
        sq_pop(v, 2);
        g_printed.clear();
        ASSERT_TRUE(Run(attempts));
        EXPECT_EQ(g_printed, check.printed) << check.nparams;
    }
}

// Pushes the name in `this` and the values above the arguments (the free variables, the last
// pushed first) as one string.
SQInteger DescribeThisAndFreeVariables(HSQUIRRELVM v) {
    std::string text;
    sq_pushstring(v, "name", -1);
    // Slot 1 is this; a raw get for "name" replaces the pushed key with the value when found, and
    // a this without it gives an empty name.
    if (SQ_SUCCEEDED(sq_rawget(v, 1))) {
        const SQChar *name = "";
        sq_getstring(v, -1, &name);
        text = name;
        sq_pop(v, 1);
    }
    // Slot 2 is the one argument the check allows, so everything from 3 up is a free variable;
    // withfree, made with 7 then 8 pushed, reads "8 7".
    for (SQInteger i = 3; i <= sq_gettop(v); ++i) {
        SQInteger n = 0;
        sq_getinteger(v, i, &n);
        text += " " + std::to_string(n);
    }
    sq_pushstring(v, text.c_str(), -1);
    return 1;
}

TEST_F(CApi, NativeCallsFromScriptGetTheirEnvironmentAndFreeVariables) {
    sq_pushroottable(v);
    sq_pushstring(v, "describe", -1);
    sq_newclosure(v, DescribeThisAndFreeVariables, 0);
    // Requires exactly one argument besides this, so the free variables above it are not taken as
    // arguments.
    sq_setparamscheck(v, 2, nullptr);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "withfree", -1);
    sq_pushinteger(v, 7);
    sq_pushinteger(v, 8);
    sq_newclosure(v, DescribeThisAndFreeVariables, 2);
    sq_setparamscheck(v, 2, nullptr);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    ASSERT_TRUE(Run("name <- \"root\";\n"
                    "local env = { name = \"env\" };\n"
                    "for (local i = 0; i < 2; i++) {\n"
                    "  print(describe(1) + \"|\" + describe.bindenv(env)(1) + \"|\" + withfree(1) + \"|\" +\n"
                    "        withfree.bindenv(env)(1) + \"\\n\");\n"
                    "}\n"));
    // bindenv changes only this, seen as "env", while the free variables stay; both loop rounds
    // must print the same line.
    EXPECT_EQ(g_printed, "root|env|root 8 7|env 8 7\nroot|env|root 8 7|env 8 7\n");
}

struct MaskCase {
    const char *letter;
    const char *goodValue;
    const char *typeName;
};

TEST_F(CApi, EveryTypemaskLetterAcceptsItsTypeAndNamesIt) {
    // Each letter with a value of its type and the name its rejection message uses; c accepts
    // script and native functions, hence "function|function".
    const MaskCase cases[] = {
        {"o", "null", "null"},
        {"i", "1", "integer"},
        {"f", "1.5", "float"},
        {"s", "\"s\"", "string"},
        {"t", "{}", "table"},
        {"a", "[]", "array"},
        {"u", "::ud", "userdata"},
        {"c", "print", "function|function"},
        {"g", "::gen", "generator"},
        {"p", "::up", "userpointer"},
        {"v", "::newthread(print)", "thread"},
        {"x", "::inst", "instance"},
        {"y", "::Cls", "class"},
        {"b", "true", "bool"},
    };
    // Userdata and user pointer values cannot be written in script, so they are placed in the root
    // table as ::ud and ::up first.
    sq_pushroottable(v);
    sq_pushstring(v, "ud", -1);
    sq_newuserdata(v, 4);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "up", -1);
    sq_pushuserpointer(v, (SQUserPointer)&g_tagBase);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    ASSERT_TRUE(Run("class Cls {} ::inst <- Cls(); function g() { yield 1; } ::gen <- g();"));
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.letter);
        std::string mask = std::string(".") + c.letter;
        // Registering again replaces the root slot, so each round checks only the current letter.
        Register("checked", ReturnArgCount, 2, mask.c_str());
        g_printed.clear();
        std::string good = std::string("print(checked(") + c.goodValue + "));";
        EXPECT_TRUE(Run(good.c_str()));
        EXPECT_EQ(g_printed, "2");
        g_printed.clear();
        // Every letter rejects a value of another type with its own name in the message.
        const char *other = std::strcmp(c.letter, "b") == 0 ? "0" : "false";
        std::string bad = std::string("try { checked(") + other + "); } catch (e) { print(e); }";
        EXPECT_TRUE(Run(bad.c_str()));
        std::string otherType = std::strcmp(c.letter, "b") == 0 ? "integer" : "bool";
        EXPECT_EQ(g_printed, "parameter 1 has an invalid type '" + otherType + "' ; expected: '" + c.typeName + "'");
    }
}

TEST_F(CApi, InvalidTypemaskIsRejected) {
    sq_newclosure(v, ReturnArgCount, 0);
    // An unknown letter and a trailing | with nothing after it are refused.
    EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 2, ".z")));
    EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 2, ".i|")));
    // The space is skipped, leaving the valid mask ".i".
    EXPECT_EQ(sq_setparamscheck(v, 2, ". i"), SQ_OK);
}

// ---- metamethod fallbacks from C ---------------------------------------------------------

int g_setCalls = 0;
SQInteger NativeSet(HSQUIRRELVM v) {
    const SQChar *key;
    // Stack is this, key and value; the ".s" check set on _set ensures the key is a string.
    sq_getstring(v, 2, &key);
    // SQ_ERROR with no thrown value is taken as a miss, which the caller reports as a missing
    // index, not as the native's own error.
    if (std::strcmp(key, "x") != 0) return SQ_ERROR;  // no error text: a clean miss
    g_setCalls++;
    sq_pushstring(v, "stored", -1);
    sq_push(v, 3);
    // rawset on the instance at slot 1 pops the pushed key and the value copy, storing into the
    // declared member "stored".
    sq_rawset(v, 1);
    return 0;
}
SQInteger NativeGet(HSQUIRRELVM v) {
    const SQChar *key;
    sq_getstring(v, 2, &key);
    // A thrown string is passed on as the error itself, unlike the plain miss below.
    if (std::strcmp(key, "fail") == 0) return sq_throwerror(v, "bad member");
    if (std::strcmp(key, "x") != 0) return SQ_ERROR;
    sq_pushstring(v, "stored", -1);
    // rawget replaces the key with the member's value, which the returned 1 hands back.
    sq_rawget(v, 1);
    return 1;
}

TEST_F(CApi, GetAndSetFallBackToNativeMetamethodsOnInstances) {
    g_setCalls = 0;
    g_handlerCalls = 0;
    sq_newclosure(v, CountingErrorHandler, 0);
    sq_seterrorhandler(v);
    // Stack after the handler is set: the class at 1, whose members are added before the instance
    // is created since instantiating locks the class.
    sq_newclass(v, SQFalse);
    sq_pushstring(v, "stored", -1);
    sq_pushnull(v);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "_set", -1);
    sq_newclosure(v, NativeSet, 0);
    sq_setparamscheck(v, 3, ".s");
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "_get", -1);
    sq_newclosure(v, NativeGet, 0);
    sq_newslot(v, -3, SQFalse);
    sq_createinstance(v, -1);
    // top is 2: the class and the instance.
    SQInteger top = sq_gettop(v);

    sq_pushstring(v, "x", -1);
    sq_pushinteger(v, 42);
    // x is not a declared member, so the set goes to _set, which stores 42 in "stored".
    EXPECT_EQ(sq_set(v, -3), SQ_OK);
    EXPECT_EQ(g_setCalls, 1);
    EXPECT_EQ(sq_gettop(v), top);

    sq_pushstring(v, "x", -1);
    // The get of x also misses the members and reaches _get, which returns the stored 42.
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    SQInteger i = 0;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 42);
    sq_pop(v, 1);

    // Undeclared member, _set misses: fails, stack restored.
    sq_pushstring(v, "y", -1);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));
    EXPECT_EQ(sq_gettop(v), top);
    sq_pushstring(v, "y", -1);
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettop(v), top);
    // A string error from _get propagates as the error.
    sq_pushstring(v, "fail", -1);
    // The thrown text becomes the last error, still without calling the error handler.
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(LastError(), "bad member");
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(g_handlerCalls, 0);

    // The same instance from script.
    sq_pushroottable(v);
    sq_pushstring(v, "obj", -1);
    sq_push(v, top);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // From script a miss in either metamethod is reported as "the index 'q' does not exist", while
    // _get's own thrown text passes through unchanged.
    ASSERT_TRUE(Run("::obj.x = 7; print(::obj.x);\n"
                    "try { ::obj.q = 1; } catch (e) { print(\" \" + e); }\n"
                    "try { print(::obj.q); } catch (e) { print(\" \" + e); }\n"
                    "try { print(::obj.fail); } catch (e) { print(\" \" + e); }\n"));
    EXPECT_EQ(g_printed, "7 the index 'q' does not exist the index 'q' does not exist bad member");
}

TEST_F(CApi, NewSlotOnClassAddsMemberAndInstanceSetOfUndeclaredFails) {
    sq_newclass(v, SQFalse);
    sq_pushstring(v, "a", -1);
    sq_pushinteger(v, 1);
    // Stack is class, key, value, so -3 is the class; the member a is added with 1.
    EXPECT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
    sq_createinstance(v, -1);
    sq_pushstring(v, "a", -1);
    sq_pushinteger(v, 5);
    EXPECT_EQ(sq_set(v, -3), SQ_OK);
    sq_pushstring(v, "b", -1);
    sq_pushinteger(v, 5);
    // b was never declared and the class has no _set, so the instance refuses it.
    EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));
    EXPECT_EQ(sq_gettop(v), 2);
    // The class is locked once instantiated.
    sq_pushstring(v, "c", -1);
    sq_pushinteger(v, 1);
    // Slot 1 is the class, now instantiated, so adding a member fails with the message below.
    EXPECT_TRUE(SQ_FAILED(sq_newslot(v, 1, SQFalse)));
    EXPECT_EQ(LastError(), "trying to modify a class that has already been instantiated");
}

// ---- error handler and stack information -------------------------------------------------

std::vector<std::string> g_frames;
std::string g_handlerError;

SQInteger RecordingErrorHandler(HSQUIRRELVM v) {
    const SQChar *err = nullptr;
    // Slot 2 holds the raised value; a non-string leaves g_handlerError as it was.
    if (SQ_SUCCEEDED(sq_getstring(v, 2, &err))) g_handlerError = err;
    SQStackInfos si;
    // Walks levels from 0, the handler's own frame, up to the outermost, stopping at the first
    // level that fails; a missing name prints as NOINFO.
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++) {
        char line[256];
        snprintf(line, sizeof(line), "%d %s %s %d", (int)level, si.funcname ? si.funcname : "NOINFO",
                 si.source ? si.source : "?", (int)si.line);
        g_frames.push_back(line);
    }
    return 0;
}

SQInteger NativeThatThrows(HSQUIRRELVM v) { return sq_throwerror(v, "native failure"); }

// Calls its argument with the root table as this; fails when the call fails.
SQInteger NativeInvoke(HSQUIRRELVM v) {
    sq_push(v, 2);
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) return SQ_ERROR;
    return 0;
}

TEST_F(CApi, ErrorHandlerSeesFaultingFramesBeforeUnwinding) {
    g_frames.clear();
    g_handlerError.clear();
    sq_newclosure(v, RecordingErrorHandler, 0);
    sq_setnativeclosurename(v, -1, "handler");
    sq_seterrorhandler(v);
    Register("invoke", NativeInvoke);
    EXPECT_FALSE(Run("function outer() {\n"
                     "  local f = function() {\n"
                     "    invoke(boom);\n"
                     "  };\n"
                     "  f();\n"
                     "}\n"
                     "function boom() { throw \"script failure\"; }\n"
                     "outer();\n"));
    EXPECT_EQ(g_handlerError, "script failure");
    ASSERT_GE(g_frames.size(), 6u);
    // The handler can be called more than once as the error passes back out through invoke's call,
    // so only the first six lines, from the raise, are compared.
    g_frames.resize(6);  // the first call of the handler, at the raise
    EXPECT_EQ(g_frames, std::vector<std::string>({
                            "0 handler NATIVE -1",
                            "1 boom test 7",
                            "2 invoke NATIVE -1",
                            "3 NOINFO test 3",
                            "4 outer test 5",
                            "5 main test 8",
                        }));
    // After unwinding no frame is left.
    SQStackInfos si;
    // A failing lookup must not touch the record, so a sentinel is set first.
    si.funcname = "untouched";
    EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si)));
    EXPECT_STREQ(si.funcname, "untouched");
}

TEST_F(CApi, ErrorHandlerOfFailingNativeStartsAtItsCaller) {
    g_frames.clear();
    sq_newclosure(v, RecordingErrorHandler, 0);
    sq_setnativeclosurename(v, -1, "handler");
    sq_seterrorhandler(v);
    Register("thrower", NativeThatThrows);
    EXPECT_FALSE(Run("function f() {\n  thrower();\n}\nf();\n"));
    EXPECT_EQ(g_handlerError, "native failure");
    EXPECT_EQ(g_frames, std::vector<std::string>({"0 handler NATIVE -1", "1 f test 2", "2 main test 4"}));
}

TEST_F(CApi, ErrorHandlerGetsThrownNonStringValues) {
    g_frames.clear();
    sq_newclosure(v, RecordingErrorHandler, 0);
    sq_seterrorhandler(v);
    EXPECT_FALSE(Run("throw 5;"));
    // Only the handler and the main chunk are on the stack for a top-level throw.
    EXPECT_EQ(g_frames.size(), 2u);
    EXPECT_EQ(g_frames[1], "1 main test 1");
    // The thrown integer is kept as the last error, unconverted.
    sq_getlasterror(v);
    SQInteger i = 0;
    EXPECT_EQ(sq_getinteger(v, -1, &i), SQ_OK);
    EXPECT_EQ(i, 5);
    sq_pop(v, 1);
    // Caught errors do not reach the handler.
    g_frames.clear();
    EXPECT_TRUE(Run("try { throw 1; } catch (e) {}"));
    EXPECT_TRUE(g_frames.empty());
    // Without raiseerror the handler is not called either.
    EXPECT_FALSE(Run("throw 2;", false));
    EXPECT_TRUE(g_frames.empty());
}

TEST_F(CApi, StackInfosOfMissingLevelFailsWithoutFillingTheRecord) {
    // With no call in progress there is no frame at any level, so every field keeps its sentinel.
    SQStackInfos si;
    si.funcname = "keep";
    si.source = "keep";
    si.line = 99;
    EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, 0, &si)));
    EXPECT_TRUE(SQ_FAILED(sq_stackinfos(v, -1, &si)));
    EXPECT_STREQ(si.funcname, "keep");
    EXPECT_STREQ(si.source, "keep");
    EXPECT_EQ(si.line, 99);
}

std::string g_compileError;
void RecordCompileError(HSQUIRRELVM, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column) {
    char buf[512];
    // Records description, source, line and column joined by | so the tests can compare parts of
    // the text.
    snprintf(buf, sizeof(buf), "%s|%s|%d|%d", desc, source, (int)line, (int)column);
    g_compileError = buf;
}

TEST_F(CApi, CompileErrorHandlerIsCalledOnlyWithRaiseError) {
    sq_setcompilererrorhandler(v, RecordCompileError);
    g_compileError.clear();
    const char *bad = "local a = 1;\nlocal = 2;\n";
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad, (SQInteger)strlen(bad), "bad.nut", SQTrue)));
    EXPECT_EQ(g_compileError.substr(0, g_compileError.find('|')), "expected 'IDENTIFIER'");
    EXPECT_NE(g_compileError.find("|bad.nut|2|"), std::string::npos) << g_compileError;
    EXPECT_EQ(LastError(), "expected 'IDENTIFIER'");
    // A failed compile pushes nothing.
    EXPECT_EQ(sq_gettop(v), 0);
    g_compileError.clear();
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad, (SQInteger)strlen(bad), "bad.nut", SQFalse)));
    EXPECT_TRUE(g_compileError.empty());
}

TEST_F(CApi, PrintAndErrorGoThroughThePrintFunctionsVerbatim) {
    // The percent signs come out unchanged through both functions, so the VM does not use the
    // script's text as a format string.
    ASSERT_TRUE(Run("print(\"100% %s %d\"); error(\"e%n%s\");"));
    EXPECT_EQ(g_printed, "100% %s %d");
    EXPECT_EQ(g_errPrinted, "e%n%s");
    EXPECT_EQ(sq_getprintfunc(v), (SQPRINTFUNCTION)CapturePrint);
    EXPECT_EQ(sq_geterrorfunc(v), (SQPRINTFUNCTION)CaptureErrorPrint);
}

// ---- threads and foreign pointers --------------------------------------------------------

TEST_F(CApi, NewThreadCopiesForeignPointer) {
    int host = 0;
    // Set before sq_newthread so the thread starts with the same pointer; setting it on the thread
    // afterwards leaves v's unchanged.
    sq_setforeignptr(v, &host);
    HSQUIRRELVM t = sq_newthread(v, 256);
    EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
    EXPECT_EQ(sq_getforeignptr(t), &host);
    int other = 0;
    sq_setforeignptr(t, &other);
    EXPECT_EQ(sq_getforeignptr(v), &host);
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
    // sq_newthread left the thread object on v's stack.
    sq_pop(v, 1);
}

// Returns sq_suspendvm's result so the thread stops inside pause.
SQInteger SuspendingNative(HSQUIRRELVM v) { return sq_suspendvm(v); }

TEST_F(CApi, ThreadSuspendsAndWakesUpFromC) {
    Register("pause", SuspendingNative);
    ASSERT_TRUE(Run("function worker(a) { local b = pause(); print(a + b); return a * b; }"));
    HSQUIRRELVM t = sq_newthread(v, 256);
    sq_pushroottable(t);
    sq_pushstring(t, "worker", -1);
    ASSERT_EQ(sq_get(t, -2), SQ_OK);
    sq_pushroottable(t);
    sq_pushinteger(t, 6);
    // The call returns SQ_OK while worker is stopped inside pause.
    ASSERT_EQ(sq_call(t, 2, SQFalse, SQTrue), SQ_OK);
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    sq_pushinteger(t, 7);
    // resumedret true makes the pushed 7 the value of pause(), so b = 7: prints 6 + 7 = 13 and
    // returns 6 * 7 = 42, which retval true pushes.
    ASSERT_EQ(sq_wakeupvm(t, SQTrue, SQTrue, SQTrue, SQFalse), SQ_OK);
    EXPECT_EQ(g_printed, "13");
    SQInteger r = 0;
    sq_getinteger(t, -1, &r);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
    // The thread has finished and is idle, so there is nothing to wake.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQFalse, SQTrue, SQFalse)));
    sq_pop(v, 1);
}

// ---- object words ------------------------------------------------------------------------

TEST(CApiWords, TypeWordsAreThoseOfTheLanguage) {
    struct {
        SQObjectType type;
        unsigned word;
    } const words[] = {
        {OT_NULL, 0x01000001u},       {OT_INTEGER, 0x05000002u},   {OT_FLOAT, 0x05000004u},
        {OT_BOOL, 0x01000008u},       {OT_STRING, 0x08000010u},    {OT_TABLE, 0x0A000020u},
        {OT_ARRAY, 0x08000040u},      {OT_USERDATA, 0x0A000080u},  {OT_CLOSURE, 0x08000100u},
        {OT_NATIVECLOSURE, 0x08000200u}, {OT_GENERATOR, 0x08000400u}, {OT_USERPOINTER, 0x00000800u},
        {OT_THREAD, 0x08001000u},     {OT_FUNCPROTO, 0x08002000u}, {OT_CLASS, 0x08004000u},
        {OT_INSTANCE, 0x0A008000u},   {OT_WEAKREF, 0x08010000u},
    };
    // Each enum value must equal its listed word exactly.
    for (const auto &w : words) EXPECT_EQ((unsigned)w.type, w.word);
    // Both the integer and the float types are 4 bytes wide.
    EXPECT_EQ(sizeof(SQInteger), 4u);
    EXPECT_EQ(sizeof(SQFloat), 4u);
    EXPECT_EQ(sizeof(SQUserPointer), sizeof(void *));
    HSQOBJECT o;
    sq_resetobject(&o);
    EXPECT_EQ(o._type, OT_NULL);
    EXPECT_EQ(o._unVal.raw, 0u);
    o._type = OT_INTEGER;
    // Only integers and floats count as numeric; a bool does not.
    EXPECT_TRUE(sq_isnumeric(o));
    o._type = OT_FLOAT;
    EXPECT_TRUE(sq_isnumeric(o));
    o._type = OT_BOOL;
    EXPECT_FALSE(sq_isnumeric(o));
}

TEST_F(CApi, NumbersInObjectsZeroTheWholeValueWord) {
    sq_pushinteger(v, -1);
    sq_pushfloat(v, 1.5f);
    sq_pushbool(v, SQTrue);
    sq_pushbool(v, SQFalse);
    ASSERT_TRUE(Run("::fromScript <- [0xFFFFFFFF, 2.5, true, 7];"));
    HSQOBJECT o;
    // Fill with garbage first: the read must overwrite every byte.
    std::memset(&o, 0xAB, sizeof(o));
    sq_getstackobj(v, 1, &o);
    EXPECT_EQ(o._type, OT_INTEGER);
    // The integer -1 leaves its 32 bits set and the upper half of raw zero, so raw reads
    // 0xFFFFFFFF, not all ones.
    EXPECT_EQ(o._unVal.raw, 0xFFFFFFFFull);
    EXPECT_EQ(sq_objtointeger(&o), -1);
    sq_getstackobj(v, 2, &o);
    EXPECT_EQ(o._type, OT_FLOAT);
    EXPECT_EQ(o._unVal.raw >> 32, 0u);
    EXPECT_EQ(sq_objtofloat(&o), 1.5f);
    // Reading a float as an integer truncates, so 1.5 gives 1.
    EXPECT_EQ(sq_objtointeger(&o), 1);
    sq_getstackobj(v, 3, &o);
    EXPECT_EQ(o._unVal.raw, 1u);
    EXPECT_EQ(sq_objtobool(&o), SQTrue);
    sq_getstackobj(v, 4, &o);
    EXPECT_EQ(o._unVal.raw, 0u);
    EXPECT_EQ(sq_objtobool(&o), SQFalse);

    sq_pushroottable(v);
    sq_pushstring(v, "fromScript", -1);
    ASSERT_EQ(sq_get(v, -2), SQ_OK);
    // The array from script is at -1 above the root table; each element, whatever its type, must
    // leave the upper 32 bits of raw zero.
    for (SQInteger i = 0; i < 4; i++) {
        sq_pushinteger(v, i);
        ASSERT_EQ(sq_get(v, -2), SQ_OK);
        sq_getstackobj(v, -1, &o);
        EXPECT_EQ(o._unVal.raw >> 32, 0u) << i;
        sq_pop(v, 1);
    }
    sq_pushinteger(v, 1);
    sq_get(v, -2);
    sq_getstackobj(v, -1, &o);
    EXPECT_EQ(sq_objtofloat(&o), 2.5f);
    // A float is not a string, so reading it as one gives null.
    EXPECT_EQ(sq_objtostring(&o), nullptr);
}

// Numbers pushed one by one fill the stack to its last slot and grow it there, each value in
// its place.
TEST_F(CApi, NumberPushesFillTheStackToItsEndThenGrowIt) {
    // 2500 values, well past the 1024 slots the fixture opened with, so the stack must grow while
    // pushing.
    const SQInteger start = sq_gettop(v), count = 2500;  // past the 1024 slots it opened with
    for (SQInteger i = 0; i < count; i++) {
        // Odd places get floats and even places integers, e.g. place 3 holds 3.5 and place 4 holds
        // 4.
        if (i % 2)
            sq_pushfloat(v, (SQFloat)i + 0.5f);
        else
            sq_pushinteger(v, i);
        ASSERT_EQ(sq_gettop(v), start + i + 1);
    }
    for (SQInteger i = 0; i < count; i++) {
        SQInteger n = -1;
        SQFloat f = -1;
        ASSERT_EQ(sq_gettype(v, start + i + 1), i % 2 ? OT_FLOAT : OT_INTEGER) << i;
        if (i % 2) {
            sq_getfloat(v, start + i + 1, &f);
            EXPECT_EQ(f, (SQFloat)i + 0.5f) << i;
        } else {
            sq_getinteger(v, start + i + 1, &n);
            EXPECT_EQ(n, i) << i;
        }
    }
    sq_pop(v, count);
    EXPECT_EQ(sq_gettop(v), start);
}

TEST_F(CApi, NumberReadsConvertAndBoolAndStringReadsDoNot) {
    sq_pushfloat(v, 640.7f);
    sq_pushinteger(v, 480);
    sq_pushinteger(v, 1);
    sq_pushstring(v, "abc\0def", 7);
    SQInteger i = 0;
    SQFloat f = 0;
    SQBool b = SQFalse;
    const SQChar *s = nullptr;
    EXPECT_EQ(sq_getinteger(v, 1, &i), SQ_OK);
    // Reading the float 640.7 as an integer truncates to 640, and the integer 480 reads as 480.0.
    EXPECT_EQ(i, 640);
    EXPECT_EQ(sq_getfloat(v, 2, &f), SQ_OK);
    EXPECT_EQ(f, 480.0f);
    // The integer 1 is neither a bool nor a string: those reads fail instead of converting.
    EXPECT_TRUE(SQ_FAILED(sq_getbool(v, 3, &b)));
    EXPECT_TRUE(SQ_FAILED(sq_getstring(v, 3, &s)));
    EXPECT_EQ(sq_getstring(v, 4, &s), SQ_OK);
    // The explicit length keeps the embedded NUL, so the string is 7 bytes, not 3.
    EXPECT_EQ(sq_getsize(v, 4), 7);
    EXPECT_EQ(std::memcmp(s, "abc\0def", 7), 0);
    EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, 4, &i)));
}

// ---- calling classes and instances -------------------------------------------------------

SQInteger NativeConstructor(HSQUIRRELVM v) {
    SQInteger n = 0;
    // Slot 1 is the new instance and slot 2 the first argument, stored as the user pointer.
    sq_getinteger(v, 2, &n);
    sq_setinstanceup(v, 1, (SQUserPointer)(intptr_t)n);
    sq_pushinteger(v, 99);  // ignored: a constructor's value is not the call's value
    return 1;
}

TEST_F(CApi, CallingAClassConstructsAndIgnoresTheConstructorsValue) {
    sq_newclass(v, SQFalse);
    sq_pushstring(v, "constructor", -1);
    sq_newclosure(v, NativeConstructor, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pushroottable(v);
    sq_pushinteger(v, 12);
    // Calling a class constructs an instance: stack is class, root, 12; the arguments are consumed
    // and the instance is pushed above the class, so the top is 2.
    ASSERT_EQ(sq_call(v, 2, SQTrue, SQTrue), SQ_OK);
    ASSERT_EQ(sq_gettype(v, -1), OT_INSTANCE);
    SQUserPointer p = nullptr;
    EXPECT_EQ(sq_getinstanceup(v, -1, &p, nullptr), SQ_OK);
    EXPECT_EQ((intptr_t)p, 12);
    EXPECT_EQ(sq_gettop(v), 2);
}

TEST_F(CApi, CloneOfInstanceDropsUserPointerAndCallsCloned) {
    ASSERT_TRUE(Run("class C { v = 1; function _cloned(o) { ::from <- o.v; } }\n::orig <- C(); ::orig.v = 3;"));
    sq_pushroottable(v);
    sq_pushstring(v, "orig", -1);
    sq_get(v, -2);
    int payload;
    sq_setinstanceup(v, -1, &payload);
    ASSERT_EQ(sq_clone(v, -1), SQ_OK);
    // p starts non-null so the check shows the clone's pointer was written as null.
    SQUserPointer p = &payload;
    EXPECT_EQ(sq_getinstanceup(v, -1, &p, nullptr), SQ_OK);
    EXPECT_EQ(p, nullptr);
    // _cloned received the original, whose v was set to 3.
    ASSERT_TRUE(Run("print(::from);"));
    EXPECT_EQ(g_printed, "3");
}

SQInteger g_userDataSize = 0;
int g_userDataReleases = 0;

// Counts the releases of user data (g_userDataSize bytes) still filled with the test's byte.
SQInteger CheckUserDataRelease(SQUserPointer p, SQInteger) {
    const unsigned char *bytes = static_cast<const unsigned char *>(p);
    // A null pointer, from an instance with no user data, is never counted.
    if (bytes && std::all_of(bytes, bytes + g_userDataSize, [](unsigned char b) { return b == 0xAB; }))
        g_userDataReleases++;
    return 1;
}

// Instances of every size, pooled or not, keep their fields, their clone's fields and their
// class's user data apart.
TEST_F(CApi, InstanceFieldsAndUserDataStayApartAtEverySize) {
    const struct {
        int fields;
        SQInteger udsize;
    } cases[] = {{0, 0}, {1, 8}, {4, 0}, {3, 16}, {5, 0}, {2, 200}, {8, 24}};
    for (const auto &c : cases) {
        std::string source = "::Sized <- class {";
        // Fields are named f0, f1, ... with values 0, 10, 20, ... so each field's value identifies
        // its place.
        for (int i = 0; i < c.fields; ++i)
            source += " f" + std::to_string(i) + " = " + std::to_string(i * 10) + ";";
        ASSERT_TRUE(Run((source + " }").c_str()));
        SQInteger top = sq_gettop(v);
        g_userDataSize = c.udsize;
        g_userDataReleases = 0;
        sq_pushroottable(v);
        sq_pushstring(v, "Sized", -1);
        ASSERT_EQ(sq_get(v, -2), SQ_OK);
        ASSERT_EQ(sq_setclassudsize(v, -1, c.udsize), SQ_OK);
        ASSERT_EQ(sq_createinstance(v, -1), SQ_OK);
        SQUserPointer up = nullptr;
        ASSERT_EQ(sq_getinstanceup(v, -1, &up, nullptr), SQ_OK);
        // An instance has a user pointer exactly when the class reserved user data bytes.
        ASSERT_EQ(up != nullptr, c.udsize > 0) << c.fields;
        // Fills the user data with the test's byte so that an overwrite by the fields or the clone
        // shows at release time.
        if (up) std::memset(up, 0xAB, (size_t)c.udsize);
        sq_setreleasehook(v, -1, CheckUserDataRelease);
        ASSERT_EQ(sq_clone(v, -1), SQ_OK);
        // copy -1 is the clone and -2 the original; sq_get uses copy - 1 because the pushed key
        // sits above them.
        for (int copy = -1; copy >= -2; --copy) {
            for (int i = 0; i < c.fields; ++i) {
                sq_pushstring(v, ("f" + std::to_string(i)).c_str(), -1);
                ASSERT_EQ(sq_get(v, copy - 1), SQ_OK);
                SQInteger value = -1;
                sq_getinteger(v, -1, &value);
                EXPECT_EQ(value, i * 10) << c.fields << " " << c.udsize;
                sq_pop(v, 1);
            }
        }
        // Drops the class, root, original and clone; for sizes above zero exactly one release with
        // untouched bytes is expected.
        sq_settop(v, top);
        EXPECT_EQ(g_userDataReleases, c.udsize > 0 ? 1 : 0) << c.fields << " " << c.udsize;
    }
}

TEST_F(CApi, NextIteratesTablesAndRestoresTheStack) {
    ASSERT_TRUE(Run("::tab <- { a = 1, b = 2, c = 3 };"));
    sq_pushroottable(v);
    sq_pushstring(v, "tab", -1);
    sq_get(v, -2);
    SQInteger top = sq_gettop(v);
    // The null is the iterator; each sq_next pushes the key and value above it.
    sq_pushnull(v);
    SQInteger sum = 0;
    std::string keys;
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        const SQChar *k;
        SQInteger n;
        sq_getstring(v, -2, &k);
        sq_getinteger(v, -1, &n);
        keys += k;
        sum += n;
        // Pops only the key and value, leaving the iterator for the next step.
        sq_pop(v, 2);
    }
    // Pops the iterator once iteration has ended.
    sq_pop(v, 1);
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(sum, 6);
    // Iteration order is not fixed, so the keys are sorted before comparing.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, "abc");
}

// The same buffer pushed again after its text changed, or after its string was freed, names the
// new text: strings are found again by their address, but never by it alone.
TEST_F(CApi, PushStringFromAReusedBufferGivesItsNewText) {
    char buffer[16];
    const struct {
        const char *text;
        bool keepPrevious;
    } steps[] = {{"alpha", true}, {"beta", true}, {"alphabet", false}, {"alpha", false}, {"", false}, {"beta", true}};
    for (const auto &step : steps) {
        // Without keepPrevious the stack is emptied, freeing the earlier strings before the buffer
        // is reused.
        if (!step.keepPrevious) sq_settop(v, 0);
        std::strcpy(buffer, step.text);
        sq_pushstring(v, buffer, -1);
        const SQChar *read = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &read)));
        EXPECT_STREQ(read, step.text);
        // The empty step checks a length of 0.
        EXPECT_EQ(sq_getsize(v, -1), (SQInteger)std::strlen(step.text));
    }
    // Interned: the pushed text and the script's literal are one string.
    sq_settop(v, 0);
    std::strcpy(buffer, "beta");
    ASSERT_TRUE(Run("::b <- \"beta\";"));
    sq_pushroottable(v);
    sq_pushstring(v, "b", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_pushstring(v, buffer, -1);
    // The pushed text and the script's literal compare equal, which sq_cmp reports as 0.
    EXPECT_EQ(sq_cmp(v), 0);
}

// sq_remove keeps the order of what stays and releases what it removes once.
TEST_F(CApi, RemoveShiftsTheRestDownAndReleasesTheRemovedValue) {
    HookLog &log = LogReleases();
    Register("NewHolder", NewHolder, 2, ".i");
    ASSERT_TRUE(Run("class Holder {}"));
    const struct {
        SQInteger index;
        std::vector<int> left;
    } removals[] = {{-3, {1, 3, 4}}, {-2, {1, 2, 4}}, {-1, {1, 2, 3}},
                    {1, {2, 3, 4}},  {2, {1, 3, 4}},  {3, {1, 2, 4}}};
    for (const auto &removal : removals) {
        // Clearing the stack releases the previous round's three holders, so the log is cleared
        // after it, not before.
        sq_settop(v, 0);
        log.released.clear();
        for (int id = 1; id <= 4; ++id) {
            sq_pushroottable(v);
            sq_pushstring(v, "NewHolder", -1);
            sq_get(v, -2);
            // Removes the root table, leaving NewHolder's closure, below which the call's this and
            // id are pushed.
            sq_remove(v, -2);
            sq_pushroottable(v);
            sq_pushinteger(v, id);
            ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
            // The call leaves the closure under the result; removing it keeps only the holder.
            sq_remove(v, -2);
        }
        ASSERT_EQ(sq_gettop(v), 4);
        sq_remove(v, removal.index);
        ASSERT_EQ(sq_gettop(v), 3);
        std::vector<int> left;
        for (SQInteger i = 1; i <= 3; ++i) {
            SQUserPointer p = nullptr;
            sq_getinstanceup(v, i, &p, nullptr);
            left.push_back((int)(intptr_t)p);
        }
        EXPECT_EQ(left, removal.left) << removal.index;
        // Exactly one hook ran: the removed holder's, released once.
        EXPECT_EQ(log.released.size(), 1u) << removal.index;
    }
    sq_settop(v, 0);
}

}  // namespace

// zSquirrelVM: open, include, slots, the event-call protocol, kills and their
// log lines, handlers, holders across Close.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/engine.h"
#include "script/script_kind.h"
#include "script/script_object.h"
#include "tests/script/script_fixture.h"

namespace {

using SquirrelVM = ScriptFixture;

// The integer a call returned; -1 when it returned something else.
i32 IntResult(const zScriptValue& result) {
    // GetInt fails on a non-integer variant, so a float result also comes back as -1.
    i32 value = -1;
    return result.GetVariant().GetInt(value) ? value : -1;
}

i32 RootInt(HSQUIRRELVM vm, const char* name, bool* found = nullptr) {
    // The top is saved and restored whatever happens, so callers see no stack change. value stays
    // -1 when the slot is missing.
    SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    SQInteger value = -1;
    bool got = SQ_SUCCEEDED(sq_get(vm, -2));
    if (got) sq_getinteger(vm, -1, &value);
    sq_settop(vm, top);
    if (found) *found = got;
    return value;
}

TEST_F(SquirrelVM, OpenSetsKindConstantsLibrariesAndCObject) {
    EXPECT_TRUE(vm.IsOpen());
    EXPECT_EQ(zSquirrelVM::FromHandle(V()), &vm);
    // Open defines objectType constants for the kinds: Item is 24 and Deleted is 1.
    EXPECT_EQ(RootInt(V(), "objectTypeItem"), 24);
    EXPECT_EQ(RootInt(V(), "objectTypeDeleted"), 1);
    EXPECT_EQ(RootInt(V(), "objectTypeResourceCache"), 4);
    EXPECT_EQ(RootInt(V(), "objectTypeAnimationSource"), 46);
    bool found = true;
    // Emitter is a known kind name (29, see ScriptKinds below) but has no objectType constant.
    RootInt(V(), "objectTypeEmitter", &found);
    EXPECT_FALSE(found);
    // The printed results show the blob, math, string, regexp, system and io libraries and the
    // CObject class are all registered.
    ASSERT_TRUE(Run(
        "print(typeof blob(4) + \" \" + sqrt(16) + \" \" + format(\"%d\", 7) + \" \" + "
        "typeof regexp(\"a\") + \" \" + typeof getenv + \" \" + typeof stdout + \" \" + typeof CObject)"));
    EXPECT_EQ(log.Text(), "[S] blob 4 7 regexp function file class\n");
}

TEST_F(SquirrelVM, OpenTwiceStartsAFreshVM) {
    ASSERT_TRUE(Run("x <- 1"));
    // Opening an already open, even killed, VM replaces it: the kill state and the root slot x are
    // both gone.
    vm.Kill(1, "first", false);
    ASSERT_TRUE(vm.Open());
    EXPECT_FALSE(vm.IsKilled());
    bool found = true;
    RootInt(V(), "x", &found);
    EXPECT_FALSE(found);
}

TEST_F(SquirrelVM, IncludeOfMissingFileLogsAndKeepsTheVMAlive) {
    EXPECT_FALSE(vm.Include("nope.nut"));
    EXPECT_EQ(log.Text(), "[!] Failed to locate script 'nope.nut'.\n");
    EXPECT_FALSE(vm.IsKilled());
    // A null name returns true rather than logging a missing file.
    EXPECT_TRUE(vm.Include(nullptr));
}

// The error kills the VM; the include itself succeeded.
TEST_F(SquirrelVM, IncludeOfAScriptThatFailsIsStillASuccess) {
    const char* const sources[] = {"local = ;\n", "throw \"bad\";\n"};
    for (const char* source : sources) {
        // Each source gets a reopened VM, since the one before was left killed.
        ASSERT_TRUE(vm.Open());
        WriteScript("fails.nut", source);
        // Include returns true here. The false that Run gives in other tests comes from its
        // additional IsKilled check.
        EXPECT_TRUE(vm.Include("fails.nut")) << source;
        EXPECT_TRUE(vm.IsKilled()) << source;
    }
}

TEST_F(SquirrelVM, IncludeOfEmptyFileFailsQuietly) {
    // Here the false comes from Include itself, since IsKilled stays false.
    EXPECT_FALSE(Run(""));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(SquirrelVM, SyntaxErrorKillsWithCodeZeroAndTheCompilerText) {
    EXPECT_FALSE(Run("local a = 1;\nlocal = 2;\n"));
    EXPECT_TRUE(vm.IsKilled());
    // Compile errors kill with code 0 and runtime errors with code 1. The error place is the file
    // name and the line of "local = 2".
    EXPECT_EQ(vm.GetKillCode(), 0u);
    EXPECT_EQ(vm.GetErrorSource(), "t.nut");
    EXPECT_EQ(vm.GetErrorLine(), 2);
    std::string reason = vm.GetKillReason().CStr();
    EXPECT_FALSE(reason.empty());
    // The compiler message is logged under [|] before the kill line under [!], and both carry the
    // same reason.
    EXPECT_EQ(log.Text(), "[|] Compile error in t.nut(2): " + reason + "\n[!] Killing VM with reason '" + reason +
                              "'.\n");
}

TEST_F(SquirrelVM, RuntimeErrorAtTopLevelFailsTheInclude) {
    EXPECT_FALSE(Run("local a = null;\na.x = 1;\n"));
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), 1u);
}

TEST_F(SquirrelVM, SecondKillChangesNothing) {
    vm.Kill(4, "first", false);
    // Only the first kill's code and reason stand, and the second writes no log line.
    vm.Kill(5, "second", true);
    EXPECT_EQ(vm.GetKillCode(), 4u);
    EXPECT_EQ(vm.GetKillReason(), "first");
    EXPECT_EQ(log.Text(), "[!] Killing VM with reason 'first'.\n");
}

TEST_F(SquirrelVM, KillOutsideAnyScriptFrameClearsTheErrorPlace) {
    // The compile error leaves t.nut as the error place, so the later kill must actively clear it.
    EXPECT_FALSE(Run("local = 1"));
    ASSERT_EQ(vm.GetErrorSource(), "t.nut");
    vm.Close();
    ASSERT_TRUE(vm.Open());
    log.Reset();
    vm.Kill(2, "MyClass", true);
    EXPECT_TRUE(vm.GetErrorSource().IsEmpty());
    EXPECT_EQ(vm.GetErrorLine(), 0);
    EXPECT_EQ(vm.GetKillCode(), 2u);
    EXPECT_EQ(log.Text(), "[!] Killing VM with reason 'MyClass'.\n");
}

TEST_F(SquirrelVM, KillOfAClosedVMStillRecordsTheReason) {
    vm.Close();
    // Kill needs no open VM: the reason is still recorded and logged.
    vm.Kill(2, "closed", true);
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(log.Text(), "[!] Killing VM with reason 'closed'.\n");
}

// A unit whose class is missing kills with code 2; a constructor error has
// killed with code 1 first, and the later code-2 kill is ignored.
TEST_F(SquirrelVM, MissingClassKillsWithItsNameButAConstructorErrorKeepsCodeOne) {
    ASSERT_TRUE(Run("class Bad { constructor() { throw \"ctor failed\"; } }"));
    // PrepareCall of an unknown name fails without killing, so the code-2 kill with the name comes
    // from the caller.
    EXPECT_FALSE(vm.PrepareCall("Missing", nullptr, nullptr));
    vm.Kill(2, "Missing", true);
    EXPECT_EQ(vm.GetKillCode(), 2u);
    EXPECT_NE(log.Text().find("[!] Killing VM with reason 'Missing'.\n"), std::string::npos);

    ASSERT_TRUE(vm.Open());
    ASSERT_TRUE(Run("class Bad { constructor() { throw \"ctor failed\"; } }"));
    log.Reset();
    // Preparing a class name succeeds and Call constructs it. The throwing constructor kills with
    // code 1 and the thrown text, so the code-2 kill that follows changes nothing.
    ASSERT_TRUE(vm.PrepareCall("Bad", nullptr, nullptr));
    zScriptValue result;
    EXPECT_FALSE(vm.Call(&result));
    vm.Kill(2, "Bad", true);
    EXPECT_EQ(vm.GetKillCode(), 1u);
    EXPECT_EQ(vm.GetKillReason(), "ctor failed");
    EXPECT_EQ(log.Text().find("reason 'Bad'"), std::string::npos);
}

TEST_F(SquirrelVM, PrintOfAnyLength) {
    ASSERT_TRUE(Run("print(\"x\")"));
    EXPECT_EQ(log.Text(), "[S] x\n");
    log.Reset();
    // error() output goes to the same [S] log line as print.
    ASSERT_TRUE(Run("error(\"e\" + 5)"));
    EXPECT_EQ(log.Text(), "[S] e5\n");
    log.Reset();
    // 10000 repetitions of ab make a 20000-character line. Only its start, its final newline and a
    // length of at least 4000 are checked.
    ASSERT_TRUE(Run("local s = \"\"; for (local i = 0; i < 10000; ++i) s += \"ab\"; print(s);"));
    std::string text = log.Text();
    ASSERT_GE(text.size(), 4000u);
    EXPECT_EQ(text.substr(0, 8), "[S] abab");
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(SquirrelVM, RuntimeErrorThroughTheProtocolLogsTheExceptionAndTheCallStack) {
    ASSERT_TRUE(Run("function f() {\n  local a = null;\n  a.x = 1;\n}\nfunction g() {\n  f();\n}\n"));
    ASSERT_TRUE(vm.PrepareCall("g", nullptr, nullptr));
    // Call with no result pointer still reports the failure.
    EXPECT_FALSE(vm.Call(nullptr));
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), 1u);
    EXPECT_EQ(vm.GetErrorSource(), "t.nut");
    EXPECT_EQ(vm.GetErrorLine(), 3);
    std::string reason = vm.GetKillReason().CStr();
    // The handler writes the exception, a blank line, the numbered frames with source and line,
    // another blank line, then the kill line.
    EXPECT_EQ(log.Text(), "[|] Exception: " + reason +
                              "\n"
                              "[|] \n"
                              "[|] Call stack (CS):\n"
                              "[|]   1: f() t.nut(3)\n"
                              "[|]   2: g() t.nut(6)\n"
                              "[|] \n"
                              "[!] Killing VM with reason '" +
                              reason + "'.\n");
}

// Calls its closure argument with errors raised, as event dispatch does.
SQInteger CallBack(HSQUIRRELVM vm) {
    // Pushes the closure argument at index 2 with the root table as its this, and calls with that
    // one parameter and error raising on. Returning -1 passes the failure back to the script as an
    // error.
    sq_push(vm, 2);
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) return -1;
    return 0;
}

TEST_F(SquirrelVM, RuntimeErrorFromTopLevelCodeShowsMainAndNativeFrames) {
    AddNative("CallBack", CallBack);
    EXPECT_FALSE(Run("function f() {\n  local a = null;\n  a.x = 1;\n}\nCallBack(function() { f(); });\n"));
    std::string text = log.Text();
    EXPECT_NE(text.find("[|]   1: f() t.nut(3)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[|]   2: NOINFO\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[|]   3: CallBack() C/C++\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[|]   4: main() t.nut(5)\n"), std::string::npos) << text;
}

struct ThrownValue {
    const char* source;
    const char* reason;
};

TEST_F(SquirrelVM, ThrownValuesThatAreNoStringAreNamedByType) {
    // Thrown values that are not strings become "Unknown error" followed by their type name.
    // Strings pass through as the reason.
    const ThrownValue cases[] = {
        {"throw 42;", "Unknown error (Integer)"},
        {"throw {};", "Unknown error (Table)"},
        {"throw null;", "Unknown error (Null)"},
        {"throw 1.5;", "Unknown error (Float)"},
        {"throw \"text\";", "text"},
    };
    for (const ThrownValue& row : cases) {
        // Each row opens a fresh VM, since the row before killed it.
        ASSERT_TRUE(vm.Open());
        log.Reset();
        EXPECT_FALSE(Run(row.source)) << row.source;
        EXPECT_EQ(vm.GetKillReason(), row.reason) << row.source;
        // rfind at 0 checks that the log starts with the exception line.
        EXPECT_EQ(log.Text().rfind(std::string("[|] Exception: ") + row.reason + "\n", 0), 0u) << log.Text();
    }
}

TEST_F(SquirrelVM, ErrorInsideAThreadKillsTheOwningVM) {
    // An error inside the thread kills the VM that created it, with the thrown text as the reason,
    // so Run fails.
    EXPECT_FALSE(Run("local t = newthread(function() { throw \"in thread\"; });\nt.call();\n"));
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillReason(), "in thread");
}

// Without its foreign pointer the handler still reports, and kills nothing.
TEST_F(SquirrelVM, ErrorHandlerToleratesAMissingForeignPointer) {
    // Without the foreign pointer the handler cannot find the zSquirrelVM. It still logs the
    // exception and stack but writes no kill line, so Run succeeds.
    sq_setforeignptr(V(), nullptr);
    EXPECT_TRUE(Run("throw \"lost\";"));
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_EQ(log.Text(), "[|] Exception: lost\n"
                          "[|] \n"
                          "[|] Call stack (CS):\n"
                          "[|]   1: main() t.nut(1)\n"
                          "[|] \n");
    // Restored so Close and later handlers can find the VM again.
    sq_setforeignptr(V(), &vm);
}

TEST_F(SquirrelVM, KilledVMRefusesCallsUntilClosed) {
    ASSERT_TRUE(Run("function h() { ::called <- true; }"));
    vm.Kill(1, "stop", false);
    // A killed VM refuses both PrepareCall and Call. Close clears the kill, but the closed VM
    // refuses calls until Open.
    EXPECT_FALSE(vm.PrepareCall("h", nullptr, nullptr));
    EXPECT_FALSE(vm.Call(nullptr));
    vm.Close();
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_FALSE(vm.PrepareCall("h", nullptr, nullptr));
    ASSERT_TRUE(vm.Open());
    ASSERT_TRUE(Run("function h() { return 5; }"));
    ASSERT_TRUE(vm.PrepareCall("h", nullptr, nullptr));
    zScriptValue result;
    ASSERT_TRUE(vm.Call(&result));
    EXPECT_EQ(IntResult(result), 5);
}

TEST_F(SquirrelVM, PrepareCallOfAMissingNameIsQuiet) {
    SQInteger top = sq_gettop(V());
    EXPECT_FALSE(vm.PrepareCall("Missing", nullptr, nullptr));
    // A failed lookup leaves no values on the stack.
    EXPECT_EQ(sq_gettop(V()), top);
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(SquirrelVM, CallPassesThisAndArgumentsAndReturnsTheResult) {
    ASSERT_TRUE(
        Run("class Unit { start = 100; function OnEvent(owner, a, b) { return start + owner + a + b; } }\n"
            "unit <- Unit();\n"));
    // The holder of the root slot unit is passed as this.
    auto unit = vm.GetMember("unit", nullptr);
    ASSERT_TRUE(unit);
    ASSERT_TRUE(vm.PrepareCall("OnEvent", nullptr, unit.get()));
    // Arguments arrive as owner, a, b, so the result is 100 + 1 + 20 + 3.5 = 124.5, a float.
    EXPECT_TRUE(vm.PushArgument(zScriptValue((i32)1)));
    EXPECT_TRUE(vm.PushArgument(zScriptValue((i32)20)));
    EXPECT_TRUE(vm.PushArgument(zScriptValue(3.5f)));
    zScriptValue result;
    ASSERT_TRUE(vm.Call(&result));
    f32 value = 0;
    EXPECT_TRUE(result.GetVariant().GetFloat(value));
    EXPECT_FLOAT_EQ(value, 124.5f);

    // A cached closure is called with the same this.
    auto method = vm.GetMember("OnEvent", unit.get());
    ASSERT_TRUE(method);
    // A null name with a closure holder calls that closure directly. Zero arguments return start,
    // 100.
    ASSERT_TRUE(vm.PrepareCall(nullptr, method.get(), unit.get()));
    vm.PushArgument(zScriptValue((i32)0));
    vm.PushArgument(zScriptValue((i32)0));
    vm.PushArgument(zScriptValue((i32)0));
    ASSERT_TRUE(vm.Call(&result));
    EXPECT_EQ(IntResult(result), 100);
}

TEST_F(SquirrelVM, ArgumentWithoutScriptFormAbandonsTheCall) {
    ASSERT_TRUE(Run("function h(a) { ::called <- true; }"));
    SQInteger top = sq_gettop(V());
    ASSERT_TRUE(vm.PrepareCall("h", nullptr, nullptr));
    // An empty value has no script form, so the push fails and unwinds the prepared call to the
    // original top. Later pushes and Call then fail, and h never runs.
    EXPECT_FALSE(vm.PushArgument(zScriptValue()));
    EXPECT_EQ(sq_gettop(V()), top);
    EXPECT_FALSE(vm.Call(nullptr));
    EXPECT_FALSE(vm.PushArgument(zScriptValue((i32)1)));
    bool found = true;
    RootInt(V(), "called", &found);
    EXPECT_FALSE(found);
}

TEST_F(SquirrelVM, GetValueConvertsByType) {
    ASSERT_TRUE(Run("i <- 7; f <- 2.5; b <- true; s <- \"text\"; t <- {}; a <- [1]; n <- null;"));
    zScriptValue value;
    i32 number = 0;
    ASSERT_TRUE(vm.GetValue("i", value, nullptr));
    EXPECT_EQ(value.GetVariant().GetType(), (u32)VariantInt);
    EXPECT_TRUE(value.GetVariant().GetInt(number));
    EXPECT_EQ(number, 7);
    ASSERT_TRUE(vm.GetValue("f", value, nullptr));
    EXPECT_EQ(value.GetVariant().GetType(), (u32)VariantFloat);
    ASSERT_TRUE(vm.GetValue("b", value, nullptr));
    EXPECT_EQ(value.GetVariant().GetType(), (u32)VariantBool);
    ASSERT_TRUE(vm.GetValue("s", value, nullptr));
    EXPECT_EQ(value.GetVariant().GetStringValue(), "text");
    // Tables, arrays and null come back as owned object holders rather than variants.
    for (const char* name : {"t", "a", "n"}) {
        ASSERT_TRUE(vm.GetValue(name, value, nullptr)) << name;
        EXPECT_EQ(value.GetKind(), (u32)ScriptValueObject) << name;
        EXPECT_TRUE(value.Owns()) << name;
        EXPECT_NE(value.GetObject(), nullptr) << name;
    }
    EXPECT_FALSE(vm.GetValue("missing", value, nullptr));
}

TEST_F(SquirrelVM, SetGlobalCreatesTableSlotsButOnlySetsDeclaredMembers) {
    ASSERT_TRUE(Run("class Unit { speed = 1; } unit <- Unit();"));
    auto unit = vm.GetMember("unit", nullptr);
    ASSERT_TRUE(unit);
    // Both sets on an instance return true, but only the declared speed changes and undeclared is
    // not added.
    EXPECT_TRUE(vm.SetGlobal("speed", zScriptValue((i32)9), unit.get()));
    EXPECT_TRUE(vm.SetGlobal("undeclared", zScriptValue((i32)9), unit.get()));
    zScriptValue value;
    i32 number = 0;
    ASSERT_TRUE(vm.GetValue("speed", value, unit.get()));
    EXPECT_TRUE(value.GetVariant().GetInt(number));
    EXPECT_EQ(number, 9);
    EXPECT_FALSE(vm.GetValue("undeclared", value, unit.get()));

    // With no holder the root table is used, and there a new slot is created.
    EXPECT_TRUE(vm.SetGlobal("g_new", zScriptValue("hello"), nullptr));
    ASSERT_TRUE(vm.GetValue("g_new", value, nullptr));
    EXPECT_EQ(value.GetVariant().GetStringValue(), "hello");

    auto table = vm.NewTable();
    ASSERT_TRUE(table);
    // Tables from NewTable accept new slots.
    EXPECT_TRUE(vm.SetGlobal("k", zScriptValue(true), table.get()));
    EXPECT_TRUE(vm.GetValue("k", value, table.get()));
    // An empty value cannot be set. None of the failures in this test write a log line.
    EXPECT_FALSE(vm.SetGlobal("none", zScriptValue(), nullptr));
    EXPECT_FALSE(vm.GetValue("none", value, nullptr));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SquirrelVM, ArraysAndTablesMadeByTheEngine) {
    auto array = vm.NewArray();
    ASSERT_TRUE(array);
    EXPECT_TRUE(vm.ArrayAppend(zScriptValue((i32)4), array.get()));
    EXPECT_TRUE(vm.ArrayAppend(zScriptValue("x"), array.get()));
    // An empty value and a null holder both make ArrayAppend fail, leaving two elements.
    EXPECT_FALSE(vm.ArrayAppend(zScriptValue(), array.get()));
    EXPECT_FALSE(vm.ArrayAppend(zScriptValue((i32)1), nullptr));
    ASSERT_TRUE(vm.SetGlobal("arr", zScriptValue(array.get(), false), nullptr));
    // The array prints as 4 followed by x after the length.
    ASSERT_TRUE(Run("print(arr.len() + \" \" + arr[0] + arr[1])"));
    EXPECT_EQ(log.Text(), "[S] 2 4x\n");
}

TEST_F(SquirrelVM, EngineObjectsArePushedAsHandles) {
    int item = 0;
    ASSERT_TRUE(Run("function Check(o) { return o.type() * 10 + (o.isValid() ? 1 : 0); }"));
    ASSERT_TRUE(vm.PrepareCall("Check", nullptr, nullptr));
    // A raw pointer with kind Item arrives as a CObject handle: type 24 and valid give 24 * 10 + 1
    // = 241.
    ASSERT_TRUE(vm.PushArgument(zScriptValue(&item, (u32)ScriptKindItem)));
    zScriptValue result;
    ASSERT_TRUE(vm.Call(&result));
    EXPECT_EQ(IntResult(result), 241);
}

TEST_F(SquirrelVM, HoldersOfAnotherOrAClosedVMAreRefused) {
    zSquirrelVM other(nullptr);
    ASSERT_TRUE(other.Open());
    auto foreign = other.NewTable();
    zScriptValue value;
    // A holder from another VM is refused both as the target and as the value.
    EXPECT_FALSE(vm.GetValue("x", value, foreign.get()));
    EXPECT_FALSE(vm.SetGlobal("x", zScriptValue(foreign.get(), false), nullptr));
    other.Close();
    // Closing the other VM detaches its holders by nulling their owner, so the reset below does
    // not touch the freed VM.
    EXPECT_EQ(static_cast<zSquirrelObject*>(foreign.get())->GetOwner(), nullptr);
    foreign.reset();
}

TEST_F(SquirrelVM, HoldersOutliveCloseWithoutTouchingTheFreedVM) {
    ASSERT_TRUE(Run("t <- { a = [1, 2] };"));
    auto table = vm.GetMember("t", nullptr);
    auto array = vm.GetMember("a", table.get());
    ASSERT_TRUE(table && array);
    vm.Close();
    EXPECT_FALSE(vm.IsOpen());
    // The holder released after Close must not touch the closed VM, and the one released after
    // reopening must not touch the new one.
    table.reset();
    ASSERT_TRUE(vm.Open());
    array.reset();
    EXPECT_TRUE(vm.IsOpen());
}

zSquirrelVM* g_hookVM = nullptr;
bool g_hookSawOpen = true;
bool g_hookSetGlobal = true;

// Release hook on a CObject instance that runs when Close frees the root slot kept. It records
// what the VM reports during Close.
SQInteger HookDuringClose(SQUserPointer, SQInteger) {
    g_hookSawOpen = g_hookVM->IsOpen();
    g_hookSetGlobal = g_hookVM->SetGlobal("late", zScriptValue((i32)1), nullptr);
    return 1;
}

TEST_F(SquirrelVM, ReleaseHooksRunningInCloseSeeAClosedVM) {
    g_hookVM = &vm;
    sq_pushroottable(V());
    sq_pushstring(V(), "kept", -1);
    sq_pushroottable(V());
    sq_pushstring(V(), "CObject", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(V(), -2)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(V(), -1)));
    sq_setreleasehook(V(), -1, HookDuringClose);
    // The two removals drop the class and the inner root, leaving root, "kept" and the instance,
    // so the new slot goes into the root table.
    sq_remove(V(), -2);
    sq_remove(V(), -2);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(V(), -3, SQFalse)));
    sq_pop(V(), 1);
    // During Close the hook sees IsOpen false and has its SetGlobal refused.
    vm.Close();
    EXPECT_FALSE(g_hookSawOpen);
    EXPECT_FALSE(g_hookSetGlobal);
}

std::string g_report;
void CaptureReport(const char* report) {
    g_report = report;
}

TEST_F(SquirrelVM, EngineHookReceivesTheReport) {
    zEngine engine;
    // The hook's report has no [|] prefixes or blank lines, unlike the log.
    engine.scriptErrorHook = CaptureReport;
    zSquirrelVM hooked(&engine);
    ASSERT_TRUE(hooked.Open());
    WriteScript("h.nut", "function f() {\n  throw \"bad\";\n}\nf();\n");
    g_report.clear();
    EXPECT_TRUE(hooked.Include("h.nut"));
    EXPECT_TRUE(hooked.IsKilled());
    EXPECT_EQ(g_report, "Exception: bad\nCall stack (CS):\n  1: f() h.nut(2)\n  2: main() h.nut(4)\n");
}

// Endless recursion fails at the script stack's bound like any other error:
// the handler still runs, dumps every frame and kills the VM.
TEST_F(SquirrelVM, StackOverflowReachesTheErrorHandler) {
    zEngine engine;
    engine.scriptErrorHook = CaptureReport;
    zSquirrelVM hooked(&engine);
    ASSERT_TRUE(hooked.Open());
    WriteScript("o.nut", "function f(n) { return f(n + 1) + 1 }\nfunction g() {\n  return f(0) + 1;\n}\n");
    ASSERT_TRUE(hooked.Include("o.nut"));
    log.Reset();
    g_report.clear();
    ASSERT_TRUE(hooked.PrepareCall("g", nullptr, nullptr));
    EXPECT_FALSE(hooked.Call(nullptr));
    EXPECT_TRUE(hooked.IsKilled());
    EXPECT_EQ(hooked.GetKillCode(), 1u);
    EXPECT_EQ(hooked.GetKillReason(), "stack overflow");
    EXPECT_EQ(hooked.GetErrorSource(), "o.nut");
    EXPECT_EQ(hooked.GetErrorLine(), 1);
    const std::string text = log.Text();
    EXPECT_EQ(text.rfind("[|] Exception: stack overflow\n"
                         "[|] \n"
                         "[|] Call stack (CS):\n"
                         "[|]   1: f() o.nut(1)\n",
                         0),
              0u);
    // The dump ends at frame 200000: g plus 199999 frames of f, with no frames left out.
    const std::string end = "[|]   199999: f() o.nut(1)\n"
                            "[|]   200000: g() o.nut(3)\n"
                            "[|] \n"
                            "[!] Killing VM with reason 'stack overflow'.\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    const std::string reportEnd = "  199999: f() o.nut(1)\n  200000: g() o.nut(3)\n";
    EXPECT_EQ(g_report.rfind("Exception: stack overflow\nCall stack (CS):\n  1: f() o.nut(1)\n", 0), 0u);
    ASSERT_GE(g_report.size(), reportEnd.size());
    EXPECT_EQ(g_report.substr(g_report.size() - reportEnd.size()), reportEnd);
    hooked.Close();
}

TEST(ScriptKinds, DescriptionsAndUnknownKinds) {
    LogCapture log;
    EXPECT_STREQ(ScriptObjectKindName(0), "Undefined");
    EXPECT_STREQ(ScriptObjectKindName(29), "Emitter");
    EXPECT_STREQ(ScriptObjectKindName(46), "Animation Source");
    EXPECT_EQ(log.Text(), "");
    // Numbers outside the description table return Unknown and log one line each with the number.
    EXPECT_STREQ(ScriptObjectKindName(47), "Unknown");
    EXPECT_STREQ(ScriptObjectKindName(-1), "Unknown");
    EXPECT_EQ(log.Text(), "[!] No matching description string for type 47.\n"
                          "[!] No matching description string for type -1.\n");
    // Engine type constant names come from ScriptEngineTypeConstantName, a lookup separate from
    // the kind descriptions above.
    EXPECT_EQ(ScriptEngineTypeConstantName(1), "EngineTypeDeletednative");
    EXPECT_EQ(ScriptEngineTypeConstantName(37), "EngineTypeCollisionShape");
}

// A raised stop flag stops scripts quietly: the call fails at the loop's
// next jump, nothing is logged, the VM is not killed; an include does not
// start. The flag outlives Close and Open; unset, scripts run whole.
std::atomic<bool> g_stopScripts{false};

TEST_F(SquirrelVM, StopFlagStopsScriptsWithoutKillingTheVm) {
    vm.SetStopFlag(&g_stopScripts);
    for (const bool unset : {false, true}) {
        SCOPED_TRACE(unset);
        g_stopScripts.store(false);
        if (unset) vm.SetStopFlag(nullptr);
        ASSERT_TRUE(vm.Open());
        sq_pushroottable(V());
        sq_pushstring(V(), "stop", -1);
        // A native that raises the stop flag from inside the running script.
        sq_newclosure(V(), [](HSQUIRRELVM) -> SQInteger { g_stopScripts.store(true); return 0; }, 0);
        sq_newslot(V(), -3, SQFalse);
        sq_pop(V(), 1);
        // stop() runs at i == 4, so a watched flag ends the loop after five increments.
        ASSERT_TRUE(Run("function Count() { ::n <- 0; for (local i = 0; i < 1000000; i++) { ::n++; if (i == 4) "
                        "stop(); } return 7; }"));
        log.Reset();
        ASSERT_TRUE(vm.PrepareCall("Count", nullptr, nullptr));
        zScriptValue result;
        // Call fails when stopped and succeeds when the flag is unset.
        EXPECT_EQ(vm.Call(&result), unset);
        EXPECT_EQ(RootInt(V(), "n"), unset ? 1000000 : 5);
        EXPECT_FALSE(vm.IsKilled());
        // While stopped, Include still returns true but runs nothing, so the ::n <- -1 below
        // leaves n at 5.
        EXPECT_TRUE(vm.Include("t.nut"));
        bool found = false;
        RootInt(V(), "Count", &found);
        EXPECT_TRUE(found);
        EXPECT_TRUE(Run("::n <- -1;"));
        EXPECT_EQ(RootInt(V(), "n"), unset ? -1 : 5);
        EXPECT_EQ(log.Text(), "");
    }
}

// Calls let in (a run's goodbyes after a stop signal): with the flag raised
// the engine's call still starts and stops at its first loop jump, quietly;
// the setting outlives Close and Open. Off, the call does not start.
TEST_F(SquirrelVM, StopLetsCallsInStartsTheCallAndStopsItsLoop) {
    vm.SetStopFlag(&g_stopScripts);
    vm.SetStopLetsCallsIn(true);
    g_stopScripts.store(false);
    ASSERT_TRUE(vm.Open());
    ASSERT_TRUE(Run("function Count() { ::n <- 0; for (local i = 0; i < 1000000; i++) ::n++; return 7; }"));
    for (const bool letIn : {true, false}) {
        SCOPED_TRACE(letIn);
        // The first round has the setting made before Open.
        if (!letIn) vm.SetStopLetsCallsIn(false);
        g_stopScripts.store(false);
        ASSERT_TRUE(Run("::n <- -1;"));
        // The flag is already raised before the call, so only the let-in setting decides whether
        // Count starts.
        g_stopScripts.store(true);
        log.Reset();
        ASSERT_TRUE(vm.PrepareCall("Count", nullptr, nullptr));
        EXPECT_FALSE(vm.Call(nullptr));
        // With let-in, Count starts, sets n to 0 and stops at its first loop jump. Otherwise n
        // keeps the -1 set above.
        EXPECT_EQ(RootInt(V(), "n"), letIn ? 0 : -1);
        EXPECT_FALSE(vm.IsKilled());
        EXPECT_EQ(log.Text(), "");
    }
    // Lowered and detached so the shared global flag does not carry into later tests.
    g_stopScripts.store(false);
    vm.SetStopFlag(nullptr);
}

} // namespace

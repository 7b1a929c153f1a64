// The framework seen from scripts: core natives and their argument checks,
// constants, handle fetching with kinds, the CObject methods, the value
// functions over the start-up script's classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/matrix.h"
#include "script/collision_table.h"
#include "script/script_api.h"
#include "script/script_kind.h"
#include "script/script_object.h"
#include "script/squirrel_object.h"
#include "script/value_classes.h"
#include "tests/script/script_fixture.h"
#include "tests/support/squirrel_error.h"

namespace {

// Pairs one expression with the exact text Eval must return for it; a row that should fail holds
// "error: " followed by the message the script raised.
struct EvalRow {
    const char* expression;
    const char* printed;
};

// Every test starts with the core natives already registered, so functions such as Pow, Mod and
// the EngineType constants exist before any script runs. A fatal failure in SetUp makes gtest skip
// the test body.
class ScriptApi : public ScriptFixture {
  public:
    void SetUp() override {
        ScriptFixture::SetUp();
        ASSERT_TRUE(RegisterCoreScriptApi(V()));
    }

    // The printed value of one expression, or the text of what it raised.
    std::string Eval(const std::string& expression) {
        log.Reset();
        // The try/catch sends a raised error through the same print as a result, so one string
        // comparison covers both outcomes. The expression is spliced in as text, so it must be a
        // complete Squirrel expression: "Mod(7, 0)" becomes "error: division by zero".
        std::string source = "try { print(" + expression + "); } catch (e) { print(\"error: \" + e); }";
        // EXPECT rather than ASSERT, so the log is still read and compared when the wrapper itself
        // fails to run.
        EXPECT_TRUE(Run(source, "eval.nut")) << expression;
        std::string text = log.Text();
        // Only a leading "[S] " is stripped, since rfind from position 0 tests for a prefix. When
        // other output comes first, later tags stay: ShellExecute's result reads "[H] ...\n\nhi
        // there\n[S] 0".
        if (text.rfind("[S] ", 0) == 0) text = text.substr(4);
        // Only one trailing newline is removed, the one print adds after the value.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Binds an engine object handle to a root slot.
    void SetHandle(const char* name, void* object, i32 kind, bool owned = false) {
        // The handle is pushed on the stack and then moved into the root slot, so scripts reach it
        // by name. Every test here passes owned as false.
        ASSERT_TRUE(PushScriptObject(V(), object, kind, owned));
        SetRoot(name);
    }

    // Taking the array by reference lets a test pass its table without a count. Each failing row
    // reports its own expression.
    template <size_t Count> void ExpectEvals(const EvalRow (&rows)[Count]) {
        for (const EvalRow& row : rows)
            EXPECT_EQ(Eval(row.expression), row.printed) << row.expression;
    }

    void LoadStartupScript() {
        // The script is read whole from ZE_SCRIPTLIB. The value classes are registered before it
        // runs, so the script sees them in the root table.
        std::ifstream file(std::string(ZE_SCRIPTLIB) + "/zad.nut");
        std::stringstream text;
        text << file.rdbuf();
        ASSERT_TRUE(RegisterValueClasses(V()));
        ASSERT_TRUE(Run(text.str(), "zad.nut"));
    }
};

TEST_F(ScriptApi, CoreNativesAndTheirChecks) {
    // Mod keeps the dividend's sign, so Mod(-7, 3) is -1. AbsMod adds the divisor to a negative
    // remainder: (-7, 3) gives -1+3=2 and (-7, -3) gives -1-3=-4. The last AbsMod row wraps: -5
    // plus the 32-bit minimum gives 2147483643. That minimum is written as a subtraction. Type and
    // count errors come from Squirrel's own parameter checks.
    const EvalRow rows[] = {
        {"Pow(2.0, 3.0)", "8"},
        {"Pow(2, 3)", "error: parameter 1 has an invalid type 'integer' ; expected: 'float'"},
        {"Mod(-7, 3)", "-1"},
        {"AbsMod(-7, 3)", "2"},
        {"AbsMod(-7, -3)", "-4"},
        {"Mod(7, 0)", "error: division by zero"},
        {"AbsMod(7, 0)", "error: division by zero"},
        {"Mod(-2147483647 - 1, -1)", "0"},
        {"AbsMod(-5, -2147483647 - 1)", "2147483643"},
        {"Mod(7.0, 2)", "error: parameter 1 has an invalid type 'float' ; expected: 'integer'"},
        {"Mod(7)", "error: wrong number of parameters"},
        {"Mod(7, 2, 1)", "error: wrong number of parameters"},
        {"ObjectIsValid(CObject())", "false"},
        {"ObjectIsValid(CObject(), 1)", "error: wrong number of parameters"},
        {"ObjectIsValid({})", "error: parameter 1 has an invalid type 'table' ; expected: 'instance'"},
        {"ObjectIsValid(blob(1))", "error: invalid type tag"},
        {"ObjectIsSame(CObject(), CObject())", "true"},
        {"FileRename(\"no such file\", \"other\")", "false"},
        {"SystemClockFrequency", "10000"},
        {"EngineTypeDeletednative", "1"},
        {"EngineTypeResourceSet", "4"},
        {"EngineTypeCollisionShape", "37"},
        {"EngineTypeEmitter", "29"},
        {"EngineTypeAnimationSource", "46"},
    };
    ExpectEvals(rows);
}

TEST_F(ScriptApi, EveryKindHasItsEngineTypeConstant) {
    // One script line per kind compares that kind's constant with its index, and n counts the
    // matches. The expected 47 ties the test to the kind count. A missing constant would raise an
    // error and make Run fail.
    std::string source = "local n = 0;\n";
    for (i32 kind = 0; kind < ScriptKindCount; ++kind) {
        source += "if (" + std::string(ScriptEngineTypeConstantName(kind).CStr()) +
                  " == " + std::to_string(kind) + ") ++n;\n";
    }
    source += "print(n);";
    ASSERT_TRUE(Run(source));
    EXPECT_EQ(log.Text(), "[S] 47\n");
}

TEST_F(ScriptApi, ValidityNativesCheckNoKind) {
    // No IsValid native checks the kind of its handle: ItemIsValid accepts a scene and
    // WindowIsValid accepts an item. Only a null or invalidated pointer makes them answer false.
    int scene = 0, item = 0;
    SetHandle("scene", &scene, ScriptKindScene);
    SetHandle("item", &item, ScriptKindItem);
    SetHandle("empty", nullptr, ScriptKindItem);
    EXPECT_EQ(Eval("ItemIsValid(scene)"), "true");
    EXPECT_EQ(Eval("WindowIsValid(item)"), "true");
    EXPECT_EQ(Eval("ObjectIsValid(empty)"), "false");
    EXPECT_EQ(Eval("ObjectIsSame(scene, item)"), "false");
    EXPECT_EQ(Eval("ObjectIsSame(empty, CObject())"), "true");
    // Only the "item" slot wraps &item, hence a count of 1. Afterwards the handle reports kind 1,
    // the value of EngineTypeDeletednative from the core table.
    EXPECT_EQ(vm.InvalidateScriptObjects(&item), 1u);
    EXPECT_EQ(Eval("TextureIsValid(item)"), "false");
    EXPECT_EQ(Eval("item.type()"), "1");
}

// Returning -1 leaves the error that FetchScriptObject set, such as "Expected 'Item' got 'Scene'".
// A null handle of the right kind passes the fetch, which is why the null case is checked here.
SQInteger NeedItem(HSQUIRRELVM vm) {
    void* object = nullptr;
    if (!FetchScriptObject(vm, -1, &object, ScriptKindItem)) return -1;
    if (!object) return sq_throwerror(vm, "CObject is null");
    sq_pushinteger(vm, *static_cast<int*>(object));
    return 1;
}

// Encodes three outcomes in one integer: the kind when found, -2 when the lookup failed and left a
// last error, and -1 when it failed silently. sq_getlasterror pushes that error (null if none),
// which is tested and popped.
SQInteger KindOf(HSQUIRRELVM vm) {
    i32 kind = -1;
    bool found = GetScriptObjectKind(vm, -1, kind);
    sq_getlasterror(vm);
    bool errorSet = sq_gettype(vm, -1) != OT_NULL;
    sq_pop(vm, 1);
    sq_pushinteger(vm, found ? kind : (errorSet ? -2 : -1));
    return 1;
}

TEST_F(ScriptApi, FetchChecksTheKind) {
    ASSERT_TRUE(RegisterScriptFunction(V(), NeedItem, "NeedItem", ".x"));
    // The blank in ". x|i|t" is skipped, so parameter 1 may be an instance, integer or table; a
    // blob is an instance whose tag does not match.
    ASSERT_TRUE(RegisterScriptFunction(V(), KindOf, "KindOf", ". x|i|t"));
    int item = 42, scene = 0;
    SetHandle("item", &item, ScriptKindItem);
    SetHandle("scene", &scene, ScriptKindScene);
    SetHandle("empty", nullptr, ScriptKindItem);
    EXPECT_EQ(Eval("NeedItem(item)"), "42");
    EXPECT_EQ(Eval("NeedItem(scene)"), "error: Expected 'Item' got 'Scene'");
    EXPECT_EQ(Eval("NeedItem(empty)"), "error: CObject is null");
    // A default CObject has kind 0, named 'Undefined'; after invalidation the item handle reads as
    // 'Deleted native'.
    EXPECT_EQ(Eval("NeedItem(CObject())"), "error: Expected 'Item' got 'Undefined'");
    vm.InvalidateScriptObjects(&item);
    EXPECT_EQ(Eval("NeedItem(item)"), "error: Expected 'Item' got 'Deleted native'");
    // 9 is the kind the scene handle was given, ScriptKindScene. Non-handles all give -1, so the
    // kind lookup sets no error for them.
    EXPECT_EQ(Eval("KindOf(scene)"), "9");
    EXPECT_EQ(Eval("KindOf(blob(1))"), "-1");
    EXPECT_EQ(Eval("KindOf(3)"), "-1");
    EXPECT_EQ(Eval("KindOf({})"), "-1");
}

TEST_F(ScriptApi, TypemasksWithBlanksAndAlternatives) {
    // Squirrel lists the allowed types in its own order, integer|table|instance, not in mask
    // order.
    ASSERT_TRUE(RegisterScriptFunction(V(), KindOf, "Alt", ". x|i|t"));
    EXPECT_EQ(Eval("Alt(5)"), "-1");
    EXPECT_EQ(Eval("Alt(\"s\")"),
              "error: parameter 1 has an invalid type 'string' ; expected: 'integer|table|instance'");
    EXPECT_EQ(Eval("Alt()"), "error: wrong number of parameters");
}

TEST_F(ScriptApi, CObjectMethods) {
    int object = 0;
    SetHandle("a", &object, ScriptKindItem);
    // b wraps the same pointer as a but with the raw kind 25; == still answers false for the two
    // instances.
    SetHandle("b", &object, 25);
    const EvalRow rows[] = {
        {"typeof CObject()", "CObject"},
        {"CObject().type()", "0"},
        {"CObject().isNull()", "true"},
        {"CObject().isValid()", "false"},
        {"a.isValid()", "true"},
        {"a.isNull()", "false"},
        {"b.type()", "25"},
        {"a == b", "false"},
        // _cmp runs for ordered compares only, and answers a bool.
        {"a < b", "error: _cmp must return an integer"},
        {"a < blob(1)", "error: Invalid instance type"},
        {"a._cmp(b)", "error: the index '_cmp' does not exist"},
        {"CObject.isValid.call({})", "error: Invalid instance type"},
        {"a.isValid(1)", "error: wrong number of parameters"},
    };
    ExpectEvals(rows);
}

TEST_F(ScriptApi, AssertKillsWithCodeThreeAndDumpsTheStack) {
    // A passing assertion must leave the VM running; only the failing one kills it.
    ASSERT_TRUE(Run("__Assert(true, \"fine\");"));
    EXPECT_FALSE(vm.IsKilled());
    log.Reset();
    EXPECT_FALSE(Run("function Check() {\n  __Assert(1 == 2, \"one is two\");\n}\nCheck();\n"));
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), 3u);
    EXPECT_EQ(vm.GetKillReason(), "Assertion failed");
    EXPECT_EQ(vm.GetErrorSource(), "t.nut");
    EXPECT_EQ(vm.GetErrorLine(), 2);
    EXPECT_EQ(log.Text(), "[!] Killing VM with reason 'Assertion failed'.\n"
                          "[|] \n"
                          "[|] Call stack (Assertion failed 'one is two'):\n"
                          "[|]   1: Check() t.nut(2)\n"
                          "[|]   2: main() t.nut(4)\n"
                          "[|] \n");
}

TEST_F(ScriptApi, ShellExecuteLogsTheCommandAndItsOutput) {
    // The command and its argument are joined with one space, so "exit 3;" with an empty argument
    // logs 'exit 3; '. The printed result is the exit status. The command's output sits between
    // the [H] line and [S], so Eval's prefix strip does not apply.
    EXPECT_EQ(Eval("ShellExecute(\"echo\", \"hi there\")"),
              "[H] Execute command 'echo hi there'\n\nhi there\n[S] 0");
    EXPECT_EQ(Eval("ShellExecute(\"exit 3;\", \"\")"), "[H] Execute command 'exit 3; '\n\n[S] 3");
    EXPECT_EQ(Eval("ShellExecute(\"echo\")"), "error: wrong number of parameters");
}

TEST_F(ScriptApi, FileRenameMovesAFile) {
    // The process id in the name keeps concurrent test runs from sharing a file.
    std::string from =
        (std::filesystem::temp_directory_path() / ("ze_rename_" + std::to_string(getpid()))).string();
    std::string to = from + "_done";
    std::ofstream(from) << "x";
    EXPECT_EQ(Eval("FileRename(\"" + from + "\", \"" + to + "\")"), "true");
    EXPECT_TRUE(std::filesystem::exists(to));
    EXPECT_FALSE(std::filesystem::exists(from));
    std::filesystem::remove(to);
}

TEST_F(ScriptApi, ValueFunctionsOverTheStartupScript) {
    LoadStartupScript();
    // The rect is pushed from integers, yet its members read back as floats, as the typeof row
    // shows.
    ASSERT_TRUE(PushVectorValue(V(), 1.5f, 2, 3, 4));
    SetRoot("v");
    zMinMax bounds(zVector(-1, -2, -3), zVector(4, 5, 6));
    ASSERT_TRUE(PushMinMaxValue(V(), bounds));
    SetRoot("mm");
    ASSERT_TRUE(PushRectValue(V(), 10, -20, 30, 40));
    SetRoot("r");
    EXPECT_EQ(Eval("v.x + \" \" + v.y + \" \" + v.z + \" \" + v.w"), "1.5 2 3 4");
    EXPECT_EQ(Eval("mm.min.x + \" \" + mm.min.y + \" \" + mm.min.z + \" \" + mm.max.x + \" \" + mm.max.z"),
              "-1 -2 -3 4 6");
    EXPECT_EQ(Eval("typeof r.sx + \" \" + r.sx + \" \" + r.sy + \" \" + r.ex + \" \" + r.ey"),
              "float 10 -20 30 40");

    // GetRectArgument truncates toward zero (-1.7 becomes -1) and clamps out-of-range floats: 1e30
    // becomes 2147483647 and -1e30 becomes the 32-bit minimum. The stack holds the root table and
    // r, so both are popped.
    ASSERT_TRUE(Run("r.sx = -1.7; r.sy = 2; r.ex = 1e30; r.ey = -1e30;"));
    sq_pushroottable(V());
    sq_pushstring(V(), "r", -1);
    sq_get(V(), -2);
    i32 rect[4] = {};
    EXPECT_TRUE(GetRectArgument(V(), -1, rect));
    EXPECT_EQ(rect[0], -1);
    EXPECT_EQ(rect[1], 2);
    EXPECT_EQ(rect[2], 2147483647);
    EXPECT_EQ(rect[3], -2147483647 - 1);
    sq_pop(V(), 2);

    // A non-number member makes the read fail and log a binding-error dump that names the member.
    ASSERT_TRUE(Run("r.sy = \"text\";"));
    log.Reset();
    sq_pushroottable(V());
    sq_pushstring(V(), "r", -1);
    sq_get(V(), -2);
    EXPECT_FALSE(GetRectArgument(V(), -1, rect));
    sq_pop(V(), 2);
    EXPECT_EQ(log.Text(), "[|] \n[|] Call stack (Binding error: Rect member 'sy' is not a number.):\n[|] \n");
}

// A Vector class that keeps its components behind _set, as the native one does.
TEST_F(ScriptApi, VectorValuesAreSetThroughTheInstancesSet) {
    // PushVectorValue stores components through the class's _set, so this doubling _set turns 1 2
    // 3 4 into 2 4 6 8. _get throws null for keys it does not hold.
    ASSERT_TRUE(Run("class Vector { store = null; constructor() { store = {}; }\n"
                    "  function _set(key, value) { store[key] <- value * 2; return value; }\n"
                    "  function _get(key) { if (key in store) return store[key]; throw null; } }\n",
                    "vector.nut"));
    ASSERT_TRUE(PushVectorValue(V(), 1, 2, 3, 4));
    SetRoot("v");
    EXPECT_EQ(Eval("v.x + \" \" + v.y + \" \" + v.z + \" \" + v.w"), "2 4 6 8");
}

TEST_F(ScriptApi, CollisionTableHoldsOneVectorPerPoint) {
    // The table holds count plus arrays p and n of Vector instances. Points read back with w set
    // to 1, as p[1].w shows. The call leaves exactly one new value on the stack.
    ASSERT_TRUE(RegisterValueClasses(V()));
    const zVector positions[2] = {zVector(1, 2, 3), zVector(-4, 5.5f, 6)};
    const zVector normals[2] = {zVector(0, 1, 0), zVector(0, -1, 0)};
    const SQInteger top = sq_gettop(V());
    ASSERT_TRUE(ScriptNewCollisionTable(V(), 2, positions, normals));
    EXPECT_EQ(sq_gettop(V()), top + 1);
    SetRoot("c");
    const EvalRow rows[] = {
        {"c.count + \" \" + c.p.len() + \" \" + c.n.len()", "2 2 2"},
        {"c.p[1].x + \" \" + c.p[1].y + \" \" + c.p[1].z + \" \" + c.p[1].w", "-4 5.5 6 1"},
        {"c.n[0].y + \" \" + c.n[1].y + \" \" + (c.p[0] instanceof Vector)", "1 -1 true"},
    };
    ExpectEvals(rows);
    // A zero count with null arrays still builds a table, with empty p and n.
    ASSERT_TRUE(ScriptNewCollisionTable(V(), 0, nullptr, nullptr));
    SetRoot("empty");
    EXPECT_EQ(Eval("empty.count + \" \" + empty.p.len() + \" \" + empty.n.len()"), "0 0 0");
}

TEST_F(ScriptApi, CollisionTableWithoutVectorLeavesTheStack) {
    const zVector points[1] = {zVector(1, 2, 3)};
    const SQInteger top = sq_gettop(V());
    // Without registered value classes no Vector exists. The build fails, leaves the stack at its
    // old height and logs the missing class. Null arrays with a nonzero count fail the same way.
    EXPECT_FALSE(ScriptNewCollisionTable(V(), 1, points, points));
    EXPECT_EQ(sq_gettop(V()), top);
    EXPECT_NE(log.Text().find("Class 'Vector' is not declared."), std::string::npos);
    EXPECT_FALSE(ScriptNewCollisionTable(V(), 1, nullptr, nullptr));
    EXPECT_EQ(sq_gettop(V()), top);
}

TEST_F(ScriptApi, ValueFunctionsReportMissingClasses) {
    SQInteger top = sq_gettop(V());
    // A missing class is refused with the stack unchanged and a binding-error dump. PushRectValue
    // then fails because Rect was never registered, and it logs a message of its own.
    EXPECT_FALSE(ScriptNewInstanceOf(V(), "Nope", false));
    EXPECT_EQ(sq_gettop(V()), top);
    EXPECT_EQ(log.Text(), "[|] \n[|] Call stack (Binding error: Class 'Nope' is not declared.):\n[|] \n");
    log.Reset();
    EXPECT_FALSE(PushRectValue(V(), 1, 2, 3, 4));
    EXPECT_NE(log.Text().find("Call stack (Binding error: Failed to create Rect instance.):"),
              std::string::npos);
}

TEST_F(ScriptApi, VectorAndUVInstancesCarryTheirFloats) {
    // The two classes are registered one by one rather than through RegisterValueClasses.
    ASSERT_TRUE(RegisterScriptClass(V(), &g_VectorClass));
    ASSERT_TRUE(RegisterScriptClass(V(), &g_UVClass));
    ASSERT_TRUE(PushVector(V(), 1, 2, 3, 4));
    ASSERT_TRUE(PushUVInstance(V(), 0.25f, 0.75f));
    float vector[4] = {};
    float uv[2] = {};
    EXPECT_TRUE(GetVectorArgument(V(), -2, vector));
    EXPECT_EQ(vector[3], 4.0f);
    EXPECT_EQ(vector[0], 1.0f);
    EXPECT_TRUE(GetUVArgument(V(), -1, uv));
    EXPECT_EQ(uv[1], 0.75f);
    // A UV instance fails the Vector read with "invalid type tag", so the two classes' tags tell
    // their instances apart.
    EXPECT_FALSE(GetVectorArgument(V(), -1, vector));
    EXPECT_EQ(SquirrelLastError(V()), "invalid type tag");
    sq_pop(V(), 2);
}

// A new value is made from whatever class the root slot of its name holds.
TEST_F(ScriptApi, NewValuesFollowTheRootSlotOfTheirClassName) {
    // Each push looks up ::Vector again. After a script class replaces it, the push succeeds, but
    // the instance lacks the native tag and cannot be read. After deletion, the push fails and
    // leaves the stack as it was, while UV is unaffected.
    ASSERT_TRUE(RegisterValueClasses(V()));
    SQInteger top = sq_gettop(V());
    float vector[4] = {};
    ASSERT_TRUE(PushVectorInstance(V(), 1, 2, 3, 4));
    EXPECT_TRUE(GetVectorArgument(V(), -1, vector));
    EXPECT_EQ(vector[2], 3.0f);
    sq_pop(V(), 1);
    ASSERT_TRUE(Run("::Vector = class { function Kind() { return \"replaced\"; } };", "replace.nut"));
    ASSERT_TRUE(PushVectorInstance(V(), 1, 2, 3, 4));
    EXPECT_FALSE(GetVectorArgument(V(), -1, vector));
    EXPECT_EQ(SquirrelLastError(V()), "invalid type tag");
    sq_pop(V(), 1);
    ASSERT_TRUE(Run("delete ::Vector;", "delete.nut"));
    EXPECT_FALSE(PushVectorInstance(V(), 1, 2, 3, 4));
    EXPECT_EQ(sq_gettop(V()), top);
    ASSERT_TRUE(PushUVInstance(V(), 0.5f, 0.25f));
    float uv[2] = {};
    EXPECT_TRUE(GetUVArgument(V(), -1, uv));
    EXPECT_EQ(uv[1], 0.25f);
    sq_pop(V(), 1);
}

// A VM opened after another closed has no value classes until it registers
// its own, and each VM's values carry their floats.
TEST(ValueClassesAcrossVms, AClosedVmLeavesNothingBehind) {
    // Three fresh VMs in turn: each refuses a Vector until it registers its own classes. The w
    // component carries the round number, so each read must come from that VM's own instance. The
    // Matrix4 is pushed first, leaving the vector at -1.
    for (int round = 0; round < 3; ++round) {
        HSQUIRRELVM vm = sq_open(1024);
        SQInteger top = sq_gettop(vm);
        EXPECT_FALSE(PushVectorInstance(vm, 1, 2, 3, 4));
        EXPECT_EQ(sq_gettop(vm), top);
        ASSERT_TRUE(RegisterValueClasses(vm));
        ASSERT_TRUE(PushMatrix4Instance(vm, zMatrix4()));
        ASSERT_TRUE(PushVectorInstance(vm, 1, 2, 3, float(round)));
        float vector[4] = {};
        EXPECT_TRUE(GetVectorArgument(vm, -1, vector));
        EXPECT_EQ(vector[3], float(round));
        sq_close(vm);
    }
}

} // namespace

namespace {

// The count includes the implicit this, so p.Exact(1) answers 2.
SQInteger ReturnCount(HSQUIRRELVM vm) {
    sq_pushinteger(vm, sq_gettop(vm));
    return 1;
}

// Calls its closure argument with errors raised.
SQInteger CallIt(HSQUIRRELVM vm) {
    // The closure at stack slot 2 is pushed, with the root table as its this, and called with one
    // parameter, no return value and errors raised. On failure, returning -1 passes the pending
    // error to the caller; 0 means no return value.
    sq_push(vm, 2);
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) return -1;
    return 0;
}

// Parameter counts include this, and a negative count means "at least". Mask '.' accepts any this,
// 'n' accepts integer or float, and a null mask checks no types. "Short" has a mask shorter than
// its count, so its second parameter goes unchecked. A row of nulls ends each table.
const ScriptMethodEntry ProbeMethods[] = {
    {"Exact", ReturnCount, 2, ".n"},      {"AtLeast", ReturnCount, -2, ".n"},
    {"Untyped", ReturnCount, 3, nullptr}, {"Short", ReturnCount, 3, "xs|n"},
    {"CallIt", CallIt, 2, ".c"},          {nullptr, nullptr, 0, nullptr},
};
const ScriptClassDescriptor ProbeClass = {"Probe", nullptr, ProbeMethods};
const ScriptMethodEntry NoMethods[] = {{nullptr, nullptr, 0, nullptr}};
// ProbeChild names Probe as its base, so it is registered after Probe.
const ScriptClassDescriptor ProbeChild = {"ProbeChild", "Probe", NoMethods};

TEST_F(ScriptApi, ClassMethodsCheckTheirCountsAndMasks) {
    ASSERT_TRUE(RegisterScriptClass(V(), &ProbeClass));
    ASSERT_TRUE(RegisterScriptClass(V(), &ProbeChild));
    ASSERT_TRUE(Run("p <- Probe(); c <- ProbeChild();"));
    const EvalRow rows[] = {
        {"p.Exact(1)", "2"},
        {"p.Exact(1.5)", "2"},
        {"p.Exact()", "error: wrong number of parameters"},
        {"p.Exact(1, 2)", "error: wrong number of parameters"},
        {"p.Exact(\"s\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {"p.AtLeast(1, \"anything\", null)", "4"},
        {"p.AtLeast()", "error: wrong number of parameters"},
        {"p.Untyped(null, {})", "3"},
        {"p.Short(\"x\", [])", "3"},
        {"p.Short(true, 1)",
         "error: parameter 1 has an invalid type 'bool' ; expected: 'integer|float|string'"},
        {"c.Exact(1)", "2"},
        {"c instanceof Probe", "true"},
    };
    ExpectEvals(rows);

    // The base class's tag accepts instances of derived classes.
    SquirrelObject root(V());
    sq_pushroottable(V());
    root.SetFromStack(-1);
    sq_pop(V(), 1);
    // The descriptor's address serves as the tag; the const_cast is there because the accessor
    // takes a non-const pointer.
    auto* tag = const_cast<ScriptClassDescriptor*>(&ProbeClass);
    // c is a ProbeChild, yet the pointer stored in it is returned for Probe's tag and refused
    // (null) for CObject's.
    EXPECT_TRUE(root.GetValue("c").SetInstanceUserPointer(&root));
    EXPECT_EQ(root.GetValue("c").GetInstanceUserPointer(tag), &root);
    EXPECT_EQ(root.GetValue("c").GetInstanceUserPointer(const_cast<ScriptClassDescriptor*>(&g_CObjectClass)),
              nullptr);
}

// Methods added later reach instances made before them; a name the class
// has already, or a class that does not exist, is refused.
TEST_F(ScriptApi, ClassesTakeMethodsAfterTheirInstances) {
    ASSERT_TRUE(RegisterScriptClass(V(), &ProbeClass));
    ASSERT_TRUE(Run("p <- Probe();"));
    // A count of -1 with mask "." requires only this, so p.Later(1, 2) answers 3 and
    // Probe().Later() answers 1. p existed before Later was added.
    const ScriptMethodEntry later[] = {{"Later", ReturnCount, -1, "."}, {nullptr, nullptr, 0, nullptr}};
    ASSERT_TRUE(AddScriptClassMethods(V(), "Probe", later));
    const EvalRow rows[] = {
        {"p.Later(1, 2)", "3"},
        {"Probe().Later()", "1"},
    };
    ExpectEvals(rows);

    const SQInteger top = sq_gettop(V());
    // Fresh is added before the duplicate Exact is refused. The call returns false, yet Fresh
    // stays, as the rows below check. An unknown class and a mask with an unknown letter are also
    // refused, and the stack height is unchanged after all three.
    const ScriptMethodEntry again[] = {
        {"Fresh", ReturnCount, 1, "."}, {"Exact", ReturnCount, 1, "."}, {nullptr, nullptr, 0, nullptr}};
    EXPECT_FALSE(AddScriptClassMethods(V(), "Probe", again));
    EXPECT_FALSE(AddScriptClassMethods(V(), "Nothing", later));
    const ScriptMethodEntry badMask[] = {{"Bad", ReturnCount, 2, ".q"}, {nullptr, nullptr, 0, nullptr}};
    EXPECT_FALSE(AddScriptClassMethods(V(), "Probe", badMask));
    EXPECT_EQ(sq_gettop(V()), top);
    const EvalRow after[] = {
        {"p.Exact(1)", "2"}, // the first method of that name stays
        {"p.Fresh()", "1"},  // rows before the refused one stay
    };
    ExpectEvals(after);
}

TEST_F(ScriptApi, NativeMethodsShowTheirNamesInTheCallStack) {
    ASSERT_TRUE(RegisterScriptClass(V(), &ProbeClass));
    // The throw inside the closure is reported with a stack that lists the native CallIt with
    // source C/C++ between the closure and main.
    EXPECT_FALSE(Run("local p = Probe();\np.CallIt(function() {\n  throw \"deep\";\n});\n"));
    // The native's failure raises the error once more in main, which reports
    // it again without a second kill.
    EXPECT_EQ(log.Text(), "[|] Exception: deep\n"
                          "[|] \n"
                          "[|] Call stack (CS):\n"
                          "[|]   1: NOINFO\n"
                          "[|]   2: CallIt() C/C++\n"
                          "[|]   3: main() t.nut(2)\n"
                          "[|] \n"
                          "[!] Killing VM with reason 'deep'.\n"
                          "[|] Exception: deep\n"
                          "[|] \n"
                          "[|] Call stack (CS):\n"
                          "[|]   1: main() t.nut(2)\n"
                          "[|] \n");
}

TEST(ScriptTypeNames, OneNamePerSquirrelType) {
    // OT_OUTER and the zero value both fall back to "Unknown". A failing row prints its type in
    // hex.
    const struct {
        SQObjectType type;
        const char* name;
    } rows[] = {
        {OT_NULL, "Null"},
        {OT_INTEGER, "Integer"},
        {OT_FLOAT, "Float"},
        {OT_BOOL, "Boolean"},
        {OT_STRING, "String"},
        {OT_TABLE, "Table"},
        {OT_ARRAY, "Array"},
        {OT_USERDATA, "UserData"},
        {OT_CLOSURE, "Closure"},
        {OT_NATIVECLOSURE, "NativeClosure"},
        {OT_GENERATOR, "Generator"},
        {OT_USERPOINTER, "UserPointer"},
        {OT_THREAD, "Thread"},
        {OT_FUNCPROTO, "FuncProto"},
        {OT_CLASS, "Class"},
        {OT_INSTANCE, "Instance"},
        {OT_WEAKREF, "WeakRef"},
        {OT_OUTER, "Unknown"},
        {(SQObjectType)0, "Unknown"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(ScriptTypeName(row.type), row.name) << std::hex << (unsigned)row.type;
}

} // namespace

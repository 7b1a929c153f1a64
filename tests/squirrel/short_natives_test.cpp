// The default delegates' len, append and push run by their short forms in the interpreter loop:
// the natives themselves are not called when their checks would pass, and a call the checks refuse
// fails as before. The natives are swapped for counting wrappers to tell.
#include <gtest/gtest.h>

#include "squirrel/sqvm.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

// Checks that the interpreter's short forms for len, append and push leave the delegates' natives
// uncalled when those natives' checks would pass. Otherwise the natives' own errors or the host's
// changes must still apply. SetUp opens a VM, and Wrap replaces the function pointer inside four
// native closures of the string, table and array default delegates. Each wrapper counts the call
// in a global Counted record and forwards to the saved original. A test runs a script through Run,
// reads root-table results with Global, then compares the counts. The counts are globals because a
// native function pointer carries no state of its own.
struct Counted {
    SQFUNCTION original = nullptr;
    int calls = 0;
};
// One record per wrapped native; Wrap resets each in every SetUp, so counts never carry over
// between tests or fresh VMs.
Counted g_stringLen, g_tableLen, g_arrayLen, g_arrayAppend;

// The comma operator counts first, then returns the original native's own result.
SQInteger StringLen(HSQUIRRELVM v) { return ++g_stringLen.calls, g_stringLen.original(v); }
SQInteger TableLen(HSQUIRRELVM v) { return ++g_tableLen.calls, g_tableLen.original(v); }
SQInteger ArrayLen(HSQUIRRELVM v) { return ++g_arrayLen.calls, g_arrayLen.original(v); }
SQInteger ArrayAppend(HSQUIRRELVM v) { return ++g_arrayAppend.calls, g_arrayAppend.original(v); }

class ShortNatives : public ::testing::Test {
  protected:
    void SetUp() override {
        v = sq_open(1024);
        SQSharedState *ss = _ss(v);
        Wrap(ss->_string_default_delegate, "len", StringLen, g_stringLen);
        Wrap(ss->_table_default_delegate, "len", TableLen, g_tableLen);
        Wrap(ss->_array_default_delegate, "len", ArrayLen, g_arrayLen);
        Wrap(ss->_array_default_delegate, "append", ArrayAppend, g_arrayAppend);
    }
    void TearDown() override { sq_close(v); }
    // Looks the name up in the delegate table, which must hold a native closure, saves its
    // function pointer with a zero count and swaps in the wrapper; the closure object stays in the
    // table. A failed assertion here returns from Wrap only.
    void Wrap(const SQObjectPtr &delegate, const char *name, SQFUNCTION wrapper, Counted &counted) {
        SQObjectPtr native;
        SQObjectPtr key(SQString::Create(_ss(v), name, (SQInteger)strlen(name)));
        ASSERT_TRUE(_table(delegate)->Get(key, native));
        ASSERT_EQ(sqtype(native), OT_NATIVECLOSURE);
        counted = Counted{_nativeclosure(native)->_function, 0};
        _nativeclosure(native)->_function = wrapper;
    }
    // Runs source as a function of the root table; the error text when it fails, else "ok".
    std::string Run(const char *source) {
        SQInteger top = sq_gettop(v);
        std::string result = "ok";
        // The last argument raises compile errors to the VM's handler; a script that does not
        // compile yields "no compile".
        if (SQ_FAILED(sq_compilebuffer(v, source, (SQInteger)strlen(source), "test", SQTrue))) return "no compile";
        // The root table is the call's only argument, its this.
        sq_pushroottable(v);
        // Called without a return value and with raiseerror false, so a failure only sets the last
        // error, which is read back below.
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
            sq_getlasterror(v);
            const SQChar *text = nullptr;
            result = SQ_SUCCEEDED(sq_getstring(v, -1, &text)) ? text : "<not a string>";
        }
        // Restores the stack to where it was, dropping the closure and any pushed error.
        sq_settop(v, top);
        return result;
    }
    // Returns -1 when the root has no such slot or it is not an integer; the whole stack is
    // emptied afterwards.
    SQInteger Global(const char *name) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        SQInteger value = -1;
        if (SQ_SUCCEEDED(sq_get(v, -2))) sq_getinteger(v, -1, &value);
        sq_settop(v, 0);
        return value;
    }
    HSQUIRRELVM v = nullptr;
};

TEST_F(ShortNatives, PlainCallsRunWithoutTheNative) {
    ASSERT_EQ(Run("local s = \"abc\", t = { x = 1, y = 2 }, a = [], n = 0;\n"
                  "for (local i = 0; i < 10; i++) { n += s.len() + t.len(); a.append(i); a.push(a.len()); }\n"
                  "::n <- n; ::alen <- a.len(); ::last <- a.top();"),
              "ok");
    // Ten passes of 3 + 2 give 50; each pass adds two elements, so 20; in the last pass append(9)
    // leaves 19 elements and push then adds 19.
    EXPECT_EQ(Global("n"), 50);
    EXPECT_EQ(Global("alen"), 20);
    EXPECT_EQ(Global("last"), 19);
    // Zero calls on every wrapper show each plain call was served by its short form.
    EXPECT_EQ(g_stringLen.calls, 0);
    EXPECT_EQ(g_tableLen.calls, 0);
    EXPECT_EQ(g_arrayLen.calls, 0);
    EXPECT_EQ(g_arrayAppend.calls, 0);
}

// What the natives' checks refuse fails with their errors.
TEST_F(ShortNatives, RefusedCallsFailAsBefore) {
    // Taken as plain values, the functions run with another this: f() gets the root table, and
    // f.call gets its first argument.
    const struct {
        const char *source;
        const char *error;
    } cases[] = {
        {"local f = \"\".len; f();", "parameter 0 has an invalid type 'table' ; expected: 'string'"},
        {"\"\".len(1);", "wrong number of parameters"},
        {"local f = [].len; f.call(\"x\");", "parameter 0 has an invalid type 'string' ; expected: 'array'"},
        {"[].append();", "wrong number of parameters"},
        {"local f = [].append; f.call({}, 1);", "parameter 0 has an invalid type 'table' ; expected: 'array'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), c.error);
    }
    // The refusals come with their errors while the wrappers' counts stay at zero.
    EXPECT_EQ(g_stringLen.calls + g_arrayLen.calls + g_arrayAppend.calls, 0);
}

SQInteger Replacement(HSQUIRRELVM v) {
    // Returning 1 tells the VM the native leaves one result, the 42 just pushed.
    sq_pushinteger(v, 42);
    return 1;
}

// What a host changes in the default delegates or their functions holds for the calls by name
// in a loop too: the loop's short forms run only the built-in functions with their own checks.
TEST_F(ShortNatives, HostChangesToTheDelegatesHold) {
    // Three passes: r gets s.len() then t.len() in each, and a gets three elements, so unchanged
    // the result is 3 * 100 + 0 * 10 + 3 = 303.
    const char *loop = "local s = \"abc\", t = {}, a = [], r = [];\n"
                       "for (local i = 0; i < 3; i++) { r.append(s.len()); r.append(t.len()); a.push(i); }\n"
                       "::result <- r[0] * 100 + r[1] * 10 + a.len();";
    const struct {
        const char *what;
        std::function<void()> change;
        const char *error;  // or null, and the result
        SQInteger result;
    } cases[] = {
        {"nothing changed", [] {}, nullptr, 303},
        {"the strings' len replaced",
         [&] {
             // Sets the string delegate's len to Replacement; rawset pops key and value, and the
             // pop drops the delegate. With len giving 42 the result is 42 * 100 + 0 + 3 = 4203.
             sq_getdefaultdelegate(v, OT_STRING);
             sq_pushstring(v, "len", -1);
             sq_newclosure(v, Replacement, 0);
             sq_rawset(v, -3);
             sq_pop(v, 1);
         },
         nullptr, 4203},
        {"the tables' len given to the strings",
         [&] {
             sq_getdefaultdelegate(v, OT_STRING);
             sq_pushstring(v, "len", -1);
             sq_getdefaultdelegate(v, OT_TABLE);
             sq_pushstring(v, "len", -1);
             // Fetches the table delegate's len and drops that delegate, leaving the string
             // delegate, the key and the table's native for rawset; that native's own type check
             // then refuses a string as this.
             sq_rawget(v, -2);
             sq_remove(v, -2);
             sq_rawset(v, -3);
             sq_pop(v, 1);
         },
         "parameter 0 has an invalid type 'string' ; expected: 'table'", 0},
        {"the tables' len asks for an argument",
         [&] {
             sq_getdefaultdelegate(v, OT_TABLE);
             sq_pushstring(v, "len", -1);
             sq_rawget(v, -2);
             // Requires two parameters of the closure on top, while t.len() passes only this.
             sq_setparamscheck(v, 2, nullptr);
             sq_pop(v, 2);
         },
         "wrong number of parameters", 0},
        {"the arrays' push removed",
         [&] {
             sq_getdefaultdelegate(v, OT_ARRAY);
             sq_pushstring(v, "push", -1);
             // Removes push from the array delegate, so the call by name fails to find it.
             sq_deleteslot(v, -2, SQFalse);
             sq_pop(v, 1);
         },
         "the index 'push' does not exist", 0},
        {"the arrays' push weakly held",
         [&] {
             sq_getdefaultdelegate(v, OT_ARRAY);
             sq_pushstring(v, "push", -1);
             sq_pushstring(v, "append", -1);
             sq_rawget(v, -3);
             // Stores a weak reference to append under push; the result 303 shows a.push still
             // runs append through it.
             sq_weakref(v, -1);
             sq_remove(v, -2);
             sq_rawset(v, -3);
             sq_pop(v, 1);
         },
         nullptr, 303},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh VM per case, with the natives wrapped again, so one case's change does not reach
        // the next; the lambdas capture this and so use the new v.
        TearDown();
        SetUp();
        c.change();
        // Each change must leave the stack as it found it.
        ASSERT_EQ(sq_gettop(v), 0);
        EXPECT_EQ(Run(loop), c.error ? c.error : "ok");
        if (!c.error) {
            EXPECT_EQ(Global("result"), c.result);
        }
    }
}

}  // namespace

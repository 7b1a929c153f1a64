// The base library registered by sq_open and the default delegates of every type.
#include "squirrel/squserdata.h"
#include "squirrel/sqvm.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parses a decimal string into a float when it holds a '.', 'e' or 'E' anywhere, and into an
// integer otherwise. It returns false only when nothing at all is consumed, so trailing text is
// ignored: "12abc" gives 12 and "1e3" gives 1000.0.
bool str2num(const SQChar *s, SQObjectPtr &res) {
    char *end;
    if (strchr(s, '.') || strchr(s, 'e') || strchr(s, 'E')) {
        double r = strtod(s, &end);
        if (s == end) return false;
        res = (SQFloat)r;
        return true;
    }
    // as strtol with a 32-bit long: out-of-range values saturate
    long long r = strtoll(s, &end, 10);
    if (s == end) return false;
    // Clamps the value to the 32-bit range, so "5000000000" becomes 2147483647 and "-5000000000"
    // becomes -2147483648.
    if (r > INT32_MAX) r = INT32_MAX;
    if (r < INT32_MIN) r = INT32_MIN;
    res = (SQInteger)r;
    return true;
}

// Registered as "dummy" with a check of 0, so it takes any arguments and returns null.
SQInteger base_dummy(HSQUIRRELVM) { return 0; }

// A native that returns 1 hands back the value on top of the stack, one that returns 0 gives null,
// and SQ_ERROR raises the error. Here the count from sq_collectgarbage is pushed first so that it
// is the value returned.
SQInteger base_collectgarbage(HSQUIRRELVM v) {
    sq_pushinteger(v, sq_collectgarbage(v));
    return 1;
}

// On success, whatever sq_resurrectunreachable left on top of the stack is returned.
SQInteger base_resurrectunreachable(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_resurrectunreachable(v))) return SQ_ERROR;
    return 1;
}

SQInteger base_getroottable(HSQUIRRELVM v) {
    v->Push(v->_roottable);
    return 1;
}

SQInteger base_getconsttable(HSQUIRRELVM v) {
    v->Push(_ss(v)->_consts);
    return 1;
}

// The old root table is copied before sq_setroottable replaces it, so the call returns the
// previous table rather than the one just installed.
SQInteger base_setroottable(HSQUIRRELVM v) {
    SQObjectPtr o = v->_roottable;
    if (SQ_FAILED(sq_setroottable(v))) return SQ_ERROR;
    v->Push(o);
    return 1;
}

// Works like setroottable, but on the shared state's constant table: the old table is kept so it
// can be returned.
SQInteger base_setconsttable(HSQUIRRELVM v) {
    SQObjectPtr o = _ss(v)->_consts;
    if (SQ_FAILED(sq_setconsttable(v))) return SQ_ERROR;
    v->Push(o);
    return 1;
}

SQInteger base_seterrorhandler(HSQUIRRELVM v) {
    sq_seterrorhandler(v);
    return 0;
}

SQInteger base_setdebughook(HSQUIRRELVM v) {
    sq_setdebughook(v);
    return 0;
}

// Any argument that SQ_IsFalse treats as false turns debug info off; every other value turns it
// on.
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
    SQObjectPtr &o = stack_get(v, 2);
    sq_enabledebuginfo(v, SQ_IsFalse(o) ? SQFalse : SQTrue);
    return 0;
}

// Builds a table {func, src, line, locals} for the call level given as the last argument, with
// "unknown" used for a missing name or source. When sq_stackinfos fails for that level, it returns
// null.
SQInteger base_getstackinfos(HSQUIRRELVM v) {
    SQInteger level;
    SQStackInfos si;
    SQInteger seq = 0;
    const SQChar *name = nullptr;
    // The level is read from the top slot; the ".n" mask with a count of 2 makes that slot the
    // numeric argument.
    sq_getinteger(v, -1, &level);
    if (SQ_SUCCEEDED(sq_stackinfos(v, level, &si))) {
        const SQChar *fn = "unknown";
        const SQChar *src = "unknown";
        if (si.funcname) fn = si.funcname;
        if (si.source) src = si.source;
        sq_newtable(v);
        sq_pushstring(v, "func", -1);
        sq_pushstring(v, fn, -1);
        // After the key and value are pushed, the table sits at -3; sq_createslot pops the pair
        // and leaves the table on top again for the next field.
        sq_createslot(v, -3);
        sq_pushstring(v, "src", -1);
        sq_pushstring(v, src, -1);
        sq_createslot(v, -3);
        sq_pushstring(v, "line", -1);
        sq_pushinteger(v, si.line);
        sq_createslot(v, -3);
        sq_pushstring(v, "locals", -1);
        sq_newtable(v);
        seq = 0;
        // Each sq_getlocal pushes one local's value and returns its name, and null ends the loop.
        // Pushing the name and then copying the value above it gives the stack: locals table,
        // value, name, value. So -4 reaches the locals table, and the pop afterwards drops the
        // leftover value.
        while ((name = sq_getlocal(v, (SQUnsignedInteger)level, (SQUnsignedInteger)seq))) {
            sq_pushstring(v, name, -1);
            sq_push(v, -2);
            sq_createslot(v, -4);
            sq_pop(v, 1);
            seq++;
        }
        // Stores the finished locals table under the "locals" key that was pushed before it was
        // created.
        sq_createslot(v, -3);
        return 1;
    }
    return 0;
}

SQInteger base_assert(HSQUIRRELVM v) {
    // Any value that SQ_IsFalse reports as false throws; otherwise the call returns null.
    if (SQ_IsFalse(stack_get(v, 2))) return sq_throwerror(v, "assertion failed");
    return 0;
}

// Reads the start (argument 2) and end (argument 3) as integers, and a non-numeric argument leaves
// its index at 0. Without a third argument, the end is the object's size, so slice(1) on a
// 5-element array gives 1 and 5. The function always returns 1.
SQInteger get_slice_params(HSQUIRRELVM v, SQInteger &sidx, SQInteger &eidx, SQObjectPtr &o) {
    SQInteger top = sq_gettop(v);
    sidx = 0;
    eidx = 0;
    o = stack_get(v, 1);
    if (top > 1) {
        SQObjectPtr &start = stack_get(v, 2);
        if (sq_isnumeric(start)) sidx = tointeger(start);
    }
    if (top > 2) {
        SQObjectPtr &end = stack_get(v, 3);
        if (sq_isnumeric(end)) eidx = tointeger(end);
    } else {
        eidx = sq_getsize(v, 1);
    }
    return 1;
}

// sq_tostring pushes the converted text above the argument. The text goes to the print function
// through "%s", so a '%' in it is printed as written. When no print function is set, nothing is
// output.
SQInteger base_print(HSQUIRRELVM v) {
    const SQChar *str;
    if (SQ_FAILED(sq_tostring(v, 2))) return SQ_ERROR;
    sq_getstring(v, -1, &str);
    if (_ss(v)->_printfunc) _ss(v)->_printfunc(v, "%s", str);
    return 0;
}

// Same as print, but the text goes to the error function.
SQInteger base_error(HSQUIRRELVM v) {
    const SQChar *str;
    if (SQ_FAILED(sq_tostring(v, 2))) return SQ_ERROR;
    sq_getstring(v, -1, &str);
    if (_ss(v)->_errorfunc) _ss(v)->_errorfunc(v, "%s", str);
    return 0;
}

// The buffer length comes from sq_getsize, so the whole string is compiled, and the source name
// defaults to "unnamedbuffer". SQFalse keeps compile errors away from the compiler error handler;
// on success the compiled closure is on top and is returned.
SQInteger base_compilestring(HSQUIRRELVM v) {
    SQInteger nargs = sq_gettop(v);
    const SQChar *src = nullptr, *name = "unnamedbuffer";
    SQInteger size;
    sq_getstring(v, 2, &src);
    size = sq_getsize(v, 2);
    if (nargs > 2) sq_getstring(v, 3, &name);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, src, size, name, SQFalse))) return 1;
    return SQ_ERROR;
}

// For a script closure the stack size is twice the prototype's _stacksize plus 2, with a floor of
// 64. For example, 10 gives 22, which is raised to 64, and 40 gives 82.
SQInteger base_newthread(HSQUIRRELVM v) {
    SQObjectPtr &func = stack_get(v, 2);
    // a native closure has no prototype to size the stack from
    SQInteger stksize = sq_isclosure(func) ? (_closure(func)->Proto()->_stacksize << 1) + 2 : 64;
    HSQUIRRELVM newv = sq_newthread(v, (stksize < 64 ? 64 : stksize));
    if (newv == nullptr) return SQ_ERROR;
    // sq_newthread pushed the new thread, so the function sits just below it at -2. Moving it onto
    // the new thread's stack leaves the thread on top as the return value.
    sq_move(newv, v, -2);
    return 1;
}

SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

// Creates an array of the requested size. When a third argument is given, every element is set to
// it. The holder keeps a reference to the array from creation until it is pushed.
SQInteger base_array(HSQUIRRELVM v) {
    SQInteger size = tointeger(stack_get(v, 2));
    if (size < 0) return sq_throwerror(v, "negative size");
    SQArray *a = SQArray::Create(_ss(v), size);
    SQObjectPtr holder(a);
    if (sq_gettop(v) > 2) {
        SQObjectPtr fill = stack_get(v, 3);
        for (SQInteger i = 0; i < size; i++) a->_values[(size_t)i] = fill;
    }
    v->Push(holder);
    return 1;
}

SQInteger base_type(HSQUIRRELVM v) {
    SQObjectPtr &o = stack_get(v, 2);
    v->Push(SQObjectPtr(SQString::Create(_ss(v), GetTypeName(o), -1)));
    return 1;
}

// The last frame in the calls stack is this native's own, so the frame before it holds the calling
// closure. With only one frame there is no caller and the call throws.
SQInteger base_callee(HSQUIRRELVM v) {
    if (v->_callsstacksize > 1) {
        v->Push(v->_callsstack[(size_t)(v->_callsstacksize - 2)]._closure);
        return 1;
    }
    return sq_throwerror(v, "no closure in the calls stack");
}

// Each entry holds a name, a function, a parameter check and a type mask. A positive check counts
// the arguments including 'this', a negative one is a minimum, and 0 disables the check. The entry
// with a null name ends the table for RegisterFunctions.
const SQRegFunction base_funcs[] = {
    {"seterrorhandler", base_seterrorhandler, 2, nullptr},
    {"setdebughook", base_setdebughook, 2, nullptr},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, nullptr},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, nullptr},
    {"assert", base_assert, 2, nullptr},
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"array", base_array, -2, ".n"},
    {"type", base_type, 2, nullptr},
    {"callee", base_callee, 0, nullptr},
    {"dummy", base_dummy, 0, nullptr},
    {"collectgarbage", base_collectgarbage, 0, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, 0, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// ---- number

SQInteger default_delegate_len(HSQUIRRELVM v) {
    // Shared by the table, array and string delegates. It measures 'this' in slot 1 with
    // sq_getsize and is paired with SQFastLen by FastFormOf.
    v->Push(SQObjectPtr(sq_getsize(v, 1)));
    return 1;
}

}  // namespace

// len on a string, a table or an array, as sq_getsize counts them.
bool SQFastLen(SQObjectPtr *args, SQObject &result) {
    SQInteger n;
    // Only strings, tables and arrays are handled; for any other type it returns false and leaves
    // result untouched. A table counts only its used slots.
    switch (sqtype(args[0])) {
    case OT_STRING: n = _string(args[0])->_len; break;
    case OT_TABLE: n = _table(args[0])->CountUsed(); break;
    case OT_ARRAY: n = _array(args[0])->Size(); break;
    default: return false;
    }
    result._type = OT_INTEGER;
    // The whole raw union is zeroed before the integer is stored, so no bytes outside nInteger are
    // left undefined.
    result._unVal.raw = 0;
    result._unVal.nInteger = n;
    return true;
}

namespace {

// A string goes through str2num, so "3" gives 3.0 and "2.5" gives 2.5; a string with no leading
// number throws. true gives 1.0, false gives 0.0, and any other type gives null.
SQInteger default_delegate_tofloat(HSQUIRRELVM v) {
    SQObjectPtr &o = stack_get(v, 1);
    switch (sqtype(o)) {
    case OT_STRING: {
        SQObjectPtr res;
        if (str2num(_stringval(o), res)) {
            v->Push(SQObjectPtr(tofloat(res)));
            break;
        }
        return sq_throwerror(v, "cannot convert the string");
    }
    case OT_INTEGER:
    case OT_FLOAT: v->Push(SQObjectPtr(tofloat(o))); break;
    case OT_BOOL: v->Push(SQObjectPtr((SQFloat)(_integer(o) ? 1 : 0))); break;
    default: v->PushNull(); break;
    }
    return 1;
}

// Mirrors tofloat: "7" gives 7, a float string is parsed as a float and then converted with
// tointeger, and booleans give 1 or 0.
SQInteger default_delegate_tointeger(HSQUIRRELVM v) {
    SQObjectPtr &o = stack_get(v, 1);
    switch (sqtype(o)) {
    case OT_STRING: {
        SQObjectPtr res;
        if (str2num(_stringval(o), res)) {
            v->Push(SQObjectPtr(tointeger(res)));
            break;
        }
        return sq_throwerror(v, "cannot convert the string");
    }
    case OT_INTEGER:
    case OT_FLOAT: v->Push(SQObjectPtr(tointeger(o))); break;
    case OT_BOOL: v->Push(SQObjectPtr((SQInteger)(_integer(o) ? 1 : 0))); break;
    default: v->PushNull(); break;
    }
    return 1;
}

SQInteger default_delegate_tostring(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_tostring(v, 1))) return SQ_ERROR;
    return 1;
}

// Returns whatever sq_weakref pushed for 'this'.
SQInteger obj_delegate_weakref(HSQUIRRELVM v) {
    sq_weakref(v, 1);
    return 1;
}

// With a check of exactly one argument, -1 is 'this'.
SQInteger obj_clear(HSQUIRRELVM v) { return sq_clear(v, -1); }

// The number is narrowed to a single SQChar, so 65 gives "A"; booleans also pass the mask, so true
// gives the character with code 1.
SQInteger number_delegate_tochar(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    SQChar c = (SQChar)tointeger(o);
    v->Push(SQObjectPtr(SQString::Create(_ss(v), &c, 1)));
    return 1;
}

// ---- table

SQInteger table_rawdelete(HSQUIRRELVM v) {
    // The key is on top of the stack. SQTrue makes sq_rawdeleteslot push the removed value, which
    // is what the call returns.
    if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return SQ_ERROR;
    return 1;
}

// 'this' sits at -2 under the key. A successful raw lookup, which bypasses delegates, means the
// key exists; either way a bool is returned.
SQInteger container_rawexists(HSQUIRRELVM v) {
    if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
        sq_pushbool(v, SQTrue);
        return 1;
    }
    sq_pushbool(v, SQFalse);
    return 1;
}

// The container sits at -3, under the key and the value; the call returns null on success.
SQInteger container_rawset(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_rawset(v, -3)) ? 0 : SQ_ERROR; }

// A key that is missing makes sq_rawget fail, and that failure is raised as an error.
SQInteger container_rawget(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_rawget(v, -2)) ? 1 : SQ_ERROR; }

SQInteger table_setdelegate(HSQUIRRELVM v) {
    // sq_setdelegate takes the delegate off the stack and leaves this table on top. Duplicating it
    // returns the table itself, so calls can be chained.
    if (SQ_FAILED(sq_setdelegate(v, -2))) return SQ_ERROR;
    sq_push(v, -1);
    return 1;
}

SQInteger table_getdelegate(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getdelegate(v, -1)) ? 1 : SQ_ERROR; }

// ---- array

SQInteger array_append(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_arrayappend(v, -2)) ? 0 : SQ_ERROR; }

}  // namespace

// append and push below the length limit (the native raises there); running out of memory
// throws, as in the loop's other allocations. The value's slot ends null, as the native pops it.
bool SQFastAppend(SQObjectPtr *args, SQObject &result) {
    // At exactly SQ_MAX_LENGTH elements the fast path declines without touching anything.
    if (sqtype(args[0]) != OT_ARRAY || _array(args[0])->Size() == SQ_MAX_LENGTH) return false;
    _array(args[0])->Append(args[1]);
    // Append copies the value before the slot is cleared; in the opposite order the array would
    // receive null.
    args[1].Null();
    sq_makenull(result);
    return true;
}

namespace {

SQInteger array_extend(HSQUIRRELVM v) {
    // The sum is computed in 64 bits, so two sizes near the limit cannot overflow the check
    // itself.
    if ((int64_t)_array(stack_get(v, 1))->Size() + _array(stack_get(v, 2))->Size() > SQ_MAX_LENGTH)
        return sq_throwerror(v, "array too large");
    _array(stack_get(v, 1))->Extend(_array(stack_get(v, 2)));
    return 0;
}

SQInteger array_reverse(HSQUIRRELVM v) { return sq_arrayreverse(v, -1); }

// SQTrue pushes the removed last element as the result. On an empty array sq_arraypop fails and
// the error is raised.
SQInteger array_pop(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_arraypop(v, 1, SQTrue)) ? 1 : SQ_ERROR; }

SQInteger array_top(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    // Returns the last element without removing it.
    if (_array(o)->Size() > 0) {
        v->Push(_array(o)->Top());
        return 1;
    }
    return sq_throwerror(v, "top() on a empty array");
}

SQInteger array_insert(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    SQObject &idx = stack_get(v, 2);
    SQObject &val = stack_get(v, 3);
    // The length limit is checked first. Insert's own false result covers any index it rejects as
    // out of range.
    if (_array(o)->Size() == SQ_MAX_LENGTH) return sq_throwerror(v, "array too large");
    if (!_array(o)->Insert(tointeger(idx), val)) return sq_throwerror(v, "index out of range");
    return 0;
}

SQInteger array_remove(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    SQObject &idx = stack_get(v, 2);
    if (!sq_isnumeric(idx)) return sq_throwerror(v, "wrong type");
    SQObjectPtr val;
    // Get both checks the index and fetches the value before Remove, so the removed element can be
    // returned; an index that fails Get throws.
    if (_array(o)->Get(tointeger(idx), val)) {
        _array(o)->Remove(tointeger(idx));
        v->Push(val);
        return 1;
    }
    return sq_throwerror(v, "idx out of range");
}

SQInteger array_resize(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    SQObject &nsize = stack_get(v, 2);
    // fill stays null unless a third argument is given. Both growing and shrinking go through
    // Resize.
    SQObjectPtr fill;
    if (sq_isnumeric(nsize)) {
        if (sq_gettop(v) > 2) fill = stack_get(v, 3);
        SQInteger n = tointeger(nsize);
        if (n < 0) return sq_throwerror(v, "negative size");
        _array(o)->Resize(n, fill);
        return 0;
    }
    return sq_throwerror(v, "size must be a number");
}

// The callback sits at the top of the stack, in slot 2. sq_call pops the two pushed arguments and
// leaves the callback where it is for the next round, and the Pop removes its result. The callback
// receives the source array as 'this' and one element.
SQInteger MapArray(SQArray *dest, SQArray *src, HSQUIRRELVM v) {
    SQObjectPtr temp;
    SQInteger size = src->Size();
    for (SQInteger n = 0; n < size; n++) {
        // The loop ends early when a callback has shrunk the source so that index n is gone.
        if (!src->Get(n, temp)) break;
        v->Push(SQObjectPtr(src));
        v->Push(temp);
        if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) return SQ_ERROR;
        // A result is stored only while n is below dest's current size; with apply, dest is the
        // source itself and may have shrunk.
        if (n < dest->Size()) dest->Set(n, v->GetUp(-1));
        v->Pop();
    }
    return 0;
}

SQInteger array_map(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    SQInteger size = _array(o)->Size();
    // The result starts with the source's size. Slots the loop never reaches, because the source
    // shrank, keep their initial values.
    SQObjectPtr ret = SQArray::Create(_ss(v), size);
    if (SQ_FAILED(MapArray(_array(ret), _array(o), v))) return SQ_ERROR;
    v->Push(ret);
    return 1;
}

SQInteger array_apply(HSQUIRRELVM v) {
    // The copy gives the function its own reference to the array while callbacks run.
    SQObjectPtr o = stack_get(v, 1);
    if (SQ_FAILED(MapArray(_array(o), _array(o), v))) return SQ_ERROR;
    return 0;
}

// An empty array returns null, and a single element is returned without any call. For [1, 2, 3]
// with a sum callback, the calls are (1, 2) giving 3, then (3, 3) giving 6.
SQInteger array_reduce(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQArray *a = _array(o);
    SQInteger size = a->Size();
    if (size == 0) return 0;
    SQObjectPtr res;
    a->Get(0, res);
    if (size > 1) {
        SQObjectPtr other;
        for (SQInteger n = 1; n < size; n++) {
            if (!a->Get(n, other)) break;
            v->Push(o);
            v->Push(res);
            v->Push(other);
            // The callback's 'this' is the array and its arguments are the running result and the
            // next element.
            if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) return SQ_ERROR;
            res = v->GetUp(-1);
            v->Pop();
        }
    }
    v->Push(res);
    return 1;
}

// The callback receives the array as 'this' plus the index and the value. Each value whose result
// is not false is appended; for example, [4, 5, 6] with "i > 0" gives [5, 6].
SQInteger array_filter(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQArray *a = _array(o);
    SQObjectPtr ret = SQArray::Create(_ss(v), 0);
    SQInteger size = a->Size();
    SQObjectPtr val;
    for (SQInteger n = 0; n < size; n++) {
        if (!a->Get(n, val)) break;
        v->Push(o);
        v->Push(SQObjectPtr(n));
        v->Push(val);
        if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) return SQ_ERROR;
        if (!SQ_IsFalse(v->GetUp(-1))) _array(ret)->Append(val);
        v->Pop();
    }
    v->Push(ret);
    return 1;
}

SQInteger array_find(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQObjectPtr val = stack_get(v, 2);
    SQArray *a = _array(o);
    SQInteger size = a->Size();
    SQObjectPtr temp;
    // Returns the first index whose element IsEqual reports equal to the value, or null when there
    // is none. A pair that IsEqual cannot compare counts as not equal.
    for (SQInteger n = 0; n < size; n++) {
        bool res = false;
        a->Get(n, temp);
        if (SQVM::IsEqual(temp, val, res) && res) {
            v->Push(SQObjectPtr(n));
            return 1;
        }
    }
    return 0;
}

// 3.0's heap sort, one compare at a time, so that a compare may run where the sort cannot
// wait for it (inside the VM's loop, SQRepeatedCall). Its heap has the children 2i and 2i + 1
// (0's are 0 and 1), and ties go as that makes them: the order of equal elements and the
// sequence of compares are what scripts see. Made for an array of two elements or more, it
// starts with the first compare pending.
class HeapSortSteps {
public:
    // The build phase starts its first sift down at root _size / 2 over the whole array. Seek then
    // finds the first compare: for 5 elements, root 2 has the single child 4, so elements 2 and 4
    // are compared first.
    explicit HeapSortSteps(SQArray *arr)
        : _arr(arr), _size(arr->Size()), _next(_size / 2), _root(_next), _bottom(_size - 1) {
        Seek();
    }
    bool Sorted() const { return _sorted; }
    // The pending compare: of element First with element Second, in a heap ending at Bottom.
    SQInteger First() const { return _pickingChild ? _child : _root; }
    SQInteger Second() const { return _pickingChild ? _child + 1 : _child; }
    SQInteger Bottom() const { return _bottom; }
    // Takes the pending compare's order and finds the next compare; false, with nothing taken,
    // for an order that would move the root below itself (its compare with itself less than 0).
    bool Take(SQInteger order) {
        if (_pickingChild) {  // the greater child, the right one on a tie
            // An order above 0 means the left child is greater, so it stays; an order of 0 or less
            // adds one, picking the right child.
            _child += order <= 0;  // without a branch: a random order mispredicts half of them
            _pickingChild = false;
            return true;
        }
        // An order below 0 means the child is greater than the root, so the two swap and sifting
        // continues from the child's position.
        if (order >= 0) {  // the root is in place
            if (!NextSiftDown()) return true;
        } else {
            // Root 0 is its own first child, so here a compare of an element with itself came out
            // below 0, which no ordering can satisfy.
            if (_root == _child) return false;
            _arr->_values[(size_t)_root].Swap(_arr->_values[(size_t)_child]);
            _root = _child;
        }
        Seek();
        return true;
    }

private:
    // The first compare of sifting _root down, or of the next sift down when it has none.
    void Seek() {
        // A root whose first child lies past _bottom is a leaf, so the sift moves on. With _bottom
        // 0, root 0 still has child 0, which leads to a compare of element 0 with itself.
        while ((_child = _root * 2) > _bottom) {
            if (!NextSiftDown()) return;
        }
        // A root with only one child in range skips the child-picking compare.
        _pickingChild = _child != _bottom;
    }
    // Builds the heap from _size / 2 down to 0, then moves its top behind it, one element at a
    // time; false, sorted, when none is left.
    bool NextSiftDown() {
        // For 3 elements, the extraction after building swaps 0 with 2 (bottom 1), then 0 with 1
        // (bottom 0). When _next reaches 0, the array is sorted.
        if (_building) {
            if (--_next >= 0) {
                _root = _next;
                return true;
            }
            _building = false;
            _next = _size;
        }
        if (--_next < 1) {
            _sorted = true;
            return false;
        }
        _arr->_values[0].Swap(_arr->_values[(size_t)_next]);
        _root = 0;
        _bottom = _next - 1;
        return true;
    }

    SQArray *_arr;
    // The array's size when sorting starts; every index the steps use is derived from it.
    SQInteger _size;
    SQInteger _next;  // the last root the heap is built from, then its end while it shrinks
    // _root is the position being sifted down, _child its current child, and _bottom the last
    // index still inside the heap.
    SQInteger _root, _child, _bottom;
    bool _building = true;
    bool _pickingChild = false;  // the pending compare is of the children, else of root and child
    bool _sorted = false;
};

// The array being sorted is read through its own pointer after every compare: a compare
// that runs script may grow the array (moving its values) or shrink it, which is an error
// once the heap's bottom is gone.
bool SortSizeHolds(HSQUIRRELVM v, SQArray *arr, SQInteger bottom) {
    // Every index the steps use is at most bottom. While the array still holds that index, the
    // next compare and swap stay within range; for example, a bottom of 4 needs a size of at least
    // 5.
    if (arr->Size() > bottom) return true;
    v->Raise_Error("array resized during sort");
    return false;
}

// Takes a compare's order, or raises the error of one the sort cannot take.
bool TakeOrder(HSQUIRRELVM v, HeapSortSteps &steps, SQInteger order) {
    // Take leaves the steps unchanged when it refuses an order, so the error can be raised with
    // the sort's state intact.
    if (steps.Take(order)) return true;
    v->Raise_Error("inconsistent compare function");
    return false;
}

// Without a compare function: two integers, two floats or two strings are ordered here as
// ObjCmp orders them; anything else goes through ObjCmp, which may run a _cmp metamethod
// and holds its own references meanwhile. Out of line, the sort's state stays in registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool SortByOperators(HSQUIRRELVM v, SQArray *arr) {
    HeapSortSteps steps(arr);
    while (!steps.Sorted()) {
        // The two elements are read afresh from the array on every compare, after any change made
        // by the previous one.
        const SQObjectPtr &a = arr->_values[(size_t)steps.First()], &b = arr->_values[(size_t)steps.Second()];
        SQInteger order;
        // The size check follows only the ObjCmp path, because only a _cmp metamethod can run
        // script that resizes the array.
        if (!SQVM::ObjCmpPlain(a, b, order) && (!v->ObjCmp(a, b, order) || !SortSizeHolds(v, arr, steps.Bottom())))
            return false;
        if (!TakeOrder(v, steps, order)) return false;
    }
    return true;
}

// With a compare function, called as the root table's method with the two elements as
// arguments in three stack slots from base, pushed for the whole sort (they hold the elements'
// references during the call); its result lands in res, also kept for the whole sort. A
// script closure runs straight in the VM; one that takes two parameters and no environment
// runs from its second call on without the checks that the first one passed, all its calls
// in one Execute as long as each returns plainly (Next). Any other callable goes through Call.
class SortByFunction final : public SQRepeatedCall {
public:
    // A closure qualifies for repeated calls when its prototype takes exactly 'this' and two plain
    // arguments (_plaincallargs 3) and it has no bound environment.
    SortByFunction(HSQUIRRELVM v, SQArray *arr, const SQObjectPtr &func) : _v(v), _arr(arr), _steps(arr), _func(func) {
        if (sqtype(func) == OT_CLOSURE) {
            SQClosure *closure = _closure(func);
            _repeats = closure->Proto()->_plaincallargs == 3 && sqtype(closure->_env) == OT_NULL;
        }
    }
    bool Run() {
        // _base is the first of the three pushed slots: the root table as 'this', then the two
        // elements that PlaceArguments fills in.
        _base = _v->_top;
        _v->Push(_v->_roottable);
        _v->PushNull();
        _v->PushNull();
        PlaceArguments();
        SQVM::ExecutionType callType = SQVM::ET_CALL;
        for (;;) {
            bool called;
            if (sqtype(_func) == OT_CLOSURE) {
                // Passing this object lets Execute hand each result to Next. From the second call
                // on, ET_CALL_AGAIN skips the checks that the first call passed.
                called = _v->Execute(_func, 3, _base, _res, SQFalse, callType, _repeats ? this : nullptr);
                if (_repeats) callType = SQVM::ET_CALL_AGAIN;
            } else {
                called = _v->Call(_func, 3, _base, _res, SQFalse);
            }
            if (!called) {
                // A string error from the compare function is kept as is; any other failure is
                // replaced with a message.
                if (!sq_isstring(_v->_lasterror)) _v->Raise_Error("compare func failed");
                return false;
            }
            if (_steps.Sorted()) break;  // Next took the last result
            // The result Next left, or the only one.
            if (!sq_isnumeric(_res)) {
                _v->Raise_Error("numeric value expected as return value of the compare function");
                return false;
            }
            // The size check comes before Take, because Take swaps elements by index.
            if (!SortSizeHolds(_v, _arr, _steps.Bottom()) || !TakeOrder(_v, _steps, tointeger(_res))) return false;
            if (_steps.Sorted()) break;
            PlaceArguments();
        }
        _v->Pop(3);
        return true;
    }
    // Takes a result that raises no error (Run raises the others), and puts the next compare's
    // arguments in place.
    bool Next(const SQObject &result) override {
        // Returning false stops the repeats and hands the result back to Run, which raises the
        // matching error or finishes. A refused order leaves the steps untouched, so Run can take
        // it again.
        if (!sq_isnumeric(result) || _arr->Size() <= _steps.Bottom()) return false;
        // After the last compare, Next also returns false, and Run sees Sorted and stops.
        if (!_steps.Take(tointeger(result)) || _steps.Sorted()) return false;
        PlaceArguments();
        return true;
    }

private:
    void PlaceArguments() {
        SQObjectPtr *args = &_v->_stack[(size_t)_base];
        // A tail call in the compare function reuses these slots, and it may change the root table.
        if (_rawval(args[0]) != _rawval(_v->_roottable) || sqtype(args[0]) != sqtype(_v->_roottable))
            args[0] = _v->_roottable;
        args[1] = _arr->_values[(size_t)_steps.First()];
        args[2] = _arr->_values[(size_t)_steps.Second()];
    }

    HSQUIRRELVM _v;
    SQArray *_arr;
    HeapSortSteps _steps;
    SQObjectPtr _func;
    // Stack index of the 'this' slot of the three argument slots that Run pushes.
    SQInteger _base = 0;
    // Where each call's result lands; it lives for the whole sort.
    SQObjectPtr _res;
    bool _repeats = false;  // a closure whose calls Next may repeat
};

SQInteger array_sort(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQArray *arr = _array(o);
    // Arrays of 0 or 1 element return at once, because HeapSortSteps needs at least two.
    if (arr->Size() <= 1) return 0;
    if (sq_gettop(v) != 2)  // a compare function only as the one argument
        return SortByOperators(v, arr) ? 0 : SQ_ERROR;
    // The "ac" mask guarantees that a second argument is a closure.
    SortByFunction sort(v, arr, stack_get(v, 2));
    return sort.Run() ? 0 : SQ_ERROR;
}

SQInteger array_slice(HSQUIRRELVM v) {
    SQInteger sidx, eidx;
    SQObjectPtr o;
    if (get_slice_params(v, sidx, eidx, o) == -1) return -1;
    SQInteger alen = _array(o)->Size();
    // Negative indexes count from the end. On 5 elements, slice(-2) gives 3 to 5, two elements,
    // and slice(1, -1) gives 1 to 4.
    if (sidx < 0) sidx = alen + sidx;
    if (eidx < 0) eidx = alen + eidx;
    if (eidx < sidx) return sq_throwerror(v, "wrong indexes");
    if (eidx > alen || sidx < 0) return sq_throwerror(v, "slice out of range");
    SQArray *arr = SQArray::Create(_ss(v), eidx - sidx);
    SQObjectPtr holder(arr);
    SQObjectPtr t;
    SQInteger count = 0;
    for (SQInteger i = sidx; i < eidx; i++) {
        _array(o)->Get(i, t);
        arr->Set(count++, t);
    }
    v->Push(holder);
    return 1;
}

// ---- string

SQInteger string_slice(HSQUIRRELVM v) {
    SQInteger sidx, eidx;
    SQObjectPtr o;
    if (SQ_FAILED(get_slice_params(v, sidx, eidx, o))) return -1;
    SQInteger slen = _string(o)->_len;
    if (sidx < 0) sidx = slen + sidx;
    if (eidx < 0) eidx = slen + eidx;
    if (eidx < sidx) return sq_throwerror(v, "wrong indexes");
    if (eidx > slen || sidx < 0) return sq_throwerror(v, "slice out of range");
    // Indexes are in SQChar units; "hello".slice(1, 3) gives "el".
    v->Push(SQObjectPtr(SQString::Create(_ss(v), &_stringval(o)[sidx], eidx - sidx)));
    return 1;
}

SQInteger string_find(HSQUIRRELVM v) {
    SQInteger top, start_idx = 0;
    const SQChar *str, *substr, *ret;
    if (((top = sq_gettop(v)) > 1) && SQ_SUCCEEDED(sq_getstring(v, 1, &str)) &&
        SQ_SUCCEEDED(sq_getstring(v, 2, &substr))) {
        if (top > 2) sq_getinteger(v, 3, &start_idx);
        SQInteger len = sq_getsize(v, 1);
        // A start outside 0 to len gives null, so any search in an empty string returns null, even
        // for an empty substring.
        if (start_idx >= 0 && start_idx < len) {
            if ((ret = strstr(&str[start_idx], substr))) {
                // The position is counted from the start of the string, not from start_idx:
                // "abcabc".find("c", 3) gives 5.
                sq_pushinteger(v, (SQInteger)(ret - str));
                return 1;
            }
        }
        return 0;
    }
    return sq_throwerror(v, "invalid param");
}

SQInteger string_changecase(HSQUIRRELVM v, bool upper) {
    SQObject str = stack_get(v, 1);
    SQInteger len = _string(str)->_len;
    sqstring s(_stringval(str), (size_t)len);
    // The copy is converted character by character through unsigned char, because toupper and
    // tolower are undefined for negative char values.
    for (auto &c : s) c = (char)(upper ? toupper((unsigned char)c) : tolower((unsigned char)c));
    v->Push(SQObjectPtr(SQString::Create(_ss(v), s.data(), len)));
    return 1;
}
SQInteger string_tolower(HSQUIRRELVM v) { return string_changecase(v, false); }
SQInteger string_toupper(HSQUIRRELVM v) { return string_changecase(v, true); }

// ---- closure

SQInteger closure_pcall(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQFalse)) ? 1 : SQ_ERROR; }

// Slot 1, the closure, is the callee, and every slot above it is a parameter, starting with 'this'
// in slot 2. call passes errors to the error handler; pcall, above it, does not.
SQInteger closure_call(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQTrue)) ? 1 : SQ_ERROR; }

SQInteger closure_acall_impl(HSQUIRRELVM v, SQBool raiseerror) {
    SQArray *aparams = _array(stack_get(v, 2));
    SQInteger nparams = aparams->Size();
    // The closure is pushed again above the array, and the array's elements become the parameters,
    // with its first element serving as 'this'.
    v->Push(stack_get(v, 1));
    for (SQInteger i = 0; i < nparams; i++) v->Push(aparams->_values[(size_t)i]);
    return SQ_SUCCEEDED(sq_call(v, nparams, SQTrue, raiseerror)) ? 1 : SQ_ERROR;
}
SQInteger closure_acall(HSQUIRRELVM v) { return closure_acall_impl(v, SQTrue); }
SQInteger closure_pacall(HSQUIRRELVM v) { return closure_acall_impl(v, SQFalse); }

SQInteger closure_bindenv(HSQUIRRELVM v) {
    // Returns the closure that sq_bindenv pushed, bound to the object in argument 2.
    if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
    return 1;
}

SQInteger closure_getinfos(HSQUIRRELVM v) {
    SQObject o = stack_get(v, 1);
    SQTable *res = SQTable::Create(_ss(v), 4);
    SQObjectPtr holder(res);
    SQSharedState *ss = _ss(v);
    if (sqtype(o) == OT_CLOSURE) {
        SQFunctionProto *f = _closure(o)->Proto();
        // One extra slot is reserved when the function takes varargs; "..." fills it after the
        // named parameters. Two names plus varargs give three entries.
        SQInteger nparams = (SQInteger)f->_parameters.size() + (f->_varparams ? 1 : 0);
        SQObjectPtr params = SQArray::Create(ss, nparams);
        SQObjectPtr defparams = SQArray::Create(ss, (SQInteger)f->_defaultparams.size());
        for (SQInteger n = 0; n < (SQInteger)f->_parameters.size(); n++)
            _array(params)->Set(n, f->_parameters[(size_t)n]);
        for (SQInteger j = 0; j < (SQInteger)f->_defaultparams.size(); j++)
            _array(defparams)->Set(j, _closure(o)->_defaultparams[(size_t)j]);
        if (f->_varparams) _array(params)->Set(nparams - 1, SQSTR(ss, "..."));
        res->NewSlot(SQSTR(ss, "native"), SQObjectPtr(false));
        res->NewSlot(SQSTR(ss, "name"), f->_name);
        res->NewSlot(SQSTR(ss, "src"), f->_sourcename);
        res->NewSlot(SQSTR(ss, "parameters"), params);
        res->NewSlot(SQSTR(ss, "varargs"), SQObjectPtr((SQInteger)(f->_varparams ? 1 : 0)));
        res->NewSlot(SQSTR(ss, "defparams"), defparams);
    } else {
        SQNativeClosure *nc = _nativeclosure(o);
        res->NewSlot(SQSTR(ss, "native"), SQObjectPtr(true));
        res->NewSlot(SQSTR(ss, "name"), nc->_name);
        res->NewSlot(SQSTR(ss, "paramscheck"), SQObjectPtr(nc->_nparamscheck));
        SQObjectPtr typecheck;
        // The typecheck entry stays null for a native closure that has no type masks.
        if (!nc->_typecheck.empty()) {
            typecheck = SQArray::Create(ss, (SQInteger)nc->_typecheck.size());
            for (SQInteger n = 0; n < (SQInteger)nc->_typecheck.size(); n++)
                _array(typecheck)->Set(n, SQObjectPtr(nc->_typecheck[(size_t)n]));
        }
        res->NewSlot(SQSTR(ss, "typecheck"), typecheck);
    }
    v->Push(holder);
    return 1;
}

// ---- generator and thread

SQInteger generator_getstatus(HSQUIRRELVM v) {
    SQObject &o = stack_get(v, 1);
    switch (_generator(o)->_state) {
    case SQGenerator::eSuspended: v->Push(SQSTR(_ss(v), "suspended")); break;
    case SQGenerator::eRunning: v->Push(SQSTR(_ss(v), "running")); break;
    case SQGenerator::eDead: v->Push(SQSTR(_ss(v), "dead")); break;
    }
    return 1;
}

SQInteger thread_call(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    if (sqtype(o) == OT_THREAD) {
        SQVM *t = _thread(o);
        // Only an idle thread can be started this way.
        if (sq_getvmstate(t) != SQ_VMSTATE_IDLE) return sq_throwerror(v, "cannot call a running thread");
        // The thread's slot counts in the total in place of the root table that is pushed on the
        // thread. For t.call(1, 2), the top is 3, and the thread gets the root table, 1 and 2:
        // three parameters for the function that newthread moved there.
        SQInteger nparams = sq_gettop(v);
        t->Push(t->_roottable);
        for (SQInteger i = 2; i < (nparams + 1); i++) sq_move(t, v, i);
        if (SQ_SUCCEEDED(sq_call(t, nparams, SQTrue, SQTrue))) {  // an error ending the run reaches the handler
            sq_move(v, t, -1);
            sq_pop(t, 1);
            return 1;
        }
        // The thread's error is copied, so the caller sees why the run failed.
        v->_lasterror = t->_lasterror;
        return SQ_ERROR;
    }
    return sq_throwerror(v, "wrong parameter");
}

SQInteger thread_wakeup(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    if (sqtype(o) == OT_THREAD) {
        SQVM *thread = _thread(o);
        SQInteger state = sq_getvmstate(thread);
        // Only a suspended thread may be woken; idle and running threads throw.
        if (state != SQ_VMSTATE_SUSPENDED) {
            switch (state) {
            case SQ_VMSTATE_IDLE: return sq_throwerror(v, "cannot wakeup a idle thread");
            case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot wakeup a running thread");
            }
        }
        // An optional second argument is moved to the thread, where it becomes the value that
        // suspend returns.
        SQInteger wakeupret = sq_gettop(v) > 1 ? 1 : 0;
        if (wakeupret) sq_move(thread, v, 2);
        if (SQ_SUCCEEDED(sq_wakeupvm(thread, (SQBool)wakeupret, SQTrue, SQTrue, SQFalse))) {
            sq_move(v, thread, -1);
            sq_pop(thread, 1);
            // A thread that ran to the end is trimmed back to its first slot.
            if (sq_getvmstate(thread) == SQ_VMSTATE_IDLE) sq_settop(thread, 1);
            return 1;
        }
        sq_settop(thread, 1);
        v->_lasterror = thread->_lasterror;
        return SQ_ERROR;
    }
    return sq_throwerror(v, "wrong parameter");
}

SQInteger thread_getstatus(HSQUIRRELVM v) {
    SQObjectPtr &o = stack_get(v, 1);
    switch (sq_getvmstate(_thread(o))) {
    case SQ_VMSTATE_IDLE: sq_pushstring(v, "idle", -1); break;
    case SQ_VMSTATE_RUNNING: sq_pushstring(v, "running", -1); break;
    case SQ_VMSTATE_SUSPENDED: sq_pushstring(v, "suspended", -1); break;
    default: return sq_throwerror(v, "internal VM error");
    }
    return 1;
}

// Same as getstackinfos but for another thread, without the locals. The thread's stack top is
// restored on both paths.
SQInteger thread_getstackinfos(HSQUIRRELVM v) {
    SQObjectPtr o = stack_get(v, 1);
    SQVM *thread = _thread(o);
    SQInteger threadtop = sq_gettop(thread);
    SQInteger level;
    sq_getinteger(v, -1, &level);
    SQStackInfos si;
    if (SQ_SUCCEEDED(sq_stackinfos(thread, level, &si))) {
        sq_newtable(v);
        sq_pushstring(v, "func", -1);
        sq_pushstring(v, si.funcname ? si.funcname : "unknown", -1);
        sq_createslot(v, -3);
        sq_pushstring(v, "src", -1);
        sq_pushstring(v, si.source ? si.source : "unknown", -1);
        sq_createslot(v, -3);
        sq_pushstring(v, "line", -1);
        sq_pushinteger(v, si.line);
        sq_createslot(v, -3);
        sq_settop(thread, threadtop);
        return 1;
    }
    sq_settop(thread, threadtop);
    return 0;
}

// ---- class and instance

SQInteger class_getattributes(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getattributes(v, -2)) ? 1 : SQ_ERROR; }
SQInteger class_setattributes(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_setattributes(v, -3)) ? 1 : SQ_ERROR; }
SQInteger class_instance(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_createinstance(v, -1)) ? 1 : SQ_ERROR; }
SQInteger class_getbase(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getbase(v, -1)) ? 1 : SQ_ERROR; }
SQInteger instance_getclass(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR; }

// Arguments are the key and the value, then optional attributes and a static flag judged by
// SQ_IsFalse. raw is passed on to NewSlotA; rawnewmember passes true and newmember false.
SQInteger class_newmember(HSQUIRRELVM v, bool raw) {
    SQInteger top = sq_gettop(v);
    SQObjectPtr attrs;
    bool bstatic = false;
    if (top >= 4) attrs = stack_get(v, 4);
    if (top >= 5) bstatic = !SQ_IsFalse(stack_get(v, 5));
    SQObjectPtr self = stack_get(v, 1), key = stack_get(v, 2), val = stack_get(v, 3);
    return v->NewSlotA(self, key, val, attrs, bstatic, raw) ? 0 : SQ_ERROR;
}
SQInteger class_newmember_mm(HSQUIRRELVM v) { return class_newmember(v, false); }
SQInteger class_rawnewmember(HSQUIRRELVM v) { return class_newmember(v, true); }

// ---- weakref

SQInteger weakref_ref(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_getweakrefval(v, 1))) return SQ_ERROR;
    return 1;
}

// "n|b" accepts numbers and booleans, so true.tointeger() gives 1.
const SQRegFunction number_delegate[] = {{"tointeger", default_delegate_tointeger, 1, "n|b"},
                                         {"tofloat", default_delegate_tofloat, 1, "n|b"},
                                         {"tostring", default_delegate_tostring, 1, "."},
                                         {"tochar", number_delegate_tochar, 1, "n|b"},
                                         {"weakref", obj_delegate_weakref, 1, nullptr},
                                         {nullptr, nullptr, 0, nullptr}};

const SQRegFunction table_delegate[] = {{"len", default_delegate_len, 1, "t"},
                                        {"rawget", container_rawget, 2, "t"},
                                        {"rawset", container_rawset, 3, "t"},
                                        {"rawdelete", table_rawdelete, 2, "t"},
                                        {"rawin", container_rawexists, 2, "t"},
                                        {"weakref", obj_delegate_weakref, 1, nullptr},
                                        {"tostring", default_delegate_tostring, 1, "."},
                                        {"clear", obj_clear, 1, "."},
                                        {"setdelegate", table_setdelegate, 2, ".t|o"},
                                        {"getdelegate", table_getdelegate, 1, "."},
                                        {nullptr, nullptr, 0, nullptr}};

const SQRegFunction array_delegate[] = {{"len", default_delegate_len, 1, "a"},
                                        {"append", array_append, 2, "a"},
                                        {"extend", array_extend, 2, "aa"},
                                        {"push", array_append, 2, "a"},
                                        {"pop", array_pop, 1, "a"},
                                        {"top", array_top, 1, "a"},
                                        {"insert", array_insert, 3, "an"},
                                        {"remove", array_remove, 2, "an"},
                                        {"resize", array_resize, -2, "an"},
                                        {"reverse", array_reverse, 1, "a"},
                                        {"sort", array_sort, -1, "ac"},
                                        {"slice", array_slice, -1, "ann"},
                                        {"weakref", obj_delegate_weakref, 1, nullptr},
                                        {"tostring", default_delegate_tostring, 1, "."},
                                        {"clear", obj_clear, 1, "."},
                                        {"map", array_map, 2, "ac"},
                                        {"apply", array_apply, 2, "ac"},
                                        {"reduce", array_reduce, 2, "ac"},
                                        {"filter", array_filter, 2, "ac"},
                                        {"find", array_find, 2, "a."},
                                        {nullptr, nullptr, 0, nullptr}};

const SQRegFunction string_delegate[] = {{"len", default_delegate_len, 1, "s"},
                                         {"tointeger", default_delegate_tointeger, 1, "s"},
                                         {"tofloat", default_delegate_tofloat, 1, "s"},
                                         {"tostring", default_delegate_tostring, 1, "."},
                                         {"slice", string_slice, -1, " s n  n"},
                                         {"find", string_find, -2, "s s n "},
                                         {"tolower", string_tolower, 1, "s"},
                                         {"toupper", string_toupper, 1, "s"},
                                         {"weakref", obj_delegate_weakref, 1, nullptr},
                                         {nullptr, nullptr, 0, nullptr}};

const SQRegFunction closure_delegate[] = {{"call", closure_call, -1, "c"},
                                          {"pcall", closure_pcall, -1, "c"},
                                          {"acall", closure_acall, 2, "ca"},
                                          {"pacall", closure_pacall, 2, "ca"},
                                          {"weakref", obj_delegate_weakref, 1, nullptr},
                                          {"tostring", default_delegate_tostring, 1, "."},
                                          {"bindenv", closure_bindenv, 2, "c x|y|t"},
                                          {"getinfos", closure_getinfos, 1, "c"},
                                          {nullptr, nullptr, 0, nullptr}};

const SQRegFunction generator_delegate[] = {{"getstatus", generator_getstatus, 1, "g"},
                                            {"weakref", obj_delegate_weakref, 1, nullptr},
                                            {"tostring", default_delegate_tostring, 1, "."},
                                            {nullptr, nullptr, 0, nullptr}};

const SQRegFunction thread_delegate[] = {{"call", thread_call, -1, "v"},
                                         {"wakeup", thread_wakeup, -1, "v"},
                                         {"getstatus", thread_getstatus, 1, "v"},
                                         {"weakref", obj_delegate_weakref, 1, nullptr},
                                         {"getstackinfos", thread_getstackinfos, 2, "vn"},
                                         {"tostring", default_delegate_tostring, 1, "."},
                                         {nullptr, nullptr, 0, nullptr}};

const SQRegFunction class_delegate[] = {{"getattributes", class_getattributes, 2, "y."},
                                        {"setattributes", class_setattributes, 3, "y.."},
                                        {"rawget", container_rawget, 2, "y"},
                                        {"rawset", container_rawset, 3, "y"},
                                        {"rawin", container_rawexists, 2, "y"},
                                        {"weakref", obj_delegate_weakref, 1, nullptr},
                                        {"tostring", default_delegate_tostring, 1, "."},
                                        {"instance", class_instance, 1, "y"},
                                        {"getbase", class_getbase, 1, "y"},
                                        {"newmember", class_newmember_mm, -3, "y"},
                                        {"rawnewmember", class_rawnewmember, -3, "y"},
                                        {nullptr, nullptr, 0, nullptr}};

const SQRegFunction instance_delegate[] = {{"getclass", instance_getclass, 1, "x"},
                                           {"rawget", container_rawget, 2, "x"},
                                           {"rawset", container_rawset, 3, "x"},
                                           {"rawin", container_rawexists, 2, "x"},
                                           {"weakref", obj_delegate_weakref, 1, nullptr},
                                           {"tostring", default_delegate_tostring, 1, "."},
                                           {nullptr, nullptr, 0, nullptr}};

const SQRegFunction weakref_delegate[] = {{"ref", weakref_ref, 1, "r"},
                                          {"weakref", obj_delegate_weakref, 1, nullptr},
                                          {"tostring", default_delegate_tostring, 1, "."},
                                          {nullptr, nullptr, 0, nullptr}};

// The entry points report running out of memory as an error; while a VM is being opened it
// must fail the opening instead.
void Require(bool succeeded) {
    // Every failed step of opening is reported as std::bad_alloc.
    if (!succeeded) throw std::bad_alloc();
}

// Sets key to the value pushed by push in the table on top of the stack.
template <class Push>
void SetSlot(HSQUIRRELVM v, const SQChar *key, Push push) {
    // The push must add exactly one value above the key; then -3 is the table for sq_createslot.
    const SQInteger top = sq_gettop(v);
    sq_pushstring(v, key, -1);
    push();
    Require(sq_gettop(v) == top + 2 && SQ_SUCCEEDED(sq_createslot(v, -3)));
}

// The short form of a native (SQFastNative), or null.
SQFastNative FastFormOf(SQFUNCTION f) {
    // Matching is by function pointer, so every "len" entry gets SQFastLen, and "append" and
    // "push" both get SQFastAppend.
    if (f == default_delegate_len) return SQFastLen;
    if (f == array_append) return SQFastAppend;
    return nullptr;
}

void RegisterFunctions(HSQUIRRELVM v, const SQRegFunction *funcs) {
    // Each entry becomes a native closure with no free variables and with its parameter check and
    // name set. Natives not listed in FastFormOf get a null fast form.
    for (SQInteger i = 0; funcs[i].name; i++) {
        SetSlot(v, funcs[i].name, [&] {
            sq_newclosure(v, funcs[i].f, 0);
            Require(sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_setparamscheck(v, funcs[i].nparamscheck, funcs[i].typemask)) &&
                    SQ_SUCCEEDED(sq_setnativeclosurename(v, -1, funcs[i].name)));
            // The new closure is on top, still above its key, when its fast form is attached.
            _nativeclosure(v->Top())->SetFast(FastFormOf(funcs[i].f));
        });
    }
}

SQObjectPtr CreateDefaultDelegate(HSQUIRRELVM v, const SQRegFunction *funcs) {
    const SQInteger top = sq_gettop(v);
    sq_newtable(v);
    Require(sq_gettop(v) == top + 1);
    RegisterFunctions(v, funcs);
    // The table is copied into an SQObjectPtr before the pop, so the returned reference outlives
    // its stack slot.
    SQObjectPtr t = v->Top();
    v->Pop();
    return t;
}

}  // namespace

void sq_base_register(HSQUIRRELVM v) {
    const SQInteger top = sq_gettop(v);
    // Functions and constants go into the root table, which is popped at the end, so the stack is
    // left as it was.
    sq_pushroottable(v);
    Require(sq_gettop(v) == top + 1);
    RegisterFunctions(v, base_funcs);
    SetSlot(v, "_versionnumber_", [&] { sq_pushinteger(v, SQUIRREL_VERSION_NUMBER); });
    SetSlot(v, "_version_", [&] { sq_pushstring(v, SQUIRREL_VERSION, -1); });
    SetSlot(v, "_charsize_", [&] { sq_pushinteger(v, (SQInteger)sizeof(SQChar)); });
    SetSlot(v, "_intsize_", [&] { sq_pushinteger(v, (SQInteger)sizeof(SQInteger)); });
    SetSlot(v, "_floatsize_", [&] { sq_pushinteger(v, (SQInteger)sizeof(SQFloat)); });
    sq_pop(v, 1);
}

void sq_init_default_delegates(SQSharedState *ss, SQVM *v) {
    // Gives the VM's stack room before the ten delegate tables are built. Each table is pushed,
    // filled and popped one after another.
    v->_stack.resize(256);
    ss->_table_default_delegate = CreateDefaultDelegate(v, table_delegate);
    ss->_array_default_delegate = CreateDefaultDelegate(v, array_delegate);
    ss->_string_default_delegate = CreateDefaultDelegate(v, string_delegate);
    ss->_number_default_delegate = CreateDefaultDelegate(v, number_delegate);
    ss->_closure_default_delegate = CreateDefaultDelegate(v, closure_delegate);
    ss->_generator_default_delegate = CreateDefaultDelegate(v, generator_delegate);
    ss->_thread_default_delegate = CreateDefaultDelegate(v, thread_delegate);
    ss->_class_default_delegate = CreateDefaultDelegate(v, class_delegate);
    ss->_instance_default_delegate = CreateDefaultDelegate(v, instance_delegate);
    ss->_weakref_default_delegate = CreateDefaultDelegate(v, weakref_delegate);
}

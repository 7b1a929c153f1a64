// Operations on values used by the interpreter loop and the API: slot access with delegation
// and metamethods, arithmetic, comparison, conversion to text, cloning and iteration.
#include "squirrel/squserdata.h"
#include "squirrel/sqvm.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The character a numeric key reads in s, or -1 past either end; -1 .. -len+1 count from the end.
SQInteger StringIndex(const SQString *s, const SQObject &key) {
    // A negative key counts back from the end when it lies above -len; otherwise it is replaced by
    // len, so the final test yields -1. With len 5, key -1 gives 4, key -5 gives -1 and key 7
    // gives -1.
    SQInteger n = tointeger(key);
    SQInteger len = s->_len;
    if (n < 0) n = n > -len ? n + len : len;
    return n < len ? n : -1;
}

// Room for the text of any number (%g of a float, %d of an integer) and its terminating zero.
constexpr size_t kNumberTextSize = 64;

// Most characters an integer's text has: "-2147483648".
constexpr SQInteger kIntegerTextSize = 11;

// Writes the text %d gives n at out (no terminating zero); returns the end of it.
char *AppendInteger(SQInteger n, char *out) {
    static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                 "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                 "8081828384858687888990919293949596979899";
    // The magnitude is taken in unsigned arithmetic, so negating the most negative value does not
    // overflow.
    SQUnsignedInteger u = n < 0 ? 0u - (SQUnsignedInteger)n : (SQUnsignedInteger)n;  // INT_MIN included
    if (n < 0) *out++ = '-';
    SQInteger digits = 1;
    // Counts the digits before any are written, so the text can be filled from its end backwards.
    // For 1234 the loop stops at bound 10000 with digits 4.
    for (SQUnsignedInteger bound = 10; digits < 10 && u >= bound; bound *= 10) digits++;
    char *p = out + digits;
    // Each pass writes the two low decimal digits, taken from kPairs at offset 2*(u%100), moving
    // right to left. For 1234 it writes "34" into out[2..3] and leaves u at 12.
    while (u >= 100) {
        const char *pair = kPairs + 2 * (u % 100);
        u /= 100;
        *--p = pair[1];
        *--p = pair[0];
    }
    // One or two digits remain. For 12 the pair at offset 24 fills out[0..1]; a single digit is
    // written directly.
    if (u >= 10) {
        *--p = kPairs[2 * u + 1];
        *--p = kPairs[2 * u];
    } else {
        *--p = (char)('0' + u);
    }
    return out + digits;
}

// The text of a value that takes no code to make (a string, a number, a bool): text and len are
// set, a number's text written in buf (kNumberTextSize). False for any other value.
bool PlainText(const SQObject &o, char *buf, const SQChar *&text, SQInteger &len) {
    // Only these four types return true, so callers can fall back to ToString for every other
    // value. Only a number writes into buf, so buf must outlive any use of a number's text.
    switch (sqtype(o)) {
    case OT_STRING:
        text = _stringval(o);
        len = _string(o)->_len;
        return true;
    case OT_INTEGER:
        text = buf;
        len = (SQInteger)(AppendInteger(_integer(o), buf) - buf);
        return true;
    case OT_FLOAT: {
        // The length is what snprintf reports for the %g text written into buf.
        int n = snprintf(buf, kNumberTextSize, "%g", (double)_float(o));
        text = buf;
        len = n;
        return true;
    }
    case OT_BOOL:
        // The bool's text points at a literal and its length matches that literal, so buf is not
        // used.
        text = _integer(o) ? "true" : "false";
        len = _integer(o) ? 4 : 5;
        return true;
    default: return false;
    }
}

}  // namespace

// Only tables, userdata and instances can carry metamethods. Any other type reports that none was
// found and leaves closure untouched.
bool SQVM::GetMetaMethodOf(const SQObjectPtr &o, SQMetaMethod mm, SQObjectPtr &closure) {
    switch (sqtype(o)) {
    case OT_TABLE:
    case OT_USERDATA: return _delegable(o)->GetMetaMethod(this, mm, closure);
    case OT_INSTANCE: return _instance(o)->GetMetaMethod(mm, closure);
    default: return false;
    }
}

// The order is: a raw lookup for the type, then (unless raw) delegation or _get, then the type's
// default delegate, then the root table when selfidx is 0. Any failure leaves an index error
// raised.
bool SQVM::Get(const SQObjectPtr &selfIn, const SQObjectPtr &keyIn, SQObjectPtr &dest, bool raw, SQInteger selfidx) {
    SQObjectPtr self = selfIn, key = keyIn;  // the originals may live in a stack that moves
    switch (sqtype(self)) {
    case OT_TABLE:
        if (_table(self)->Get(key, dest)) return true;
        break;
    case OT_ARRAY:
        // A numeric key on an array either hits or raises an index error at once, skipping
        // delegates and the root table. A non-numeric key, such as a method name, falls through to
        // the default delegate.
        if (sq_isnumeric(key)) {
            if (_array(self)->Get(tointeger(key), dest)) return true;
            Raise_IdxError(key);
            return false;
        }
        break;
    case OT_INSTANCE:
        if (_instance(self)->Get(key, dest)) return true;
        break;
    case OT_CLASS:
        if (_class(self)->Get(key, dest)) return true;
        break;
    case OT_STRING:
        // A numeric key on a string yields that character as an integer, with negative keys
        // counted from the end through StringIndex.
        if (sq_isnumeric(key)) {
            SQInteger n = StringIndex(_string(self), key);
            if (n >= 0) {
                dest = SQObjectPtr((SQInteger)_stringval(self)[n]);
                return true;
            }
            Raise_IdxError(key);
            return false;
        }
        break;
    default: break;
    }
    if (!raw) {
        // An error raised by a delegate's _get ends the lookup. A clean miss moves on to the
        // default delegate.
        switch (FallBackGet(self, key, dest)) {
        case FALLBACK_OK: return true;
        case FALLBACK_NO_MATCH: break;
        case FALLBACK_ERROR: return false;
        }
        if (InvokeDefaultDelegate(self, key, dest)) return true;
    }
    // The root table is consulted only when selfidx is 0.
    if (selfidx == 0) {
        if (_table(_roottable)->Get(key, dest)) return true;
    }
    Raise_IdxError(key);
    return false;
}

// Only the raw contents are checked: no delegate, metamethod, default delegate or root table is
// consulted, and no error is raised.
bool SQVM::Exists(const SQObjectPtr &self, const SQObjectPtr &key) {
    SQObjectPtr dest;
    switch (sqtype(self)) {
    // GetSlot is used so that a key holding null still counts as present.
    case OT_TABLE: return _table(self)->GetSlot(key) != nullptr;
    case OT_INSTANCE: return _instance(self)->Get(key, dest);
    case OT_CLASS: return _class(self)->Get(key, dest);
    case OT_ARRAY: return sq_isnumeric(key) && _array(self)->Get(tointeger(key), dest);
    case OT_STRING: return sq_isnumeric(key) && StringIndex(_string(self), key) >= 0;
    default: return false;
    }
}

// Selects the built-in method table shared by all values of a type. Numbers and bools share one
// table, as do both closure kinds. Userdata and any type not listed get none.
bool SQVM::InvokeDefaultDelegate(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
    SQTable *ddel = nullptr;
    switch (sqtype(self)) {
    case OT_CLASS: ddel = _table(_ss(this)->_class_default_delegate); break;
    case OT_TABLE: ddel = _table(_ss(this)->_table_default_delegate); break;
    case OT_ARRAY: ddel = _table(_ss(this)->_array_default_delegate); break;
    case OT_STRING: ddel = _table(_ss(this)->_string_default_delegate); break;
    case OT_INSTANCE: ddel = _table(_ss(this)->_instance_default_delegate); break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: ddel = _table(_ss(this)->_number_default_delegate); break;
    case OT_GENERATOR: ddel = _table(_ss(this)->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: ddel = _table(_ss(this)->_closure_default_delegate); break;
    case OT_THREAD: ddel = _table(_ss(this)->_thread_default_delegate); break;
    case OT_WEAKREF: ddel = _table(_ss(this)->_weakref_default_delegate); break;
    default: return false;
    }
    return ddel->Get(key, dest);
}

// Returns one of the FALLBACK_ codes. A table or userdata without a delegate returns no match at
// once, without trying _get.
SQInteger SQVM::FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
    switch (sqtype(self)) {
    case OT_TABLE:
    case OT_USERDATA:
        if (_delegable(self)->_delegate) {
            // The delegate is searched with fallback enabled but SQ_DONT_FALL_BACK as selfidx. Its
            // own delegates and _get are therefore tried, but the root table is not.
            if (Get(SQObjectPtr(_delegable(self)->_delegate), key, dest, false, SQ_DONT_FALL_BACK)) return FALLBACK_OK;
        } else {
            return FALLBACK_NO_MATCH;
        }
        // fall through
    case OT_INSTANCE: {
        SQObjectPtr closure;
        // The metamethod is looked up on self, not on the delegate. It is called with self and the
        // key as its two arguments.
        if (GetMetaMethodOf(self, MT_GET, closure)) {
            Push(self);
            Push(key);
            // The error is cleared first so that whatever CallMetaMethod leaves in _lasterror
            // tells a raised error from a plain miss.
            _lasterror.Null();
            if (CallMetaMethod(closure, MT_GET, 2, dest)) return FALLBACK_OK;
            // a null error is a clean miss
            if (sqtype(_lasterror) != OT_NULL) return FALLBACK_ERROR;
        }
        break;
    }
    default: break;
    }
    return FALLBACK_NO_MATCH;
}

// Copies are taken before anything runs because a metamethod may move the stack where the
// arguments live. Only tables, instances, arrays and userdata can be assigned. Any other type
// fails at once without trying fallbacks.
bool SQVM::Set(const SQObjectPtr &selfIn, const SQObjectPtr &keyIn, const SQObjectPtr &valIn, SQInteger selfidx) {
    SQObjectPtr self = selfIn, key = keyIn, val = valIn;
    switch (sqtype(self)) {
    case OT_TABLE:
        // The table's own Set is tried first, and its failure leads to the delegate and _set path
        // below.
        if (_table(self)->Set(key, val)) return true;
        break;
    case OT_INSTANCE: {
        bool isfield = false;
        // Only fields are the instance's own; a method or a static member is the class's, so
        // assigning one through the instance goes on as for a missing key (_set, then the
        // index error).
        SQObjectPtr *slot = _instance(self)->GetMemberSlot(key, isfield);
        if (slot && isfield) {
            *slot = val;
            return true;
        }
        break;
    }
    case OT_ARRAY:
        if (!sq_isnumeric(key)) {
            Raise_Error("indexing %s with %s", GetTypeName(self), GetTypeName(key));
            return false;
        }
        // An out-of-range index is an error. This path never grows the array.
        if (!_array(self)->Set(tointeger(key), val)) {
            Raise_IdxError(key);
            return false;
        }
        return true;
    // Userdata has no storage of its own, so every assignment goes through FallBackSet.
    case OT_USERDATA: break;
    default: Raise_Error("trying to set '%s'", GetTypeName(self)); return false;
    }
    switch (FallBackSet(self, key, val)) {
    case FALLBACK_OK: return true;
    case FALLBACK_NO_MATCH: break;
    case FALLBACK_ERROR: return false;
    }
    // As in Get, only selfidx 0 lets an existing global take the assignment.
    if (selfidx == 0) {
        if (_table(_roottable)->Set(key, val)) return true;
    }
    Raise_IdxError(key);
    return false;
}

// Mirrors FallBackGet for assignment. Here the table's delegate is handled through _table, and
// _set receives self, key and value.
SQInteger SQVM::FallBackSet(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val) {
    switch (sqtype(self)) {
    case OT_TABLE:
        if (_table(self)->_delegate) {
            // The delegate gets SQ_DONT_FALL_BACK, so the assignment can reach its own delegates
            // and _set but never the root table.
            if (Set(SQObjectPtr(_table(self)->_delegate), key, val, SQ_DONT_FALL_BACK)) return FALLBACK_OK;
        } else {
            return FALLBACK_NO_MATCH;
        }
        // fall through
    case OT_INSTANCE:
    case OT_USERDATA: {
        SQObjectPtr closure;
        SQObjectPtr t;
        if (GetMetaMethodOf(self, MT_SET, closure)) {
            Push(self);
            Push(key);
            Push(val);
            // As in FallBackGet, _lasterror is cleared so a failed call with no error counts as no
            // match rather than an error.
            _lasterror.Null();
            if (CallMetaMethod(closure, MT_SET, 3, t)) return FALLBACK_OK;
            if (sqtype(_lasterror) != OT_NULL) return FALLBACK_ERROR;
        }
        break;
    }
    default: break;
    }
    return FALLBACK_NO_MATCH;
}

bool SQVM::NewSlot(const SQObjectPtr &selfIn, const SQObjectPtr &keyIn, const SQObjectPtr &valIn, bool bstatic) {
    SQObjectPtr self = selfIn, key = keyIn, val = valIn;
    // A null key is rejected for every container before any metamethod can see it.
    if (sqtype(key) == OT_NULL) {
        Raise_Error("null cannot be used as index");
        return false;
    }
    switch (sqtype(self)) {
    case OT_TABLE: {
        bool rawcall = true;
        if (_table(self)->_delegate) {
            SQObjectPtr res;
            // _newslot is consulted only for a table that has a delegate and lacks the key in its
            // own slots. An existing key is always overwritten raw.
            if (!_table(self)->Get(key, res)) {
                SQObjectPtr closure;
                if (GetMetaMethodOf(self, MT_NEWSLOT, closure)) {
                    Push(self);
                    Push(key);
                    Push(val);
                    // When _newslot runs, its result is discarded and the raw insert is skipped,
                    // so the metamethod alone decides where the value goes.
                    if (!CallMetaMethod(closure, MT_NEWSLOT, 3, res)) return false;
                    rawcall = false;
                }
            }
        }
        if (rawcall) _table(self)->NewSlot(key, val);
        break;
    }
    case OT_INSTANCE: {
        SQObjectPtr res;
        SQObjectPtr closure;
        if (GetMetaMethodOf(self, MT_NEWSLOT, closure)) {
            Push(self);
            Push(key);
            Push(val);
            if (!CallMetaMethod(closure, MT_NEWSLOT, 3, res)) return false;
            break;
        }
        Raise_Error("class instances do not support the new slot operator");
        return false;
    }
    case OT_CLASS:
        // The class refuses a new member either because it is locked (it already has instances) or
        // because the key exists. The locked flag selects the message.
        if (!_class(self)->NewSlot(_ss(this), key, val, bstatic)) {
            if (_class(self)->_locked) {
                Raise_Error("trying to modify a class that has already been instantiated");
                return false;
            } else {
                // PrintObjVal turns the key into a string so any key type can be named in the
                // message.
                SQObjectPtr oval = PrintObjVal(key);
                Raise_Error("the property '%s' already exists", _stringval(oval));
                return false;
            }
        }
        break;
    default: Raise_Error("indexing %s with %s", GetTypeName(self), GetTypeName(key)); return false;
    }
    return true;
}

bool SQVM::NewSlotA(const SQObjectPtr &selfIn, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs,
                    bool bstatic, bool raw) {
    SQObjectPtr self = selfIn;
    if (sqtype(self) != OT_CLASS) {
        Raise_Error("object must be a class");
        return false;
    }
    SQClass *c = _class(self);
    if (!raw) {
        // A non-null _newmember replaces the whole insertion. It gets five arguments (class, key,
        // value, attributes, static flag), and the attributes are not stored by this code on that
        // path.
        SQObjectPtr mm = c->_metamethods[MT_NEWMEMBER];
        if (sqtype(mm) != OT_NULL) {
            Push(self);
            Push(key);
            Push(val);
            Push(attrs);
            Push(SQObjectPtr(bstatic));
            SQObjectPtr res;
            return CallMetaMethod(mm, MT_NEWMEMBER, 5, res);
        }
    }
    // Key and attributes are copied because NewSlot can run code that moves the stack holding the
    // originals.
    SQObjectPtr k = key, a = attrs;
    if (!NewSlot(self, k, val, bstatic)) return false;
    if (sqtype(a) != OT_NULL) c->SetAttributes(k, a);
    return true;
}

bool SQVM::DeleteSlot(const SQObjectPtr &selfIn, const SQObjectPtr &keyIn, SQObjectPtr &res) {
    SQObjectPtr self = selfIn, key = keyIn;
    switch (sqtype(self)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
        SQObjectPtr t;
        SQObjectPtr closure;
        // _delslot takes precedence for all three types, and whatever it returns becomes res.
        if (GetMetaMethodOf(self, MT_DELSLOT, closure)) {
            Push(self);
            Push(key);
            return CallMetaMethod(closure, MT_DELSLOT, 2, res);
        }
        if (sqtype(self) == OT_TABLE) {
            // A raw delete from a table returns the removed value in res. A missing key is an
            // index error.
            if (_table(self)->Get(key, t)) {
                _table(self)->Remove(key);
            } else {
                Raise_IdxError(key);
                return false;
            }
        } else {
            Raise_Error("cannot delete a slot from %s", GetTypeName(self));
            return false;
        }
        res = t;
        break;
    }
    default: Raise_Error("attempt to delete a slot from a %s", GetTypeName(self)); return false;
    }
    return true;
}

bool SQVM::Clone(const SQObjectPtr &selfIn, SQObjectPtr &target) {
    SQObjectPtr self = selfIn;
    SQObjectPtr newobj;
    switch (sqtype(self)) {
    // A table clone jumps into the instance branch so both get the same _cloned handling.
    case OT_TABLE: newobj = _table(self)->Clone(); goto cloned_mt;
    case OT_INSTANCE: {
        newobj = _instance(self)->Clone(_ss(this));
    cloned_mt:
        SQObjectPtr closure;
        // _cloned is looked up on the new object and receives the copy and then the original. If
        // it fails, target is left unchanged.
        if (GetMetaMethodOf(newobj, MT_CLONED, closure)) {
            Push(newobj);
            Push(self);
            SQObjectPtr res;
            if (!CallMetaMethod(closure, MT_CLONED, 2, res)) return false;
        }
        target = newobj;
        return true;
    }
    // Arrays are copied without any metamethod.
    case OT_ARRAY: target = _array(self)->Clone(); return true;
    default: Raise_Error("cloning a %s", GetTypeName(self)); return false;
    }
}

// Always returns true; the comparison itself cannot fail. Same-typed values compare by raw value,
// which for reference types means identity.
bool SQVM::IsEqual(const SQObjectPtr &o1, const SQObjectPtr &o2, bool &res) {
    if (sqtype(o1) == sqtype(o2)) {
        res = (_rawval(o1) == _rawval(o2));
    } else {
        // Mixed integer and float compare as floats, so 1 == 1.0 is true. Any other mix is
        // unequal.
        if (sq_isnumeric(o1) && sq_isnumeric(o2))
            res = (tofloat(o1) == tofloat(o2));
        else
            res = false;
    }
    return true;
}

bool SQVM::ObjCmp(const SQObjectPtr &o1In, const SQObjectPtr &o2In, SQInteger &result) {
    // When ObjCmpPlain settles the comparison, its result stands and nothing below runs.
    if (ObjCmpPlain(o1In, o2In, result)) return true;
    SQObjectPtr o1 = o1In, o2 = o2In;
    SQObjectType t1 = sqtype(o1), t2 = sqtype(o2);
    if (t1 == t2) {
        // The same object or the same raw value compares equal without calling _cmp.
        if (_rawval(o1) == _rawval(o2)) {
            result = 0;
            return true;
        }
        switch (t1) {
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE: {
            SQObjectPtr closure;
            // Only o1's _cmp is consulted, with o2 as its argument. A non-integer result is an
            // error rather than being converted.
            if (GetMetaMethodOf(o1, MT_CMP, closure)) {
                Push(o1);
                Push(o2);
                SQObjectPtr res;
                if (CallMetaMethod(closure, MT_CMP, 2, res)) {
                    if (sqtype(res) != OT_INTEGER) {
                        Raise_Error("_cmp must return an integer");
                        return false;
                    }
                    result = _integer(res);
                    return true;
                }
                return false;
            }
        }
            // fall through
        default: result = (_userpointer(o1) < _userpointer(o2)) ? -1 : 1; return true;
        }
    }
    // Mixed numbers are ordered as floats: 2 against 2.5 gives -1.
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        SQFloat f1 = tofloat(o1), f2 = tofloat(o2);
        result = (f1 == f2) ? 0 : (f1 < f2 ? -1 : 1);
        return true;
    }
    // Null sorts below any value of another type, so null against 3 gives -1 and 3 against null
    // gives 1. Other mixed types cannot be ordered.
    if (t1 == OT_NULL) {
        result = -1;
        return true;
    }
    if (t2 == OT_NULL) {
        result = 1;
        return true;
    }
    Raise_CompareError(o1, o2);
    return false;
}

bool SQVM::CmpOp(SQInteger op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &res) {
    SQInteger r;
    // Every relational operator is derived from one three-way result. CMP_3W hands that integer
    // back unchanged.
    if (!ObjCmp(o1, o2, r)) return false;
    switch (op) {
    case CMP_G: res = (r > 0); return true;
    case CMP_GE: res = (r >= 0); return true;
    case CMP_L: res = (r < 0); return true;
    case CMP_LE: res = (r <= 0); return true;
    case CMP_3W: res = r; return true;
    }
    // An op not listed fails without raising an error.
    return false;
}

// The order is: strings are returned as they are, plain values are formatted, then _tostring is
// tried. Anything else gets a type-and-address text built in buf.
bool SQVM::ToString(const SQObjectPtr &oIn, SQObjectPtr &res) {
    char buf[kNumberTextSize];
    const SQChar *text;
    SQInteger len;
    if (sqtype(oIn) == OT_STRING) {
        res = oIn;
        return true;
    }
    if (PlainText(oIn, buf, text, len)) {
        res = SQString::Create(_ss(this), text, len);
        return true;
    }
    SQObjectPtr o = oIn;
    switch (sqtype(o)) {
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        if (GetMetaMethodOf(o, MT_TOSTRING, closure)) {
            Push(o);
            // A _tostring that returns something other than a string is ignored, and the
            // type-and-address text is used instead. A failing call is an error.
            if (CallMetaMethod(closure, MT_TOSTRING, 1, res)) {
                if (sqtype(res) == OT_STRING) return true;
            } else {
                return false;
            }
        }
    }
        // fall through
    default: snprintf(buf, sizeof(buf), "(%s : 0x%p)", GetTypeName(o), (void *)o._unVal.pRefCounted); break;
    }
    res = SQString::Create(_ss(this), buf);
    return true;
}

// Fills text and len for o. For a number the text lives in buf and holder is untouched. For
// anything else holder keeps the string alive, so both buf and holder must outlive text.
bool SQVM::TextOf(const SQObjectPtr &o, SQObjectPtr &holder, char *buf, const SQChar *&text, SQInteger &len) {
    if (sqtype(o) == OT_STRING) {
        holder = o;  // o may live where a metamethod run later can overwrite it
    } else if (PlainText(o, buf, text, len)) {
        return true;
    } else if (!ToString(o, holder)) {
        return false;
    }
    text = _stringval(holder);
    len = _string(holder)->_len;
    return true;
}

// A number's text goes straight into the result, with no string of its own; each side's text is
// taken in turn, so a _tostring of obj runs after str's text is made, as with two ToString calls.
bool SQVM::StringCat(const SQObjectPtr &str, const SQObjectPtr &obj, SQObjectPtr &dest) {
    SQObjectPtr a, b;
    char abuf[kNumberTextSize], bbuf[kNumberTextSize];
    const SQChar *atext, *btext;
    SQInteger l, ol;
    if (!TextOf(str, a, abuf, atext, l)) return false;
    if (!TextOf(obj, b, bbuf, btext, ol)) return false;
    // The sum is taken in 64 bits so two long lengths cannot overflow before the limit check.
    if ((int64_t)l + ol > SQ_MAX_LENGTH) {
        Raise_Error("string too long");
        return false;
    }
    dest = _ss(this)->_stringtable->Concat(atext, l, btext, ol);
    return true;
}

namespace {

// The texts of count values (strings, numbers, bools) written one after another at out, when
// they fit in room bytes; their length in len.
bool JoinShort(const SQObjectPtr *parts, SQInteger count, char *out, size_t room, size_t &len) {
    // Returns false as soon as the next part would not fit, leaving len unchanged, so the caller
    // can take a path without a fixed limit.
    char *at = out, *end = out + room;
    for (SQInteger i = 0; i < count; i++) {
        const SQObject &o = parts[i];
        if (sqtype(o) == OT_STRING) {
            SQInteger n = _string(o)->_len;
            if (n > end - at) return false;
            std::memcpy(at, _stringval(o), (size_t)n);
            at += n;
        } else if (sqtype(o) == OT_INTEGER) {
            // An integer needs kIntegerTextSize bytes free even when its text is shorter, because
            // AppendInteger writes without a bound.
            if (end - at < kIntegerTextSize) return false;
            at = AppendInteger(_integer(o), at);
        } else {
            char buf[kNumberTextSize];
            // The defaults make any value PlainText rejects add nothing. JoinTexts converts such
            // values before calling.
            const SQChar *text = "";
            SQInteger n = 0;
            PlainText(o, buf, text, n);
            if (n > end - at) return false;
            std::memcpy(at, text, (size_t)n);
            at += n;
        }
    }
    len = (size_t)(at - out);
    return true;
}

}  // namespace

bool SQVM::JoinTexts(SQInteger first, SQInteger count, SQObjectPtr &dest) {
    assert(count >= 1 && count <= SQ_MAX_JOIN_PARTS);
    // What is not a string, a number or a bool becomes a string in its register first, the last
    // register's value first: a _tostring (the compiler turned the others already, see
    // STRPART) may move the stack, so the registers are read again afterwards.
    SQInteger last = first + count - 1;
    for (SQInteger n = 0; n < count; n++) {
        // Registers are visited last first, then first up to last-1. With first 10 and count 3 the
        // order is 12, 10, 11.
        SQInteger reg = n == 0 ? last : first + n - 1;
        // The type tags are tested as bit masks, so strings, integers, floats and bools are left
        // untouched.
        if (sqtype(STK(reg)) & (_RT_STRING | _RT_INTEGER | _RT_FLOAT | _RT_BOOL)) continue;
        SQObjectPtr text;
        if (!ToString(STK(reg), text)) return false;
        STK(reg) = text;
    }
    // parts is taken only after all conversions, since a _tostring call may have moved the stack.
    const SQObjectPtr *parts = &STK(first);
    // Most joins are short: written on the stack, then interned.
    char small[256];
    size_t len;
    if (JoinShort(parts, count, small, sizeof(small), len)) {
        dest = SQString::Create(_ss(this), small, (SQInteger)len);
        return true;
    }
    // Each part gets its own number buffer because every text must stay valid until all parts are
    // copied.
    char numbers[SQ_MAX_JOIN_PARTS][kNumberTextSize];
    const SQChar *texts[SQ_MAX_JOIN_PARTS];
    SQInteger lens[SQ_MAX_JOIN_PARTS];
    int64_t total = 0;
    for (SQInteger i = 0; i < count; i++) {
        PlainText(parts[i], numbers[i], texts[i], lens[i]);
        total += lens[i];
    }
    if (total > SQ_MAX_LENGTH) {
        Raise_Error("string too long");
        return false;
    }
    // A block that goes with an exception.
    struct Block {
        char *p = nullptr;
        ~Block() { sq_vm_free(p); }
    } block;
    // The buffer is exactly total bytes with no terminating zero. The length is passed to Create
    // explicitly.
    block.p = (char *)sq_vm_malloc((size_t)total);
    char *at = block.p;
    for (SQInteger i = 0; i < count; i++) {
        std::memcpy(at, texts[i], (size_t)lens[i]);
        at += lens[i];
    }
    // The block is freed when the function returns, after Create has used it. It is also freed if
    // an exception leaves the function.
    dest = SQString::Create(_ss(this), block.p, (SQInteger)total);
    return true;
}

bool SQVM::TypeOf(const SQObjectPtr &obj1, SQObjectPtr &dest) {
    SQObjectPtr closure;
    // _typeof can override the reported type only for instances, tables and userdata, and its
    // result is passed back as returned.
    if (sqtype(obj1) == OT_INSTANCE || sqtype(obj1) == OT_TABLE || sqtype(obj1) == OT_USERDATA) {
        if (GetMetaMethodOf(obj1, MT_TYPEOF, closure)) {
            Push(obj1);
            return CallMetaMethod(closure, MT_TYPEOF, 1, dest);
        }
    }
    dest = SQString::Create(_ss(this), GetTypeName(obj1));
    return true;
}

bool SQVM::ArithMetaMethod(SQInteger op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &dest) {
    SQMetaMethod mm;
    switch (op) {
    case '+': mm = MT_ADD; break;
    case '-': mm = MT_SUB; break;
    case '/': mm = MT_DIV; break;
    case '*': mm = MT_MUL; break;
    case '%': mm = MT_MODULO; break;
    // An unknown op trips the assert and otherwise falls back to _add.
    default: mm = MT_ADD; assert(0); break;
    }
    SQObjectPtr closure;
    // Only the left operand's metamethod is tried, with the right operand as its argument. 1 + obj
    // therefore fails even when obj defines _add.
    if (GetMetaMethodOf(o1, mm, closure)) {
        Push(o1);
        Push(o2);
        return CallMetaMethod(closure, mm, 2, dest);
    }
    Raise_Error("arith op %c on between '%s' and '%s'", (int)op, GetTypeName(o1), GetTypeName(o2));
    return false;
}

bool SQVM::Arith(SQInteger op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2) {
    // The two type tags are ORed, so the integer path is taken when the combined tag equals
    // OT_INTEGER, as two integers give.
    SQInteger tmask = sqtype(o1) | sqtype(o2);
    if (tmask == OT_INTEGER) {
        SQInteger i1 = _integer(o1), i2 = _integer(o2);
        // Sums, differences and products are computed unsigned so overflow wraps instead of being
        // undefined. With 32-bit values, 2147483647 + 1 gives -2147483648.
        SQUnsignedInteger u1 = (SQUnsignedInteger)i1, u2 = (SQUnsignedInteger)i2;
        SQInteger res;
        switch (op) {
        case '+': res = (SQInteger)(u1 + u2); break;
        case '-': res = (SQInteger)(u1 - u2); break;
        case '*': res = (SQInteger)(u1 * u2); break;
        case '/':
            if (i2 == 0) {
                Raise_Error("division by zero");
                return false;
            }
            // Dividing by -1 negates through unsigned arithmetic, so the most negative value
            // divided by -1 stays itself. Other divisions truncate toward zero: -7 / 2 is -3.
            res = (i2 == -1) ? (SQInteger)(0u - u1) : i1 / i2;  // INT_MIN / -1 wraps
            break;
        case '%':
            if (i2 == 0) {
                Raise_Error("modulo by zero");
                return false;
            }
            // Any value modulo -1 is 0 and is returned directly. Otherwise the sign follows the
            // dividend: -7 % 2 is -1.
            res = (i2 == -1) ? 0 : i1 % i2;
            break;
        default: res = 0; break;
        }
        trg = res;
        return true;
    }
    // With at least one float, both operands are converted to float. Division and modulo by zero
    // are not checked here, so the float rules of the platform decide the result.
    if (tmask == (OT_FLOAT | OT_INTEGER) || tmask == OT_FLOAT) {
        SQFloat f1 = tofloat(o1), f2 = tofloat(o2), res;
        switch (op) {
        case '+': res = f1 + f2; break;
        case '-': res = f1 - f2; break;
        case '*': res = f1 * f2; break;
        case '/': res = f1 / f2; break;
        case '%': res = std::fmod(f1, f2); break;
        default: res = 0; break;
        }
        trg = res;
        return true;
    }
    // + with a string on either side concatenates, whatever the other operand is. Every other mix
    // goes to the left operand's metamethod.
    if (op == '+' && (tmask & _RT_STRING)) return StringCat(o1, o2, trg);
    SQObjectPtr a = o1, b = o2;
    return ArithMetaMethod(op, a, b, trg);
}

bool SQVM::BitwiseOp(SQInteger op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2) {
    // Both operands must be integers; floats are not converted.
    if ((sqtype(o1) | sqtype(o2)) == OT_INTEGER) {
        SQInteger res;
        if (!SQIntegerBitwise(op, _integer(o1), _integer(o2), res)) {
            Raise_Error("internal vm error bitwise op failed");
            return false;
        }
        trg = res;
        return true;
    }
    Raise_Error("bitwise op between '%s' and '%s'", GetTypeName(o1), GetTypeName(o2));
    return false;
}

bool SQVM::NegOp(SQObjectPtr &target, const SQObjectPtr &o) {
    switch (sqtype(o)) {
    // Integer negation wraps through unsigned arithmetic, so the most negative integer negates to
    // itself.
    case OT_INTEGER: target = (SQInteger)(0u - (SQUnsignedInteger)_integer(o)); return true;
    case OT_FLOAT: target = -_float(o); return true;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        if (GetMetaMethodOf(o, MT_UNM, closure)) {
            Push(o);
            return CallMetaMethod(closure, MT_UNM, 1, target);
        }
        break;
    }
    default: break;
    }
    Raise_Error("attempt to negate a %s", GetTypeName(o));
    return false;
}

// Implements the read-modify-write of operators such as +=, ++ and --. Get, Arith and Set run in
// that order and each can invoke metamethods. For x = 5 with '+' and 1, the slot becomes 6 and
// target gets 5 when postfix, 6 otherwise.
bool SQVM::DerefInc(SQInteger op, SQObjectPtr &target, SQObjectPtr &self, SQObjectPtr &key, SQObjectPtr &incr,
                    bool postfix, SQInteger selfidx) {
    // All inputs are copied, since target may be one of the same registers and the metamethods may
    // move the stack.
    SQObjectPtr tmp, tself = self, tkey = key, tincr = incr, result;
    if (!Get(tself, tkey, tmp, false, selfidx)) return false;
    if (!Arith(op, result, tmp, tincr)) return false;
    if (!Set(tself, tkey, result, selfidx)) return false;
    target = postfix ? tmp : result;
    return true;
}

bool SQVM::CLOSURE_OP(SQObjectPtr &target, SQFunctionProto *func) {
    SQClosure *closure = NewClosure(func);
    target = closure;
    // NewClosure returns with one reference held for the caller. Once target owns another
    // reference, that extra one is dropped.
    closure->_uiRef--;  // the target holds it now
    return true;
}

SQClosure *SQVM::NewClosure(SQFunctionProto *func) {
    SQClosure *closure = SQClosure::Create(_ss(this), func);
    // holder keeps the count above zero while outers are attached. The increment before returning
    // leaves one reference after holder releases its own.
    SQObjectPtr holder(closure);  // frees it when an outer cannot be made
    size_t nouters = func->_outervalues.size();
    for (size_t i = 0; i < nouters; i++) {
        const SQOuterVar &v = func->_outervalues[i];
        // The closure's values are null: a store needs no release.
        SQObject &slot = closure->OuterAt(i);
        // A local variable of the running function is shared through FindOuter at that stack
        // position. Any other outer is taken from the current closure's own outers at index _src.
        SQOuter *otr = v._type == otLOCAL ? FindOuter(_stackbase + (SQInteger)v._src)
                                          : _outer(_closure(ci->_closure)->OuterAt((size_t)v._src));
        // The outer is stored into the raw slot, so its reference count is raised by hand.
        otr->_uiRef++;
        slot._type = OT_OUTER;
        slot._unVal.pOuter = otr;
    }
    size_t ndefparams = func->_defaultparams.size();
    // Default parameter values are copied from the registers whose indices the prototype lists.
    for (size_t i = 0; i < ndefparams; i++) closure->_defaultparams[i] = STK(func->_defaultparams[i]);
    closure->_uiRef++;
    return closure;
}

bool SQVM::CLASS_OP(SQObjectPtr &target, SQInteger baseclass, SQInteger attributes) {
    SQClass *base = nullptr;
    SQObjectPtr attrs;
    // -1 means no base class. Any other register must hold a class.
    if (baseclass != -1) {
        if (sqtype(STK(baseclass)) != OT_CLASS) {
            Raise_Error("trying to inherit from a %s", GetTypeName(STK(baseclass)));
            return false;
        }
        base = _class(STK(baseclass));
    }
    // SQ_NO_TARGET means the class has no attributes, leaving attrs null.
    if (attributes != SQ_NO_TARGET) attrs = STK(attributes);
    SQObjectPtr cls = SQClass::Create(_ss(this), base);
    if (sqtype(_class(cls)->_metamethods[MT_INHERITED]) != OT_NULL) {
        SQObjectPtr ret;
        SQObjectPtr mm = _class(cls)->_metamethods[MT_INHERITED];
        // The class and its attributes are passed to _inherited as arguments.
        Push(cls);
        Push(attrs);
        // Its error (a stop too) is the class statement's, as 3.0 has it.
        const bool called = Call(mm, 2, _top - 2, ret, SQFalse);
        // The two pushed arguments are popped whether or not the call succeeded, before any
        // failure is returned.
        Pop(2);
        if (!called) return false;
    }
    // Attributes are stored only after _inherited has run, so the metamethod sees the class
    // without them.
    _class(cls)->_attributes = attrs;
    target = cls;
    return true;
}

// Advances a foreach loop over the container in register cont; key, value and iterator are the
// three registers from kreg. Sets jump to exitpos at the end, 1 to skip the generator check.
bool SQVM::FOREACH_OP(SQObjectPtr &o1, SQObjectPtr &o2, SQObjectPtr &o3, SQObjectPtr &o4, SQInteger kreg, int exitpos,
                      int &jump) {
    (void)o2;
    (void)o3;
    SQObjectPtr cont = o1, iter = o4, key, val;
    SQInteger nrefidx;
    switch (sqtype(cont)) {
    // Each built-in container's Next returns the iterator that follows iter, or -1 when the
    // container is exhausted. All four then share the code below.
    case OT_TABLE: nrefidx = _table(cont)->Next(false, iter, key, val); goto simple;
    case OT_ARRAY: nrefidx = _array(cont)->Next(iter, key, val); goto simple;
    case OT_STRING: nrefidx = _string(cont)->Next(iter, key, val); goto simple;
    case OT_CLASS:
        nrefidx = _class(cont)->Next(iter, key, val);
    simple:
        if (nrefidx == -1) {
            jump = exitpos;
            return true;
        }
        // Key, value and the new iterator go into three consecutive registers starting at kreg.
        STK(kreg) = key;
        STK(kreg + 1) = val;
        STK(kreg + 2) = nrefidx;
        jump = 1;
        return true;
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure, itr;
        // _nexti receives the container and the previous iterator. What it returns serves as both
        // the key and the next iterator, and null ends the loop.
        if (GetMetaMethodOf(cont, MT_NEXTI, closure)) {
            Push(cont);
            Push(iter);
            if (!CallMetaMethod(closure, MT_NEXTI, 2, itr)) return false;
            STK(kreg) = itr;
            STK(kreg + 2) = itr;
            if (sqtype(itr) == OT_NULL) {
                jump = exitpos;
                return true;
            }
            // The value is read with delegates and _get allowed but without the root table. A key
            // that yields nothing is reported as a bad _nexti result.
            if (!Get(cont, itr, val, false, SQ_DONT_FALL_BACK)) {
                Raise_Error("_nexti returned an invalid idx");
                return false;
            }
            STK(kreg + 1) = val;
            jump = 1;
            return true;
        }
        Raise_Error("_nexti failed");
        return false;
    }
    case OT_GENERATOR:
        if (_generator(cont)->_state == SQGenerator::eDead) {
            jump = exitpos;
            return true;
        }
        if (_generator(cont)->_state == SQGenerator::eSuspended) {
            SQInteger idx = 0;
            // The key counts resumptions from 0. It is 0 while the iterator register holds no
            // integer, as on the first pass, and the previous value plus 1 after that.
            if (sqtype(iter) == OT_INTEGER) idx = _integer(iter) + 1;
            STK(kreg) = idx;
            STK(kreg + 2) = idx;
            // jump 0 is set before resuming. The resumed generator delivers its yielded value into
            // register kreg+1.
            jump = 0;
            return _generator(cont)->Resume(this, kreg + 1);
        }
        Raise_Error("trying to iterate a running generator");
        return false;
    default: Raise_Error("cannot iterate %s", GetTypeName(cont)); return false;
    }
}

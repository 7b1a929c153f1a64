// The public C API over the VM.
#include "squirrel/squserdata.h"
#include "squirrel/sqvm.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool RaiseArgTypeError(HSQUIRRELVM v, SQObjectType type, const SQObjectPtr &o) {
    // PrintObjVal gives a printable form of the offending value, and the %.50s format cuts it to
    // at most 50 characters, so a long string or a large container cannot flood the message.
    SQObjectPtr oval = v->PrintObjVal(o);
    v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", IdType2Name(type), _stringval(oval));
    // Always false, so the || in sq_aux_gettypedarg turns a type mismatch into a failed check,
    // with the VM's last error already set.
    return false;
}
// The check inline, its error out of line.
inline bool sq_aux_gettypedarg(HSQUIRRELVM v, SQInteger idx, SQObjectType type, SQObjectPtr **o) {
    *o = &stack_get(v, idx);
    // *o is assigned before the test, so callers get the slot pointer even on a mismatch.
    // Short-circuiting means RaiseArgTypeError runs only when the types differ.
    return sqtype(**o) == type || RaiseArgTypeError(v, type, **o);
}
// Expands to a bare if statement that returns SQ_ERROR from the enclosing function on a mismatch.
// The o argument must be an SQObjectPtr* variable, which the macro fills with the slot's address.
#define SQ_TYPED_ARG(v, idx, type, o) \
    if (!sq_aux_gettypedarg(v, idx, type, &o)) return SQ_ERROR;

SQRESULT sq_aux_invalidtype(HSQUIRRELVM v, SQObjectType type) {
    char buf[100];
    // snprintf truncates a longer message to the 100-byte buffer rather than overrunning it.
    snprintf(buf, sizeof(buf), "unexpected type %s", IdType2Name(type));
    // sq_throwerror makes a string object from buf, so the local buffer may go out of scope. The
    // result is always SQ_ERROR.
    return sq_throwerror(v, buf);
}
}  // namespace

// Non-negative indices count from the frame base, with 1 as the first slot: with _stackbase 10,
// idx 3 reads absolute slot 12. Negative indices count down from the top through GetUp, with -1 as
// the top value.
SQObjectPtr &stack_get(HSQUIRRELVM v, SQInteger idx) {
    return ((idx >= 0) ? (v->GetAt(idx + v->_stackbase - 1)) : (v->GetUp(idx)));
}

namespace {
// Frees the state and every object in it. Closing allocates a little; when even that fails, what
// could not be freed is left.
void CloseState(SQSharedState *ss) {
    // Raised before anything is finalized, so the teardown below runs with the state already
    // marked as closing.
    ss->_closing = true;
    try {
        // The root thread is finalized before the state closes its objects. A bad_alloc from
        // either step is swallowed, so the state is still deleted below.
        if (sqtype(ss->_root_vm) == OT_THREAD) _thread(ss->_root_vm)->Finalize();
        ss->Close();
    } catch (const std::bad_alloc &) {
    }
    // The root VM handle is dropped before the state itself is deleted.
    ss->_root_vm.Null();
    delete ss;
    // The VM allocation cache is released only after every object of the state has been returned.
    sq_vm_releasecache();
}
}  // namespace

// The shared state comes first, then the root VM. The VM is stored as _root_vm before the default
// delegates are made, and its stack is sized last. A bad_alloc at any step tears down what exists
// through CloseState and returns nullptr, so callers must check the result.
HSQUIRRELVM sq_open(SQInteger initialstacksize) {
    SQSharedState *ss = nullptr;
    try {
        ss = new SQSharedState();
        ss->Init();
        SQVM *v = new SQVM(ss);
        // From here the state holds the reference that keeps the root VM alive, and CloseState can
        // finalize it.
        ss->_root_vm = v;
        sq_init_default_delegates(ss, v);
        // The nullptr friend marks this as the root VM, which has no VM it was spawned from.
        v->Init(nullptr, initialstacksize);
        return v;
    } catch (const std::bad_alloc &) {
        if (ss) CloseState(ss);
        return nullptr;
    }
}

// The new VM shares friendvm's state. holder keeps it referenced during Init, so a failure there
// frees it. On success the thread object is left on friendvm's stack, which is what keeps it
// alive, and the raw pointer is returned. An exception yields nullptr through SQ_API_CATCH.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) try {
    SQSharedState *ss = _ss(friendvm);
    SQVM *v = new SQVM(ss);
    SQObjectPtr holder(v);
    v->Init(friendvm, initialstacksize);
    friendvm->Push(holder);
    return v;
} SQ_API_CATCH(friendvm, nullptr)

SQInteger sq_getvmstate(HSQUIRRELVM v) {
    // Suspension is tested first. Otherwise any frame on the call stack means RUNNING, and an
    // empty call stack means IDLE.
    if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
    return v->_callsstacksize != 0 ? SQ_VMSTATE_RUNNING : SQ_VMSTATE_IDLE;
}

void sq_seterrorhandler(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    // Only a script closure, a native closure or null is accepted and popped. Any other value
    // stays on the stack, and no error is set.
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_errorhandler = o;
        v->Pop();
    }
}

void sq_setdebughook(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    // Same acceptance rule as sq_seterrorhandler: other types are left on the stack untouched. The
    // call flag is raised after the hook field changes.
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_debughook = o;
        v->SetCallFlag();
        // The frames running now return through the hook (SQCallInfo::_hooked).
        if (!sq_isnull(o)) {
            // Only when a real hook is installed. Setting null leaves the frames' _hooked flags as
            // they are.
            for (SQInteger i = 0; i < v->_callsstacksize; i++) v->_callsstack[(size_t)i]._hooked = true;
        }
        v->Pop();
    }
}

// Closes the whole shared state, not only v, so no VM or thread of that state may be used
// afterwards.
void sq_close(HSQUIRRELVM v) { CloseState(_ss(v)); }

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror) try {
    SQObjectPtr o;
    // Debug info is taken from the shared state at this point, so sq_enabledebuginfo must come
    // before compiling to have an effect.
    if (sq_compile_buffer(v, read, p, sourcename, o, raiseerror ? true : false, _ss(v)->_debuginfo)) {
        // On success the new closure over the compiled prototype is pushed. On failure nothing is
        // pushed.
        v->Push(SQClosure::Create(_ss(v), _funcproto(o)));
        return SQ_OK;
    }
    return SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)

namespace {
// A read cursor over a caller-owned buffer, which must stay valid while sq_compile reads from it.
struct BufState {
    const SQChar *buf;
    SQInteger ptr;
    SQInteger size;
};
SQInteger buf_lexfeed(SQUserPointer file) {
    BufState *buf = (BufState *)file;
    // Returns 0 once ptr reaches size, ending the input. A zero byte inside the buffer returns the
    // same 0.
    if (buf->size < (buf->ptr + 1)) return 0;
    // The unsigned char cast keeps bytes above 127 positive instead of sign-extending them to
    // negative values.
    return (unsigned char)buf->buf[buf->ptr++];
}
}  // namespace

// size counts characters, and reading stops there, so s need not be zero-terminated. buf lives on
// this frame, which is enough because sq_compile finishes reading before it returns.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror) {
    BufState buf;
    buf.buf = s;
    buf.size = size;
    buf.ptr = 0;
    return sq_compile(v, buf_lexfeed, &buf, sourcename, raiseerror);
}

// Both settings live in the shared state, so they apply to every VM and thread of that state.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { _ss(v)->_debuginfo = enable ? true : false; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { _ss(v)->_notifyallexceptions = enable ? true : false; }

void sq_setstopflag(HSQUIRRELVM v, const std::atomic<bool> *flag) {
    // A null flag falls back to _neverstop, so the stored pointer is never null. The state only
    // points at the flag, so the flag must outlive its use.
    _ss(v)->_stopflag = flag ? flag : &SQSharedState::_neverstop;
    v->SetCallFlag();
}
void sq_setstopletsin(HSQUIRRELVM v, SQBool letin) { _ss(v)->_stopletsin = letin ? true : false; }
// Shared-state flag. main's -p option turns it off before any script is compiled or run.
void sq_setshortcuts(HSQUIRRELVM v, SQBool on) { _ss(v)->_shortcuts = on ? true : false; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { _ss(v)->_compilererrorhandler = f; }

void sq_addref(HSQUIRRELVM v, HSQOBJECT *po) try { _ss(v)->AddRef(*po); } SQ_API_CATCH(v)
SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT *po) { return _ss(v)->GetRefCount(*po); }
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po) { return _ss(v)->Release(*po) ? SQTrue : SQFalse; }

// These readers work without a VM and set no error. A wrong type gives nullptr, 0 or false, which
// cannot be told apart from a real empty result.
const SQChar *sq_objtostring(const HSQOBJECT *o) {
    if (sq_type(*o) == OT_STRING) return _stringval(*o);
    return nullptr;
}
SQInteger sq_objtointeger(const HSQOBJECT *o) {
    // Both integers and floats are accepted and converted through tointeger. Any other type yields
    // 0.
    if (sq_isnumeric(*o)) return tointeger(*o);
    return 0;
}
SQFloat sq_objtofloat(const HSQOBJECT *o) {
    if (sq_isnumeric(*o)) return tofloat(*o);
    return 0;
}
SQBool sq_objtobool(const HSQOBJECT *o) {
    // Only a real bool counts. A nonzero integer still gives SQFalse here, unlike the truthiness
    // used by sq_tobool.
    if (sq_isbool(*o)) return _integer(*o) ? SQTrue : SQFalse;
    return SQFalse;
}

void sq_pushnull(HSQUIRRELVM v) try { v->PushNull(); } SQ_API_CATCH(v)
void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) try {
    // A null pointer pushes null instead of failing. len is passed through to SQString::Create;
    // main passes -1 for zero-terminated text.
    if (s)
        v->Push(SQObjectPtr(SQString::Create(_ss(v), s, len)));
    else
        v->PushNull();
} SQ_API_CATCH(v)
namespace {
// A number pushed when the stack must grow first, out of the pushes' line: with room, a push
// has nothing to catch (the slot above the top holds no reference to release).
template <class Number>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void PushNumberGrowing(HSQUIRRELVM v, Number n) try {
    // The VM's own push grows the stack first. A failure to grow is caught and reported by
    // SQ_API_CATCH.
    v->PushNumber(n);
} SQ_API_CATCH(v)

// As SQVM::PushNumber, with the room told by addresses: the slot above the top and the stack's end.
template <class Number> void PushNumber(HSQUIRRELVM v, Number n) {
    // slot is the first free slot, just above the current top.
    SQObjectPtr *slot = v->_stack.data() + v->_top;
    // One spare slot beyond the new value is needed for the fast path. With a stack of 8 and _top
    // 6, slot+1 is index 7, below 8, so the value is written here. With _top 7 the growing path
    // runs.
    if ((uintptr_t)(slot + 1) >= (uintptr_t)(v->_stack.data() + v->_stack.size())) {
        PushNumberGrowing(v, n);
        return;
    }
    SQObjectValue value;
    // Zeroing raw first clears the union bytes that a float or integer write leaves untouched.
    value.raw = 0;
    SQObjectType type;
    // An ordinary if on a compile-time constant, so both branches compile for each Number. The
    // casts keep both of them valid.
    if (std::is_same<Number, SQFloat>::value) {
        value.fFloat = (SQFloat)n;
        type = OT_FLOAT;
    } else {
        value.nInteger = (SQInteger)n;
        type = OT_INTEGER;
    }
    // The old content is released only after the new value and the new top are in place, so a
    // release hook sees a consistent stack.
    SQObject old = *slot;
    v->_top++;
    slot->_type = type;
    slot->_unVal = value;
    // This does by hand what an SQObjectPtr destructor would do: decrement the count and call
    // Release when it reaches zero.
    if (ISREFCOUNTED(old._type) && --old._unVal.pRefCounted->_uiRef == 0) old._unVal.pRefCounted->Release();
}
}  // namespace

void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { PushNumber(v, n); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) try { v->Push(SQObjectPtr(b ? true : false)); } SQ_API_CATCH(v)
void sq_pushfloat(HSQUIRRELVM v, SQFloat n) { PushNumber(v, n); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) try { v->Push(SQObjectPtr(p)); } SQ_API_CATCH(v)

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) try {
    // Create makes the block of size bytes. The userdata object then goes on the stack, which
    // holds its reference.
    SQUserData *ud = SQUserData::Create(_ss(v), (SQInteger)size);
    v->Push(SQObjectPtr(ud));
    // The payload pointer stays valid only while something still references the userdata object.
    return ud->Data();
} SQ_API_CATCH(v, nullptr)

void sq_newtable(HSQUIRRELVM v) try { v->Push(SQObjectPtr(SQTable::Create(_ss(v), 0))); } SQ_API_CATCH(v)

void sq_newarray(HSQUIRRELVM v, SQInteger size) try {
    // A negative size is clamped to an empty array rather than raising an error.
    if (size < 0) size = 0;
    v->Push(SQObjectPtr(SQArray::Create(_ss(v), size)));
} SQ_API_CATCH(v)

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) try {
    SQClass *baseclass = nullptr;
    if (hasbase) {
        // With hasbase, the base class must be on top of the stack.
        SQObjectPtr &base = stack_get(v, -1);
        if (sqtype(base) != OT_CLASS) return sq_throwerror(v, "invalid base type");
        baseclass = _class(base);
    }
    SQObjectPtr newclass(SQClass::Create(_ss(v), baseclass));
    // The base is popped only after SQClass::Create, so it stays referenced while the class is
    // built. The new class then takes its place, leaving the stack size unchanged. Without a base,
    // one value is added.
    if (baseclass) v->Pop();
    v->Push(newclass);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQBool sq_instanceof(HSQUIRRELVM v) try {
    SQObjectPtr &inst = stack_get(v, -1);
    SQObjectPtr &cl = stack_get(v, -2);
    // Expects the instance at -1 and the class at -2. Neither is popped.
    if (sqtype(inst) != OT_INSTANCE || sqtype(cl) != OT_CLASS) return sq_throwerror(v, "invalid param type");
    return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
} SQ_API_CATCH(v, SQFalse)

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) try {
    sq_aux_paramscheck(v, 2);
    SQObjectPtr *arr;
    SQ_TYPED_ARG(v, idx, OT_ARRAY, arr);
    // SQ_MAX_LENGTH caps the element count.
    if (_array(*arr)->Size() == SQ_MAX_LENGTH) return sq_throwerror(v, "array too large");
    // The value on top is appended and then popped. With idx -2, the array is the slot just below
    // that value.
    _array(*arr)->Append(v->GetUp(-1));
    v->Pop();
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) try {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr *arr;
    SQ_TYPED_ARG(v, idx, OT_ARRAY, arr);
    if (_array(*arr)->Size() > 0) {
        // With pushval, the last element is pushed before it is removed, so the caller receives
        // it.
        if (pushval != 0) v->Push(_array(*arr)->Top());
        _array(*arr)->Pop();
        return SQ_OK;
    }
    // An empty array is an error, and nothing is pushed.
    return sq_throwerror(v, "empty array");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) try {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr *arr;
    SQ_TYPED_ARG(v, idx, OT_ARRAY, arr);
    // A size of 0 empties the array. A negative size is refused with an error.
    if (newsize >= 0) {
        _array(*arr)->Resize(newsize);
        return SQ_OK;
    }
    return sq_throwerror(v, "negative size");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) try {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr *o;
    SQ_TYPED_ARG(v, idx, OT_ARRAY, o);
    SQArray *arr = _array(*o);
    SQInteger size = arr->Size();
    // Swaps mirrored pairs in place: size 5 swaps (0,4) and (1,3), and the middle element stays
    // put.
    for (SQInteger i = 0; i < size / 2; i++) arr->_values[(size_t)i].Swap(arr->_values[(size_t)(size - 1 - i)]);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) try {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr *arr;
    SQ_TYPED_ARG(v, idx, OT_ARRAY, arr);
    // Remove reports an out-of-range itemidx by returning false. Nothing is popped in either case.
    return _array(*arr)->Remove(itemidx) ? SQ_OK : sq_throwerror(v, "index out of range");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) try {
    sq_aux_paramscheck(v, 1);
    SQObjectPtr *arr;
    SQ_TYPED_ARG(v, idx, OT_ARRAY, arr);
    // Inserts the top value at destpos. The value is popped below whether or not the insert
    // succeeded.
    SQRESULT ret = _array(*arr)->Insert(destpos, v->GetUp(-1)) ? SQ_OK : sq_throwerror(v, "index out of range");
    v->Pop();
    return ret;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) try {
    SQNativeClosure *nc = SQNativeClosure::Create(_ss(v), func, (SQInteger)nfreevars);
    SQObjectPtr holder(nc);
    for (SQUnsignedInteger i = 0; i < nfreevars; i++) {
        // Free variables are taken from the top, so outer value 0 is the one pushed last. Pushing
        // a then b with nfreevars 2 gives _outervalues[0] = b and _outervalues[1] = a.
        nc->_outervalues[i] = v->Top();
        v->Pop();
    }
    // holder has kept the closure alive during the pops. The closure now takes the place of its
    // consumed free variables.
    v->Push(holder);
} SQ_API_CATCH(v)

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars) try {
    SQObject o = stack_get(v, idx);
    // Only script closures have a prototype to read. A native closure gets the error below.
    if (sq_isclosure(o)) {
        SQFunctionProto *proto = _closure(o)->Proto();
        *nparams = (SQUnsignedInteger)proto->_parameters.size();
        *nfreevars = (SQUnsignedInteger)proto->_outervalues.size();
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a closure");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) try {
    SQObject o = stack_get(v, idx);
    if (sq_isnativeclosure(o)) {
        // The name is copied into a string object of the state, so the caller's text need not
        // outlive this call.
        _nativeclosure(o)->_name = SQString::Create(_ss(v), name);
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a nativeclosure");
} SQ_API_CATCH(v, SQ_ERROR)

// Compiles a type mask ("n|s", ".", ...) into one bit set per parameter; -1 when the mask is invalid.
static bool CompileTypemask(sqvector<SQInteger> &res, const SQChar *typemask) {
    SQInteger i = 0;
    SQInteger mask = 0;
    // Each letter ORs one type bit into the current mask. A '|' joins letters into one parameter,
    // and any other following character ends it. "n|s." traces to two masks: float|integer|string,
    // then -1 for the '.'.
    while (typemask[i] != 0) {
        switch (typemask[i]) {
        case 'o': mask |= _RT_NULL; break;
        case 'i': mask |= _RT_INTEGER; break;
        case 'f': mask |= _RT_FLOAT; break;
        case 'n': mask |= (_RT_FLOAT | _RT_INTEGER); break;
        case 's': mask |= _RT_STRING; break;
        case 't': mask |= _RT_TABLE; break;
        case 'a': mask |= _RT_ARRAY; break;
        case 'u': mask |= _RT_USERDATA; break;
        case 'c': mask |= (_RT_CLOSURE | _RT_NATIVECLOSURE); break;
        case 'b': mask |= _RT_BOOL; break;
        case 'g': mask |= _RT_GENERATOR; break;
        case 'p': mask |= _RT_USERPOINTER; break;
        case 'v': mask |= _RT_THREAD; break;
        case 'x': mask |= _RT_INSTANCE; break;
        case 'y': mask |= _RT_CLASS; break;
        case 'r': mask |= _RT_WEAKREF; break;
        case '.':
            // '.' accepts any type and is pushed at once. Bits gathered before it through a '|'
            // are dropped.
            mask = -1;
            res.push_back(mask);
            i++;
            mask = 0;
            continue;
        // Spaces are skipped. A space right after a letter still ends that parameter, because the
        // '|' test looks only at the very next character.
        case ' ':
            i++;
            continue;
        // An unknown letter rejects the whole mask. sq_setparamscheck then discards the partial
        // res.
        default: return false;
        }
        i++;
        if (typemask[i] == '|') {
            i++;
            // A '|' at the end of the mask is invalid.
            if (typemask[i] == 0) return false;
            continue;
        }
        res.push_back(mask);
        mask = 0;
    }
    return true;
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) try {
    // The native closure must be on top of the stack. It is not popped.
    SQObject o = stack_get(v, -1);
    if (!sq_isnativeclosure(o)) return sq_throwerror(v, "native closure expected");
    SQNativeClosure *nc = _nativeclosure(o);
    nc->_nparamscheck = nparamscheck;
    // Called here as well, so that an early return on a bad mask leaves the call setup matching
    // the new _nparamscheck.
    nc->SetUpPlainCall();
    if (typemask) {
        sqvector<SQInteger> res;
        // On a bad mask, the previous _typecheck is kept.
        if (!CompileTypemask(res, typemask)) return sq_throwerror(v, "invalid typemask");
        nc->_typecheck = res;
    } else {
        // A null typemask removes any type check and keeps only the count check.
        nc->_typecheck.clear();
    }
    SQInteger anyprefix = 0, masks = (SQInteger)nc->_typecheck.size();
    while (anyprefix < masks && nc->_typecheck[(size_t)anyprefix] == -1) anyprefix++;
    nc->_typecheckfrom = anyprefix;
    // SQ_MATCHTYPEMASKSTRING replaces the count with the number of masks. For "ts" that count is
    // 2.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
    nc->SetUpPlainCall();
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr &o = stack_get(v, idx);
    if (!sq_isnativeclosure(o) && !sq_isclosure(o)) return sq_throwerror(v, "the target is not a closure");
    // The environment must be on top. The closure sits at idx.
    SQObjectPtr &env = stack_get(v, -1);
    if (!sq_istable(env) && !sq_isclass(env) && !sq_isinstance(env))
        return sq_throwerror(v, "invalid environment");
    // The environment is held weakly, as in 3.0.7: a table holding a function bound to itself
    // makes no cycle, and a function whose environment has died runs with a null this.
    SQObjectPtr weakenv(_refcounted(env)->GetWeakRef(sqtype(env)));
    SQObjectPtr ret;
    if (sq_isclosure(o)) {
        // Clones, so the original closure keeps its environment and only the copy is bound.
        SQClosure *c = _closure(o)->Clone();
        ret = c;
        c->_env = weakenv;
    } else {
        SQNativeClosure *c = _nativeclosure(o)->Clone();
        ret = c;
        c->_env = weakenv;
        // The native copy's call setup is redone after its environment changes.
        c->SetUpPlainCall();
    }
    // The bound copy replaces the environment on top. The original closure at idx stays.
    v->Pop();
    v->Push(ret);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) try {
    SQObject &o = stack_get(v, idx);
    switch (sqtype(o)) {
    // Tables are cleared and arrays shrink to size 0. Nothing is popped, and other types raise an
    // error.
    case OT_TABLE: _table(o)->Clear(); break;
    case OT_ARRAY: _array(o)->Resize(0); break;
    default: return sq_throwerror(v, "clear only works on table and array");
    }
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_pushroottable(HSQUIRRELVM v) try { v->PushObject(v->_roottable); } SQ_API_CATCH(v)
void sq_pushregistrytable(HSQUIRRELVM v) try { v->Push(_ss(v)->_registry); } SQ_API_CATCH(v)
void sq_pushconsttable(HSQUIRRELVM v) try { v->Push(_ss(v)->_consts); } SQ_API_CATCH(v)

SQRESULT sq_setroottable(HSQUIRRELVM v) try {
    SQObject o = stack_get(v, -1);
    // The root table is per VM and may be set to null. The table or null is popped on success.
    if (sq_istable(o) || sq_isnull(o)) {
        v->_roottable = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "ivalid type");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_setconsttable(HSQUIRRELVM v) try {
    SQObject o = stack_get(v, -1);
    if (sq_istable(o)) {
        // The const table lives in the shared state, so every VM of the state sees the change.
        _ss(v)->_consts = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "ivalid type, expected table");
} SQ_API_CATCH(v, SQ_ERROR)

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }

// Pushes another reference to the same object; containers are not duplicated.
void sq_push(HSQUIRRELVM v, SQInteger idx) try { v->Push(stack_get(v, idx)); } SQ_API_CATCH(v)
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sqtype(stack_get(v, idx)); }

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr &o = stack_get(v, idx);
    SQObjectPtr res;
    // On failure nothing is pushed, and the error comes from ToString.
    if (!v->ToString(o, res)) return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) try {
    // Uses the VM's truthiness through SQ_IsFalse, so any type is accepted.
    SQObjectPtr &o = stack_get(v, idx);
    *b = SQ_IsFalse(o) ? SQFalse : SQTrue;
} SQ_API_CATCH(v)

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) {
    SQObjectPtr &o = stack_get(v, idx);
    // Floats are accepted and converted too. On a wrong type no error message is set, unlike
    // sq_getstring.
    if (sq_isnumeric(o)) {
        *i = tointeger(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *f = tofloat(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
    SQObjectPtr &o = stack_get(v, idx);
    // Only a real bool is accepted. No error message is set on a mismatch.
    if (sq_isbool(o)) {
        *b = _integer(o) ? SQTrue : SQFalse;
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_STRING, o);
    *c = _stringval(*o);
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_THREAD, o);
    *thread = _thread(*o);
    return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr &o = stack_get(v, idx);
    SQObjectPtr res;
    // On failure nothing is pushed, and the error comes from Clone.
    if (!v->Clone(o, res)) return SQ_ERROR;
    v->Push(res);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr &o = stack_get(v, idx);
    switch (sqtype(o)) {
    // Strings report their character length and tables their used slots. Userdata reports its byte
    // size, and an instance reports its class's user-data size.
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    case OT_INSTANCE: return _instance(o)->_class->_udsize;
    case OT_CLASS: return _class(o)->_udsize;
    default: return sq_aux_invalidtype(v, sqtype(o));
    }
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_USERDATA, o);
    (*p) = _userdata(*o)->Data();
    // typetag is optional; passing null skips it.
    if (typetag) *typetag = _userdata(*o)->_typetag;
    return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
    SQObjectPtr &o = stack_get(v, idx);
    // Instances are not accepted here; their tag is read from their class.
    switch (sqtype(o)) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; break;
    case OT_CLASS: _class(o)->_typetag = typetag; break;
    default: return sq_throwerror(v, "invalid object type");
    }
    return SQ_OK;
}

// Works on a bare object with no VM. An instance reports the tag of its own class.
SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag) {
    switch (sq_type(*o)) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class->_typetag; break;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; break;
    case OT_CLASS: *typetag = _class(*o)->_typetag; break;
    default: return SQ_ERROR;
    }
    return SQ_OK;
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) {
    SQObjectPtr &o = stack_get(v, idx);
    // The VM wrapper adds an error message that the bare lookup cannot set.
    if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, "invalid object type");
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_USERPOINTER, o);
    (*p) = _userpointer(*o);
    return SQ_OK;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
    SQObjectPtr &o = stack_get(v, idx);
    // Stores the instance's pointer only. Nothing here frees or owns it.
    if (sqtype(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
    _instance(o)->_userpointer = p;
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sqtype(o) != OT_CLASS) return sq_throwerror(v, "the object is not a class");
    // Once the class is locked, its user-data size can no longer change.
    if (_class(o)->_locked) return sq_throwerror(v, "the class is locked");
    _class(o)->_udsize = udsize;
    return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sqtype(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
    (*p) = _instance(o)->_userpointer;
    if (typetag != nullptr) {
        SQClass *cl = _instance(o)->_class;
        // The tag is searched along the base chain, so an instance of a derived class matches a
        // tag set on any of its bases.
        do {
            if (cl->_typetag == typetag) return SQ_OK;
            cl = cl->_base;
        } while (cl != nullptr);
        return sq_throwerror(v, "invalid type tag");
    }
    return SQ_OK;
}

// Counts slots from the frame base, so an empty frame gives 0.
SQInteger sq_gettop(HSQUIRRELVM v) { return (v->_top) - v->_stackbase; }

void sq_settop(HSQUIRRELVM v, SQInteger newtop) try {
    SQInteger top = sq_gettop(v);
    // Shrinking pops the extra values. Growing pads with nulls: top 3 to newtop 5 pushes 2 nulls.
    if (top > newtop)
        sq_pop(v, top - newtop);
    else
        while (top++ < newtop) sq_pushnull(v);
} SQ_API_CATCH(v)

void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop) {
    // The assert guards only debug builds. Popping more than the frame holds is the caller's
    // error.
    assert(v->_top - v->_stackbase >= nelemstopop);
    v->Pop(nelemstopop);
}

void sq_poptop(HSQUIRRELVM v) {
    assert(v->_top - v->_stackbase >= 1);
    v->Pop();
}

namespace {
// Ends a removal once the values above the removed one moved down: the last slot cleared, and
// the removed value released last, once the stack is consistent again (its release hook may use
// the VM).
inline void EndRemoval(HSQUIRRELVM v, SQObject *slots, SQInteger last, SQObject removed) {
    // The vacated top slot is wiped raw, because its reference has already moved down one slot.
    slots[last]._type = OT_NULL;
    slots[last]._unVal.raw = 0;
    v->_top = last;
    // The removed value is released last, once, after the stack is consistent again.
    if (ISREFCOUNTED(sqtype(removed)) && --removed._unVal.pRefCounted->_uiRef == 0)
        removed._unVal.pRefCounted->Release();
}

// Removes stack slot abs, moving the values above it down whole, with their references. Out of
// sq_remove's line, whose common case then saves no registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void RemoveSlot(HSQUIRRELVM v, SQInteger abs) {
    SQObject *slots = v->_stack.data();
    // Raw copies move references without touching counts. Removing abs 2 with _top 5 moves slots
    // 3..4 into 2..3, clears slot 4, and leaves _top at 4.
    SQObject removed = slots[abs];
    SQInteger last = v->_top - 1;
    for (SQInteger i = abs; i < last; i++) slots[i] = slots[i + 1];
    EndRemoval(v, slots, last, removed);
}
}  // namespace

void sq_remove(HSQUIRRELVM v, SQInteger idx) {
    // Absolute position, computed the same way as stack_get.
    SQInteger abs = (idx >= 0) ? (v->_stackbase + idx - 1) : (v->_top + idx);
    SQInteger last = v->_top - 1;
    // Removing the top itself also goes through RemoveSlot, whose loop then runs zero times.
    if (abs + 1 != last) {
        RemoveSlot(v, abs);
        return;
    }
    // The common removal just below the top, with no loop.
    SQObject *slots = v->_stack.data();
    SQObject removed = slots[abs];
    // With _top 5, removing slot 3 needs one move: slot 4 into slot 3.
    slots[abs] = slots[last];
    EndRemoval(v, slots, last, removed);
}

SQInteger sq_cmp(HSQUIRRELVM v) try {
    SQInteger res = 0;
    // Compares the top against the value below it and returns the sign in res. Nothing is popped.
    v->ObjCmp(stack_get(v, -1), stack_get(v, -2), res);
    return res;
} SQ_API_CATCH(v, 0)

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) try {
    sq_aux_paramscheck(v, 3);
    // self is held by value, so it stays valid even if the call changes the stack.
    SQObjectPtr self = stack_get(v, idx);
    if (sqtype(self) == OT_TABLE || sqtype(self) == OT_CLASS) {
        SQObjectPtr key = v->GetUp(-2);
        // A null key is refused. Key and value stay on the stack, as they do when NewSlot fails.
        if (sqtype(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
        if (!v->NewSlot(self, key, v->GetUp(-1), bstatic ? true : false)) return SQ_ERROR;
        // Key and value are popped only on success.
        v->Pop(2);
        return SQ_OK;
    }
    return sq_throwerror(v, "invalid type");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) try {
    sq_aux_paramscheck(v, 2);
    SQObjectPtr *self;
    // Only tables are accepted. The key on top is popped on success, and with pushval the deleted
    // value replaces it.
    SQ_TYPED_ARG(v, idx, OT_TABLE, self);
    SQObjectPtr key = v->GetUp(-1);
    if (sqtype(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    SQObjectPtr res;
    if (!v->DeleteSlot(*self, key, res)) return SQ_ERROR;
    v->Pop();
    if (pushval) v->Push(res);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr self = stack_get(v, idx);
    // Key at -2 and value at -1 are popped whether or not the set succeeds.
    if (v->Set(self, v->GetUp(-2), v->GetUp(-1), SQ_DONT_FALL_BACK)) {
        v->Pop(2);
        return SQ_OK;
    }
    v->Pop(2);
    return SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-2);
    SQObjectPtr val = v->GetUp(-1);
    if (sqtype(key) == OT_NULL) {
        // Every path of sq_rawset pops the key and value, including each error path.
        v->Pop(2);
        return sq_throwerror(v, "null key");
    }
    switch (sqtype(self)) {
    case OT_TABLE:
        _table(self)->NewSlot(key, val);
        v->Pop(2);
        return SQ_OK;
    case OT_CLASS:
        // Popped before NewSlot; key and val are held in locals, so they stay alive.
        v->Pop(2);
        if (!_class(self)->NewSlot(_ss(v), key, val, false))
            return sq_throwerror(v, "trying to modify a class that has already been instantiated");
        return SQ_OK;
    case OT_INSTANCE:
        if (_instance(self)->Set(key, val)) {
            v->Pop(2);
            return SQ_OK;
        }
        break;
    case OT_ARRAY:
        if (v->Set(self, key, val, SQ_DONT_FALL_BACK)) {
            v->Pop(2);
            return SQ_OK;
        }
        break;
    default: v->Pop(2); return sq_throwerror(v, "rawset works only on array/table/class and instance");
    }
    // Reached when an instance has no such member or an array index is refused.
    v->Raise_IdxError(key);
    v->Pop(2);
    return SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr &self = stack_get(v, idx);
    SQObjectPtr mt = v->GetUp(-1);
    SQObjectType type = sqtype(self);
    switch (type) {
    case OT_TABLE:
        if (sqtype(mt) == OT_TABLE) {
            // A delegate that would form a cycle is refused, and it stays on the stack.
            if (!_table(self)->SetDelegate(_table(mt))) return sq_throwerror(v, "delagate cycle");
            // The delegate is popped only on success. Null removes the delegate.
            v->Pop();
        } else if (sqtype(mt) == OT_NULL) {
            _table(self)->SetDelegate(nullptr);
            v->Pop();
        } else {
            return sq_aux_invalidtype(v, type);
        }
        break;
    case OT_USERDATA:
        if (sqtype(mt) == OT_TABLE) {
            _userdata(self)->SetDelegate(_table(mt));
            v->Pop();
        } else if (sqtype(mt) == OT_NULL) {
            _userdata(self)->SetDelegate(nullptr);
            v->Pop();
        } else {
            return sq_aux_invalidtype(v, type);
        }
        break;
    default: return sq_aux_invalidtype(v, type);
    }
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) try {
    sq_aux_paramscheck(v, 2);
    SQObjectPtr *self;
    SQ_TYPED_ARG(v, idx, OT_TABLE, self);
    SQObjectPtr key = v->GetUp(-1);
    SQObjectPtr t;
    // A missing key is not an error. With pushval, the key's slot is overwritten by the removed
    // value, or by null when there was none.
    if (_table(*self)->Get(key, t)) _table(*self)->Remove(key);
    if (pushval != 0)
        v->GetUp(-1) = t;
    else
        v->Pop();
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr &self = stack_get(v, idx);
    switch (sqtype(self)) {
    case OT_TABLE:
    case OT_USERDATA:
        // Pushes the delegate, or null when none is set. Nothing is popped.
        if (!_delegable(self)->_delegate) {
            v->PushNull();
            break;
        }
        v->Push(SQObjectPtr(_delegable(self)->_delegate));
        break;
    default: return sq_throwerror(v, "wrong type");
    }
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

namespace {
// sq_get's full path, out of its line: the common case then saves no registers.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
SQRESULT GetGeneral(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-1);
    SQObjectPtr res;
    // The false argument selects a non-raw get that may fall through delegates, but
    // SQ_DONT_FALL_BACK applies.
    if (v->Get(self, key, res, false, SQ_DONT_FALL_BACK)) {
        v->GetUp(-1) = res;  // the key's slot takes the value
        return SQ_OK;
    }
    v->Pop();
    // On failure the key is popped, and the error comes from Get.
    return SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)
}  // namespace

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
    // A slot of the table itself, as SQVM::Get finds it first; anything else takes the full path.
    if (sqtype(stack_get(v, idx)) == OT_TABLE) {
        // A hit in the table's own slots skips SQVM::Get entirely. sq_realval gives the value as
        // Get would return it.
        if (const SQObjectPtr *slot = _table(stack_get(v, idx))->GetSlot(v->GetUp(-1))) {
            v->GetUp(-1) = sq_realval(*slot);
            return SQ_OK;
        }
    }
    return GetGeneral(v, idx);
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr self = stack_get(v, idx);
    SQObjectPtr key = v->GetUp(-1);
    SQObjectPtr res;
    bool ok = false;
    switch (sqtype(self)) {
    case OT_TABLE: ok = _table(self)->Get(key, res); break;
    case OT_CLASS: ok = _class(self)->Get(key, res); break;
    case OT_INSTANCE: ok = _instance(self)->Get(key, res); break;
    case OT_ARRAY: ok = v->Get(self, key, res, true, SQ_DONT_FALL_BACK); break;
    // Wrong types pop the key too, so each path of sq_rawget removes the key.
    default: v->Pop(); return sq_throwerror(v, "rawget works only on array/table/instance and class");
    }
    v->Pop();
    if (ok) {
        v->Push(res);
        return SQ_OK;
    }
    // A missing index leaves the stack one value shorter, with the key gone and nothing pushed.
    return sq_throwerror(v, "the index doesn't exist");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) {
    *po = stack_get(v, idx);
    // The object was copied plainly and no reference was added, so sq_addref is needed to keep it
    // beyond its stack slot.
    return SQ_OK;
}

const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
    SQInteger cstksize = v->_callsstacksize;
    // Level 0 is the innermost frame. With 3 frames and level 1, lvl is 1.
    SQInteger lvl = (cstksize - (SQInteger)level) - 1;
    SQInteger stackbase = v->_stackbase;
    if (lvl < cstksize && lvl >= 0) {
        for (SQInteger i = 0; i < (SQInteger)level; i++) {
            SQCallInfo &ci = v->_callsstack[(size_t)((cstksize - i) - 1)];
            // Walks the stack base back through each inner frame's _prevstkbase. For level 1 this
            // subtracts only that of frame 2.
            stackbase -= ci._prevstkbase;
        }
        SQCallInfo &ci = v->_callsstack[(size_t)lvl];
        // Native frames have no named locals, so nullptr is returned and nothing is pushed.
        if (sqtype(ci._closure) != OT_CLOSURE) return nullptr;
        SQClosure *c = _closure(ci._closure);
        SQFunctionProto *func = c->Proto();
        SQInteger outers = (SQInteger)func->_outervalues.size();
        // Outer variables are numbered first and locals after them. With 2 outers, idx 3 means
        // local 1.
        if (outers > (SQInteger)idx) {
            v->Push(*_outer(c->_outervalues[idx])->_valptr);
            return _stringval(func->_outervalues[idx]._name);
        }
        idx -= (SQUnsignedInteger)outers;
        // The instruction offset is taken minus one, so the lookup uses the instruction before
        // _ip.
        return func->GetLocal(v, stackbase, (SQInteger)idx, (SQInteger)(ci._ip - func->_instructions.data()) - 1);
    }
    return nullptr;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) try { v->PushObject(obj); } SQ_API_CATCH(v)

void sq_resetobject(HSQOBJECT *po) {
    po->_unVal.raw = 0;
    // A null object whose payload is zeroed as well.
    po->_type = OT_NULL;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) try {
    // Sets the last error only and pushes nothing. The SQ_ERROR result lets callers write return
    // sq_throwerror(...).
    v->_lasterror = SQString::Create(_ss(v), err);
    return SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
// Pushes the last error, which may be null.
void sq_getlasterror(HSQUIRRELVM v) try { v->Push(v->_lasterror); } SQ_API_CATCH(v)

SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) try {
    // Leaves SQ_MIN_STACK_OVERHEAD extra slots above the nsize requested.
    if (!v->EnsureStack(v->_top + nsize + SQ_MIN_STACK_OVERHEAD)) return SQ_ERROR;
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) try {
    if (sqtype(v->GetUp(-1)) == OT_GENERATOR) {
        SQObjectPtr gen = v->GetUp(-1);
        // A null slot is pushed above the generator to receive the resumed value.
        v->PushNull();
        if (!v->Execute(gen, 0, v->_top, v->GetUp(-1), raiseerror, SQVM::ET_RESUME_GENERATOR)) {
            v->Raise_Error(v->_lasterror);
            return SQ_ERROR;
        }
        // Without retval the result slot is popped. The generator stays on the stack in either
        // case.
        if (!retval) v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "only generators can be resumed");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) try {
    SQObjectPtr res;
    // The closure sits below its params, and params counts the this argument. main pushes the
    // closure, the root table and n strings, then passes n+1.
    SQObjectPtr clo = v->GetUp(-(params + 1));
    bool called = v->Call(clo, params, v->_top - params, res, raiseerror ? SQTrue : SQFalse);
    // Back in the host: the scratch register must not keep the last value read
    // alive, or a release hook would wait for the next script.
    if (v->_callsstacksize == 0) v->temp_reg.Null();
    if (called) {
        // A suspended call leaves its arguments in place. The closure itself is never popped here.
        if (!v->_suspended) v->Pop(params);
        if (retval) v->Push(res);
        return SQ_OK;
    }
    // A failed call pops its parameters too, leaving the closure.
    v->Pop(params);
    return SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_suspendvm(HSQUIRRELVM v) {
    if (v->_suspended) return sq_throwerror(v, "cannot suspend an already suspended vm");
    // Both refusals set an error, and the VM is left as it was.
    if (v->_nnativecalls != 2) return sq_throwerror(v, "cannot suspend through native calls");
    return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror, SQBool throwerror) try {
    SQObjectPtr ret;
    if (!v->_suspended) return sq_throwerror(v, "cannot resume a vm that is not running any code");
    SQInteger target = v->_suspended_target;
    if (wakeupret) {
        // A target of -1 means there is no slot to fill. With wakeupret, the value on top is
        // popped in both cases.
        if (target != -1) v->GetAt(v->_stackbase + target) = v->GetUp(-1);
        v->Pop();
    } else if (target != -1) {
        v->GetAt(v->_stackbase + target).Null();
    }
    SQObjectPtr dummy;
    // throwerror chooses ET_RESUME_THROW_VM over a plain resume.
    if (!v->Execute(dummy, -1, -1, ret, raiseerror, throwerror ? SQVM::ET_RESUME_THROW_VM : SQVM::ET_RESUME_VM))
        return SQ_ERROR;
    if (retval) v->Push(ret);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
    // An empty stack, or a type other than userdata, instance or class, is ignored silently.
    if (sq_gettop(v) >= 1) {
        SQObjectPtr &ud = stack_get(v, idx);
        switch (sqtype(ud)) {
        case OT_USERDATA: _userdata(ud)->_hook = hook; break;
        case OT_INSTANCE: _instance(ud)->_hook = hook; break;
        case OT_CLASS: _class(ud)->_hook = hook; break;
        default: break;
        }
    }
}


// The buffer belongs to the shared state, is at least minsize long, and is nullptr on allocation
// failure.
SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) try { return _ss(v)->GetScratchPad(minsize); } SQ_API_CATCH(v, nullptr)

SQInteger sq_collectgarbage(HSQUIRRELVM v) try { return _ss(v)->CollectGarbage(v); } SQ_API_CATCH(v, SQ_ERROR)
SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) try {
    // Pushes the result of ResurrectUnreachable.
    v->Push(_ss(v)->ResurrectUnreachable());
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    SQObjectPtr &self = stack_get(v, idx);
    switch (sqtype(self)) {
    case OT_CLOSURE: {
        SQClosure *clo = _closure(self);
        SQFunctionProto *fp = clo->Proto();
        // An out-of-range nval returns nullptr and pushes nothing.
        if (fp->_outervalues.size() > nval) {
            v->Push(*_outer(clo->_outervalues[nval])->_valptr);
            return _stringval(fp->_outervalues[nval]._name);
        }
        break;
    }
    case OT_NATIVECLOSURE: {
        SQNativeClosure *clo = _nativeclosure(self);
        if (clo->_outervalues.size() > nval) {
            v->Push(clo->_outervalues[nval]);
            // Native free variables have no names, so a fixed marker is returned with the value.
            return "@NATIVE";
        }
        break;
    }
    default: break;
    }
    return nullptr;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) try {
    SQObjectPtr &self = stack_get(v, idx);
    switch (sqtype(self)) {
    case OT_CLOSURE: {
        SQFunctionProto *fp = _closure(self)->Proto();
        if (fp->_outervalues.size() > nval) {
            *(_outer(_closure(self)->_outervalues[nval])->_valptr) = stack_get(v, -1);
        } else {
            return sq_throwerror(v, "invalid free var index");
        }
        break;
    }
    case OT_NATIVECLOSURE:
        if (_nativeclosure(self)->_outervalues.size() > nval) {
            _nativeclosure(self)->_outervalues[nval] = stack_get(v, -1);
        } else {
            return sq_throwerror(v, "invalid free var index");
        }
        break;
    default: return sq_aux_invalidtype(v, sqtype(self));
    }
    // The new value is popped only on success.
    v->Pop();
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_CLASS, o);
    SQObjectPtr &key = stack_get(v, -2);
    SQObjectPtr &val = stack_get(v, -1);
    SQObjectPtr attrs;
    // A null key reads or replaces the class's own attributes. Any other key addresses one
    // member's attributes.
    if (sqtype(key) == OT_NULL) {
        attrs = _class(*o)->_attributes;
        _class(*o)->_attributes = val;
        v->Pop(2);
        // The old attributes replace the key and value on the stack. An unknown key raises an
        // error and pops nothing.
        v->Push(attrs);
        return SQ_OK;
    } else if (_class(*o)->GetAttributes(key, attrs)) {
        _class(*o)->SetAttributes(key, val);
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, "wrong index");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_CLASS, o);
    SQObjectPtr &key = stack_get(v, -1);
    SQObjectPtr attrs;
    if (sqtype(key) == OT_NULL) {
        attrs = _class(*o)->_attributes;
        v->Pop();
        // The key is replaced by the attributes. An unknown key leaves it on the stack.
        v->Push(attrs);
        return SQ_OK;
    } else if (_class(*o)->GetAttributes(key, attrs)) {
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, "wrong index");
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_INSTANCE, o);
    // Pushes the instance's class. The instance stays at idx.
    v->Push(SQObjectPtr(_instance(*o)->_class));
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_CLASS, o);
    SQObject inst;
    // Built raw, so no reference is taken before the stack gets the object.
    inst._type = OT_INSTANCE;
    inst._unVal.raw = 0;
    inst._unVal.pInstance = _class(*o)->CreateInstance();
    v->PushObject(inst);  // the stack takes the first reference (a push that fails frees it)
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_weakref(HSQUIRRELVM v, SQInteger idx) try {
    SQObject &o = stack_get(v, idx);
    // Values that are not reference counted are pushed as themselves instead of as a weak
    // reference.
    if (ISREFCOUNTED(sqtype(o))) {
        v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sqtype(o))));
        return;
    }
    v->Push(SQObjectPtr(o));
} SQ_API_CATCH(v)

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr &o = stack_get(v, idx);
    if (sqtype(o) != OT_WEAKREF) return sq_throwerror(v, "the object must be a weakref");
    v->Push(SQObjectPtr(_weakref(o)->_obj));
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) try {
    SQSharedState *ss = _ss(v);
    switch (t) {
    case OT_TABLE: v->Push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->Push(ss->_array_default_delegate); break;
    case OT_STRING: v->Push(ss->_string_default_delegate); break;
    case OT_INTEGER:
    // Integers and floats share one delegate, as do script and native closures.
    case OT_FLOAT: v->Push(ss->_number_default_delegate); break;
    case OT_GENERATOR: v->Push(ss->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->Push(ss->_closure_default_delegate); break;
    case OT_THREAD: v->Push(ss->_thread_default_delegate); break;
    case OT_CLASS: v->Push(ss->_class_default_delegate); break;
    case OT_INSTANCE: v->Push(ss->_instance_default_delegate); break;
    case OT_WEAKREF: v->Push(ss->_weakref_default_delegate); break;
    default: return sq_throwerror(v, "the type doesn't have a default delegate");
    }
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) try {
    // The iterator is on top; null starts an iteration.
    SQObjectPtr o = stack_get(v, idx), refpos = stack_get(v, -1), realkey, val;
    if (sqtype(o) == OT_GENERATOR) return sq_throwerror(v, "cannot iterate a generator");
    SQInteger nidx;
    switch (sqtype(o)) {
    case OT_TABLE: nidx = _table(o)->Next(true, refpos, realkey, val); break;
    case OT_ARRAY: nidx = _array(o)->Next(refpos, realkey, val); break;
    case OT_STRING: nidx = _string(o)->Next(refpos, realkey, val); break;
    case OT_CLASS: nidx = _class(o)->Next(refpos, realkey, val); break;
    default: return sq_throwerror(v, "cannot iterate this type");
    }
    // -1 marks the end of the iteration. SQ_ERROR is returned without setting an error message.
    if (nidx == -1) return SQ_ERROR;
    // The iterator is replaced by the next position, then key and value are pushed, so each step
    // adds two values the caller must pop.
    v->GetUp(-1) = SQObjectPtr(nidx);
    v->Push(realkey);
    v->Push(val);
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) try {
    SQObjectPtr *o = nullptr;
    SQ_TYPED_ARG(v, idx, OT_CLASS, o);
    if (_class(*o)->_base)
        v->Push(SQObjectPtr(_class(*o)->_base));
    else
        v->PushNull();
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
    // Both functions are stored in the shared state for every VM of that state.
    _ss(v)->_printfunc = printfunc;
    _ss(v)->_errorfunc = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return _ss(v)->_printfunc; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return _ss(v)->_errorfunc; }

// Copies a reference from src's stack onto dest's stack; src is left unchanged.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) try { dest->Push(stack_get(src, idx)); } SQ_API_CATCH(dest)

void *sq_malloc(SQUnsignedInteger size) {
    try {
        // bad_alloc becomes nullptr for C callers.
        return sq_vm_malloc(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *sq_realloc(void *p, SQUnsignedInteger, SQUnsignedInteger newsize) {
    try {
        // The old-size argument is ignored.
        return sq_vm_realloc(p, newsize);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void sq_free(void *p, SQUnsignedInteger) { sq_vm_free(p); }

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) {
    SQInteger cssize = v->_callsstacksize;
    if (level >= 0 && cssize > level) {
        // Zeroed first, so fields a frame cannot fill stay null or 0.
        std::memset(si, 0, sizeof(SQStackInfos));
        SQCallInfo &ci = v->_callsstack[(size_t)(cssize - level - 1)];
        switch (sqtype(ci._closure)) {
        case OT_CLOSURE: {
            SQFunctionProto *func = _closure(ci._closure)->Proto();
            if (sqtype(func->_name) == OT_STRING) si->funcname = _stringval(func->_name);
            if (sqtype(func->_sourcename) == OT_STRING) si->source = _stringval(func->_sourcename);
            // The line is derived from the frame's instruction offset.
            si->line = func->GetFrameLine((SQInteger)(ci._ip - func->_instructions.data()));
            break;
        }
        case OT_NATIVECLOSURE:
            si->source = "NATIVE";
            si->funcname = "unknown";
            if (sqtype(_nativeclosure(ci._closure)->_name) == OT_STRING)
                si->funcname = _stringval(_nativeclosure(ci._closure)->_name);
            // Native frames report line -1 and source "NATIVE".
            si->line = -1;
            break;
        default: break;
        }
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) try {
    SQInteger cssize = v->_callsstacksize;
    if (level >= 0 && cssize > level) {
        SQCallInfo &ci = v->_callsstack[(size_t)(cssize - level - 1)];
        // Only script closures qualify. A native frame and an out-of-range level both reach the
        // same error.
        if (sq_isclosure(ci._closure)) {
            SQFunctionProto *func = _closure(ci._closure)->Proto();
            // funcid is the prototype's address, which identifies the function.
            fi->funcid = func;
            fi->name = sqtype(func->_name) == OT_STRING ? _stringval(func->_name) : "unknown";
            fi->source = sqtype(func->_sourcename) == OT_STRING ? _stringval(func->_sourcename) : "unknown";
            return SQ_OK;
        }
    }
    return sq_throwerror(v, "the object is not a closure");
} SQ_API_CATCH(v, SQ_ERROR)

// Closures (script and native), outer variables and generators.
#pragma once

#include <algorithm>
#include <cstddef>

#include "squirrel/sqfuncproto.h"

struct SQClass;

// A captured variable: open while it points at a live stack slot, closed once it holds the value.
struct SQOuter : public SQCollectable {
    SQObjectPtr *_valptr;  // the stack slot while open, &_value once closed
    SQInteger _idx;        // absolute stack index while open
    SQObjectPtr _value;
    SQOuter *_next = nullptr;  // open outers of one VM, newest first (see sqvm.h)

    // From the shared state's pool of outers: a closure made in a loop makes its outers with it.
    static SQOuter *Create(SQSharedState *ss, SQObjectPtr *outer);
    void Destroy() override;
    void Mark(SQGCMarker &marker) override { marker.Mark(_value); }  // an open outer's slot belongs to its VM
    void Finalize() override { _value.Null(); }
    SQObjectType GetType() override { return OT_OUTER; }

private:
    explicit SQOuter(SQSharedState *ss) : SQCollectable(ss), _valptr(nullptr), _idx(0) {}
};

// A run of values stored right after the object that owns it; its length is fixed at creation.
struct SQInlineValues {
    SQObjectPtr *_items = nullptr;
    size_t _count = 0;
    SQObjectPtr &operator[](size_t i) { return _items[i]; }
    const SQObjectPtr &operator[](size_t i) const { return _items[i]; }
    size_t size() const { return _count; }
    SQObjectPtr *begin() { return _items; }
    SQObjectPtr *end() { return _items + _count; }
};

// A script closure: one allocation holding the object, then its outer values, then its
// default parameter values.
struct SQClosure : public SQCollectable {
    SQObjectPtr _function;  // the prototype
    SQObjectPtr _env;       // weak reference to the bound environment, null when unbound
    SQClass *_base = nullptr;
    SQInlineValues _outervalues;
    SQInlineValues _defaultparams;

    // A closure of at most kPooledValues outer and default values comes from the shared state's
    // pool of closures, the others from the allocator.
    static constexpr size_t kPooledValues = 4;
    static const size_t kPooledBytes;
    static SQClosure *Create(SQSharedState *ss, SQFunctionProto *func);
    SQClosure *Clone();
    void Destroy() override;
    ~SQClosure() override;
    void Mark(SQGCMarker &marker) override;
    void Finalize() override;
    SQObjectType GetType() override { return OT_CLOSURE; }
    SQFunctionProto *Proto() const { return _funcproto(_function); }
    // Outer value i of a live closure, found from the object's address alone (one load less
    // than through _outervalues, which points there).
    SQObjectPtr &OuterAt(size_t i) { return reinterpret_cast<SQObjectPtr *>(this + 1)[i]; }
    void SetBase(SQClass *base);

private:
    explicit SQClosure(SQSharedState *ss) : SQCollectable(ss) {}
};

// A native's short form, for the interpreter loop: what the native does for a call whose count
// and types of arguments the native's checks accept (its result, and what it leaves in the
// argument slots), with no frame; or false, with nothing done, when the native must run
// instead. The result holds one reference.
typedef bool (*SQFastNative)(SQObjectPtr *args, SQObject &result);
// The short forms of the default delegates' len (strings, tables, arrays) and of the arrays'
// append and push; the interpreter loop runs them inline where a call by name finds them.
bool SQFastLen(SQObjectPtr *args, SQObject &result);
bool SQFastAppend(SQObjectPtr *args, SQObject &result);

struct SQNativeClosure : public SQCollectable {
    SQFUNCTION _function = nullptr;
    SQFastNative _fast = nullptr;  // set on the default delegates' natives that have one
    SQObjectPtr _name;
    SQObjectPtr _env;  // weak reference to the bound environment, null when unbound
    SQObjectPtrVec _outervalues;
    SQInteger _nparamscheck = 0;
    sqvector<SQInteger> _typecheck;
    SQInteger _typecheckfrom = 0;  // the leading masks of _typecheck that take any type ('.')
    // A call from the interpreter loop with exactly _plainargs arguments needs nothing bound and
    // no count check (SQVM::NativeCallIsPlain) and checks the masks up to _plaincheckto; 0 when
    // the closure binds values or takes a count other than an exact one. Kept in step with the
    // fields above by SetUpPlainCall.
    SQInteger _plainargs = 0;
    SQInteger _plaincheckto = 0;
    // The masks of a plain call's first kPlainMasks arguments, -1 (any type) past _plaincheckto,
    // checked all at once when _plaincheckto is at most kPlainMasks.
    static constexpr SQInteger kPlainMasks = 4;
    SQInteger _plainmasks[kPlainMasks] = {-1, -1, -1, -1};
    // With _fast: the types `this` may have for a plain call whose other arguments take any
    // type, when that is all the checks ask (-1: any); otherwise 0, and the call goes the
    // native's way first (SQVM::NativeCallIsPlain).
    SQInteger _fastmask = 0;

    void SetUpPlainCall() {
        const bool bindsnothing = _outervalues.empty() && sqtype(_env) == OT_NULL;
        _plainargs = bindsnothing && _nparamscheck > 0 ? _nparamscheck : 0;
        _plaincheckto = std::min(_plainargs, (SQInteger)_typecheck.size());
        for (SQInteger i = 0; i < kPlainMasks; i++) _plainmasks[i] = i < _plaincheckto ? _typecheck[(size_t)i] : -1;
        _fastmask = 0;
        if (_fast && _plainargs > 0 && _plaincheckto <= 1)
            _fastmask = _plaincheckto == 1 && _typecheckfrom == 0 ? _typecheck[0] : -1;
    }
    void SetFast(SQFastNative fast) {
        _fast = fast;
        SetUpPlainCall();
    }

    static SQNativeClosure *Create(SQSharedState *ss, SQFUNCTION func, SQInteger nouters) {
        SQNativeClosure *c = new SQNativeClosure(ss);
        c->_function = func;
        c->_outervalues.resize((size_t)nouters);
        c->SetUpPlainCall();
        return c;
    }
    SQNativeClosure *Clone() {
        SQNativeClosure *c = Create(_sharedstate, _function, 0);
        c->_fast = _fast;
        c->_name = _name;
        c->_env = _env;
        c->_outervalues = _outervalues;
        c->_nparamscheck = _nparamscheck;
        c->_typecheck = _typecheck;
        c->_typecheckfrom = _typecheckfrom;
        c->SetUpPlainCall();
        return c;
    }
    void Mark(SQGCMarker &marker) override {
        marker.Mark(_env);
        for (auto &o : _outervalues) marker.Mark(o);
    }
    void Finalize() override {
        _env.Null();
        SQObjectPtrVec old;
        old.swap(_outervalues);
    }
    SQObjectType GetType() override { return OT_NATIVECLOSURE; }

private:
    explicit SQNativeClosure(SQSharedState *ss) : SQCollectable(ss) {}
};

// One open try (see the layout in sqvm.h): what a throw restores before it runs the catch.
struct SQExceptionTrap {
    SQInteger _stackbase;        // the frame's base when the try began
    SQInteger _stacksize;        // _top then; slots above it are cleared
    const SQInstruction *_ip;    // first instruction of the catch
    SQInteger _extarget;         // register that receives the error
};

// One script frame (see the layout in sqvm.h). Offsets are relative to this frame's base.
struct SQCallInfo {
    const SQInstruction *_ip = nullptr;  // next instruction; stored back before anything may throw
    SQObjectPtr *_literals = nullptr;    // the running prototype's literals
    SQObjectPtr _closure;                // keeps the running closure alive
    SQGenerator *_generator = nullptr;   // the generator running in this frame, if any
    // A return reads the next eight bytes as one word (PlainReturn).
    SQInt32 _etraps = 0;                 // traps this frame pushed and has not popped
    bool _root = false;                  // entered by this Execute: returning leaves it
    bool _ingenerator = false;           // _generator is set (cleared when the frame is left)
    // A debug hook was set while the frame ran or when it began (cleared when the frame is left):
    // every frame on the stack has it while a hook is set.
    bool _hooked = false;
    unsigned char _zero = 0;             // never written
    SQInt32 _prevstkbase = 0;            // this base minus the caller's base
    SQInt32 _prevtop = 0;                // the caller's top minus the caller's base
    SQInt32 _target = -1;                // caller's register for the result, -1 for none
    SQInt32 _ncalls = 1;                 // 1 plus the tail calls that reused this frame

    // No trap is open, no generator runs here, no debug hook hears the return and the caller is
    // in the same Execute.
    bool PlainReturn() const { return ReturnWord() == 0; }
    // As PlainReturn, but the caller is the native code below this Execute.
    bool RootReturn() const {
        static const unsigned char rootonly[8] = {0, 0, 0, 0, 1, 0, 0, 0};  // _root: true
        uint64_t word;
        std::memcpy(&word, rootonly, sizeof(word));
        return ReturnWord() == word;
    }
    // A plain call's record: no trap, not a root, and the flags as a left frame has them (no
    // generator, no hook), in one store, so that an early return's one-word read of them gets
    // the stored word at once rather than waiting for several narrower stores to land.
    void ClearReturnWord() {
        const uint64_t zero = 0;
        std::memcpy(reinterpret_cast<unsigned char *>(this) + offsetof(SQCallInfo, _etraps), &zero, sizeof(zero));
    }
    uint64_t ReturnWord() const {
        static_assert(offsetof(SQCallInfo, _prevstkbase) - offsetof(SQCallInfo, _etraps) == 8 &&
                          offsetof(SQCallInfo, _root) - offsetof(SQCallInfo, _etraps) == 4,
                      "one word");
        uint64_t word;
        std::memcpy(&word, reinterpret_cast<const unsigned char *>(this) + offsetof(SQCallInfo, _etraps), sizeof(word));
        return word;
    }
};

struct SQGenerator : public SQCollectable {
    enum State { eRunning, eSuspended, eDead };
    SQObjectPtr _closure;
    SQObjectPtrVec _stack;
    SQCallInfo _ci;
    sqvector<SQExceptionTrap> _etraps;
    State _state = eRunning;

    static SQGenerator *Create(SQSharedState *ss, SQClosure *closure) {
        SQGenerator *g = new SQGenerator(ss);
        g->_closure = closure;
        return g;
    }
    void Kill() {
        _state = eDead;
        _stack.clear();
        _closure.Null();
    }
    // Moves the running frame of v into the generator.
    bool Yield(SQVM *v, SQInteger target);
    // Puts the generator's frame back on v's stack; the value yielded or returned goes to target.
    bool Resume(SQVM *v, SQInteger target);
    void Mark(SQGCMarker &marker) override {
        marker.Mark(_closure);
        marker.Mark(_ci._closure);
        for (auto &o : _stack) marker.Mark(o);
    }
    void Finalize() override {
        SQObjectPtrVec old;
        old.swap(_stack);
        _closure.Null();
        _ci._closure.Null();
        _state = eDead;
    }
    SQObjectType GetType() override { return OT_GENERATOR; }

private:
    explicit SQGenerator(SQSharedState *ss) : SQCollectable(ss) {}
};

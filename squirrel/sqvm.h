// The virtual machine: one thread of execution with its value stack and call stack. Script
// calls run inside one Execute loop without native recursion; only calls that cross native
// code (natives, metamethods, the host) nest Execute, and their depth is bounded.
//
// The value stack. _stack is one array of values per thread. The running function sees it as
// registers: register n is _stack[_stackbase + n] (STK(n)); register 0 is `this`, then come the
// parameters (vargv as one array when the function takes ...), then locals and temporaries up
// to the prototype's _stacksize, which the compiler computed. _top is the first slot past the
// frame; natives push and pop above it, and SQ_MIN_STACK_OVERHEAD slots are always there for
// them. The array grows by doubling (EnsureStack) up to a fixed bound, and growing moves every
// value: a pointer into the stack is good only until the next call, allocation or push. The
// open outers are re-pointed by RelocateOuters; Execute reloads its register pointer after
// anything that may have grown the stack.
//
// Frames. A call needs no copying: the caller evaluates `this` and the arguments into
// consecutive registers, and the callee's frame starts on the first of them. Each frame has one
// SQCallInfo in _callsstack (ci is the running one): where to resume (_ip), the caller's base
// and top as offsets from the callee's base (_prevstkbase, _prevtop), the caller's register
// that receives the result (_target, -1 for none), and whether this Execute entered the frame
// (_root: its return leaves Execute). A tail call reuses the frame and counts itself in _ncalls
// so that the debug hook still sees one return per call. Leaving a frame closes the outers of
// its registers and releases every reference above the caller's top, so no stale reference
// lingers (numbers and bools stay there: a register is written before it is read).
//
// Outers. A closure reaches a captured local of an enclosing function through an SQOuter. While
// the function runs, the outer is open: it points at the stack slot and sits in the unsorted
// list _openouters, where FindOuter looks it up by slot index so that closures capturing the
// same local share it. When the slot goes (return, unwinding, or OP_CLOSE at the end of a scope
// whose locals were captured), the value is copied into the outer and it is closed.
//
// Traps. try pushes an SQExceptionTrap on _etraps (PUSHTRAP): the frame's base, the top, the
// catch's first instruction and the register that receives the error; ci->_etraps counts the
// traps each frame owns and POPTRAP drops only those. A throw stores the error in _lasterror
// and unwinds: frames without a trap are left (their generators die), and at the first frame
// with one, base and top are restored, the slots above are cleared, the outers above closed,
// the error stored in the trap's register, and the loop goes on at the catch. Execute's local
// `traps` counts the traps opened under this Execute: with none, the error leaves Execute and
// the error handler is told (when raiseerror asks for it).
#pragma once

#include <algorithm>

#include "squirrel/sqarray.h"
#include "squirrel/sqclass.h"
#include "squirrel/sqclosure.h"
#include "squirrel/sqstate.h"

#define SQ_MAX_NATIVE_CALLS 100       // nested Execute and native calls on one thread
#define SQ_MAX_CALL_FRAMES 200000     // script frames on one thread ("stack overflow" past it)
#define SQ_MAX_STACK_SLOTS (4 * 1024 * 1024)  // value slots on one thread ("stack overflow" past it)
#define SQ_MIN_STACK_OVERHEAD 15      // free slots kept above _top for natives and the host
// While the error handler runs, the limits above stretch by these, so that an error raised at
// a limit ("stack overflow", "Native stack overflow") still reaches the handler, which needs
// frames, slots and a native call of its own. Past the stretched limits the handler fails.
#define SQ_HANDLER_NATIVE_CALLS 10
#define SQ_HANDLER_CALL_FRAMES 1000
#define SQ_HANDLER_STACK_SLOTS (64 * 1024)
#define SQ_SUSPEND_FLAG -666          // what a native returns to suspend the VM (sq_suspendvm)
// As selfidx of Get and Set: the object is not a function's `this`, so a missing key does not
// fall back to the root table (only a lookup on register 0 does).
#define SQ_DONT_FALL_BACK 666

enum SQFallback { FALLBACK_OK, FALLBACK_NO_MATCH, FALLBACK_ERROR };

// A native calling one closure many times in a row (a sort's compare function), as ET_CALL_AGAIN
// calls it, can keep the calls inside one Execute: at each plain return of the closure's root
// frame, Execute hands the result to Next, and when Next has put the next call's arguments in
// place, makes that call as an ET_CALL_AGAIN, entered right there at the return. Otherwise, and
// at a return the loop leaves to ExecuteOp (a debug hook, a trap left open), Execute returns the
// result as usual.
struct SQRepeatedCall {
    // Takes the result of the call just made; true when the next call's arguments are in place.
    virtual bool Next(const SQObject &result) = 0;

protected:
    ~SQRepeatedCall() = default;
};

struct SQVM : public SQCollectable {
    // ET_CALL_AGAIN calls the closure of a native's last ET_CALL once more, from the same native
    // depth (a sort's compare function): the closure takes exactly nargs parameters and has no
    // environment, and that first call checked the depth, so none of it is checked again.
    enum ExecutionType { ET_CALL, ET_RESUME_GENERATOR, ET_RESUME_VM, ET_RESUME_THROW_VM, ET_CALL_AGAIN };

    explicit SQVM(SQSharedState *ss);
    ~SQVM() override;
    bool Init(SQVM *friendvm, SQInteger stacksize);
    // repeat, given with a closure that ET_CALL_AGAIN can call, makes the next calls (SQRepeatedCall).
    bool Execute(SQObjectPtr &func, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres, SQBool raiseerror,
                 ExecutionType et = ET_CALL, SQRepeatedCall *repeat = nullptr);
    // What ExecuteOp tells the loop: go on, raise _lasterror, or leave Execute with true.
    enum OpResult { OPR_NEXT, OPR_THROW, OPR_LEAVE };
    // Runs the instruction before ci->_ip in full generality (Execute inlines the common cases).
    OpResult ExecuteOp(SQInteger &traps, SQObjectPtr &outres);
    // Calls closure with nparams values starting at stackbase ("this" first).
    bool Call(SQObjectPtr &closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres, SQBool raiseerror);
    bool CallNative(SQNativeClosure *nclosure, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval,
                    bool &suspend);
    // Whether CallNative would take this call from a script frame without raising and without
    // binding anything: no outer values, no environment, the count and types of the arguments
    // accepted, a free frame record, and a native depth under the plain limit (the error
    // handler's stretch goes through CallNative). Execute then runs the native itself
    // (RunNative). The arguments are registers of the calling frame, whose entry left
    // SQ_MIN_STACK_OVERHEAD slots above its top: the native's frame needs no room of its own.
    bool NativeCallIsPlain(const SQNativeClosure *nclosure, SQInteger nargs, SQInteger newbase) const {
        assert(newbase + nargs <= _top && _top + SQ_MIN_STACK_OVERHEAD <= (SQInteger)_stack.size());
        if (_nnativecalls >= SQ_MAX_NATIVE_CALLS || _callsstacksize >= _plainframes)
            return false;
        SQInteger checkto = nclosure->_plaincheckto;
        if (nclosure->_plainargs == nargs && checkto <= SQNativeClosure::kPlainMasks) {
            // Past the arguments the masks take any type; the slots there lie under the
            // overhead kept above _top, and every type has a bit set.
            const SQObjectPtr *args = _stack.data() + newbase;
            const SQInteger *masks = nclosure->_plainmasks;
            static_assert(SQNativeClosure::kPlainMasks == 4, "one term per mask");
            return (sqtype(args[0]) & masks[0]) && (sqtype(args[1]) & masks[1]) &&
                   (sqtype(args[2]) & masks[2]) && (sqtype(args[3]) & masks[3]);
        }
        if (nclosure->_plainargs != nargs) {
            if (!nclosure->_outervalues.empty() || sqtype(nclosure->_env) != OT_NULL) return false;
            SQInteger nparamscheck = nclosure->_nparamscheck;
            if (nparamscheck > 0 ? nparamscheck != nargs : nargs < -nparamscheck) return false;
            checkto = std::min(nargs, (SQInteger)nclosure->_typecheck.size());
        }
        // Indexed back from the ends, so that the loop needs few registers inside Execute.
        const SQInteger *masks = nclosure->_typecheck.data() + checkto;
        const SQObjectPtr *args = _stack.data() + newbase + checkto;
        for (SQInteger i = nclosure->_typecheckfrom - checkto; i < 0; i++)
            if (!(sqtype(args[i]) & masks[i])) return false;
        return true;
    }
    // Runs the native of the frame just entered; its result as the native returned it, SQ_ERROR
    // when it ran out of memory.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    SQInteger RunNative(SQNativeClosure *nclosure) {
        // A native failing without setting an error reports null.
        if (sqtype(_lasterror) != OT_NULL) _lasterror.Null();
        _nnativecalls++;
        SQInteger ret = SQ_ERROR;
        const bool outerOutOfMemory = _apioutofmemory;
        _apioutofmemory = false;
        // Natives run on the API, whose entry points catch; this catches what a native allocates itself.
        try {
            ret = (nclosure->_function)(this);
        } catch (const std::bad_alloc &) {
            _apioutofmemory = true;
        }
        if (_apioutofmemory) {
            RaiseOutOfMemory();
            ret = SQ_ERROR;
        }
        _apioutofmemory = outerOutOfMemory;
        _nnativecalls--;
        return ret;
    }
    // Ends a native's frame after RunNative: the result (or null) in retval; false with the error
    // raised when the native failed.
    bool FinishNative(SQInteger ret, SQObjectPtr &retval, bool &suspend);
    // FinishNative's common case, for a native entered from a script frame that returned ret >= 0,
    // with the caller's base and top as the loop had them (not read back from the frame record):
    // the references above the caller's top released; returns the result (or null), which holds
    // one reference, and the callee when the frame held its last reference, for the caller to
    // release. Returned as values, so the result stays out of memory on its way to the target.
    struct NativeReturn {
        SQObjectType type;
        SQObjectValue value;
        SQRefCounted *deadcallee;
    };
    NativeReturn LeaveNative(SQInteger ret, SQInteger base, SQInteger top) {
        SQCallInfo *frame = ci;
        SQInteger nativetop = _top;
        SQInteger nativebase = _stackbase;
        NativeReturn r;
        r.type = OT_NULL;
        r.value.raw = 0;
        if (ret) {
            // Field by field: the native stored the type word alone, so a read spanning it and
            // its padding would wait for that store to retire.
            SQObject &returned = _stack[(size_t)(nativetop - 1)];
            r.type = returned._type;
            r.value = returned._unVal;
            returned._type = OT_NULL;
            returned._unVal.raw = 0;
            nativetop--;  // nothing left to release there
        }
        _callsstacksize--;
        ci = frame - 1;  // the calling frame's record
        _stackbase = base;
        _top = top;
        SQRefCounted *callee = frame->_closure._unVal.pRefCounted;
        frame->_closure._type = OT_NULL;
        frame->_closure._unVal.raw = 0;
        if (_openouters) CloseOuters(&_stack[(size_t)nativebase]);
        while (nativetop > top) {
            SQObjectPtr &slot = _stack[(size_t)--nativetop];
            if (ISREFCOUNTED(sqtype(slot))) slot.Null();  // numbers stay (see Frames above)
        }
        r.deadcallee = --callee->_uiRef == 0 ? callee : nullptr;
        return r;
    }
    // Enters closure's frame (reuses the running one for a tail call). The common call, inline:
    // exact arguments, nothing to bind, room ready; StartCallGeneral does the rest and raises.
    bool StartCall(SQClosure *closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall) {
        if (StopRaised() && !StopLetsIn()) return RaiseStopped();
        SQFunctionProto *func = closure->Proto();
        SQInteger newtop = stackbase + func->_stacksize;
        if (func->_plaincallargs == nargs && sqtype(closure->_env) == OT_NULL && sqtype(_debughook) == OT_NULL &&
            newtop + SQ_MIN_STACK_OVERHEAD <= (SQInteger)_stack.size() &&
            (tailcall || _callsstacksize < _plainframes)) {
            if (tailcall) {
                ci->_ncalls++;
            } else {
                PushCallInfo(stackbase);
            }
            SetUpFrame(closure, target, stackbase, newtop);
            return true;
        }
        return StartCallGeneral(closure, target, nargs, stackbase, tailcall);
    }
    // Points the frame record just pushed (or reused) at closure's code, its registers at stackbase.
    void SetUpFrame(SQClosure *closure, SQInteger target, SQInteger stackbase, SQInteger newtop) {
        ci->_closure = closure;
        SetUpFrameCode(closure->Proto(), target, stackbase, newtop);
    }
    // The part of SetUpFrame after the frame record holds its closure.
    void SetUpFrameCode(SQFunctionProto *func, SQInteger target, SQInteger stackbase, SQInteger newtop) {
        ci->_literals = func->_literals.data();
        ci->_ip = func->_instructions.data();
        ci->_target = (SQInt32)target;
        _stackbase = stackbase;
        _top = newtop;
    }
    bool StartCallGeneral(SQClosure *closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall);
    // StartCall's common case for an ET_CALL_AGAIN, less what that skips (see ExecutionType);
    // false, with nothing done, when the call needs StartCall.
    // The first call entered the same frame from the same depth, and neither the value stack nor
    // the frame records ever shrink: the room for the frame is there, only the hook (or a stop) may be new.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    bool EnterCallAgain(SQClosure *closure, SQInteger target, SQInteger stackbase) {
        SQFunctionProto *func = closure->Proto();
        SQInteger newtop = stackbase + func->_stacksize;
        const SQInteger base = _stackbase, top = _top;  // read once, before the flag's atomic load
        if (sqtype(_debughook) != OT_NULL || StopRaised()) return false;
        assert(newtop + SQ_MIN_STACK_OVERHEAD <= (SQInteger)_stack.size() &&
               _callsstacksize < _plainframes);
        PushCallInfo(stackbase, base, top);
        // A record above the running one holds no closure (leaving a frame nulls it): no old
        // value to release.
        assert(sqtype(ci->_closure) == OT_NULL);
        closure->_uiRef++;
        ci->_closure._type = OT_CLOSURE;
        ci->_closure._unVal.raw = 0;
        ci->_closure._unVal.pClosure = closure;
        SetUpFrameCode(func, target, stackbase, newtop);
        return true;
    }
    bool CreateClassInstance(SQClass *theclass, SQObjectPtr &inst, SQObjectPtr &constructor);
    bool CallMetaMethod(SQObjectPtr &closure, SQMetaMethod mm, SQInteger nparams, SQObjectPtr &outres);
    void CallErrorHandler(SQObjectPtr &e);
    SQInteger MaxNativeCalls() const {
        return SQ_MAX_NATIVE_CALLS + (_errorhandler_running ? SQ_HANDLER_NATIVE_CALLS : 0);
    }
    SQInteger MaxCallFrames() const {
        return SQ_MAX_CALL_FRAMES + (_errorhandler_running ? SQ_HANDLER_CALL_FRAMES : 0);
    }
    SQInteger MaxStackSlots() const {
        return SQ_MAX_STACK_SLOTS + (_errorhandler_running ? SQ_HANDLER_STACK_SLOTS : 0);
    }
    void CallDebugHook(SQInteger type, SQInteger forcedline = 0);

    bool Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, SQInteger selfidx);
    // Whether key is in self as a raw get sees it (no delegate, no metamethod); raises nothing.
    bool Exists(const SQObjectPtr &self, const SQObjectPtr &key);
    SQInteger FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
    bool InvokeDefaultDelegate(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
    bool Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, SQInteger selfidx);
    SQInteger FallBackSet(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val);
    bool NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
    bool NewSlotA(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs,
                  bool bstatic, bool raw);
    bool DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res);
    bool Clone(const SQObjectPtr &self, SQObjectPtr &target);
    bool ObjCmp(const SQObjectPtr &o1, const SQObjectPtr &o2, SQInteger &res);
    // ObjCmp's order for two integers, two floats or two strings, without touching their
    // references; false for any other pair.
    static bool ObjCmpPlain(const SQObjectPtr &o1, const SQObjectPtr &o2, SQInteger &res) {
        const SQObjectType t = sqtype(o1);
        if (t != sqtype(o2) || (t != OT_INTEGER && t != OT_FLOAT && t != OT_STRING)) return false;
        if (_rawval(o1) == _rawval(o2)) {
            res = 0;
        } else if (t == OT_STRING) {
            const int order = strcmp(_stringval(o1), _stringval(o2));
            res = order < 0 ? -1 : (order > 0 ? 1 : 0);
        } else if (t == OT_INTEGER) {
            res = _integer(o1) < _integer(o2) ? -1 : 1;
        } else {
            res = _float(o1) < _float(o2) ? -1 : 1;
        }
        return true;
    }
    bool StringCat(const SQObjectPtr &str, const SQObjectPtr &obj, SQObjectPtr &dest);
    // The text o turns into in a concatenation: a string's own (held in holder), a number's
    // written in buf (64 bytes), anything else's by ToString (held in holder; may run _tostring).
    bool TextOf(const SQObjectPtr &o, SQObjectPtr &holder, char *buf, const SQChar *&text, SQInteger &len);
    // STRJOIN: the texts of the count registers from first joined into one new string, the last
    // register's text made first (its _tostring runs here), then the others' in order.
    bool JoinTexts(SQInteger first, SQInteger count, SQObjectPtr &dest);
    static bool IsEqual(const SQObjectPtr &o1, const SQObjectPtr &o2, bool &res);
    bool ToString(const SQObjectPtr &o, SQObjectPtr &res);
    SQString *PrintObjVal(const SQObjectPtr &o);
    bool TypeOf(const SQObjectPtr &obj1, SQObjectPtr &dest);
    bool GetMetaMethodOf(const SQObjectPtr &o, SQMetaMethod mm, SQObjectPtr &closure);

    bool ArithMetaMethod(SQInteger op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &dest);
    bool Arith(SQInteger op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2);
    bool BitwiseOp(SQInteger op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2);
    bool NegOp(SQObjectPtr &target, const SQObjectPtr &o1);
    bool CmpOp(SQInteger op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &res);
    bool FOREACH_OP(SQObjectPtr &o1, SQObjectPtr &o2, SQObjectPtr &o3, SQObjectPtr &o4, SQInteger arg_2, int exitpos,
                    int &jump);
    bool DerefInc(SQInteger op, SQObjectPtr &target, SQObjectPtr &self, SQObjectPtr &key, SQObjectPtr &incr,
                  bool postfix, SQInteger arg0);
    bool PLOCAL_INC(SQInteger op, SQObjectPtr &target, SQObjectPtr &a, SQObjectPtr &incr);
    bool CLOSURE_OP(SQObjectPtr &target, SQFunctionProto *func);
    // A closure of func over the running frame, holding one reference.
    SQClosure *NewClosure(SQFunctionProto *func);
    bool CLASS_OP(SQObjectPtr &target, SQInteger base, SQInteger attrs);

    // Sets the last error to "out of memory" without allocating.
    void RaiseOutOfMemory() { _lasterror = _sharedstate->_outofmemory; }
    // The stop flag (sq_setstopflag) is raised: scripts stop at their next loop or call.
    bool StopRaised() const { return _sharedstate->_stopflag->load(std::memory_order_relaxed); }
    // A raised flag lets the host's outermost call in (sq_setstopletsin).
    bool StopLetsIn() const { return _sharedstate->_stopletsin && _callsstacksize == 0; }
    // The one flag a plain script call looks at: the stop flag, or one always raised while a
    // debug hook is set, as the hook hears every call. Set again wherever either changes, and
    // at each Execute, as the stop flag may be another since the last.
    void SetCallFlag() {
        _callflag = sqtype(_debughook) != OT_NULL ? &SQSharedState::_alwaysraised : _sharedstate->_stopflag;
    }
    // Sets the last error to "script stopped"; false.
    bool RaiseStopped();
    // The Raise_ functions set _lasterror and never throw.
    void Raise_Error(const SQChar *s, ...);
    void Raise_Error(const SQObjectPtr &desc);
    void Raise_IdxError(const SQObjectPtr &o);
    void Raise_CompareError(const SQObject &o1, const SQObject &o2);
    void Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);

    bool EnterFrame(SQInteger newbase, SQInteger newtop, bool tailcall);
    // Makes the next frame record current for a call whose registers start at newbase; the
    // record must exist.
    void PushCallInfo(SQInteger newbase) { PushCallInfo(newbase, _stackbase, _top); }
    // The same, with the running frame's base and top as the caller read them.
    void PushCallInfo(SQInteger newbase, SQInteger base, SQInteger top) {
        SQCallInfo *frame = &_callsstack[(size_t)_callsstacksize++];
        ci = frame;
        frame->_prevstkbase = (SQInt32)(newbase - base);
        frame->_prevtop = (SQInt32)(top - base);
        frame->_etraps = 0;
        frame->_ncalls = 1;
        frame->_generator = nullptr;
        frame->_root = false;
    }
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    void LeaveFrame() {
        SQInteger last_top = _top;
        SQInteger last_stackbase = _stackbase;
        SQInteger css = --_callsstacksize;
        // Read before the closure goes: its release may run code, whose calls take this record.
        SQInteger callerbase = _stackbase - ci->_prevstkbase;
        SQInteger callertop = callerbase + ci->_prevtop;
        ci->_ingenerator = false;  // the next frame here may be entered by a plain call
        ci->_hooked = false;
        ci->_closure.Null();
        _stackbase = callerbase;
        _top = callertop;
        ci = css ? &_callsstack[(size_t)(css - 1)] : nullptr;  // the records may have moved
        if (_openouters) CloseOuters(&_stack[(size_t)last_stackbase]);
        while (last_top > _top) {
            SQObjectPtr &slot = _stack[(size_t)--last_top];
            if (ISREFCOUNTED(sqtype(slot))) slot.Null();  // numbers stay (see Frames above)
        }
    }
    // A native called by the running frame suspended the VM: resuming stores into target.
    void MarkSuspended(SQInteger target, SQInteger traps) {
        _suspended = true;
        _suspended_target = target;
        _suspended_root = ci->_root;
        _suspended_traps = traps;
    }
    bool EnsureStack(SQInteger needed);
    // The open outer of stack slot idx, made when there is none.
    SQOuter *FindOuter(SQInteger idx);
    // A native may run with no frame of its own at stack slot base: within the call limits, and
    // with no outer open at base or above, which the frame's return would close.
    bool FramelessCallFits(SQInteger base) const {
        if (_nnativecalls >= SQ_MAX_NATIVE_CALLS || _callsstacksize >= _plainframes) return false;
        for (const SQOuter *p = _openouters; p; p = p->_next)
            if (p->_idx >= base) return false;
        return true;
    }
    void RelocateOuters();
    void CloseOuters(SQObjectPtr *stackindex);

    void Pop() { _stack[(size_t)--_top].Null(); }
    void Pop(SQInteger n) {
        for (SQInteger i = 0; i < n; i++) _stack[(size_t)--_top].Null();
    }
    // Push when the stack must grow first (out of line: pushes are inlined everywhere).
    void PushGrowing(const SQObject &o);
    void Push(const SQObjectPtr &o) {
        if (_top + 1 >= (SQInteger)_stack.size()) {
            SQObjectPtr copy(o);  // o may live in the stack being moved
            if (!EnsureStack(_top + 1 + SQ_MIN_STACK_OVERHEAD)) throw std::bad_alloc();
            _stack[(size_t)_top++] = copy;
            return;
        }
        _stack[(size_t)_top++] = o;
    }
    // Push with the reference counting written out, for the API's pushes of held objects.
    void PushObject(const SQObject &o) {
        if (_top + 1 >= (SQInteger)_stack.size()) {
            PushGrowing(o);
            return;
        }
        SQObject &slot = _stack[(size_t)_top++];
        SQObject old = slot;
        if (ISREFCOUNTED(o._type)) o._unVal.pRefCounted->_uiRef++;
        slot._type = o._type;
        slot._unVal = o._unVal;
        if (ISREFCOUNTED(old._type) && --old._unVal.pRefCounted->_uiRef == 0) old._unVal.pRefCounted->Release();
    }
    // Pushes of numbers, without the reference counting of a copy.
    void PushNumber(SQInteger n) {
        SQObjectValue v;
        v.raw = 0;
        v.nInteger = n;
        PushNumberValue(OT_INTEGER, v);
    }
    void PushNumber(SQFloat f) {
        SQObjectValue v;
        v.raw = 0;
        v.fFloat = f;
        PushNumberValue(OT_FLOAT, v);
    }
    // The value as one whole word, so that a later full-width read forwards from one store.
    void PushNumberValue(SQObjectType type, SQObjectValue v) {
        if (_top + 1 >= (SQInteger)_stack.size()) {
            SQObject number;
            number._type = type;
            number._unVal = v;
            PushGrowing(number);
            return;
        }
        SQObject &slot = _stack[(size_t)_top++];
        SQObject old = slot;
        slot._type = type;
        slot._unVal = v;
        if (ISREFCOUNTED(old._type) && --old._unVal.pRefCounted->_uiRef == 0) old._unVal.pRefCounted->Release();
    }
    void PushNull() { Push(SQObjectPtr()); }
    SQObjectPtr &Top() { return _stack[(size_t)_top - 1]; }
    SQObjectPtr &PopGet() { return _stack[(size_t)--_top]; }
    SQObjectPtr &GetUp(SQInteger n) { return _stack[(size_t)(_top + n)]; }
    SQObjectPtr &GetAt(SQInteger n) { return _stack[(size_t)n]; }

    void Mark(SQGCMarker &marker) override;
    void Finalize() override;
    SQObjectType GetType() override { return OT_THREAD; }

    SQObjectPtrVec _stack;
    SQInteger _top = 0;
    SQInteger _stackbase = 0;
    SQOuter *_openouters = nullptr;
    SQObjectPtr _roottable;
    SQObjectPtr _lasterror;
    SQObjectPtr _errorhandler;
    SQObjectPtr _debughook;
    SQObjectPtr temp_reg;

    sqvector<SQCallInfo> _callsstack;
    SQInteger _callsstacksize = 0;
    // The frame records a call may take without EnterFrame: those _callsstack has, at most
    // SQ_MAX_CALL_FRAMES. Set wherever _callsstack is sized, so that a call tests one bound.
    SQInteger _plainframes = 0;
    const std::atomic<bool> *_callflag = &SQSharedState::_neverstop;  // see SetCallFlag
    SQCallInfo *ci = nullptr;
    sqvector<SQExceptionTrap> _etraps;

    SQInteger _nnativecalls = 0;
    SQInteger _nmetamethodscall = 0;
    bool _suspended = false;
    bool _suspended_root = false;
    SQInteger _suspended_target = -1;
    SQInteger _suspended_traps = 0;
    bool _debughook_running = false;
    bool _errorhandler_running = false;  // the limits are stretched (SQ_HANDLER_*)
    // An entry point ran out of memory; set while a native runs, it fails the native's call, since
    // a native need not check the pushes that have no result.
    bool _apioutofmemory = false;
    SQUserPointer _foreignptr = nullptr;
    // Where the loop's member lookups on instances found their key last: one cache for each
    // value of a few bits of the instruction's address, so that nearby lookups never share one.
    // Kept across calls of Execute (a native calling the same closure again finds them there),
    // and last, away from the fields every call reads.
    static constexpr uintptr_t kMemberCaches = 64;
    SQInstance::MemberCache _membercaches[kMemberCaches];
    SQInstance::MemberCache &MemberCacheAt(const SQInstruction *ip) {
        return _membercaches[((uintptr_t)ip / sizeof(SQInstruction)) & (kMemberCaches - 1)];
    }
};

// The bitwise operator op (SQBitwiseOp) on two integers; false for an unknown op.
inline bool SQIntegerBitwise(SQInteger op, SQInteger i1, SQInteger i2, SQInteger &res) {
    switch (op) {
    case BW_AND: res = i1 & i2; return true;
    case BW_OR: res = i1 | i2; return true;
    case BW_XOR: res = i1 ^ i2; return true;
    case BW_SHIFTL: res = (SQInteger)((SQUnsignedInteger)i1 << (i2 & 31)); return true;
    case BW_SHIFTR: res = i1 >> (i2 & 31); return true;
    case BW_USHIFTR: res = (SQInteger)((SQUnsignedInteger)i1 >> (i2 & 31)); return true;
    default: return false;
    }
}

// Every entry point that may allocate is a function-try-block ending in SQ_API_CATCH: running out of
// memory leaves the error "out of memory" as the VM's last error and returns the entry point's
// failure value (a void one just returns, with nothing pushed). Inside a native, any such failure
// fails the native's call with that error.
#define SQ_API_CATCH(v, ...)               \
    catch (const std::bad_alloc &) {       \
        (v)->RaiseOutOfMemory();           \
        (v)->_apioutofmemory = true;       \
        return __VA_ARGS__;                \
    }

struct SQAutoDec {
    explicit SQAutoDec(SQInteger *n) : _n(n) {}
    ~SQAutoDec() { (*_n)--; }
    SQInteger *_n;
};

#define STK(a) _stack[(size_t)(_stackbase + (a))]
#define sq_aux_paramscheck(v, count)                                   \
    {                                                                  \
        if (sq_gettop(v) < count) {                                    \
            v->Raise_Error("not enough params in the stack");          \
            return SQ_ERROR;                                           \
        }                                                              \
    }

SQObjectPtr &stack_get(HSQUIRRELVM v, SQInteger idx);
bool sq_compile_buffer(SQVM *vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar *sourcename, SQObjectPtr &out,
                       bool raiseerror, bool lineinfo);
void sq_base_register(HSQUIRRELVM v);
void sq_init_default_delegates(SQSharedState *ss, SQVM *v);
SQString *sq_format_string(SQSharedState *ss, const SQChar *fmt, ...);

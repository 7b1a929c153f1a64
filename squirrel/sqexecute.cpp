// The interpreter loop. Execute keeps the running frame's instruction pointer and register base
// in locals (ip, stk) and runs the common cases inline: numbers, register moves, slot lookups
// with string keys, `in` on a table, foreach over an array, captured variables, script-to-script
// calls, tail calls and returns (a return to native code included), calls of native functions
// (the default delegates' len, append and push by their short forms, with no frame of their own),
// new tables and new slots in plain tables. Everything else goes through ExecuteOp,
// out of line, after ip is stored back into ci->_ip; the locals are reloaded afterwards, since
// that code may change the frame or move the value stack. Keeping the calls out of the loop
// lets the compiler hold ip and stk in registers.
//
// Every inline case does what ExecuteOp would do with its operands, and hands anything else to
// ExecuteOp (GENERAL) before it changes a register: errors, metamethods, delegates and their
// messages live in one place. Fused opcodes (sqopcodes.h) follow the same rule. A value the loop
// overwrites may be the last reference to an object whose release hook runs script code, so
// such releases wait until the loop's locals are consistent again (RELEASE_DEAD).
//
// Calls through a table (PREPCALL, PREPCALLK: mostly a global function found in the root
// table) remember the node where the key was found last (callcache, an SQTable::SlotCache): the
// next call tries that node first. The cache holds no reference; it trusts the node only while
// the table it reads has the same node array and the node still holds the same string, so a
// rehash or the removal of the key makes it miss (sqtable.h). One cache serves every table.
// A call of a default delegate's function (`s.len()`, `a.append(x)`) finds it in the delegate
// right there when the value has no slot of that name and no delegate of its own to ask; len,
// append and push called by a literal name run whole in their fused forms (CALLLEN, CALLAPPEND)
// while the delegate holds the built-in function.
// Member lookups on an instance (the same calls, GETK, LOADGET, COMPARITH) remember the member
// found for the instruction in one of the VM's member caches (SQInstance::MemberCache).
//
// The exception path (exception_trap, at the end) unwinds to the innermost trap of this
// Execute as described in sqvm.h.
#include "squirrel/sqvm.h"

#include <utility>

#if defined(__GNUC__) && !defined(SQ_NO_COMPUTED_GOTO)
#define SQ_COMPUTED_GOTO 1
#else
#define SQ_COMPUTED_GOTO 0
#endif


namespace {

// The stop flag, read as a relaxed load of its byte (0 or 1). A compiler loads an atomic into a
// register before it compares it: on x86 the compare reads the byte in memory instead, one
// instruction fewer at each loop jump and call (a byte load is atomic there).
#if defined(__GCC_ASM_FLAG_OUTPUTS__) && (defined(__x86_64__) || defined(__i386__))
// cond holds and the flag is down.
inline bool TakenUnlessStopped(bool cond, const std::atomic<bool> &flag) {
    static_assert(sizeof(std::atomic<bool>) == 1, "the flag is one byte");
    bool below;  // flag < cond
    __asm__ volatile("cmpb %1, %2"
                     : "=@ccb"(below)
                     : "q"(cond), "m"(*reinterpret_cast<const unsigned char *>(&flag)));
    return below;
}
inline bool StopIsRaised(const std::atomic<bool> &flag) {
    bool raised;
    __asm__ volatile("cmpb $0, %1" : "=@ccne"(raised) : "m"(*reinterpret_cast<const unsigned char *>(&flag)));
    return raised;
}
// Goes to label while the flag is raised. The compare and its jump are one piece: code the
// compiler moves in between would make it keep the compare's result in a register first.
#define GOTO_IF_STOPPED(flag, label)                                                              \
    __asm__ goto("cmpb $0, %0\n\tjne %l[" #label "]"                                              \
                 :                                                                                \
                 : "m"(*reinterpret_cast<const unsigned char *>(&(flag)))                         \
                 : "cc"                                                                           \
                 : label)
#else
// As a byte: read as a bool, the compiler would make sure of its range first, and a compare of
// it with a condition would take three more instructions.
inline unsigned char StopByte(const std::atomic<bool> &flag) {
#if defined(__GNUC__)
    static_assert(sizeof(std::atomic<bool>) == 1, "the flag is one byte");
    return __atomic_load_n(reinterpret_cast<const unsigned char *>(&flag), __ATOMIC_RELAXED);
#else
    return flag.load(std::memory_order_relaxed) ? 1 : 0;
#endif
}
inline bool TakenUnlessStopped(bool cond, const std::atomic<bool> &flag) {
    return (unsigned char)cond > StopByte(flag);
}
inline bool StopIsRaised(const std::atomic<bool> &flag) { return StopByte(flag) != 0; }
#define GOTO_IF_STOPPED(flag, label)                     \
    {                                                    \
        if (SQ_UNLIKELY(StopIsRaised(flag))) goto label; \
    }
#endif

inline bool IsFalse(const SQObject &o) {
    return (sqtype(o) & SQOBJECT_CANBEFALSE) &&
           ((sqtype(o) == OT_FLOAT) ? (_float(o) == SQFloat(0.0)) : (_integer(o) == 0));
}

// Moves src, which owns one reference, into dst. Returns the old value of dst when that was its
// last reference: the caller releases it once the loop's locals are safe to leave. Used mostly
// to store numbers, so dst mostly holds a number already. The value word of dst is read only
// when its type word says it holds a reference: reading it on every store, just before
// overwriting it, costs a fifth of an arithmetic loop's time.
inline SQRefCounted *MoveRaw(SQObject &dst, const SQObject &src) {
    if (SQ_UNLIKELY(ISREFCOUNTED(dst._type))) {
        SQRefCounted *old = dst._unVal.pRefCounted;
        dst._type = src._type;
        dst._unVal = src._unVal;
        return --old->_uiRef == 0 ? old : nullptr;
    }
    dst._type = src._type;
    dst._unVal = src._unVal;
    return nullptr;
}

// Copies src into dst with a new reference. Same contract as MoveRaw.
inline SQRefCounted *AssignRaw(SQObject &dst, const SQObject &src) {
    if (ISREFCOUNTED(src._type)) src._unVal.pRefCounted->_uiRef++;
    return MoveRaw(dst, src);
}
// AssignRaw, always inline: the loop is too large for the compiler to inline every copy, and the
// copies of a fetched object (a string read from an array) are hot. Inlining every AssignRaw
// costs more than it saves.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline SQRefCounted *AssignRawInline(SQObject &dst, const SQObject &src) {
    if (ISREFCOUNTED(src._type)) src._unVal.pRefCounted->_uiRef++;
    return MoveRaw(dst, src);
}

// A new call frame's record holds its callee (the record's closure is null). When the result goes
// to the callee's own register (below the arguments), that register's reference moves to the
// record instead of a copy.
inline void HoldCallee(SQObject &held, SQObject &calleeSlot, SQObjectType type, SQRefCounted *callee,
                       bool resultInCalleeSlot) {
    assert(sqtype(held) == OT_NULL);
    if (resultInCalleeSlot)
        sq_makenull(calleeSlot);
    else
        callee->_uiRef++;
    held._type = type;
    held._unVal.pRefCounted = callee;
}

// Stores a number in a slot already holding one, as whole words: a later full-width read of
// the slot then forwards from one store instead of stalling on a partial one.
inline void StoreInteger(SQObject &slot, SQInteger n) {
    SQObjectValue v;
    v.raw = 0;
    v.nInteger = n;
    slot._type = OT_INTEGER;
    slot._unVal = v;
}
// StoreInteger into a slot that holds an integer already: its value alone.
inline void StoreIntegerValue(SQObject &slot, SQInteger n) {
    SQObjectValue v;
    v.raw = 0;
    v.nInteger = n;
    slot._unVal = v;
}
inline void StoreFloat(SQObject &slot, SQFloat f) {
    SQObjectValue v;
    v.raw = 0;
    v.fFloat = f;
    slot._type = OT_FLOAT;
    slot._unVal = v;
}

// A member of an instance by GetMemberSlot with cache, as ReadSlot reads it. Out of the loop's
// line, which keeps the loop's code as compact as before the cache; a miss out of this one's, so
// that a hit needs no frame.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
const SQObject *ReadMemberMiss(SQInstance *inst, const SQObjectPtr &key, SQInstance::MemberCache &cache) {
    bool isfield = false;
    const SQObject *slot = inst->GetMemberSlot(key, isfield, cache);
    if (!isfield) return slot;
    return slot ? &sq_realval(*slot) : nullptr;
}
#if defined(__GNUC__)
__attribute__((noinline))
#endif
const SQObject *ReadMember(SQInstance *inst, const SQObjectPtr &key, SQInstance::MemberCache &cache) {
    bool isfield = false;
    const SQObject *slot = sqtype(key) == OT_STRING ? inst->CachedMemberSlot(key, isfield, cache) : nullptr;
    if (SQ_UNLIKELY(!slot)) return ReadMemberMiss(inst, key, cache);
    return isfield ? &sq_realval(*slot) : slot;
}

// The slot holding key in a table or an instance, as a plain get reads it (a field's weak
// reference resolved); null when the get needs more (delegates, metamethods, a missing key).
// The caches, when given, serve a table's and an instance's lookup.
inline const SQObject *ReadSlot(const SQObject &o, const SQObjectPtr &key, SQTable::SlotCache *cache = nullptr,
                                SQInstance::MemberCache *members = nullptr) {
    const SQObject *slot = nullptr;
    if (sqtype(o) == OT_INSTANCE) {
        if (members) return ReadMember(_instance(o), key, *members);
        bool isfield = false;
        slot = _instance(o)->GetMemberSlot(key, isfield);
        if (!isfield) return slot;
    } else if (sqtype(o) == OT_TABLE) {
        slot = cache ? _table(o)->GetSlot(key, *cache) : _table(o)->GetSlot(key);
    }
    return slot ? &sq_realval(*slot) : nullptr;
}

// The slot of a string key in the default delegate that SQVM::Get reads for o after o itself
// missed: a string, an array, a number, or a table without a delegate; null otherwise (an
// instance, a class, a table with a delegate: Get's way through delegates and metamethods).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const SQObject *ReadDefaultDelegateSlot(SQSharedState *ss, const SQObject &o, const SQObjectPtr &key) {
    if (sqtype(key) != OT_STRING) return nullptr;
    const SQObjectPtr *ddel;
    switch (sqtype(o)) {
    case OT_STRING: ddel = &ss->_string_default_delegate; break;
    case OT_ARRAY: ddel = &ss->_array_default_delegate; break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: ddel = &ss->_number_default_delegate; break;
    case OT_TABLE:
        if (_table(o)->_delegate) return nullptr;
        ddel = &ss->_table_default_delegate;
        break;
    default: return nullptr;
    }
    const SQObject *slot = _table(*ddel)->GetSlot(key);
    return slot ? &sq_realval(*slot) : nullptr;
}

// The function `o.key(...)` finds in the default delegate ddel when it is a built-in one with
// the short form fast, whose checks take o (of the given type) and nargs arguments, and the
// call needs nothing the short form skips; null otherwise.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline SQNativeClosure *BuiltinShortCallee(const SQObjectPtr &ddel, const SQObjectPtr &key, SQObjectType type,
                                           SQFastNative fast, SQInteger nargs) {
    const SQObjectPtr *slot = _table(ddel)->GetSlot(key);
    if (!slot || sqtype(*slot) != OT_NATIVECLOSURE) return nullptr;
    SQNativeClosure *native = _nativeclosure(*slot);
    if (native->_fast != fast || !(type & native->_fastmask) || native->_plainargs != nargs) return nullptr;
    return native;
}

// A plain return's target (SQCallInfo::_target) when the frame returns to the native caller of
// Execute (_root).
constexpr SQInteger kReturnToNative = -2;

// What a plain return still has to do when it goes out of line: the result, where it goes (tgt,
// or outres), and the caller's base and top. One record, so that no argument of the calls below
// goes on the stack: that gave Execute a frame pointer, and its loop then kept ip in memory.
struct ReturnRest {
    SQObject retval;
    SQInteger tgt, callerbase, callertop;
    SQObjectPtr *outres;
};

// The end of a plain return, from the release of dead (the last reference to it already taken
// from the register at, or null): the references in the registers below at down to the top
// released from the top down, then the result moved into the caller's register tgt (-1: dropped)
// or, returning to native code, into outres (true). Out of the loop's line: a release may run
// code, which may move the stack and the frame records.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
bool FinishReturn(SQVM *vm, SQRefCounted *dead, SQInteger at, const ReturnRest &rest) {
    SQObject retval = rest.retval;
    SQInteger tgt = rest.tgt;
    SQObjectPtr &outres = *rest.outres;
    if (dead) dead->Release();
    while (at > vm->_top) {
        SQObjectPtr &slot = vm->_stack[(size_t)--at];
        if (ISREFCOUNTED(sqtype(slot))) slot.Null();  // numbers stay (see Frames in sqvm.h)
    }
    if (tgt >= 0) {
        SQRefCounted *old = MoveRaw(vm->_stack[(size_t)(vm->_stackbase + tgt)], retval);
        if (old) old->Release();
        return false;
    }
    if (tgt == -1) {
        if (ISREFCOUNTED(sqtype(retval)) && --retval._unVal.pRefCounted->_uiRef == 0)
            retval._unVal.pRefCounted->Release();
        return false;
    }
    SQObjectType oldType = outres._type;
    SQObjectValue oldVal = outres._unVal;
    outres._type = retval._type;
    outres._unVal = retval._unVal;
    if (ISREFCOUNTED(oldType) && --oldVal.pRefCounted->_uiRef == 0) oldVal.pRefCounted->Release();
    return true;
}

// A plain return that frees its callee (deadcallee, its record's reference already taken) or
// closes outers, from there on as LeaveFrame goes, then FinishReturn. The frame's record is left
// already; the bases and tops are as they were read from it before anything ran.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
bool LeaveFrameAndFinishReturn(SQVM *vm, SQRefCounted *deadcallee, SQInteger last_stackbase, SQInteger last_top,
                               const ReturnRest &rest) {
    if (deadcallee) deadcallee->Release();
    vm->_stackbase = rest.callerbase;
    vm->_top = rest.callertop;
    SQInteger css = vm->_callsstacksize;
    vm->ci = css ? &vm->_callsstack[(size_t)(css - 1)] : nullptr;
    if (vm->_openouters) vm->CloseOuters(&vm->_stack[(size_t)last_stackbase]);
    return FinishReturn(vm, nullptr, last_top, rest);
}

// The order of two numbers as SQVM::ObjCmp reports it (its sign only).
inline SQInteger CompareNumbers(const SQObject &a, const SQObject &b) {
    if (sqtype(a) == OT_INTEGER && sqtype(b) == OT_INTEGER)
        return _integer(a) < _integer(b) ? -1 : (_integer(a) > _integer(b) ? 1 : 0);
    if (sqtype(a) == OT_FLOAT && sqtype(b) == OT_FLOAT) {
        if (_rawval(a) == _rawval(b)) return 0;
        return _float(a) < _float(b) ? -1 : 1;
    }
    SQFloat f1 = tofloat(a), f2 = tofloat(b);
    return (f1 == f2) ? 0 : (f1 < f2 ? -1 : 1);
}

// Whether an order r in {-1, 0, 1} satisfies the comparison op (CMP_G .. CMP_LE): bit r + 1 of
// the op's mask.
inline bool CmpResult(SQInteger op, SQInteger r) {
    static const unsigned char kOrderMasks[4] = {4, 6, 1, 3};
    return (kOrderMasks[op] >> (r + 1)) & 1;
}

// The comparison op (CMP_G .. CMP_LE) between two integers.
inline bool CompareIntegers(SQInteger op, SQInteger a, SQInteger b) {
    if (op == CMP_L) return a < b;  // most loops' test: one look at op
    switch (op) {
    case CMP_G: return a > b;
    case CMP_GE: return a >= b;
    case CMP_L: return a < b;
    default: return a <= b;
    }
}

}  // namespace

// ---- the general path of every instruction

#define arg0 ((SQInteger)ins._arg0)
#define arg1 ((SQInteger)ins._arg1)
#define arg2 ((SQInteger)ins._arg2)
#define arg3 ((SQInteger)ins._arg3)
#define TARGET STK(arg0)
#define GUARD(exp)                    \
    {                                 \
        if (!(exp)) return OPR_THROW; \
    }

SQVM::OpResult SQVM::ExecuteOp(SQInteger &traps, SQObjectPtr &outres) {
    SQInstruction ins = ci->_ip[-1];  // a copy: the frame may change below
    ins.op = SQBaseOpcode(ins.op);
    switch (ins.op) {
    case OP_LOAD: TARGET = ci->_literals[arg1]; return OPR_NEXT;
    case OP_LOADINT: TARGET = (SQInteger)arg1; return OPR_NEXT;
    case OP_LOADFLOAT: {
        SQFloat f;
        SQInt32 bits = ins._arg1;
        std::memcpy(&f, &bits, sizeof(f));
        TARGET = f;
        return OPR_NEXT;
    }
    case OP_LOADNULLS:
        for (SQInteger n = 0; n < arg1; n++) STK(arg0 + n).Null();
        return OPR_NEXT;
    case OP_LOADBOOL: TARGET = arg1 != 0; return OPR_NEXT;
    case OP_LOADROOT: TARGET = _roottable; return OPR_NEXT;
    case OP_MOVE: TARGET = STK(arg1); return OPR_NEXT;
    case OP_DMOVE:
        TARGET = STK(arg1);
        STK(arg2) = STK(arg3);
        return OPR_NEXT;
    case OP_GETK:
        GUARD(Get(STK(arg2), ci->_literals[arg1], temp_reg, false, arg2));
        TARGET = temp_reg;
        return OPR_NEXT;
    case OP_GET:
        GUARD(Get(STK(arg1), STK(arg2), temp_reg, false, arg1));
        TARGET = temp_reg;
        return OPR_NEXT;
    case OP_SET:
        GUARD(Set(STK(arg1), STK(arg2), STK(arg3), arg1));
        if (arg0 != SQ_NO_TARGET) TARGET = STK(arg3);
        return OPR_NEXT;
    case OP_NEWSLOT:
        GUARD(NewSlot(STK(arg1), STK(arg2), STK(arg3), false));
        if (arg0 != SQ_NO_TARGET) TARGET = STK(arg3);
        return OPR_NEXT;
    case OP_NEWSLOTA: {
        bool bstatic = (arg0 & 0x02) != 0;
        SQObjectPtr attrs;
        if (arg0 & 0x01) attrs = STK(arg2 - 1);
        GUARD(NewSlotA(STK(arg1), STK(arg2), STK(arg3), attrs, bstatic, false));
        return OPR_NEXT;
    }
    case OP_DELETE: {
        SQObjectPtr res;
        GUARD(DeleteSlot(STK(arg1), STK(arg2), res));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_PREPCALL:
    case OP_PREPCALLK: {
        SQObjectPtr key = ins.op == OP_PREPCALLK ? ci->_literals[arg1] : STK(arg1);
        GUARD(Get(STK(arg2), key, temp_reg, false, arg2));
        STK(arg3) = STK(arg2);
        TARGET = temp_reg;
        return OPR_NEXT;
    }
    case OP_TAILCALL: {
        SQObjectPtr clo = STK(arg1);
        if (sqtype(clo) == OT_CLOSURE && !_closure(clo)->Proto()->_bgenerator && ci->_etraps == 0) {
            if (_openouters) CloseOuters(&_stack[(size_t)_stackbase]);
            for (SQInteger i = 0; i < arg3; i++) STK(i) = STK(arg2 + i);
            SQInteger target = ci->_target;
            GUARD(StartCall(_closure(clo), target, arg3, _stackbase, true));
            return OPR_NEXT;
        }
    }
        [[fallthrough]];
    case OP_CALL: {
        SQObjectPtr clo = STK(arg1);
        switch (sqtype(clo)) {
        case OT_CLOSURE:
            GUARD(StartCall(_closure(clo), arg0, arg3, _stackbase + arg2, false));
            return OPR_NEXT;
        case OT_NATIVECLOSURE: {
            bool suspend;
            SQObjectPtr ret;
            GUARD(CallNative(_nativeclosure(clo), arg3, _stackbase + arg2, ret, suspend));
            if (suspend) {
                MarkSuspended(arg0, traps);
                outres = ret;
                return OPR_LEAVE;
            }
            TARGET = ret;
            return OPR_NEXT;
        }
        case OT_CLASS: {
            SQObjectPtr inst, constr;
            GUARD(CreateClassInstance(_class(clo), inst, constr));
            TARGET = inst;
            switch (sqtype(constr)) {
            case OT_CLOSURE:
                STK(arg2) = inst;
                GUARD(StartCall(_closure(constr), -1, arg3, _stackbase + arg2, false));
                break;
            case OT_NATIVECLOSURE: {
                bool suspend;
                SQObjectPtr ret;
                STK(arg2) = inst;
                GUARD(CallNative(_nativeclosure(constr), arg3, _stackbase + arg2, ret, suspend));
                break;
            }
            default: break;
            }
            return OPR_NEXT;
        }
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE: {
            SQObjectPtr mm;
            if (GetMetaMethodOf(clo, MT_CALL, mm)) {
                Push(clo);
                for (SQInteger i = 0; i < arg3; i++) Push(STK(arg2 + i));
                SQObjectPtr ret;
                GUARD(CallMetaMethod(mm, MT_CALL, arg3 + 1, ret));
                TARGET = ret;
                return OPR_NEXT;
            }
        }
            [[fallthrough]];
        default: Raise_Error("attempt to call '%s'", GetTypeName(clo)); return OPR_THROW;
        }
    }
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD: {
        static const char kArithOps[] = {'+', '-', '*', '/', '%'};
        SQObjectPtr res;
        GUARD(Arith(kArithOps[ins.op - OP_ADD], res, STK(arg2), STK(arg1)));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_BITW: {
        SQObjectPtr res;
        GUARD(BitwiseOp(arg3, res, STK(arg2), STK(arg1)));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_EQ:
    case OP_NE: {
        bool res;
        IsEqual(STK(arg2), arg3 ? ci->_literals[arg1] : STK(arg1), res);
        TARGET = (ins.op == OP_EQ) ? res : !res;
        return OPR_NEXT;
    }
    case OP_CMP: {
        SQObjectPtr res;
        GUARD(CmpOp(arg3, STK(arg2), STK(arg1), res));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_EXISTS: TARGET = Exists(STK(arg1), STK(arg2)); return OPR_NEXT;
    case OP_INSTANCEOF: {
        if (sqtype(STK(arg1)) != OT_CLASS) {
            Raise_Error("cannot apply instanceof between a %s and a %s", GetTypeName(STK(arg1)),
                        GetTypeName(STK(arg2)));
            return OPR_THROW;
        }
        bool res = sqtype(STK(arg2)) == OT_INSTANCE && _instance(STK(arg2))->InstanceOf(_class(STK(arg1)));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_AND:
        if (SQ_IsFalse(STK(arg2))) {
            TARGET = STK(arg2);
            ci->_ip += arg1;
        }
        return OPR_NEXT;
    case OP_OR:
        if (!SQ_IsFalse(STK(arg2))) {
            TARGET = STK(arg2);
            ci->_ip += arg1;
        }
        return OPR_NEXT;
    case OP_NEG: {
        SQObjectPtr res;
        GUARD(NegOp(res, STK(arg1)));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_NOT: TARGET = SQ_IsFalse(STK(arg1)); return OPR_NEXT;
    case OP_BWNOT:
        if (sqtype(STK(arg1)) == OT_INTEGER) {
            TARGET = (SQInteger)(~_integer(STK(arg1)));
            return OPR_NEXT;
        }
        Raise_Error("attempt to perform a bitwise op on a %s", GetTypeName(STK(arg1)));
        return OPR_THROW;
    case OP_JMP: ci->_ip += arg1; return OPR_NEXT;
    case OP_JZ:
        if (SQ_IsFalse(STK(arg0))) ci->_ip += arg1;
        return OPR_NEXT;
    case OP_JNZ:
        if (!SQ_IsFalse(STK(arg0))) ci->_ip += arg1;
        return OPR_NEXT;
    case OP_GETOUTER: {
        SQOuter *otr = _outer(_closure(ci->_closure)->_outervalues[(size_t)arg1]);
        TARGET = *(otr->_valptr);
        return OPR_NEXT;
    }
    case OP_SETOUTER: {
        SQOuter *otr = _outer(_closure(ci->_closure)->_outervalues[(size_t)arg1]);
        *(otr->_valptr) = STK(arg2);
        if (arg0 != SQ_NO_TARGET) TARGET = STK(arg2);
        return OPR_NEXT;
    }
    case OP_NEWTABLE: TARGET = SQTable::Create(_ss(this), arg1); return OPR_NEXT;
    case OP_NEWARRAY: {
        SQArray *a = SQArray::Create(_ss(this), 0);
        TARGET = a;
        a->Reserve(arg1);
        return OPR_NEXT;
    }
    case OP_APPENDARRAY:
        if (sqtype(STK(arg0)) != OT_ARRAY) {  // only loaded bytecode can get here
            Raise_Error("appending to a %s", GetTypeName(STK(arg0)));
            return OPR_THROW;
        }
        _array(STK(arg0))->Append(STK(arg1));
        return OPR_NEXT;
    case OP_NEWCLASS: {
        SQObjectPtr res;
        GUARD(CLASS_OP(res, arg1, arg2));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_COMPARITH: {
        SQInteger selfidx = (SQInteger)(((SQUnsignedInteger)arg1 & 0xFFFF0000) >> 16);
        SQObjectPtr res;
        GUARD(DerefInc(arg3, res, STK(selfidx), STK(arg2), STK(arg1 & 0x0000FFFF), false, selfidx));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_INC:
    case OP_PINC: {
        SQObjectPtr incr((SQInteger)(signed char)arg3);
        SQObjectPtr res;
        GUARD(DerefInc('+', res, STK(arg1), STK(arg2), incr, ins.op == OP_PINC, arg1));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_INCL:
    case OP_PINCL: {
        SQInteger diff = (signed char)arg3;
        SQObjectPtr old = STK(arg1), res, incr(diff);
        if (sqtype(old) == OT_INTEGER) {
            res = (SQInteger)((SQUnsignedInteger)_integer(old) + (SQUnsignedInteger)diff);
        } else {
            GUARD(Arith('+', res, old, incr));
        }
        STK(arg1) = res;
        if (ins.op == OP_PINCL)
            TARGET = old;
        else if (arg0 != arg1)
            TARGET = res;
        return OPR_NEXT;
    }
    case OP_CLOSURE: {
        SQClosure *c = _closure(ci->_closure);
        SQFunctionProto *fp = c->Proto();
        SQObjectPtr res;
        GUARD(CLOSURE_OP(res, _funcproto(fp->_functions[(size_t)arg1])));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_YIELD: {
        if (ci->_generator) {
            if (arg0 != SQ_NO_TARGET) temp_reg = STK(arg1);
            SQGenerator *gen = ci->_generator;
            GUARD(gen->Yield(this, arg2));
            traps -= ci->_etraps;
            SQObjectPtr retval = arg0 != SQ_NO_TARGET ? temp_reg : SQObjectPtr();
            if (sqtype(_debughook) != OT_NULL) {  // a yield returns to the caller: a return event
                for (SQInteger i = 0; i < ci->_ncalls; i++) CallDebugHook('r');
            }
            bool isroot = ci->_root;
            SQInteger callerbase = _stackbase - ci->_prevstkbase;
            SQInteger tgt = ci->_target;
            LeaveFrame();
            if (isroot) {
                outres = retval;
                return OPR_LEAVE;
            }
            if (tgt != -1) _stack[(size_t)(callerbase + tgt)] = retval;
            return OPR_NEXT;
        }
        Raise_Error("trying to yield a '%s',only genenerator can be yielded", "null");
        return OPR_THROW;
    }
    case OP_RESUME: {
        if (sqtype(STK(arg1)) != OT_GENERATOR) {
            Raise_Error("trying to resume a '%s',only genenerator can be resumed", GetTypeName(STK(arg1)));
            return OPR_THROW;
        }
        SQObjectPtr gen = STK(arg1);
        GUARD(_generator(gen)->Resume(this, arg0));
        traps += ci->_etraps;
        return OPR_NEXT;
    }
    case OP_RETURN: {
        SQObjectPtr retval;
        if (arg0 != SQ_NO_TARGET) retval = STK(arg1);
        if (ci->_generator) ci->_generator->Kill();
        if (sqtype(_debughook) != OT_NULL) {
            for (SQInteger i = 0; i < ci->_ncalls; i++) CallDebugHook('r');
        }
        bool isroot = ci->_root;
        SQInteger callerbase = _stackbase - ci->_prevstkbase;
        SQInteger tgt = ci->_target;
        for (SQInt32 i = 0; i < ci->_etraps; i++) {
            _etraps.pop_back();
            traps--;
        }
        LeaveFrame();
        if (isroot) {
            outres = retval;
            return OPR_LEAVE;
        }
        if (tgt != -1) _stack[(size_t)(callerbase + tgt)] = retval;
        return OPR_NEXT;
    }
    case OP_STRPART:
        if (sqtype(STK(arg1)) & (_RT_TABLE | _RT_USERDATA | _RT_INSTANCE)) {
            SQObjectPtr res;
            GUARD(ToString(STK(arg1), res));
            TARGET = res;
        } else {
            TARGET = STK(arg1);
        }
        return OPR_NEXT;
    case OP_STRJOIN: {
        SQObjectPtr res;
        GUARD(JoinTexts(arg1, arg2, res));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_FOREACH: {
        int tojump;
        GUARD(FOREACH_OP(STK(arg0), STK(arg2), STK(arg2 + 1), STK(arg2 + 2), arg2, (int)arg1, tojump));
        ci->_ip += tojump;
        return OPR_NEXT;
    }
    case OP_POSTFOREACH:
        if (sqtype(STK(arg0)) == OT_GENERATOR && _generator(STK(arg0))->_state == SQGenerator::eDead)
            ci->_ip += (arg1 - 1);
        return OPR_NEXT;
    case OP_CLONE: {
        SQObjectPtr res;
        GUARD(Clone(STK(arg1), res));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_TYPEOF: {
        SQObjectPtr res;
        GUARD(TypeOf(STK(arg1), res));
        TARGET = res;
        return OPR_NEXT;
    }
    case OP_PUSHTRAP: {
        SQExceptionTrap trap;
        trap._stackbase = _stackbase;
        trap._stacksize = _top;
        trap._ip = ci->_ip + arg1;
        trap._extarget = arg0;
        _etraps.push_back(trap);
        traps++;
        ci->_etraps++;
        return OPR_NEXT;
    }
    case OP_POPTRAP:
        // Only this frame's own traps: a loaded closure may ask for more than it pushed.
        for (SQInteger i = 0; i < arg1 && ci->_etraps > 0; i++) {
            _etraps.pop_back();
            traps--;
            ci->_etraps--;
        }
        return OPR_NEXT;
    case OP_THROW: Raise_Error(TARGET); return OPR_THROW;
    case OP_GETBASE: {
        SQClosure *clo = _closure(ci->_closure);
        if (clo->_base)
            TARGET = SQObjectPtr(clo->_base);
        else
            TARGET.Null();
        return OPR_NEXT;
    }
    case OP_CLOSE:
        if (_openouters) CloseOuters(&STK(arg1));
        return OPR_NEXT;
    case OP_LINE:
        if (sqtype(_debughook) != OT_NULL) CallDebugHook('l', arg1);
        return OPR_NEXT;
    default: assert(0); return OPR_NEXT;
    }
}

#undef arg0
#undef arg1
#undef arg2
#undef arg3
#undef TARGET
#undef GUARD

// ---- the loop

// The running instruction is ip[-1]: its operands must be read before ip moves.
#define INS (ip[-1])
#define arg0 ((SQInteger)INS._arg0)
#define arg1 ((SQInteger)INS._arg1)
#define arg2 ((SQInteger)INS._arg2)
#define arg3 ((SQInteger)INS._arg3)
#define R(a) stk[(a)]
#define TARGET R(arg0)

#define SYNC_OUT() (ci->_ip = ip)
#define SYNC_IN() (ip = ci->_ip, stk = _stack.data() + _stackbase, lits = ci->_literals)
#define SQ_THROW() goto exception_trap
// A taken jump back, which may close a loop, and each call of a script function stop while the
// stop flag (sq_setstopflag) is raised; a jump forward goes on. A conditional jump folds the look
// into its own test: TAKEN(cond) holds when the jump is taken and no stop is asked for, one
// compare of the condition with the flag's byte; the other way then tells a stop from a jump not
// taken (STOPPED_JUMP), and only there looks at the jump's direction. A jump with no test of its
// own looks alone, and the way out tells the direction (jump_stopped).
#define STOP_FLAG() StopIsRaised(stopflag)
#define TAKEN(cond) SQ_LIKELY(TakenUnlessStopped((cond), stopflag))
// A plain call's one look, at a debug hook set or a stop asked for (SQVM::SetCallFlag).
#define HOOK_OR_STOP() StopIsRaised(*_callflag)
#define RAISE_STOPPED() \
    {                   \
        SYNC_OUT();     \
        RaiseStopped(); \
        SQ_THROW();     \
    }
#define CHECK_STOP()                                   \
    {                                                  \
        if (SQ_UNLIKELY(STOP_FLAG())) RAISE_STOPPED(); \
    }
// A jump by off past the instructions skipped, taken while a stop is asked for.
#define STOPPED_JUMP(skipped, off)     \
    {                                  \
        SQInteger off_ = (off);        \
        ip += (skipped) + off_;        \
        if (off_ < 0) RAISE_STOPPED(); \
        DISPATCH();                    \
    }
// Frees an object whose last reference went; its release hook may run any code.
#define RELEASE_DEAD(dead)                 \
    {                                      \
        SQRefCounted *dead_ = (dead);      \
        if (SQ_UNLIKELY(dead_ != nullptr)) { \
            SYNC_OUT();                    \
            dead_->Release();              \
            SYNC_IN();                     \
        }                                  \
    }
#define ASSIGN(dst, src) RELEASE_DEAD(AssignRaw((dst), (src)))
// temp_reg keeps the last value fetched; in a loop that is mostly the value it already holds.
#define SET_TEMP_REG(src)                                                    \
    {                                                                        \
        const SQObject &s_ = (src);                                          \
        if (_rawval(temp_reg) != _rawval(s_) || sqtype(temp_reg) != sqtype(s_)) \
            RELEASE_DEAD(AssignRawInline(temp_reg, s_));                     \
    }
// A fetched value goes to temp_reg and to dst. A value without references (a number, a bool,
// null) is copied to both with no counting while temp_reg holds none either; the copy is taken
// first, as dst may hold the last reference to the object the value was read from.
#define STORE_FETCHED(dst, src)                                                          \
    {                                                                                    \
        const SQObject &f_ = (src);                                                      \
        if (SQ_LIKELY(!ISREFCOUNTED(sqtype(f_)) && !ISREFCOUNTED(sqtype(temp_reg)))) { \
            SQObject v_;                                                                 \
            v_._type = f_._type;                                                         \
            v_._unVal = f_._unVal;                                                       \
            temp_reg._type = v_._type;                                                   \
            temp_reg._unVal = v_._unVal;                                                 \
            RELEASE_DEAD(MoveRaw((dst), v_));                                            \
        } else {                                                                         \
            SET_TEMP_REG(f_);                                                            \
            RELEASE_DEAD(AssignRawInline((dst), temp_reg));                              \
        }                                                                                \
    }
// Declares n_, a number object holding value.
#define MAKE_NUMBER(TYPE, FIELD, value) \
    SQObject n_;                        \
    n_._type = TYPE;                    \
    n_._unVal.raw = 0;                  \
    n_._unVal.FIELD = (value);
#define SET_NUMBER(dst, TYPE, FIELD, value) \
    {                                       \
        MAKE_NUMBER(TYPE, FIELD, value)     \
        RELEASE_DEAD(MoveRaw((dst), n_));   \
    }
// SET_NUMBER into a register known to hold a number (an operand whose type was checked): a
// plain store, with no look at what it held.
#define SET_NUMBER_OVER_NUMBER(dst, TYPE, FIELD, value) \
    {                                                   \
        MAKE_NUMBER(TYPE, FIELD, value)                 \
        SQObject &slot_ = (dst);                        \
        slot_._type = n_._type;                         \
        slot_._unVal = n_._unVal;                       \
    }
// The result of an operation on numbers into the target, after a look at the target's old type
// alone: fewer instructions than comparing the target with the operands' registers first, even
// where it is one of them.
#define SET_INT_RESULT(value) SET_NUMBER(TARGET, OT_INTEGER, nInteger, (SQInteger)(value))
#define SET_FLOAT_RESULT(value) SET_NUMBER(TARGET, OT_FLOAT, fFloat, (SQFloat)(value))
#define SET_INT(dst, value) SET_NUMBER(dst, OT_INTEGER, nInteger, (SQInteger)(value))
#define SET_FLOAT(dst, value) SET_NUMBER(dst, OT_FLOAT, fFloat, (SQFloat)(value))
#define SET_BOOL(dst, value) SET_NUMBER(dst, OT_BOOL, nInteger, (SQInteger)((value) ? 1 : 0))
// Writes a comparison result; when the next instruction is the jump testing it, takes the jump too.
#define SET_COND(res)                                                        \
    {                                                                        \
        bool c_ = (res);                                                     \
        SET_BOOL(TARGET, c_);                                                \
        const SQInstruction &j_ = *ip;                                       \
        if (SQ_LIKELY(j_._arg0 == INS._arg0)) {                              \
            if (j_.op == OP_JNZ) {                                           \
                if (TAKEN(c_)) {                                             \
                    ip += 1 + j_._arg1;                                      \
                    DISPATCH();                                              \
                }                                                            \
                if (c_) STOPPED_JUMP(1, j_._arg1);                           \
                ip += 1;                                                     \
            } else if (j_.op == OP_JZ) {                                     \
                ip += c_ ? 1 : 1 + j_._arg1;                                 \
            }                                                                \
        }                                                                    \
        DISPATCH();                                                          \
    }
// Runs the instruction through ExecuteOp.
#define GENERAL()                               \
    {                                           \
        SYNC_OUT();                             \
        OpResult r_ = ExecuteOp(traps, outres); \
        if (r_ != OPR_NEXT) {                   \
            if (r_ == OPR_THROW) SQ_THROW();    \
            return true;                        \
        }                                       \
        SYNC_IN();                              \
        DISPATCH();                             \
    }

// A computed goto runs no destructors: no object with one may be in scope at a DISPATCH().
#if SQ_COMPUTED_GOTO
#define OPCODE(name) \
    case OP_##name:  \
    L_##name:
#define DISPATCH()                  \
    {                               \
        goto *s_labels[(ip++)->op]; \
    }
#else
#define OPCODE(name)   \
    case OP_##name:    \
    L_##name:          \
    __attribute__((unused));
#define DISPATCH() continue
#endif

// On a cache line of its own: where the loop's handlers fall against line and fetch-block
// boundaries then depends on this function's code alone, not on how much code precedes it.
#if defined(__GNUC__)
__attribute__((aligned(64)))
#endif
bool SQVM::Execute(SQObjectPtr &closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres,
                   SQBool raiseerror, ExecutionType et, SQRepeatedCall *repeat) {
#if SQ_COMPUTED_GOTO
#define SQ_LABEL_ADDRESS(name) &&L_##name,
#define SQ_FUSED_LABEL_ADDRESS(name, base) &&L_##name,
    static const void *const s_labels[OP_COUNT] = {SQ_OPCODES(SQ_LABEL_ADDRESS)
                                                       SQ_FUSED_OPCODES(SQ_FUSED_LABEL_ADDRESS)};
#undef SQ_LABEL_ADDRESS
#undef SQ_FUSED_LABEL_ADDRESS
#endif
    if (et != ET_CALL_AGAIN && (_nnativecalls + 1) > MaxNativeCalls()) {
        Raise_Error("Native stack overflow");
        return false;
    }
    _nnativecalls++;
    SQAutoDec ad(&_nnativecalls);
    SQInteger traps = 0;
    SQInteger prevcss = _callsstacksize;
    const SQInstruction *ip = nullptr;
    const SQObjectPtr *lits = nullptr;  // the running function's literals
    SQObjectPtr *stk = nullptr;
    SQTable::SlotCache callcache;  // the callee of the last call by name on a table
    SQInteger fusedresult = 0;     // a fused sequence's result, on its way to fused_result_elsewhere
    const std::atomic<bool> &stopflag = *_ss(this)->_stopflag;
    SetCallFlag();
    bool running = false;  // the first frame is set up

    // Running out of memory inside the loop is raised as a script error at the instruction that
    // allocated: the handler loops back into the try block, which throws it to the frame's traps.
    for (;;) {
    try {
    if (running) SQ_THROW();
    switch (et) {
    case ET_CALL:
    case ET_CALL_AGAIN: {
    call_again:
        running = false;  // a repeated call comes back here with no frame of this Execute left
        // A native calling the same closure again (a sort's compare) finds it there already.
        if (_rawval(temp_reg) != _rawval(closure) || sqtype(temp_reg) != sqtype(closure)) temp_reg = closure;
        if (et == ET_CALL_AGAIN && EnterCallAgain(_closure(temp_reg), _top - nargs, stackbase)) {
            ci->_root = true;
            break;
        }
        if (!StartCall(_closure(temp_reg), _top - nargs, nargs, stackbase, false)) {
            if (ci == nullptr && !StopRaised()) CallErrorHandler(_lasterror);
            return false;
        }
        if (_callsstacksize == prevcss) {  // a generator function returned its generator
            outres = temp_reg;
            return true;
        }
        ci->_root = true;
        break;
    }
    case ET_RESUME_GENERATOR: {
        SQObjectPtr gen = closure;
        if (!_generator(gen)->Resume(this, -1)) return false;
        ci->_root = true;
        traps += ci->_etraps;
        break;
    }
    case ET_RESUME_VM:
    case ET_RESUME_THROW_VM:
        traps = _suspended_traps;
        ci->_root = _suspended_root;
        _suspended = false;
        if (et == ET_RESUME_THROW_VM) {
            running = true;
            SQ_THROW();
        }
        break;
    }
    running = true;

exception_restore:
    SYNC_IN();
    for (;;) {
        switch ((ip++)->op) {
        // ---- loads, and the fused sequences that start with a loaded integer
        OPCODE(LOAD) {
            ASSIGN(TARGET, lits[arg1]);
            DISPATCH();
        }
        OPCODE(LOADINT) {
            SET_INT(TARGET, arg1);
            DISPATCH();
        }
        // The fused sequences starting with "LOADINT t, K" (see SQ_FUSED_OPCODES): next is the
        // instruction using t, x its other operand.
#define FUSED_OPERAND() R(ip[0]._arg2)
        // The result goes to d; t, when another register, still gets the constant
        // (fused_result_elsewhere, out of the handlers' line).
#define FUSED_RESULT(res)                                                                 \
    {                                                                                     \
        fusedresult = (res);                                                              \
        if (SQ_UNLIKELY(ip[0]._arg0 != INS._arg0)) goto fused_result_elsewhere;           \
        SQObjectPtr &t_ = TARGET; /* t takes the result alone */                          \
        ip++;                                                                             \
        SET_INT(t_, fusedresult);                                                         \
        DISPATCH();                                                                       \
    }
    fused_result_elsewhere: {
        SQInteger d_ = ip[0]._arg0;
        if (SQ_LIKELY(!ISREFCOUNTED(sqtype(TARGET)) && !ISREFCOUNTED(sqtype(R(d_))))) {
            // nothing to release: t takes the constant, d the result
            SET_NUMBER_OVER_NUMBER(TARGET, OT_INTEGER, nInteger, arg1);
            SET_NUMBER_OVER_NUMBER(R(d_), OT_INTEGER, nInteger, fusedresult);
            ip++;
            DISPATCH();
        }
        // x still holds its number after the constant's store when that store releases
        // nothing (no hook runs)
        bool overOperand_ = d_ == ip[0]._arg2 && !ISREFCOUNTED(sqtype(TARGET));
        SET_INT(TARGET, arg1);
        ip++;
        if (overOperand_) {
            SET_NUMBER_OVER_NUMBER(R(d_), OT_INTEGER, nInteger, fusedresult);
        } else {
            SET_INT(R(d_), fusedresult);
        }
        DISPATCH();
    }
        OPCODE(ADDI) {
            SQObjectPtr &x = FUSED_OPERAND();
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            FUSED_RESULT((SQUnsignedInteger)_integer(x) + (SQUnsignedInteger)arg1);
        }
        OPCODE(SUBI) {
            SQObjectPtr &x = FUSED_OPERAND();
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            FUSED_RESULT((SQUnsignedInteger)_integer(x) - (SQUnsignedInteger)arg1);
        }
        // One opcode per bitwise op: the op folds into its handler.
#define FUSED_BITWISE(op)                                                \
    {                                                                    \
        SQObjectPtr &x = FUSED_OPERAND();                                \
        if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;        \
        SQInteger res;                                                   \
        SQIntegerBitwise(op, _integer(x), arg1, res);                    \
        FUSED_RESULT(res);                                               \
    }
        OPCODE(ANDI) FUSED_BITWISE(BW_AND)
        OPCODE(ORI) FUSED_BITWISE(BW_OR)
        OPCODE(XORI) FUSED_BITWISE(BW_XOR)
        OPCODE(SHLI) FUSED_BITWISE(BW_SHIFTL)
        OPCODE(SHRI) FUSED_BITWISE(BW_SHIFTR)
        OPCODE(USHRI) FUSED_BITWISE(BW_USHIFTR)
#undef FUSED_BITWISE
        OPCODE(MULI) {
            SQObjectPtr &x = FUSED_OPERAND();
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            FUSED_RESULT((SQUnsignedInteger)_integer(x) * (SQUnsignedInteger)arg1);
        }
        OPCODE(DIVI) {
            SQObjectPtr &x = FUSED_OPERAND();
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            SQInteger i1 = _integer(x), k = arg1;
            if (k > 0 && (k & (k - 1)) == 0) {
                // By a power of two: a shift, rounding toward zero as the division does.
                SQInteger bias = (SQInteger)((SQUnsignedInteger)(i1 >> 31) & (SQUnsignedInteger)(k - 1));
                FUSED_RESULT((SQInteger)((SQUnsignedInteger)i1 + (SQUnsignedInteger)bias) >> __builtin_ctz((unsigned)k));
            }
            FUSED_RESULT(k == -1 ? (SQInteger)(0u - (SQUnsignedInteger)i1) : i1 / k);  // INT_MIN / -1 wraps
        }
#undef FUSED_RESULT
        OPCODE(CMPI) {
            SQObjectPtr &x = FUSED_OPERAND();
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            SET_BOOL(TARGET, CompareIntegers(ip[0]._arg3, _integer(x), arg1));
            ip++;
            DISPATCH();
        }
        OPCODE(CMPIJZ) {
            SQObjectPtr &x = FUSED_OPERAND(), &t = TARGET;
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            bool c = CompareIntegers(ip[0]._arg3, _integer(x), arg1);
            SET_BOOL(t, c);
            if (c) {
                ip += 2;
                DISPATCH();
            }
            ip += (ptrdiff_t)ip[1]._arg1 + 2;  // widened first: the add folds into the address
            DISPATCH();
        }
        OPCODE(CMPIJNZ) {
            SQObjectPtr &x = FUSED_OPERAND(), &t = TARGET;
            if (SQ_UNLIKELY(sqtype(x) != OT_INTEGER)) goto L_LOADINT;
            bool c = CompareIntegers(ip[0]._arg3, _integer(x), arg1);
            SET_BOOL(t, c);
            if (TAKEN(c)) {
                ip += (ptrdiff_t)ip[1]._arg1 + 2;
                DISPATCH();
            }
            if (c) STOPPED_JUMP(2, ip[1]._arg1);
            ip += 2;
            DISPATCH();
        }
#undef FUSED_OPERAND
        // "CMP t, y, x" and the jump testing t.
#define CMP_JUMP(jumpIfTrue)                                                      \
    {                                                                             \
        SQObjectPtr &l = R(arg2), &r = R(arg1), &t = TARGET;                      \
        if (SQ_UNLIKELY((sqtype(l) | sqtype(r)) != OT_INTEGER)) goto L_CMP;       \
        bool c = CompareIntegers(arg3, _integer(l), _integer(r));                 \
        SET_BOOL(t, c);                                                           \
        if (TAKEN(c == (jumpIfTrue))) {                                           \
            ip += (ptrdiff_t)ip[0]._arg1 + 1;                                     \
            DISPATCH();                                                           \
        }                                                                         \
        if (c == (jumpIfTrue)) STOPPED_JUMP(1, ip[0]._arg1);                      \
        ip++;                                                                     \
        DISPATCH();                                                               \
    }
        OPCODE(CMPJZ) CMP_JUMP(false)
        OPCODE(CMPJNZ) CMP_JUMP(true)
#undef CMP_JUMP
        // ---- other loads and moves
        OPCODE(LOADFLOAT) {
            SQFloat f;
            SQInt32 bits = INS._arg1;
            std::memcpy(&f, &bits, sizeof(f));
            SET_FLOAT(TARGET, f);
            DISPATCH();
        }
        OPCODE(LOADBOOL) {
            SET_BOOL(TARGET, arg1 != 0);
            DISPATCH();
        }
        OPCODE(LOADROOT) {
            ASSIGN(TARGET, _roottable);
            DISPATCH();
        }
        OPCODE(MOVE) {
            ASSIGN(TARGET, R(arg1));
            DISPATCH();
        }
        OPCODE(MOVE2) {
            ASSIGN(TARGET, R(arg1));
            ip++;
            ASSIGN(TARGET, R(arg1));
            DISPATCH();
        }
        OPCODE(MOVERET) {
            ASSIGN(TARGET, R(arg1));
            ip++;
            goto L_RETURN;
        }
        // ---- slots: a key a table or instance already has, an index inside an array
        OPCODE(GETK) {
            const SQObject *slot = ReadSlot(R(arg2), lits[arg1], nullptr, &MemberCacheAt(ip));
            if (SQ_UNLIKELY(!slot)) GENERAL();
            STORE_FETCHED(TARGET, *slot);
            DISPATCH();
        }
        // "LOAD t, K; GET d, o, t": a member read by name. The name goes to t first, as the
        // value it replaces may be all that keeps a weakly referenced member alive; a value
        // without a reference keeps nothing, and when d is t the member read overwrites the
        // name at once: t then takes the member alone.
        OPCODE(LOADGET) {
            if ((ip[0]._arg0 != INS._arg0 || ISREFCOUNTED(sqtype(TARGET))) &&
                (_rawval(TARGET) != _rawval(lits[arg1]) || sqtype(TARGET) != sqtype(lits[arg1])))
                ASSIGN(TARGET, lits[arg1]);  // mostly the name already, from the last pass
            const SQObject *slot = ReadSlot(R(ip[0]._arg1), lits[arg1], nullptr, &MemberCacheAt(ip));
            if (SQ_UNLIKELY(!slot)) goto L_LOAD;
            ip++;
            STORE_FETCHED(R(ip[-1]._arg0), *slot);
            DISPATCH();
        }
        OPCODE(GET) {
            SQObjectPtr &o = R(arg1);
            SQObjectPtr &key = R(arg2);
            const SQObject *slot;
            if (sqtype(o) == OT_ARRAY) {
                slot = nullptr;
                if (sqtype(key) == OT_INTEGER && _integer(key) >= 0 && _integer(key) < _array(o)->Size())
                    slot = &sq_realval(_array(o)->_values[(size_t)_integer(key)]);
            } else {
                slot = ReadSlot(o, key);
            }
            if (SQ_UNLIKELY(!slot)) GENERAL();
            STORE_FETCHED(TARGET, *slot);
            DISPATCH();
        }
        OPCODE(SET) {
            SQObjectPtr &o = R(arg1);
            SQObjectPtr &key = R(arg2);
            SQObjectPtr *slot = nullptr;
            switch (sqtype(o)) {
            case OT_ARRAY:
                if (sqtype(key) == OT_INTEGER && _integer(key) >= 0 && _integer(key) < _array(o)->Size())
                    slot = &_array(o)->_values[(size_t)_integer(key)];
                break;
            case OT_INSTANCE: {
                bool isfield = false;
                slot = _instance(o)->GetMemberSlot(key, isfield);
                if (!isfield) slot = nullptr;
                break;
            }
            case OT_TABLE: slot = _table(o)->GetSlot(key); break;
            default: break;
            }
            if (SQ_UNLIKELY(!slot)) GENERAL();
            ASSIGN(*slot, R(arg3));
            if (arg0 != SQ_NO_TARGET) ASSIGN(TARGET, R(arg3));
            DISPATCH();
        }
        // ---- calls: the callee and `this` fetched together, then a plain script-to-script call
    // The stores of a fetched callee: `this` first, as the target may be the object's register;
    // what the two stores free is released once both are done, since a release hook may change
    // the slot's table. otype and ovalue are the object's.
#define PREPCALL_STORE(callee, otype, ovalue)                                                        \
    {                                                                                                \
        SQObject &self_ = R(arg3);                                                                   \
        SQRefCounted *deadthis = nullptr;                                                            \
        if (_rawval(self_) != (ovalue).raw || sqtype(self_) != (otype)) { /* mostly this already */ \
            SQObject this_;                                                                          \
            this_._type = (otype);                                                                   \
            this_._unVal = (ovalue);                                                                 \
            deadthis = AssignRaw(self_, this_);                                                      \
        }                                                                                            \
        SQRefCounted *deadtarget = MoveRaw(TARGET, (callee));                                        \
        RELEASE_DEAD(deadthis);                                                                      \
        RELEASE_DEAD(deadtarget);                                                                    \
        DISPATCH();                                                                                  \
    }
    // A function found by name in a table, its node remembered by the slot cache, or a method of
    // an instance, remembered by the instruction's member cache, runs in line; anything else (a
    // miss, a field, a value that is no function) goes to prepcall_general, which reads its
    // operands anew: the values of this path then stay in registers.
#define PREPCALL_FUNCTION(slot, otype, ovalue)                                                       \
    {                                                                                                \
        SQObject callee = *(slot);                                                                   \
        if (SQ_UNLIKELY(!(sqtype(callee) & (_RT_CLOSURE | _RT_NATIVECLOSURE)))) goto prepcall_general; \
        callee._unVal.pRefCounted->_uiRef++;                                                         \
        PREPCALL_STORE(callee, otype, ovalue);                                                       \
    }
#define PREPCALL_WITH_KEY(key)                                                                       \
    {                                                                                                \
        const SQObject &o = R(arg2);                                                                 \
        if (SQ_UNLIKELY(sqtype(key) != OT_STRING)) goto prepcall_general;                            \
        SQObjectValue ovalue = o._unVal;                                                             \
        if (SQ_LIKELY(sqtype(o) == OT_TABLE)) {                                                      \
            const SQObject *slot = ovalue.pTable->CachedSlot(key, callcache);                        \
            if (SQ_UNLIKELY(!slot)) goto prepcall_general;                                           \
            PREPCALL_FUNCTION(slot, OT_TABLE, ovalue);                                               \
        }                                                                                            \
        if (SQ_UNLIKELY(sqtype(o) != OT_INSTANCE)) goto prepcall_general;                            \
        const SQObject *slot = ovalue.pInstance->CachedMethodSlot(key, MemberCacheAt(ip));           \
        if (SQ_UNLIKELY(!slot)) goto prepcall_general;                                               \
        PREPCALL_FUNCTION(slot, OT_INSTANCE, ovalue);                                                \
    }
        OPCODE(PREPCALL) PREPCALL_WITH_KEY(R(arg1))
        OPCODE(PREPCALLK) PREPCALL_WITH_KEY(lits[arg1])
#undef PREPCALL_WITH_KEY
#undef PREPCALL_FUNCTION
    // A method or function fetched from an instance or a table, or a default delegate's
    // function for a value without a slot of that name, with the object as this.
    prepcall_general: {
        const SQObjectPtr &key = INS.op == OP_PREPCALL ? R(arg1) : lits[arg1];
        SQObjectPtr &o = R(arg2);
        const SQObject *slot = ReadSlot(o, key, &callcache, &MemberCacheAt(ip));
        if (SQ_UNLIKELY(!slot)) goto prepcall_default_delegate;
        SQObject callee = *slot;
        if (ISREFCOUNTED(sqtype(callee))) callee._unVal.pRefCounted->_uiRef++;
        SQObjectValue ovalue = o._unVal;
        PREPCALL_STORE(callee, sqtype(o), ovalue);
    }
#undef PREPCALL_STORE
    // PREPCALL or PREPCALLK whose object has no slot of the name: its default delegate's
    // function, when it has one, as the callee. A short form (SQFastNative) called right after
    // with `this` alone (`s.len()`) runs here, the call's checks passed, with no frame: `this`
    // and the result go where the call leaves them.
    prepcall_default_delegate: {
        // CALLLEN and CALLAPPEND come here too: their key is a literal.
        const SQObjectPtr &key = INS.op == OP_PREPCALL ? R(arg1) : lits[arg1];
        const SQObject *slot = ReadDefaultDelegateSlot(_ss(this), R(arg2), key);
        if (!slot) GENERAL();
        // temp_reg takes the callee, as Get leaves it: the value it held before may go now.
        SET_TEMP_REG(*slot);
        SQObject callee = temp_reg;
        SQObjectPtr &o = R(arg2);
        const SQInstruction &call = ip[0];
        if (sqtype(callee) == OT_NATIVECLOSURE && SQBaseOpcode(call.op) == OP_CALL &&
            call._arg0 == INS._arg0 && call._arg1 == INS._arg0 && call._arg2 == INS._arg3 && call._arg3 == 1) {
            SQNativeClosure *native = _nativeclosure(callee);
            if ((sqtype(o) & native->_fastmask) && native->_plainargs == 1 && sqtype(_lasterror) == OT_NULL &&
                FramelessCallFits(_stackbase + arg3)) {
                SQObject result;
                SYNC_OUT();
                if (native->_fast(&o, result)) {
                    SQRefCounted *deadthis = nullptr;
                    if (_rawval(R(arg3)) != _rawval(o) || sqtype(R(arg3)) != sqtype(o))
                        deadthis = AssignRaw(R(arg3), o);
                    SQRefCounted *deadtarget = MoveRaw(TARGET, result);
                    ip++;
                    RELEASE_DEAD(deadthis);
                    RELEASE_DEAD(deadtarget);
                    DISPATCH();
                }
            }
        }
        if (ISREFCOUNTED(sqtype(callee))) callee._unVal.pRefCounted->_uiRef++;
        SQRefCounted *deadthis = nullptr;
        if (_rawval(R(arg3)) != _rawval(o) || sqtype(R(arg3)) != sqtype(o)) deadthis = AssignRaw(R(arg3), o);
        SQRefCounted *deadtarget = MoveRaw(TARGET, callee);
        RELEASE_DEAD(deadthis);
        RELEASE_DEAD(deadtarget);
        DISPATCH();
    }
    // A tail call through StartCall, with its arguments in place; the reference held on the
    // callee goes after it.
#define TAILCALL_START(callee)                                                 \
    {                                                                          \
        SYNC_OUT();                                                            \
        bool started = StartCall(callee, ci->_target, arg3, _stackbase, true); \
        if (--(callee)->_uiRef == 0) (callee)->Release();                      \
        if (!started) SQ_THROW();                                              \
        SYNC_IN();                                                             \
        DISPATCH();                                                            \
    }
    // A tail call as ExecuteOp makes it, step by step, with the plain frame reuse of StartCall
    // inline. The callee is held across the argument copies.
    tailcall_general: {
        SQObjectPtr &clo = R(arg1);
        if (SQ_UNLIKELY(sqtype(clo) != OT_CLOSURE || _closure(clo)->Proto()->_bgenerator || ci->_etraps != 0))
            GENERAL();
        CHECK_STOP();
        SQClosure *callee = _closure(clo);
        callee->_uiRef++;
        if (_openouters) {
            SYNC_OUT();
            CloseOuters(&_stack[(size_t)_stackbase]);
            SYNC_IN();
        }
        for (SQInteger i = 0; i < arg3; i++) ASSIGN(R(i), R(arg2 + i));
        SQFunctionProto *func = callee->Proto();
        SQInteger newtop = _stackbase + func->_stacksize;
        if (SQ_UNLIKELY(func->_plaincallargs != arg3 || sqtype(callee->_env) != OT_NULL ||
                        sqtype(_debughook) != OT_NULL ||
                        newtop + SQ_MIN_STACK_OVERHEAD > (SQInteger)_stack.size()))
            TAILCALL_START(callee);
        ci->_ncalls++;
        SQObject held;
        held._type = OT_CLOSURE;
        held._unVal.raw = 0;
        held._unVal.pClosure = callee;
        RELEASE_DEAD(MoveRaw(ci->_closure, held));
        ci->_literals = func->_literals.data();
        ci->_ip = func->_instructions.data();
        _top = newtop;
        SYNC_IN();
        DISPATCH();
    }
    // "PREPCALLK t, "len", o, u; CALL t, t, u, 1" (CALLLEN) and "PREPCALLK t, "append" or
    // "push", o, u; MOVE u+1, x; CALL t, t, u, 2" (CALLAPPEND) on a value with no slot of the
    // name: the default delegate's built-in function, run at once where its checks pass. The
    // fetch's stores come first, as PREPCALLK makes them (temp_reg, `this`, the callee); when
    // they free an object, whose release may run code, the rest runs as written after the
    // release, from the next instruction. Else the call's work follows, and the registers end as
    // after the sequence: `this` in u, the result in t, the argument's register null. A value
    // that needs more (a slot of the name, a delegate, another function in the default delegate,
    // a call the native's checks refuse) runs the sequence as written from the start.
    // A string's release runs no code: one may go at any time.
#define FREES_QUIETLY(v) (!ISREFCOUNTED(sqtype(v)) || sqtype(v) == OT_STRING || (v)._unVal.pRefCounted->_uiRef > 1)
#define SHORT_CALL_READY(native)                                                                    \
    ((native) && sqtype(_lasterror) == OT_NULL &&                                                   \
     (temp_reg._unVal.pNativeClosure == (native) || FREES_QUIETLY(temp_reg)) && FramelessCallFits(_stackbase + arg3))
    // The fetch's stores, with value in the callee's register; when they free an object whose
    // release may run code, the callee instead, as PREPCALLK leaves it, and the rest as written.
#define SHORT_CALL_FETCH(native, value)                                                                     \
    SQObject callee_;                                                                                       \
    callee_._type = OT_NATIVECLOSURE;                                                                       \
    callee_._unVal.pNativeClosure = (native);                                                               \
    SQObject &self_ = R(arg3);                                                                              \
    if (SQ_LIKELY(_rawval(temp_reg) == _rawval(callee_) && sqtype(temp_reg) == OT_NATIVECLOSURE &&          \
                  _rawval(self_) == _rawval(o) && sqtype(self_) == sqtype(o) && !ISREFCOUNTED(sqtype(TARGET)))) { \
        /* mostly as the last call left them */                                                             \
        TARGET._type = (value)._type;                                                                       \
        TARGET._unVal = (value)._unVal;                                                                     \
    } else {                                                                                                \
        SET_TEMP_REG(callee_); /* frees at most a string (SHORT_CALL_READY) */                              \
        SQObjectType thistype_ = sqtype(self_), targettype_ = sqtype(TARGET);                               \
        SQRefCounted *deadthis_ = nullptr;                                                                  \
        if (_rawval(self_) != _rawval(o) || thistype_ != sqtype(o)) deadthis_ = AssignRaw(self_, o);        \
        SQRefCounted *deadtarget_ = MoveRaw(TARGET, (value));                                               \
        if (SQ_UNLIKELY((deadthis_ && thistype_ != OT_STRING) || (deadtarget_ && targettype_ != OT_STRING))) { \
            AssignRaw(TARGET, callee_);                                                                     \
            RELEASE_DEAD(deadthis_);                                                                        \
            RELEASE_DEAD(deadtarget_);                                                                      \
            DISPATCH();                                                                                     \
        }                                                                                                   \
        RELEASE_DEAD(deadthis_);                                                                            \
        RELEASE_DEAD(deadtarget_);                                                                          \
    }
        OPCODE(CALLLEN) {
            SQObjectPtr &o = R(arg2);
            SQSharedState *ss = _ss(this);
            const SQObjectPtr *ddel;
            SQInteger len;
            if (SQ_LIKELY(sqtype(o) == OT_STRING)) {
                ddel = &ss->_string_default_delegate;
                len = _string(o)->_len;
            } else if (sqtype(o) == OT_ARRAY) {
                ddel = &ss->_array_default_delegate;
                len = _array(o)->Size();
            } else if (sqtype(o) == OT_TABLE && !_table(o)->_delegate && !_table(o)->GetSlot(lits[arg1])) {
                ddel = &ss->_table_default_delegate;
                len = _table(o)->CountUsed();
            } else {
                goto L_PREPCALLK;
            }
            SQNativeClosure *native = BuiltinShortCallee(*ddel, lits[arg1], sqtype(o), SQFastLen, 1);
            if (SQ_UNLIKELY(!SHORT_CALL_READY(native))) goto L_PREPCALLK;
            MAKE_NUMBER(OT_INTEGER, nInteger, len)
            SHORT_CALL_FETCH(native, n_)
            ip++;
            DISPATCH();
        }
        OPCODE(CALLAPPEND) {
            SQObjectPtr &o = R(arg2);
            if (SQ_UNLIKELY(sqtype(o) != OT_ARRAY)) goto L_PREPCALLK;
            SQObjectPtrVec &values = _array(o)->_values;
            SQNativeClosure *native = BuiltinShortCallee(_ss(this)->_array_default_delegate, lits[arg1], OT_ARRAY,
                                                         SQFastAppend, 2);
            // The argument's register takes the value for no longer than the call: it ends null.
            // What it holds must go with no code run; else the fetch, the move and the call run
            // as written.
            SQObjectPtr &argreg = R(arg3 + 1);
            // With room the append allocates nothing: it cannot fail.
            if (SQ_UNLIKELY(!SHORT_CALL_READY(native) || values.size() == values.capacity() ||
                            (SQInteger)values.size() >= SQ_MAX_LENGTH || !FREES_QUIETLY(argreg)))
                goto L_PREPCALLK;
            SQObject none;
            sq_makenull(none);
            SHORT_CALL_FETCH(native, none)
            values.push_back(R(ip[0]._arg1));
            ip += 2;
            RELEASE_DEAD(MoveRaw(argreg, none));
            DISPATCH();
        }
#undef SHORT_CALL_FETCH
#undef SHORT_CALL_READY
#undef FREES_QUIETLY
    // A call of a script function; heldFromTarget tells that the result goes to the callee's
    // own register, below the arguments (CALLT), whose reference the frame record then takes
    // (HoldCallee). Any other callee goes to call_other.
#define CALL_SCRIPT(heldFromTarget)                                                                     \
    {                                                                                                   \
        SQObjectPtr &clo = R(arg1);                                                                     \
        if (SQ_UNLIKELY(sqtype(clo) != OT_CLOSURE)) goto call_other;                                    \
        SQClosure *callee = _closure(clo);                                                              \
        SQFunctionProto *func = callee->Proto();                                                        \
        SQObjectPtr *newstk = stk + arg2;                                                               \
        /* The common script-to-script call: exact arguments, nothing to bind, room ready (told         \
           by addresses), no debug hook to hear it and no stop asked for (the general call              \
           raises it). */                                                                               \
        if (SQ_UNLIKELY(func->_plaincallargs != arg3 || sqtype(callee->_env) != OT_NULL ||              \
                        HOOK_OR_STOP() || _callsstacksize >= _plainframes ||                            \
                        (uintptr_t)newstk + (size_t)(func->_stacksize + SQ_MIN_STACK_OVERHEAD) *        \
                                sizeof(SQObjectPtr) > (uintptr_t)(_stack.data() + _stack.size())))     \
            GENERAL();                                                                                  \
        SQInteger newbase = _stackbase + arg2;                                                          \
        SQInteger newtop = newbase + func->_stacksize;                                                  \
        SYNC_OUT();                                                                                     \
        SQCallInfo *nci = &_callsstack[(size_t)_callsstacksize++];                                      \
        nci->_prevstkbase = (SQInt32)arg2;                                                              \
        nci->_prevtop = (SQInt32)(_top - _stackbase);                                                   \
        nci->ClearReturnWord();                                                                         \
        nci->_ncalls = 1;                                                                               \
        nci->_generator = nullptr;                                                                      \
        nci->_target = (SQInt32)arg0;                                                                   \
        HoldCallee(nci->_closure, clo, OT_CLOSURE, callee, (heldFromTarget));                           \
        nci->_literals = func->_literals.data();                                                        \
        nci->_ip = func->_instructions.data();                                                          \
        ci = nci;                                                                                       \
        _stackbase = newbase;                                                                           \
        _top = newtop;                                                                                  \
        ip = nci->_ip;                                                                                  \
        stk = newstk;                                                                                   \
        lits = nci->_literals;                                                                          \
        DISPATCH();                                                                                     \
    }
        OPCODE(CALL) CALL_SCRIPT(arg0 == arg1 && arg1 < arg2)
        OPCODE(CALLT) CALL_SCRIPT(true)
#undef CALL_SCRIPT
    // A call of anything but a script function (CALL or CALLT).
    call_other: {
        SQObjectPtr &clo = R(arg1);
        if (sqtype(clo) != OT_NATIVECLOSURE) GENERAL();
        SQNativeClosure *native = _nativeclosure(clo);
        // A short form (a default delegate's len or append), where the native's checks
        // would pass it, runs with no frame: the result straight into the target.
        if (SQ_UNLIKELY(native->_fastmask != 0) && (sqtype(R(arg2)) & native->_fastmask) &&
            native->_plainargs == arg3 && FramelessCallFits(_stackbase + arg2)) {
            SYNC_OUT();  // running out of memory raises here
            if (SQ_UNLIKELY(sqtype(_lasterror) != OT_NULL)) {  // as RunNative
                _lasterror.Null();
                SYNC_IN();
            }
            SQObject result;
            if (native->_fast(&R(arg2), result)) {
                RELEASE_DEAD(MoveRaw(R(arg0), result));
                DISPATCH();
            }
        }
        SQInteger nativebase = _stackbase + arg2;
        if (SQ_LIKELY(NativeCallIsPlain(native, arg3, nativebase))) {
            // CallNative's common case, with the result moved straight into the target.
            SYNC_OUT();
            const SQInteger callerbase = _stackbase, callertop = _top;
            PushCallInfo(nativebase);
            _stackbase = nativebase;
            _top = nativebase + arg3;
            HoldCallee(ci->_closure, clo, OT_NATIVECLOSURE, native, arg0 == arg1 && arg1 < arg2);
            SQInteger ret = RunNative(native);
            if (SQ_LIKELY(ret >= 0)) {
                NativeReturn back = LeaveNative(ret, callerbase, callertop);
                // Only the registers may have moved: ip and the literals are the caller's.
                stk = _stack.data() + callerbase;
                SQObject result;
                result._type = back.type;
                result._unVal = back.value;
                SQRefCounted *dead = MoveRaw(R(arg0), result);
                RELEASE_DEAD(back.deadcallee);
                RELEASE_DEAD(dead);
                DISPATCH();
            }
            SQObjectPtr failed;
            bool suspend = false;
            if (!FinishNative(ret, failed, suspend)) SQ_THROW();
            MarkSuspended(arg0, traps);
            outres = failed;
            return true;
        }
        // A native function: as ExecuteOp calls it, without its dispatch.
        SYNC_OUT();
        bool called;
        {
            // The native's frame holds the closure while it runs.
            SQObjectPtr ret;
            bool suspend;
            called = CallNative(_nativeclosure(clo), arg3, _stackbase + arg2, ret, suspend);
            if (called && suspend) {
                MarkSuspended(arg0, traps);
                outres = ret;
                return true;
            }
            if (called) STK(arg0) = ret;
        }
        if (!called) SQ_THROW();
        SYNC_IN();
        DISPATCH();
    }
        // A tail call to a script function that reuses the frame as it is: nothing to bind, room
        // ready, no debug hook, no stop asked for. The callee is held across the argument copies,
        // which skip a value the register holds already (mostly `this`). Code that runs on the
        // way (a release, of a copy's old value or when the frame's outers close) may set a debug
        // hook: the copies after it go one by one (tailcall_copy_rest) and the hook is looked at again.
        OPCODE(TAILCALL) {
            SQObjectPtr &clo = R(arg1);
            if (SQ_UNLIKELY(sqtype(clo) != OT_CLOSURE)) goto tailcall_general;
            SQClosure *callee = _closure(clo);
            {
                SQFunctionProto *func = callee->Proto();
                // As addresses: the room the frame needs past the registers' base, against the
                // stack's end.
                const uintptr_t needed = reinterpret_cast<uintptr_t>(stk) +
                                         (size_t)func->_stacksize * sizeof(SQObjectPtr) +
                                         SQ_MIN_STACK_OVERHEAD * sizeof(SQObjectPtr);
                if (SQ_UNLIKELY(func->_plaincallargs != arg3 || ci->_etraps != 0 ||
                                sqtype(callee->_env) != OT_NULL || HOOK_OR_STOP() ||
                                needed > reinterpret_cast<uintptr_t>(_stack.data() + _stack.size())))
                    goto tailcall_general;
            }
            callee->_uiRef++;
            SQInteger copied = 0;  // the copies made when code ran
            if (SQ_UNLIKELY(_openouters != nullptr)) {
                SYNC_OUT();
                CloseOuters(&_stack[(size_t)_stackbase]);
                SYNC_IN();
                goto tailcall_copy_rest;
            }
            {
                SQObjectPtr *to = stk, *const end = stk + arg3;
                const SQInteger from = arg2;  // to[from] is copied to *to
                if (to != end && sqtype(to[0]) == sqtype(to[from]) && _rawval(to[0]) == _rawval(to[from]))
                    ++to;  // `this`, mostly in its place from the last call already
                for (; to != end; ++to) {
                    SQRefCounted *dead = AssignRaw(*to, to[from]);
                    if (SQ_UNLIKELY(dead != nullptr)) {
                        copied = to - stk + 1;
                        SYNC_OUT();
                        dead->Release();
                        SYNC_IN();
                        goto tailcall_copy_rest;
                    }
                }
            }
        tailcall_reuse: {
            ci->_ncalls++;
            SQObject held;
            held._type = OT_CLOSURE;
            held._unVal.raw = 0;
            held._unVal.pClosure = callee;
            RELEASE_DEAD(MoveRaw(ci->_closure, held));  // the registers stay where they are
            SQFunctionProto *func = callee->Proto();
            ci->_literals = func->_literals.data();
            ci->_ip = func->_instructions.data();
            ip = ci->_ip;
            lits = ci->_literals;
            _top = _stackbase + func->_stacksize;
            DISPATCH();
        }
        tailcall_copy_rest:
            for (; copied < arg3; copied++) ASSIGN(R(copied), R(arg2 + copied));
            if (SQ_UNLIKELY(sqtype(_debughook) != OT_NULL)) TAILCALL_START(callee);
            goto tailcall_reuse;
        }
#undef TAILCALL_START
        OPCODE(LOADNULLS) {
            for (SQInteger n = 0; n < arg1; n++) {
                SQObject nul;
                sq_makenull(nul);
                RELEASE_DEAD(MoveRaw(R(arg0 + n), nul));
            }
            DISPATCH();
        }
        // ---- tables: a new one, and a new slot in a table without a delegate (no _newslot)
        OPCODE(NEWTABLE) {
            SYNC_OUT();
            SQObject t;
            t._type = OT_TABLE;
            t._unVal.raw = 0;
            t._unVal.pTable = SQTable::Create(_ss(this), arg1);
            t._unVal.pTable->_uiRef++;
            RELEASE_DEAD(MoveRaw(TARGET, t));
            DISPATCH();
        }
        OPCODE(NEWSLOT) {
            if (SQ_UNLIKELY(sqtype(R(arg1)) != OT_TABLE || _table(R(arg1))->_delegate || sqtype(R(arg2)) == OT_NULL))
                GENERAL();
            SYNC_OUT();
            {
                // Held as SQVM::NewSlot holds them: the value a new slot replaces may be the last
                // reference to an object whose release runs any code.
                SQObjectPtr self = R(arg1), key = R(arg2), val = R(arg3);
                _table(self)->NewSlot(key, val);
                if (arg0 != SQ_NO_TARGET) STK(arg0) = STK(arg3);
            }
            SYNC_IN();
            DISPATCH();
        }
        // A string chain's operand: anything but a table, userdata or instance has its text made by
        // the join.
        OPCODE(STRPART) {
            if (SQ_UNLIKELY(sqtype(R(arg1)) & (_RT_TABLE | _RT_USERDATA | _RT_INSTANCE))) GENERAL();
            if (arg0 != arg1) ASSIGN(TARGET, R(arg1));
            DISPATCH();
        }
        OPCODE(STRJOIN) {
            SQInteger target = arg0, first = arg1, count = arg2;
            bool joined;
            SYNC_OUT();
            {
                SQObjectPtr res;
                joined = JoinTexts(first, count, res);
                if (joined) STK(target) = res;
            }
            if (SQ_UNLIKELY(!joined)) SQ_THROW();
            SYNC_IN();
            DISPATCH();
        }
        // ---- arithmetic and compares on numbers
        // Two floats, two integers (wrapping), or one of each (as floats); anything else is general.
        // A type has one type bit, so the or of two types is OT_FLOAT for two floats only.
#define ARITH(OPER)                                                                                   \
    {                                                                                                 \
        SQObjectPtr &l = R(arg2), &r = R(arg1), &t = TARGET;                                          \
        SQInteger tmask = sqtype(l) | sqtype(r);                                                      \
        if (SQ_LIKELY(tmask == OT_INTEGER)) {                                                         \
            SET_INT(t, (SQUnsignedInteger)_integer(l) OPER (SQUnsignedInteger)_integer(r));           \
            DISPATCH();                                                                               \
        }                                                                                             \
        if (SQ_LIKELY(tmask == OT_FLOAT)) {                                                           \
            SET_FLOAT(t, _float(l) OPER _float(r));                                                   \
            DISPATCH();                                                                               \
        }                                                                                             \
        if (SQ_UNLIKELY(tmask != (OT_FLOAT | OT_INTEGER))) GENERAL();                                 \
        SET_FLOAT(t, tofloat(l) OPER tofloat(r));                                                     \
        DISPATCH();                                                                                   \
    }
        OPCODE(ADD) ARITH(+)
        // "ADD d, y, x" and the step and test after it: two integers go straight on to the step.
#define ADD_THEN(step)                                                                            \
    {                                                                                             \
        SQObjectPtr &l = R(arg2), &r = R(arg1), &t = TARGET;                                      \
        if (SQ_UNLIKELY((sqtype(l) | sqtype(r)) != OT_INTEGER)) goto L_ADD;                       \
        SET_INT(t, (SQUnsignedInteger)_integer(l) + (SQUnsignedInteger)_integer(r));              \
        ip++;                                                                                     \
        goto L_##step;                                                                            \
    }
        OPCODE(ADDINCLJNZ) ADD_THEN(INCLJNZ)
        OPCODE(ADDPINCLJNZ) ADD_THEN(PINCLJNZ)
#undef ADD_THEN
        OPCODE(SUB) ARITH(-)
        OPCODE(MUL) ARITH(*)
#undef ARITH
        OPCODE(DIV)
        OPCODE(MOD) {
            SQObjectPtr &l = R(arg2), &r = R(arg1);
            SQInteger tmask = sqtype(l) | sqtype(r);
            if (INS.op == OP_DIV && (tmask == OT_FLOAT || tmask == (OT_FLOAT | OT_INTEGER))) {
                SET_FLOAT_RESULT(tofloat(l) / tofloat(r));
                DISPATCH();
            }
            if (SQ_UNLIKELY((sqtype(l) | sqtype(r)) != OT_INTEGER || _integer(r) == 0)) GENERAL();
            SQInteger i1 = _integer(l), i2 = _integer(r);
            SQInteger res;
            if (INS.op == OP_DIV)
                res = (i2 == -1) ? (SQInteger)(0u - (SQUnsignedInteger)i1) : i1 / i2;  // INT_MIN / -1 wraps
            else
                res = (i2 == -1) ? 0 : i1 % i2;
            SET_INT_RESULT(res);
            DISPATCH();
        }
        OPCODE(BITW) {
            SQObjectPtr &l = R(arg2), &r = R(arg1);
            SQInteger res;
            if (SQ_UNLIKELY((sqtype(l) | sqtype(r)) != OT_INTEGER ||
                            !SQIntegerBitwise(arg3, _integer(l), _integer(r), res)))
                GENERAL();
            SET_INT_RESULT(res);
            DISPATCH();
        }
        OPCODE(EQ)
        OPCODE(NE) {
            const SQObjectPtr &a = R(arg2);
            const SQObjectPtr &b = arg3 ? lits[arg1] : R(arg1);
            bool res;
            IsEqual(a, b, res);
            SET_COND(INS.op == OP_EQ ? res : !res);
        }
        OPCODE(CMP) {
            SQObjectPtr &l = R(arg2), &r = R(arg1);
            if (arg3 == CMP_3W) {  // `<=>`, mostly a sort's compare: as ObjCmp orders two numbers or strings
                SQInteger order;
                if (SQ_UNLIKELY(!ObjCmpPlain(l, r, order))) GENERAL();
                SET_INT(TARGET, order);
                DISPATCH();
            }
            if (SQ_UNLIKELY(!sq_isnumeric(l) || !sq_isnumeric(r))) GENERAL();
            if ((sqtype(l) | sqtype(r)) == OT_INTEGER) {
                SQInteger a = _integer(l), b = _integer(r);
                SET_COND(CompareIntegers(arg3, a, b));
            }
            SET_COND(CmpResult(arg3, CompareNumbers(l, r)));
        }
        OPCODE(AND) {
            if (IsFalse(R(arg2))) {
                SQInteger offset = arg1;
                ASSIGN(TARGET, R(arg2));
                ip += offset;
            }
            DISPATCH();
        }
        OPCODE(OR) {
            if (!IsFalse(R(arg2))) {
                SQInteger offset = arg1;
                ASSIGN(TARGET, R(arg2));
                ip += offset;
            }
            DISPATCH();
        }
        OPCODE(NEG) {
            SQObjectPtr &o = R(arg1);
            if (sqtype(o) == OT_INTEGER) {
                SET_INT(TARGET, 0u - (SQUnsignedInteger)_integer(o));
                DISPATCH();
            }
            if (SQ_UNLIKELY(sqtype(o) != OT_FLOAT)) GENERAL();
            SET_FLOAT(TARGET, -_float(o));
            DISPATCH();
        }
        OPCODE(NOT) {
            SET_BOOL(TARGET, IsFalse(R(arg1)));
            DISPATCH();
        }
        // ---- jumps
        OPCODE(JMP) {
            GOTO_IF_STOPPED(stopflag, jump_stopped);
            ip += arg1;
            DISPATCH();
        }
        // A jump with no test of its own (INS), taken while a stop is asked for.
        jump_stopped: {
            SQInteger off = arg1;
            ip += off;
            if (off < 0) RAISE_STOPPED();
            DISPATCH();
        }
        // A jump that ends on a return, through the other jumps of its chain (all checked when
        // fused): the return runs at once, at its own place.
        OPCODE(JMPRET) {
            ip += arg1;
            while (ip->op != OP_RETURN) ip += 1 + ip->_arg1;
            ip++;
            goto L_RETURN;
        }
        OPCODE(JZ) {
            bool c = IsFalse(R(arg0));
            if (TAKEN(c)) {
                ip += arg1;
                DISPATCH();
            }
            if (c) STOPPED_JUMP(0, arg1);
            DISPATCH();
        }
        OPCODE(JNZ) {
            bool c = !IsFalse(R(arg0));
            if (TAKEN(c)) {
                ip += arg1;
                DISPATCH();
            }
            if (c) STOPPED_JUMP(0, arg1);
            DISPATCH();
        }
        // ---- outer variables, compound assignment and increments
        OPCODE(GETOUTER) {
            SQOuter *otr = _outer(_closure(ci->_closure)->OuterAt((size_t)arg1));
            ASSIGN(TARGET, *(otr->_valptr));
            DISPATCH();
        }
        OPCODE(SETOUTER) {
            SQOuter *otr = _outer(_closure(ci->_closure)->OuterAt((size_t)arg1));
            ASSIGN(*(otr->_valptr), R(arg2));
            // The target is mostly the value's own register (a compound assignment's result).
            if (arg0 != SQ_NO_TARGET && arg0 != arg2) ASSIGN(TARGET, R(arg2));
            DISPATCH();
        }
        OPCODE(COMPARITH) {
            // A field or table slot holding a number, changed by a number: no call can happen.
            SQInteger selfidx = (SQInteger)(((SQUnsignedInteger)arg1 & 0xFFFF0000) >> 16);
            SQObjectPtr &self = R(selfidx);
            SQObjectPtr &operand = R(arg1 & 0x0000FFFF);
            SQInteger op = arg3;
            SQObjectPtr *slot = nullptr;
            if (sqtype(self) == OT_INSTANCE) {
                bool isfield = false;
                slot = _instance(self)->GetMemberSlot(R(arg2), isfield, MemberCacheAt(ip));
                if (!isfield) slot = nullptr;
            } else if (sqtype(self) == OT_TABLE) {
                slot = _table(self)->GetSlot(R(arg2));
            }
            if (SQ_UNLIKELY(!slot || (op != '+' && op != '-' && op != '*'))) GENERAL();
            SQInteger tmask = sqtype(*slot) | sqtype(operand);
            if (SQ_LIKELY(tmask == OT_INTEGER)) {
                SQUnsignedInteger a = (SQUnsignedInteger)_integer(*slot);
                SQUnsignedInteger b = (SQUnsignedInteger)_integer(operand);
                SQInteger res = (SQInteger)(op == '+' ? a + b : (op == '-' ? a - b : a * b));
                StoreInteger(*slot, res);
                SET_INT(TARGET, res);
                DISPATCH();
            }
            if (SQ_UNLIKELY(tmask != OT_FLOAT && tmask != (OT_FLOAT | OT_INTEGER))) GENERAL();
            SQFloat a = tofloat(*slot), b = tofloat(operand);
            SQFloat res = op == '+' ? a + b : (op == '-' ? a - b : a * b);
            StoreFloat(*slot, res);
            SET_FLOAT(TARGET, res);
            DISPATCH();
        }
        // COMPARITH on a field of an instance holding a number of the operand's type, with its op
        // known: the rest goes through COMPARITH.
#define COMPARITH_FIELD(OPER)                                                                         \
    {                                                                                                 \
        SQObjectPtr &self = R((SQInteger)(((SQUnsignedInteger)arg1 & 0xFFFF0000) >> 16));             \
        if (SQ_UNLIKELY(sqtype(self) != OT_INSTANCE)) goto L_COMPARITH;                              \
        bool isfield = false;                                                                         \
        SQObjectPtr *slot = _instance(self)->GetMemberSlot(R(arg2), isfield, MemberCacheAt(ip));      \
        if (SQ_UNLIKELY(!slot || !isfield)) goto L_COMPARITH;                                         \
        const SQObjectPtr &operand = R(arg1 & 0x0000FFFF);                                            \
        SQInteger tmask = sqtype(*slot) | sqtype(operand);                                            \
        if (SQ_LIKELY(tmask == OT_FLOAT)) {                                                           \
            SQFloat res = _float(*slot) OPER _float(operand);                                         \
            StoreFloat(*slot, res);                                                                   \
            SET_FLOAT(TARGET, res);                                                                   \
            DISPATCH();                                                                               \
        }                                                                                             \
        if (SQ_UNLIKELY(tmask != OT_INTEGER)) goto L_COMPARITH;                                       \
        SQUnsignedInteger a = (SQUnsignedInteger)_integer(*slot), b = (SQUnsignedInteger)_integer(operand); \
        SQInteger res = (SQInteger)(a OPER b);                                                        \
        StoreInteger(*slot, res);                                                                     \
        SET_INT(TARGET, res);                                                                         \
        DISPATCH();                                                                                   \
    }
        OPCODE(COMPADD) COMPARITH_FIELD(+)
        OPCODE(COMPSUB) COMPARITH_FIELD(-)
        OPCODE(COMPMUL) COMPARITH_FIELD(*)
#undef COMPARITH_FIELD
        // The step of an integer counter; postfix leaves the old value in the target.
#define INCL_STEP(postfix)                                                                          \
    {                                                                                               \
        SQObjectPtr &a = R(arg1);                                                                   \
        if (SQ_UNLIKELY(sqtype(a) != OT_INTEGER)) GENERAL();                                        \
        SQInteger old = _integer(a);                                                                \
        SQInteger now = (SQInteger)((SQUnsignedInteger)old + (SQUnsignedInteger)(signed char)arg3); \
        StoreIntegerValue(a, now);                                                                  \
        if (postfix) {                                                                              \
            SET_INT(TARGET, old);                                                                   \
        } else if (arg0 != arg1) {                                                                  \
            SET_INT(TARGET, now);                                                                   \
        }                                                                                           \
    }
        OPCODE(INCL)
        OPCODE(PINCL) {
            INCL_STEP(INS.op == OP_PINCL);  // a fused form gets here only to fail
            DISPATCH();
        }
        // "INCL t, i" or "PINCL t, i", then the test of a loop against a register: the step, and
        // the compare and jump (CMPJZ, CMPJNZ) straight after it, as written.
#define INCL_THEN(postfix, test) \
    {                            \
        INCL_STEP(postfix);      \
        ip++;                    \
        goto L_##test;           \
    }
        OPCODE(INCLCMPJZ) INCL_THEN(false, CMPJZ)
        OPCODE(INCLCMPJNZ) INCL_THEN(false, CMPJNZ)
        OPCODE(PINCLCMPJZ) INCL_THEN(true, CMPJZ)
        OPCODE(PINCLCMPJNZ) INCL_THEN(true, CMPJNZ)
#undef INCL_THEN
        // A for loop's step and test, "PINCL t, i; CMP t, i, x; JNZ t": the counter's old value
        // would only be overwritten in t by the test's result, with nothing run between: while t
        // holds no reference (nothing to release) only the result is written.
        OPCODE(PINCLLOOP) {
            SQObjectPtr &a = R(arg1), &t = TARGET;
            const SQInstruction &cmp = ip[0];
            const SQObjectPtr &x = R(cmp._arg1);
            if (SQ_UNLIKELY((sqtype(a) | sqtype(x)) != OT_INTEGER || ISREFCOUNTED(sqtype(t)))) goto L_PINCLCMPJNZ;
            SQInteger now = (SQInteger)((SQUnsignedInteger)_integer(a) + (SQUnsignedInteger)(signed char)arg3);
            StoreIntegerValue(a, now);
            bool c = CompareIntegers(cmp._arg3, now, _integer(x));
            SET_NUMBER_OVER_NUMBER(t, OT_BOOL, nInteger, (SQInteger)c);
            if (TAKEN(c)) {
                ip += ip[1]._arg1 + 2;
                DISPATCH();
            }
            if (c) STOPPED_JUMP(2, ip[1]._arg1);
            ip += 2;
            DISPATCH();
        }
        // "INCL t, i" or "PINCL t, i", then a jump back to a loop's test.
        OPCODE(INCLJMP)
        OPCODE(PINCLJMP) {
            INCL_STEP(INS.op == OP_PINCLJMP);
            ip++;  // past the jump, which INS now is
            GOTO_IF_STOPPED(stopflag, jump_stopped);
            ip += arg1;
            DISPATCH();
        }
#undef INCL_STEP
        // The step and test of a counting loop: "INCL t, i; LOADINT t, K; CMP t, t, i; JZ t".
        // The step's result and the constant would only be overwritten in t by the test's.
#define INCL_TEST(base, jumpIfTrue)                                                                      \
    {                                                                                                     \
        SQObjectPtr &a = R(arg1);                                                                         \
        if (SQ_UNLIKELY(sqtype(a) != OT_INTEGER)) goto L_##base;                                          \
        SQInteger now = (SQInteger)((SQUnsignedInteger)_integer(a) + (SQUnsignedInteger)(signed char)arg3); \
        StoreIntegerValue(a, now);                                                                        \
        bool c = CompareIntegers(ip[1]._arg3, now, ip[0]._arg1);                                          \
        SET_BOOL(R(ip[0]._arg0), c);                                                                      \
        if (TAKEN(c == (jumpIfTrue))) {                                                                   \
            ip += ip[2]._arg1 + 3;                                                                        \
            DISPATCH();                                                                                   \
        }                                                                                                 \
        if (c == (jumpIfTrue)) STOPPED_JUMP(3, ip[2]._arg1);                                              \
        ip += 3;                                                                                          \
        DISPATCH();                                                                                       \
    }
        OPCODE(INCLJZ) INCL_TEST(INCL, false)
        OPCODE(INCLJNZ) INCL_TEST(INCL, true)
        OPCODE(PINCLJZ) INCL_TEST(PINCL, false)
        OPCODE(PINCLJNZ) INCL_TEST(PINCL, true)
#undef INCL_TEST
        // ---- returns and generators
        // A plain return (no trap open, no generator, no debug hook) runs inline up to the first
        // step that may run code: a release that frees its object, or outers to close. From
        // there on it goes out of line (FinishReturn). The order is LeaveFrame's, then the
        // result's: the callee, the outers, the references in the registers above the caller's
        // top from the top down, then the caller's register (or outres) takes the result.
        OPCODE(RETURN) {
            SQCallInfo *leaving = ci;
            SQInteger tgt = leaving->_target;
            if (SQ_UNLIKELY(!leaving->PlainReturn())) {
                // A root frame returning to a native frame below goes on here; the last frame
                // of the thread goes the general way.
                if (!leaving->RootReturn() || sqtype(_debughook) != OT_NULL || _callsstacksize == 1) GENERAL();
                tgt = kReturnToNative;
            }
            assert(sqtype(_debughook) == OT_NULL);
            SQObject retval;
            if (arg0 != SQ_NO_TARGET) {
                // field by field: a whole copy reads the type's word 8 bytes wide, just after its
                // 4-byte store, which the store cannot forward
                retval._type = sqtype(R(arg1));
                retval._unVal = R(arg1)._unVal;
                if (ISREFCOUNTED(sqtype(retval))) retval._unVal.pRefCounted->_uiRef++;
            } else {
                sq_makenull(retval);
            }
            SQInteger prevstkbase = leaving->_prevstkbase;
            SQInteger prevtop = leaving->_prevtop;
            SQInteger last_top = _top;
            SQInteger callerbase = _stackbase - prevstkbase;
            SQInteger callertop = callerbase + prevtop;
            SQRefCounted *callee = leaving->_closure._unVal.pRefCounted;
            assert(sqtype(leaving->_closure) == OT_CLOSURE);
            sq_makenull(leaving->_closure);
            --_callsstacksize;
            if (SQ_UNLIKELY(--callee->_uiRef == 0 || _openouters != nullptr)) {
                SYNC_OUT();
                if (LeaveFrameAndFinishReturn(this, callee->_uiRef == 0 ? callee : nullptr, _stackbase, last_top,
                                              ReturnRest{retval, tgt, callerbase, callertop, &outres}))
                    goto returned_to_native;
                SYNC_IN();
                DISPATCH();
            }
            _stackbase = callerbase;
            _top = callertop;
            ci = leaving - 1;
            {
                // The registers above the caller's top, from the top down; a few of them by
                // their number, with one test each.
                SQObjectPtr *callerstk = stk - prevstkbase;
                SQObjectPtr *low = callerstk + prevtop;
#define RELEASE_REGISTER(k)                                                                  \
    if (SQ_UNLIKELY(ISREFCOUNTED(sqtype(low[k])))) {                                         \
        SQRefCounted *held = low[k]._unVal.pRefCounted;                                      \
        sq_makenull(low[k]);                                                                 \
        if (SQ_UNLIKELY(--held->_uiRef == 0)) {                                              \
            if (FinishReturn(this, held, callertop + (k), ReturnRest{retval, tgt, 0, 0, &outres})) goto returned_to_native; \
            SYNC_IN();                                                                       \
            DISPATCH();                                                                      \
        }                                                                                    \
    }
                SQInteger count = last_top - callertop;
                switch (count) {
                default:
                    if (count < 0) break;
                    for (SQInteger k = count; k-- > 16;) RELEASE_REGISTER(k)
                    [[fallthrough]];
                case 16: RELEASE_REGISTER(15) [[fallthrough]];
                case 15: RELEASE_REGISTER(14) [[fallthrough]];
                case 14: RELEASE_REGISTER(13) [[fallthrough]];
                case 13: RELEASE_REGISTER(12) [[fallthrough]];
                case 12: RELEASE_REGISTER(11) [[fallthrough]];
                case 11: RELEASE_REGISTER(10) [[fallthrough]];
                case 10: RELEASE_REGISTER(9) [[fallthrough]];
                case 9: RELEASE_REGISTER(8) [[fallthrough]];
                case 8: RELEASE_REGISTER(7) [[fallthrough]];
                case 7: RELEASE_REGISTER(6) [[fallthrough]];
                case 6: RELEASE_REGISTER(5) [[fallthrough]];
                case 5: RELEASE_REGISTER(4) [[fallthrough]];
                case 4: RELEASE_REGISTER(3) [[fallthrough]];
                case 3: RELEASE_REGISTER(2) [[fallthrough]];
                case 2: RELEASE_REGISTER(1) [[fallthrough]];
                case 1: RELEASE_REGISTER(0) [[fallthrough]];
                case 0: break;
                }
#undef RELEASE_REGISTER
                if (SQ_LIKELY(tgt >= 0)) {
                    // SYNC_IN, from what is at hand while no code ran
                    ip = leaving[-1]._ip;
                    lits = leaving[-1]._literals;
                    stk = callerstk;
                    RELEASE_DEAD(MoveRaw(R(tgt), retval));
                    DISPATCH();
                }
            }
            if (tgt == -1) {
                SYNC_IN();
                if (ISREFCOUNTED(sqtype(retval)) && --retval._unVal.pRefCounted->_uiRef == 0)
                    RELEASE_DEAD(retval._unVal.pRefCounted);
                DISPATCH();
            }
            {
                // Back to the native caller of Execute.
                SQObjectType oldType = outres._type;
                SQObjectValue oldVal = outres._unVal;
                outres._type = retval._type;
                outres._unVal = retval._unVal;
                if (ISREFCOUNTED(oldType) && --oldVal.pRefCounted->_uiRef == 0) oldVal.pRefCounted->Release();
            }
        returned_to_native:
            if (repeat && repeat->Next(outres)) {
                // The next call, entered here as call_again would enter it; nothing here
                // allocates, and a call EnterCallAgain cannot make goes through call_again.
                if (_rawval(temp_reg) != _rawval(closure) || sqtype(temp_reg) != sqtype(closure))
                    temp_reg = closure;
                if (EnterCallAgain(_closure(temp_reg), _top - nargs, stackbase)) {
                    ci->_root = true;
                    SYNC_IN();
                    DISPATCH();
                }
                et = ET_CALL_AGAIN;
                goto call_again;
            }
            return true;
        }
        OPCODE(EXISTS) {
            SQObjectPtr &o = R(arg1);
            SET_COND(sqtype(o) == OT_TABLE ? _table(o)->GetSlot(R(arg2)) != nullptr : Exists(o, R(arg2)));
        }
        // The next item of an array: key, value and iterator to R(arg2 ..), or the exit jump.
        OPCODE(FOREACH) {
            SQObjectPtr &cont = R(arg0), &iter = R(arg2 + 2);
            if (SQ_UNLIKELY(sqtype(cont) != OT_ARRAY ||
                            (sqtype(iter) != OT_NULL && sqtype(iter) != OT_INTEGER)))
                GENERAL();
            SQInteger idx = sqtype(iter) == OT_NULL ? 0 : _integer(iter);
            SQArray *arr = _array(cont);
            if (idx < 0 || idx >= arr->Size()) {
                ip += arg1;
                DISPATCH();
            }
            SQObject val = sq_realval(arr->_values[(size_t)idx]);
            if (ISREFCOUNTED(sqtype(val))) val._unVal.pRefCounted->_uiRef++;
            SQInteger kreg = arg2;
            SET_INT(R(kreg), idx);
            RELEASE_DEAD(MoveRaw(R(kreg + 1), val));
            SET_INT(R(kreg + 2), idx + 1);
            ip += 1;
            DISPATCH();
        }
        OPCODE(POSTFOREACH) {
            if (sqtype(R(arg0)) == OT_GENERATOR && _generator(R(arg0))->_state == SQGenerator::eDead)
                ip += (arg1 - 1);
            DISPATCH();
        }
        // `y cmp x ? K1 : K2` into t (see SQ_FUSED_OPCODES), and `... : (y2 cmp x2 ? K2 : K3)`
        // when the second arm is such a select too: the constant and the way on are picked with
        // no branch, then the code goes on where the arm taken ends.
        OPCODE(CMPSEL) {
            SQObjectPtr &l = R(arg2), &r = R(arg1);
            if (SQ_UNLIKELY((sqtype(l) | sqtype(r)) != OT_INTEGER)) goto L_CMP;
            bool c = CompareIntegers(arg3, _integer(l), _integer(r));
            const SQInstruction *second = ip + 3;
            SQInteger k2 = second->_arg1;
            const SQInstruction *after2 = second + 1;
            if (second->op == OP_CMPSEL) {
                SQObjectPtr &l2 = R(second->_arg2), &r2 = R(second->_arg1);
                if (SQ_UNLIKELY((sqtype(l2) | sqtype(r2)) != OT_INTEGER)) {
                    // The second arm runs as written, after the jump to it.
                    if (c) goto L_CMP;
                    SET_BOOL(TARGET, false);
                    ip = second;
                    DISPATCH();
                }
                // As masks and offsets: the compiler would branch on c2, as random as c in a sort.
                SQInteger c2 = CompareIntegers(second->_arg3, _integer(l2), _integer(r2));
                SQInteger k2Mask = -c2;
                k2 = (second[2]._arg1 & k2Mask) | (second[4]._arg1 & ~k2Mask);
                after2 = second + 5 - 2 * c2;
            }
            SQInteger k1 = ip[1]._arg1;
            SET_INT(TARGET, c ? k1 : k2);
            ip = c ? ip + 2 : after2;
            DISPATCH();
        }
        // ---- everything else runs through ExecuteOp
        OPCODE(DMOVE)
        OPCODE(NEWSLOTA)
        OPCODE(DELETE)
        OPCODE(INSTANCEOF)
        OPCODE(BWNOT)
        OPCODE(NEWARRAY)
        OPCODE(APPENDARRAY)
        OPCODE(NEWCLASS)
        OPCODE(INC)
        OPCODE(PINC)
        OPCODE(CLOSURE)
        OPCODE(YIELD)
        OPCODE(RESUME)
        OPCODE(CLONE)
        OPCODE(TYPEOF)
        OPCODE(PUSHTRAP)
        OPCODE(POPTRAP)
        OPCODE(THROW)
        OPCODE(GETBASE)
        OPCODE(CLOSE)
        OPCODE(LINE)
        default: GENERAL();
        }
    }

// ---- the exception path: unwind to the innermost trap of this Execute
exception_trap : {
    SQObjectPtr currerror = _lasterror;
    // While the stop flag is up no trap catches and the handler hears nothing: every call ends.
    const bool stopping = stopflag.load(std::memory_order_relaxed);
    if (!stopping && (_ss(this)->_notifyallexceptions || (!traps && raiseerror))) CallErrorHandler(currerror);
    while (ci) {
        if (ci->_etraps > 0 && !stopping) {
            SQExceptionTrap trap = _etraps.back();
            _etraps.pop_back();
            traps--;
            ci->_etraps--;
            SQInteger last_top = _top;
            ci->_ip = trap._ip;
            _top = trap._stacksize;
            _stackbase = trap._stackbase;
            if (_openouters) CloseOuters(&_stack[(size_t)_top]);
            while (last_top > _top) _stack[(size_t)--last_top].Null();
            _stack[(size_t)(_stackbase + trap._extarget)] = currerror;
            goto exception_restore;
        } else if (sqtype(_debughook) != OT_NULL) {
            for (SQInteger i = 0; i < ci->_ncalls; i++) CallDebugHook('r');
        }
        for (SQInt32 i = 0; i < ci->_etraps; i++) {
            _etraps.pop_back();
            traps--;
        }
        ci->_etraps = 0;
        if (ci->_generator) ci->_generator->Kill();
        bool mustbreak = ci->_root;
        LeaveFrame();
        if (mustbreak) break;
    }
    _lasterror = currerror;
    return false;
}
    } catch (const std::bad_alloc &) {
        RaiseOutOfMemory();
        if (!running) {
            // Setting up the first frame failed: drop what was entered, as a failed call does.
            while (_callsstacksize > prevcss) LeaveFrame();
            if (ci == nullptr && raiseerror) CallErrorHandler(_lasterror);
            return false;
        }
    }
    }
}

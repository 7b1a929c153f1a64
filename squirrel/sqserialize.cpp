// Compiled closures to and from a byte stream (sq_writeclosure / sq_readclosure).
//
// Format, all integers little-endian:
//   the stream tag (SQ_BYTECODE_STREAM_TAG as an u16, the two bytes FA FA that mark a compiled
//   file), "SQZB" magic, u32 format version, u8 sizeof(SQInteger), u8 sizeof(SQFloat), u8 sizeof(SQChar),
//   the function prototype, "TAIL".
// A prototype: source name and name (values), then counted lists of literals, parameters,
// outer variables (u8 kind, i32 source, name), local variable records (name, i32 pos, start, end),
// line records (i32 line, i32 op), default parameter registers (i32), instructions
// (u8 op, u8 arg0, i32 arg1, u8 arg2, u8 arg3) and nested prototypes, then i32 stack size and
// u8 flags (1: generator, 2: variable parameters). A value is a u8 kind (0 null, 1 integer,
// 2 float, 3 bool, 4 string) and its payload (i32; f32 bits; u8; u32 length and bytes).
// Reading checks every count and operand index, so a damaged stream fails instead of running.
#include "squirrel/sqfuncproto.h"
#include "squirrel/sqvm.h"

#include <cstring>

namespace {

// Checked with memcmp right after the two tag bytes; any other four bytes end the read with "bad
// magic".
const unsigned char kMagic[4] = {'S', 'Q', 'Z', 'B'};
const unsigned char kTail[4] = {'T', 'A', 'I', 'L'};
// sq_readclosure refuses a stream whose version field differs from this value.
const SQUnsignedInteger32 kFormatVersion = 1;
// Count rejects any count or string length above 1 << 24 (16777216), whatever list it belongs to.
const SQUnsignedInteger32 kMaxCount = 1u << 24;  // any list longer than this is damage
// Reader::Proto fails once depth passes 200, so a stream nests at most 201 levels of prototypes.
// This also bounds the recursion of Proto through List.
const int kMaxNesting = 200;

// The numeric values are the u8 kind bytes of the stream, so their order is part of the format.
enum ValueKind : unsigned char { VK_NULL = 0, VK_INTEGER, VK_FLOAT, VK_BOOL, VK_STRING };

// Each method returns false after the first failed write, with the error already raised on v.
// Callers chain the calls with && so nothing more is written once one fails.
struct Writer {
    SQVM *v;
    SQWRITEFUNC write;
    SQUserPointer up;
    // A zero length never calls the write function. A write function that returns any count other
    // than n counts as an io error.
    bool Bytes(const void *p, SQInteger n) {
        if (n == 0) return true;
        if (write(up, (SQUserPointer)p, n) != n) {
            v->Raise_Error("io error, write function failure");
            return false;
        }
        return true;
    }
    // Keeps only the low 8 bits of v8.
    bool U8(unsigned v8) {
        unsigned char b = (unsigned char)v8;
        return Bytes(&b, 1);
    }
    // Writes little-endian, lowest byte first: 0x01020304 goes out as 04 03 02 01.
    bool U32(SQUnsignedInteger32 x) {
        unsigned char b[4] = {(unsigned char)x, (unsigned char)(x >> 8), (unsigned char)(x >> 16),
                              (unsigned char)(x >> 24)};
        return Bytes(b, 4);
    }
    // Writes the low 32 bits of x through U32.
    bool I32(SQInteger x) { return U32((SQUnsignedInteger32)x); }
    // Only null, integer, float, bool and string values have a kind. Any other type raises an
    // error naming that type, and the write stops.
    bool Value(const SQObjectPtr &o) {
        switch (sqtype(o)) {
        case OT_NULL: return U8(VK_NULL);
        case OT_INTEGER: return U8(VK_INTEGER) && I32(_integer(o));
        case OT_FLOAT: {
            SQUnsignedInteger32 bits;
            std::memcpy(&bits, &_float(o), 4);
            return U8(VK_FLOAT) && U32(bits);
        }
        // A bool is normalised to a single byte, 0 or 1.
        case OT_BOOL: return U8(VK_BOOL) && U8(_integer(o) ? 1 : 0);
        // A string is written as its u32 length and then its bytes, with no terminator.
        case OT_STRING:
            return U8(VK_STRING) && U32((SQUnsignedInteger32)_string(o)->_len) &&
                   Bytes(_stringval(o), _string(o)->_len);
        default: v->Raise_Error("cannot serialize a %s", GetTypeName(o)); return false;
        }
    }
    // The order of fields here must match Reader::Proto exactly. Nested prototypes are written
    // depth-first, before this prototype's stack size and flags.
    bool Proto(const SQFunctionProto *f) {
        if (!Value(f->_sourcename) || !Value(f->_name)) return false;
        if (!U32((SQUnsignedInteger32)f->_literals.size())) return false;
        for (const auto &o : f->_literals)
            if (!Value(o)) return false;
        if (!U32((SQUnsignedInteger32)f->_parameters.size())) return false;
        for (const auto &o : f->_parameters)
            if (!Value(o)) return false;
        if (!U32((SQUnsignedInteger32)f->_outervalues.size())) return false;
        for (const auto &ov : f->_outervalues)
            if (!U8(ov._type) || !I32(ov._src) || !Value(ov._name)) return false;
        if (!U32((SQUnsignedInteger32)f->_localvarinfos.size())) return false;
        for (const auto &lv : f->_localvarinfos)
            if (!Value(lv._name) || !I32(lv._pos) || !I32(lv._start_op) || !I32(lv._end_op)) return false;
        if (!U32((SQUnsignedInteger32)f->_lineinfos.size())) return false;
        for (const auto &li : f->_lineinfos)
            if (!I32(li._line) || !I32(li._op)) return false;
        if (!U32((SQUnsignedInteger32)f->_defaultparams.size())) return false;
        for (SQInteger d : f->_defaultparams)
            if (!I32(d)) return false;
        if (!U32((SQUnsignedInteger32)f->_instructions.size())) return false;
        // SQBaseOpcode turns each fused opcode back into the base opcode it replaced. The rest of
        // a fused sequence still stands in place, so the stream holds the code as compiled, and
        // Verify rejects any opcode at or above OP_BASECOUNT.
        for (const auto &ins : f->_instructions)
            if (!U8(SQBaseOpcode(ins.op)) || !U8(ins._arg0) || !I32(ins._arg1) || !U8(ins._arg2) || !U8(ins._arg3)) return false;
        if (!U32((SQUnsignedInteger32)f->_functions.size())) return false;
        for (const auto &fn : f->_functions)
            if (!Proto(_funcproto(fn))) return false;
        // Flag bit 1 marks a generator and bit 2 variable parameters; the reader rejects any other
        // bit.
        return I32(f->_stacksize) && U8((f->_bgenerator ? 1 : 0) | (f->_varparams ? 2 : 0));
    }
};

// Mirrors Writer. Every reader returns false after raising exactly one error on v, either through
// Fail or through a short read in Bytes.
struct Reader {
    SQVM *v;
    SQREADFUNC read;
    SQUserPointer up;
    // Returns false so that call sites can write return Fail(...).
    bool Fail(const char *what) {
        v->Raise_Error("invalid bytecode stream: %s", what);
        return false;
    }
    bool Bytes(void *p, SQInteger n) {
        if (n == 0) return true;
        // A read function that delivers fewer than n bytes means the stream ended early.
        if (read(up, p, n) != n) return Fail("unexpected end");
        return true;
    }
    bool U8(unsigned &out) {
        unsigned char b;
        if (!Bytes(&b, 1)) return false;
        out = b;
        return true;
    }
    bool U32(SQUnsignedInteger32 &out) {
        unsigned char b[4];
        if (!Bytes(b, 4)) return false;
        out = (SQUnsignedInteger32)b[0] | ((SQUnsignedInteger32)b[1] << 8) | ((SQUnsignedInteger32)b[2] << 16) |
              ((SQUnsignedInteger32)b[3] << 24);
        return true;
    }
    bool I32(SQInteger &out) {
        SQUnsignedInteger32 u;
        if (!U32(u)) return false;
        // Holds the 32 bits as an unsigned value. Instruction operands get their sign back from
        // the later SQInt32 cast.
        out = (SQInteger)u;
        return true;
    }
    bool Count(SQUnsignedInteger32 &n) {
        if (!U32(n)) return false;
        // This check runs before any allocation that depends on n.
        if (n > kMaxCount) return Fail("count too large");
        return true;
    }
    bool Value(SQObjectPtr &o) {
        unsigned kind;
        if (!U8(kind)) return false;
        switch (kind) {
        case VK_NULL: o.Null(); return true;
        case VK_INTEGER: {
            SQInteger i;
            if (!I32(i)) return false;
            o = i;
            return true;
        }
        case VK_FLOAT: {
            SQUnsignedInteger32 bits;
            if (!U32(bits)) return false;
            SQFloat f;
            std::memcpy(&f, &bits, 4);
            o = f;
            return true;
        }
        case VK_BOOL: {
            unsigned b;
            if (!U8(b)) return false;
            o = b != 0;
            return true;
        }
        // The length goes through Count, so a string is at most 1 << 24 bytes.
        case VK_STRING: {
            SQUnsignedInteger32 len;
            if (!Count(len)) return false;
            // Grown as the bytes arrive, for the same reason as List.
            sqvector<char> text;
            while (text.size() < len) {
                // Reads in chunks of at most 65536 bytes. For len 100000 the loop reads 65536
                // bytes and then 34464.
                size_t have = text.size(), chunk = len - have < 65536 ? len - have : 65536;
                text.resize(have + chunk);
                if (!Bytes(text.data() + have, (SQInteger)chunk)) return false;
            }
            // An empty string passes a literal "" rather than the data pointer of the empty
            // vector.
            o = SQObjectPtr(SQString::Create(_ss(v), len ? text.data() : "", (SQInteger)len));
            return true;
        }
        default: return Fail("unknown value kind");
        }
    }
    // A counted list, read one item at a time: a damaged count runs into the end of the stream
    // instead of allocating room for items that are not there.
    template <typename T, typename ReadItem>
    bool List(sqvector<T> &items, ReadItem readItem) {
        // items is cleared first, so whatever it held before is replaced by the stream's list.
        SQUnsignedInteger32 count;
        if (!Count(count)) return false;
        items.clear();
        // Reserves at most 64 items up front. A count of 1000 reserves 64, and the vector grows
        // only as items actually arrive.
        items.reserve(count < 64 ? count : 64);
        for (SQUnsignedInteger32 i = 0; i < count; i++) {
            // A default item is appended and then filled in place. The read stops at the first
            // item that fails.
            items.emplace_back();
            if (!readItem(items.back())) return false;
        }
        return true;
    }
    // Accepts a string, or null when nullable is set. Source name and function name are nullable;
    // parameter, outer and local names are not.
    bool String(SQObjectPtr &o, bool nullable) {
        if (!Value(o)) return false;
        if (sqtype(o) == OT_STRING || (nullable && sqtype(o) == OT_NULL)) return true;
        return Fail("name expected");
    }
    bool Proto(SQObjectPtr &out, int depth);
};

// Operand checks: every register lies in the frame, every index in its table, every jump lands on an
// instruction. The frame is widened to cover every register the code, its parameters, its named locals
// and the closures it makes name; the compiler's frames already do, so its streams read back unchanged.
bool IsJump(unsigned op) {
    // These opcodes carry a relative jump in arg1, so Verify checks that the target lands inside
    // the code. PUSHTRAP's catch address counts as a jump.
    return op == OP_JMP || op == OP_JZ || op == OP_JNZ || op == OP_AND || op == OP_OR || op == OP_FOREACH ||
           op == OP_POSTFOREACH || op == OP_PUSHTRAP;
}
// For these opcodes arg1 is a register: Verify requires it to lie in 0..255 and widens the frame
// to cover it. RETURN and YIELD are exempt when arg0 is SQ_NO_TARGET.
bool Arg1IsRegister(unsigned op) {
    switch (op) {
    case OP_MOVE: case OP_DMOVE: case OP_GET: case OP_SET: case OP_NEWSLOT: case OP_NEWSLOTA: case OP_DELETE:
    case OP_PREPCALL: case OP_CALL: case OP_TAILCALL: case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV:
    case OP_MOD: case OP_BITW: case OP_CMP: case OP_EXISTS: case OP_INSTANCEOF: case OP_NEG: case OP_NOT:
    case OP_BWNOT: case OP_APPENDARRAY: case OP_INC: case OP_PINC: case OP_INCL: case OP_PINCL: case OP_YIELD:
    case OP_RESUME: case OP_RETURN: case OP_CLONE: case OP_TYPEOF: case OP_CLOSE: case OP_GETBASE: case OP_STRPART:
    case OP_STRJOIN:
        return true;
    default: return false;
    }
}

// The byte operands that name registers. The others hold flags, operators, steps, counts, or zeros the
// VM never reads. SQ_NO_TARGET (0xFF) means "none" only where the VM tests for it.
enum : unsigned { kReg0 = 1, kReg0OrNone = 2, kReg2 = 4, kReg2OrNone = 8, kReg3 = 16 };
// Returns a mask of the kReg bits for the byte operands of op. Registers held in arg1 are handled
// by Arg1IsRegister and by Verify's switch instead.
unsigned ByteRegisters(unsigned op) {
    switch (op) {
    case OP_DMOVE: case OP_PREPCALL: case OP_PREPCALLK: return kReg0 | kReg2 | kReg3;
    case OP_SET: case OP_NEWSLOT: return kReg0OrNone | kReg2 | kReg3;
    case OP_NEWSLOTA: return kReg2 | kReg3;  // arg0: flags
    case OP_SETOUTER: return kReg0OrNone | kReg2;
    case OP_NEWCLASS: return kReg0 | kReg2OrNone;
    case OP_GETK: case OP_GET: case OP_DELETE: case OP_CALL: case OP_TAILCALL: case OP_ADD: case OP_SUB:
    case OP_MUL: case OP_DIV: case OP_MOD: case OP_BITW: case OP_EQ: case OP_NE: case OP_CMP: case OP_EXISTS:
    case OP_INSTANCEOF: case OP_AND: case OP_OR: case OP_COMPARITH: case OP_INC: case OP_PINC: case OP_FOREACH:
        return kReg0 | kReg2;
    case OP_RETURN: case OP_YIELD:  // arg0: whether there is a value; arg2: the frame's size there
    case OP_JMP: case OP_POPTRAP: case OP_CLOSE: case OP_LINE: return 0;
    default: return kReg0;
    }
}

// Runs over the code once, checking every operand and widening frame to the highest register
// touched. It then checks defaults, outers, parameters, locals and the nested prototypes, and only
// then stores the widened frame as the stack size.
bool Verify(Reader &r, SQFunctionProto *f) {
    SQInteger n = (SQInteger)f->_instructions.size();
    if (n == 0) return r.Fail("empty function");
    // Stack sizes outside 1..4096 fail before any register is examined.
    if (f->_stacksize < 1 || f->_stacksize > 4096) return r.Fail("bad stack size");
    if (f->_parameters.size() > 256) return r.Fail("too many parameters");
    SQInteger frame = f->_stacksize;
    // Widens frame to reg + 1 when reg lies beyond it: with frame 5, cover(7) makes frame 8, and
    // cover(3) leaves it at 5.
    auto cover = [&frame](SQInteger reg) {
        if (reg + 1 > frame) frame = reg + 1;
    };
    for (SQInteger pc = 0; pc < n; pc++) {
        const SQInstruction &ins = f->_instructions[(size_t)pc];
        // Fused opcodes and unknown values both land at or above OP_BASECOUNT, since the writer
        // never emits fused opcodes.
        if (ins.op >= OP_BASECOUNT) return r.Fail("unknown opcode");
        unsigned regs = ByteRegisters(ins.op);
        if ((regs & kReg0) || ((regs & kReg0OrNone) && ins._arg0 != SQ_NO_TARGET)) cover(ins._arg0);
        if ((regs & kReg2) || ((regs & kReg2OrNone) && ins._arg2 != 0xFF)) cover(ins._arg2);
        if (regs & kReg3) cover(ins._arg3);
        // A RETURN or YIELD with no value never reads arg1, so its arg1 is left unchecked.
        bool noValue = (ins.op == OP_RETURN || ins.op == OP_YIELD) && ins._arg0 == SQ_NO_TARGET;
        if (Arg1IsRegister(ins.op) && !noValue) {
            if (ins._arg1 < 0 || ins._arg1 > 255) return r.Fail("register out of range");
            cover(ins._arg1);
        }
        switch (ins.op) {
        case OP_LOAD:
        case OP_GETK:
        case OP_PREPCALLK:
            if (ins._arg1 < 0 || ins._arg1 >= (SQInteger)f->_literals.size()) return r.Fail("literal out of range");
            break;
        case OP_EQ:
        case OP_NE:
            // arg3 decides whether arg1 indexes the literals or names a register; only the
            // register form widens the frame.
            if (ins._arg3 ? (ins._arg1 < 0 || ins._arg1 >= (SQInteger)f->_literals.size())
                          : (ins._arg1 < 0 || ins._arg1 > 255))
                return r.Fail("operand out of range");
            if (!ins._arg3) cover(ins._arg1);
            break;
        case OP_CMP:
            // CMP_3W is the last SQCmpOp, so arg3 must lie in 0..4.
            if (ins._arg3 > CMP_3W) return r.Fail("unknown comparison");
            break;
        case OP_COMPARITH: {
            // arg1 packs two registers: 0x00030007 gives a = 3 (the object) and b = 7 (the
            // operand). The check ins._arg1 < 0 also refuses a negative high half.
            SQInteger a = ins._arg1 >> 16, b = ins._arg1 & 0xFFFF;
            if (ins._arg1 < 0 || a > 255 || b > 255) return r.Fail("register out of range");
            cover(a);
            cover(b);
            break;
        }
        case OP_NEWCLASS:
            // -1 means no base class. cover(-1) never widens the frame, because -1 + 1 is 0.
            if (ins._arg1 < -1 || ins._arg1 > 255) return r.Fail("register out of range");
            cover(ins._arg1);
            break;
        case OP_LOADNULLS:
            // The nulled range a .. a+arg1-1 must end by register 255. For example arg0 250 with
            // arg1 6 passes and covers 255, while arg1 7 fails.
            if (ins._arg1 < 0 || ins._arg1 > 256 || ins._arg0 + ins._arg1 > 256) return r.Fail("register out of range");
            cover(ins._arg0 + ins._arg1 - 1);
            break;
        case OP_NEWTABLE:
        case OP_NEWARRAY:
            // Size hints above 1 << 20 fail.
            if (ins._arg1 < 0 || ins._arg1 > (1 << 20)) return r.Fail("size hint out of range");
            break;
        case OP_CALL:
        // The arguments run from arg2 to arg2+arg3-1: arg2 4 with arg3 3 covers up to register 6.
        case OP_TAILCALL: cover(ins._arg2 + ins._arg3 - 1); break;
        // FOREACH writes key, value and iterator into three consecutive registers starting at
        // arg2.
        case OP_FOREACH: cover(ins._arg2 + 2); break;
        case OP_STRJOIN:
            // A join takes 1 to SQ_MAX_JOIN_PARTS registers, and the last one must be at most 255.
            if (ins._arg2 < 1 || ins._arg2 > SQ_MAX_JOIN_PARTS || ins._arg1 + ins._arg2 > 256)
                return r.Fail("register out of range");
            cover(ins._arg1 + ins._arg2 - 1);
            break;
        case OP_CLOSURE:
            // arg1 indexes this prototype's nested functions.
            if (ins._arg1 < 0 || ins._arg1 >= (SQInteger)f->_functions.size()) return r.Fail("function out of range");
            break;
        case OP_GETOUTER:
        case OP_SETOUTER:
            if (ins._arg1 < 0 || ins._arg1 >= (SQInteger)f->_outervalues.size()) return r.Fail("outer out of range");
            break;
        default: break;
        }
        if (IsJump(ins.op)) {
            // Targets count from the instruction after the jump: pc 10 with arg1 -3 lands on 8.
            // POSTFOREACH counts from itself, so the same operands land on 7.
            long long target = (long long)pc + 1 + ins._arg1;
            if (ins.op == OP_POSTFOREACH) target = (long long)pc + ins._arg1;
            if (target < 0 || target >= n) return r.Fail("jump out of range");
        }
    }
    // With every jump inside the code and a RETURN last, running straight on cannot pass the final
    // instruction.
    if (f->_instructions.back().op != OP_RETURN) return r.Fail("function does not end with a return");
    for (const auto &d : f->_defaultparams)
        if (d < 0 || d > 255) return r.Fail("default parameter out of range");
    for (const auto &ov : f->_outervalues)
        if (ov._src < 0 || ov._src > 255) return r.Fail("outer out of range");
    // Parameters fill registers 0..size-1. Reader::Proto has already required at least one
    // parameter.
    cover((SQInteger)f->_parameters.size() - 1);
    for (const auto &lv : f->_localvarinfos) cover(lv._pos);
    // A closure made here takes its default values and captured locals from this frame, and the
    // outers it shares from this function's own.
    for (const auto &fn : f->_functions) {
        // Nested prototypes are already read and verified at this point, so their defaults and
        // outers can be checked against this frame.
        const SQFunctionProto *inner = _funcproto(fn);
        for (SQInteger d : inner->_defaultparams) cover(d);
        for (const auto &ov : inner->_outervalues) {
            // A local outer's source is a register of this frame. Any other kind indexes this
            // function's own outers.
            if (ov._type == otLOCAL)
                cover(ov._src);
            else if (ov._src >= (SQInteger)f->_outervalues.size())
                return r.Fail("outer out of range");
        }
    }
    // Streams written from compiled code already have a frame this large, so their stack size
    // comes back unchanged.
    f->_stacksize = frame;
    return true;
}

// Reads a prototype in the writer's field order, then verifies it and prepares it. depth is 0 for
// the main function.
bool Reader::Proto(SQObjectPtr &out, int depth) {
    if (depth > kMaxNesting) return Fail("functions nested too deeply");
    SQFunctionProto *f = SQFunctionProto::Create();
    // f is stored in out at once, so the prototype already has an owner when any later read fails.
    out = SQObjectPtr(f);
    if (!String(f->_sourcename, true) || !String(f->_name, true)) return false;
    if (!List(f->_literals, [this](SQObjectPtr &o) { return Value(o); })) return false;
    if (!List(f->_parameters, [this](SQObjectPtr &o) { return String(o, false); })) return false;
    if (!List(f->_outervalues, [this](SQOuterVar &ov) {
            unsigned kind;
            // The outer's kind is read first but checked only after its source and name, which
            // keeps the read in step with the writer.
            if (!U8(kind) || !I32(ov._src) || !String(ov._name, false)) return false;
            if (kind != otLOCAL && kind != otOUTER) return Fail("unknown outer kind");
            ov._type = (SQOuterType)kind;
            return true;
        }))
        return false;
    if (!List(f->_localvarinfos, [this](SQLocalVarInfo &lv) {
            if (!String(lv._name, false) || !I32(lv._pos) || !I32(lv._start_op) || !I32(lv._end_op)) return false;
            // Local positions outside 0..255 fail here; Verify later widens the frame to cover
            // them.
            if (lv._pos < 0 || lv._pos > 255) return Fail("local out of range");
            return true;
        }))
        return false;
    if (!List(f->_lineinfos, [this](SQLineInfo &li) { return I32(li._line) && I32(li._op); })) return false;
    if (!List(f->_defaultparams, [this](SQInteger &d) { return I32(d); })) return false;
    if (!List(f->_instructions, [this](SQInstruction &ins) {
            unsigned op, a0, a2, a3;
            SQInteger a1;
            if (!U8(op) || !U8(a0) || !I32(a1) || !U8(a2) || !U8(a3)) return false;
            ins.op = (unsigned char)op;
            ins._arg0 = (unsigned char)a0;
            // The SQInt32 cast restores the sign, so the bytes FF FF FF FF become -1, a backward
            // jump.
            ins._arg1 = (SQInt32)a1;
            ins._arg2 = (unsigned char)a2;
            ins._arg3 = (unsigned char)a3;
            return true;
        }))
        return false;
    // Each nested prototype is read, verified and prepared before its parent, one level deeper.
    if (!List(f->_functions, [this, depth](SQObjectPtr &fn) { return Proto(fn, depth + 1); })) return false;
    unsigned flags;
    if (!I32(f->_stacksize) || !U8(flags)) return false;
    if (flags & ~3u) return Fail("unknown flags");
    // The closure made from the main function has no outer values to share.
    if (depth == 0 && !f->_outervalues.empty()) return Fail("outer variables in the main function");
    f->_bgenerator = (flags & 1) != 0;
    f->_varparams = (flags & 2) != 0;
    // The parameter list must hold at least the this parameter in register 0.
    if ((SQInteger)f->_parameters.size() < 1) return Fail("missing this parameter");
    if (!Verify(*this, f)) return false;
    // Prepare is reached only by a prototype that has passed Verify.
    f->Prepare(_ss(v)->_shortcuts);
    return true;
}

}  // namespace

// Serializes the closure at the top of the stack and leaves it on the stack.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) try {
    SQObjectPtr &o = stack_get(v, -1);
    // The refusals word for word as 3.0.7 gives them, its spelling included.
    if (sqtype(o) != OT_CLOSURE) {
        SQObjectPtr oval = v->PrintObjVal(o);
        v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", IdType2Name(OT_CLOSURE), _stringval(oval));
        return SQ_ERROR;
    }
    SQFunctionProto *f = _closure(o)->Proto();
    // The reader rejects outer variables in the main function, so such a closure is refused here
    // before any byte is written.
    if (!f->_outervalues.empty())
        return sq_throwerror(v, "a closure with free valiables bound it cannot be serialized");
    Writer w{v, writef, up};
    // The header fields are written in the order sq_readclosure reads them back. The tag goes out
    // low byte first, as two separate bytes.
    bool ok = w.U8(SQ_BYTECODE_STREAM_TAG & 0xFF) && w.U8(SQ_BYTECODE_STREAM_TAG >> 8) && w.Bytes(kMagic, 4) &&
              w.U32(kFormatVersion) && w.U8(sizeof(SQInteger)) && w.U8(sizeof(SQFloat)) &&
              w.U8(sizeof(SQChar)) && w.Proto(f) && w.Bytes(kTail, 4);
    return ok ? SQ_OK : SQ_ERROR;
} SQ_API_CATCH(v, SQ_ERROR)

SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) try {
    Reader r{v, readf, up};
    unsigned char magic[4];
    SQUnsignedInteger32 version;
    unsigned intSize, floatSize, charSize;
    unsigned char tag[2];
    if (!r.Bytes(tag, 2)) return SQ_ERROR;
    // The tag is rebuilt little-endian from its two bytes before it is compared.
    if ((tag[0] | tag[1] << 8) != SQ_BYTECODE_STREAM_TAG)
        return sq_throwerror(v, "invalid bytecode stream: bad tag");
    if (!r.Bytes(magic, 4)) return SQ_ERROR;
    if (std::memcmp(magic, kMagic, 4) != 0) return sq_throwerror(v, "invalid bytecode stream: bad magic");
    if (!r.U32(version) || !r.U8(intSize) || !r.U8(floatSize) || !r.U8(charSize)) return SQ_ERROR;
    if (version != kFormatVersion) return sq_throwerror(v, "invalid bytecode stream: unsupported version");
    // Streams from a build with different integer, float or character sizes are refused.
    if (intSize != sizeof(SQInteger) || floatSize != sizeof(SQFloat) || charSize != sizeof(SQChar))
        return sq_throwerror(v, "invalid bytecode stream: built with other number sizes");
    SQObjectPtr proto;
    if (!r.Proto(proto, 0)) return SQ_ERROR;
    if (!r.Bytes(magic, 4)) return SQ_ERROR;
    if (std::memcmp(magic, kTail, 4) != 0) return sq_throwerror(v, "invalid bytecode stream: bad tail");
    // The closure is pushed only once the tail has matched; on every failure the stack is left
    // unchanged.
    v->Push(SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(proto))));
    return SQ_OK;
} SQ_API_CATCH(v, SQ_ERROR)

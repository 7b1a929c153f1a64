// Marks fusable instruction sequences; see SQ_FUSED_OPCODES.
#include "squirrel/sqopcodes.h"

#include "squirrel/sqmem.h"
#include "squirrel/sqstring.h"

#include <cstring>

namespace {

// Literal index k of the code is the string name.
bool LiteralIs(const SQObject *literals, SQInteger nliterals, SQInteger k, const char *name) {
    if (!literals || k < 0 || k >= nliterals || sqtype(literals[k]) != OT_STRING) return false;
    const SQString *s = _string(literals[k]);
    size_t len = strlen(name);
    return (size_t)s->_len == len && memcmp(s->_val, name, len) == 0;
}

// "CALL t, t, u, n": the call of what "PREPCALLK t, K, o, u" fetched, with n arguments.
bool CallsFetched(const SQInstruction &prep, const SQInstruction &call, unsigned char nargs) {
    return call.op == OP_CALL && call._arg0 == prep._arg0 && call._arg1 == prep._arg0 &&
           call._arg2 == prep._arg3 && call._arg3 == nargs && prep._arg0 != prep._arg3;
}

bool IsCondJump(const SQInstruction &i, unsigned char reg) {
    return (i.op == OP_JZ || i.op == OP_JNZ) && i._arg0 == reg;
}

// "CMP t, t, x" testing x against the constant just loaded into t.
bool ComparesLoaded(const SQInstruction &cmp, unsigned char t) {
    return cmp.op == OP_CMP && cmp._arg3 != CMP_3W && cmp._arg0 == t && cmp._arg1 == t && cmp._arg2 != t;
}

// "CMP t, y, x; JZ t, +2; LOADINT t, K1" at p: the head of `y cmp x ? K1 : ...` into t, the
// compare's operands other registers than t.
bool IsSelectHead(const SQInstruction *code, SQInteger p, SQInteger count) {
    if (p + 5 >= count) return false;
    const SQInstruction &cmp = code[p], &jz = code[p + 1], &load = code[p + 2];
    unsigned char t = cmp._arg0;
    return cmp.op == OP_CMP && cmp._arg3 != CMP_3W && cmp._arg1 != t && cmp._arg2 != t && jz.op == OP_JZ &&
           jz._arg0 == t && jz._arg1 == 2 && load.op == OP_LOADINT && load._arg0 == t;
}

// `y cmp x ? K1 : K2` into t at p: the head, the first arm's way out, "LOADINT t, K2".
bool IsSelect(const SQInstruction *code, SQInteger p, SQInteger count) {
    return IsSelectHead(code, p, count) && code[p + 4].op == OP_LOADINT && code[p + 4]._arg0 == code[p]._arg0;
}

}  // namespace

void SQFuseInstructions(SQInstruction *code, SQInteger count, const SQObject *literals, SQInteger nliterals) {
    // A jump to a return, directly or through other jumps, returns at once (JMPRET). Each chain
    // is followed once; a chain that loops or leaves the code ends nowhere. The jumps keep their
    // offsets, and the return runs as itself, at its own place: the debug hook's return event
    // gives its line, as when the jumps are taken one by one.
    const SQInteger kUnknown = -2, kWalking = -3, kNowhere = -1;
    sqvector<SQInteger> lands(count, kUnknown);  // the return a jump ends on
    sqvector<SQInteger> path;
    for (SQInteger pc = 0; pc < count; pc++) {
        SQInteger at = pc, end = kNowhere;
        path.clear();
        while (code[at].op == OP_JMP && lands[at] == kUnknown) {
            lands[at] = kWalking;
            path.push_back(at);
            long long next = (long long)at + 1 + code[at]._arg1;
            if (next < 0 || next >= count) {
                at = -1;
                break;
            }
            at = (SQInteger)next;
        }
        if (at >= 0) {
            if (code[at].op == OP_RETURN)
                end = at;
            else if (code[at].op == OP_JMP && lands[at] != kWalking)
                end = lands[at];
        }
        for (SQInteger p : path) lands[p] = end;
    }
    for (SQInteger pc = 0; pc < count; pc++)
        if (code[pc].op == OP_JMP && lands[pc] >= 0) code[pc].op = OP_JMPRET;
    for (SQInteger pc = 0; pc < count; pc++) {
        SQInstruction &ins = code[pc];
        const SQInstruction *next = pc + 1 < count ? &code[pc + 1] : nullptr;
        const SQInstruction *third = pc + 2 < count ? &code[pc + 2] : nullptr;
        switch (ins.op) {
        case OP_LOADINT: {
            if (!next) break;
            unsigned char t = ins._arg0;
            bool constantRight = next->_arg1 == t && next->_arg2 != t;
            if ((next->op == OP_ADD || next->op == OP_SUB) && constantRight) {
                ins.op = next->op == OP_ADD ? OP_ADDI : OP_SUBI;
            } else if (next->op == OP_BITW && next->_arg3 <= BW_USHIFTR && constantRight) {
                ins.op = (unsigned char)(OP_ANDI + next->_arg3);
            } else if (next->op == OP_MUL && constantRight) {
                ins.op = OP_MULI;
            } else if (next->op == OP_DIV && constantRight && ins._arg1 != 0) {
                ins.op = OP_DIVI;
            } else if (ComparesLoaded(*next, t)) {
                if (third && IsCondJump(*third, t))
                    ins.op = third->op == OP_JZ ? OP_CMPIJZ : OP_CMPIJNZ;
                else
                    ins.op = OP_CMPI;
            }
            break;
        }
        case OP_CMP:
            if (IsSelect(code, pc, count) ||
                (IsSelectHead(code, pc, count) && code[pc + 4]._arg0 == ins._arg0 && IsSelect(code, pc + 4, count)))
                ins.op = OP_CMPSEL;
            else if (ins._arg3 != CMP_3W && next && IsCondJump(*next, ins._arg0))
                ins.op = next->op == OP_JZ ? OP_CMPJZ : OP_CMPJNZ;
            break;
        case OP_INCL:
        case OP_PINCL: {
            // The step of a counting loop, then its test against a constant bound. The step's
            // result must land in the register the test overwrites, or be the counter itself.
            // Or the step, then a test against any register, or the step, then a jump.
            if (next && third && next->op == OP_CMP && next->_arg3 != CMP_3W && IsCondJump(*third, next->_arg0)) {
                bool onTrue = third->op == OP_JNZ;
                // A for loop's: the counter tested, and the step's result, its test's and the
                // bound in three registers of their own.
                unsigned char t = ins._arg0, counter = ins._arg1;
                if (ins.op == OP_PINCL && onTrue && next->_arg0 == t && next->_arg2 == counter && t != counter &&
                    next->_arg1 != t && next->_arg1 != counter) {
                    ins.op = OP_PINCLLOOP;
                    break;
                }
                if (ins.op == OP_INCL)
                    ins.op = onTrue ? OP_INCLCMPJNZ : OP_INCLCMPJZ;
                else
                    ins.op = onTrue ? OP_PINCLCMPJNZ : OP_PINCLCMPJZ;
                break;
            }
            if (next && next->op == OP_JMP) {
                ins.op = ins.op == OP_INCL ? OP_INCLJMP : OP_PINCLJMP;
                break;
            }
            if (pc + 3 >= count) break;
            const SQInstruction &load = code[pc + 1], &cmp = code[pc + 2], &jump = code[pc + 3];
            unsigned char counter = ins._arg1, t = load._arg0;
            bool inplace = ins.op == OP_INCL && ins._arg0 == counter;
            if (load.op != OP_LOADINT || t == counter || (ins._arg0 != t && !inplace) || !ComparesLoaded(cmp, t) ||
                cmp._arg2 != counter || !IsCondJump(jump, t))
                break;
            if (ins.op == OP_INCL)
                ins.op = jump.op == OP_JZ ? OP_INCLJZ : OP_INCLJNZ;
            else
                ins.op = jump.op == OP_JZ ? OP_PINCLJZ : OP_PINCLJNZ;
            break;
        }
        case OP_LOAD:
            if (next && next->op == OP_GET && next->_arg2 == ins._arg0 && next->_arg1 != ins._arg0)
                ins.op = OP_LOADGET;
            break;
        case OP_MOVE:
            if (next && next->op == OP_RETURN && next->_arg0 != SQ_NO_TARGET && next->_arg1 == ins._arg0)
                ins.op = OP_MOVERET;
            else if (next && next->op == OP_MOVE)
                ins.op = OP_MOVE2;
            break;
        case OP_PREPCALLK: {
            // `o.len()`, and `a.append(x)` or `a.push(x)` with x a register other than the call's.
            unsigned char t = ins._arg0, u = ins._arg3;
            if (next && CallsFetched(ins, *next, 1) && LiteralIs(literals, nliterals, ins._arg1, "len")) {
                ins.op = OP_CALLLEN;
            } else if (third && next->op == OP_MOVE && next->_arg0 == u + 1 && next->_arg1 != t &&
                       next->_arg1 != u && next->_arg1 != u + 1 && CallsFetched(ins, *third, 2) &&
                       (LiteralIs(literals, nliterals, ins._arg1, "append") ||
                        LiteralIs(literals, nliterals, ins._arg1, "push"))) {
                ins.op = OP_CALLAPPEND;
            }
            break;
        }
        case OP_CALL:
            // The callee's register takes the result: the frame may take the callee's reference.
            if (ins._arg0 == ins._arg1 && ins._arg1 < ins._arg2) ins.op = OP_CALLT;
            break;
        case OP_COMPARITH:
            if (ins._arg3 == '+')
                ins.op = OP_COMPADD;
            else if (ins._arg3 == '-')
                ins.op = OP_COMPSUB;
            else if (ins._arg3 == '*')
                ins.op = OP_COMPMUL;
            break;
        default: break;
        }
    }
    // An add just before a step marked above.
    for (SQInteger pc = 0; pc + 1 < count; pc++) {
        if (code[pc].op != OP_ADD) continue;
        if (code[pc + 1].op == OP_INCLJNZ)
            code[pc].op = OP_ADDINCLJNZ;
        else if (code[pc + 1].op == OP_PINCLJNZ)
            code[pc].op = OP_ADDPINCLJNZ;
    }
}

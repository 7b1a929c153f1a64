// The fusion pass marks only sequences the loop may run at once, and leaves every other
// instruction as it was.
#include <gtest/gtest.h>

#include "squirrel/sqopcodes.h"
#include "squirrel/sqvm.h"

#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// GCC's optimiser reports a copied vector of instructions as freeing a pointer it cannot follow.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

namespace {

// One parameterised case: an instruction sequence as the compiler emits it, with base opcodes
// only, plus the opcode its first slot must carry after fusing. Every slot is still checked to
// keep its base opcode and operands.
struct FuseCase {
    // Label that gtest prints as the case's name and that every failure message repeats.
    const char *what;
    // The unfused reference. The tests fuse a copy, so this stays the base form that later slots
    // are compared against.
    std::vector<SQInstruction> code;
    SQOpcode first;  // the first instruction's opcode after the pass
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const FuseCase &c, std::ostream *os) { *os << c.what; }

// Shorthand builder. Unused operands default to 0, so I(OP_JMP, 0, -5) is a jump whose offset is
// -5 in arg1.
SQInstruction I(SQOpcode op, SQInteger a0 = 0, SQInteger a1 = 0, SQInteger a2 = 0, SQInteger a3 = 0) {
    return SQInstruction(op, a0, a1, a2, a3);
}

// Closing return, so that most patterns have an instruction after them. Its arg0 of 0xFF is the
// form the "move then return nothing" case uses for a return of no value.
const SQInstruction kRet = I(OP_RETURN, 0xFF);

// "CMP t, 2, y; JZ t, +2; LOADINT t, K; JMP over": `y op R2 ? K : ...` into t, up to its second arm.
std::vector<SQInstruction> SelectHead(SQInteger t, SQInteger y, SQInteger op, SQInteger k, SQInteger over) {
    // Offsets count from the instruction after the jump, as the jump cases below show. JZ's +2
    // skips LOADINT and JMP to land on the second arm, and `over` skips that arm. For example,
    // over is 1 for a single LOADINT, and 5 when the arm is a whole nested select of four
    // instructions plus its LOADINT.
    return {I(OP_CMP, t, 2, y, op), I(OP_JZ, t, 2), I(OP_LOADINT, t, k), I(OP_JMP, 0, over)};
}

// Concatenates the fragments in order, so a select can be built from SelectHead pieces followed by
// a tail.
std::vector<SQInstruction> Join(std::initializer_list<std::vector<SQInstruction>> parts) {
    std::vector<SQInstruction> code;
    for (const auto &part : parts) code.insert(code.end(), part.begin(), part.end());
    return code;
}

// Fixture over the FuseCase table; each TEST_P body runs once for every case.
class Fuse : public testing::TestWithParam<FuseCase> {};

TEST_P(Fuse, MarksTheFirstInstruction) {
    FuseCase c = GetParam();
    // Fuse a copy, so that c.code keeps the unfused reference for the slot checks below.
    std::vector<SQInstruction> code = c.code;
    // The pass rewrites opcodes in place over the whole array. This form passes no literals, so
    // call-by-name patterns cannot match here.
    SQFuseInstructions(code.data(), (SQInteger)code.size());
    // Only the first slot's opcode is pinned. Later slots may be marked too (the calls, for
    // instance), which the loop tolerates by comparing base opcodes.
    EXPECT_EQ(code[0].op, c.first) << c.what;
    // Operands never change.
    for (size_t i = 0; i < code.size(); i++) {
        // A fused opcode must map back to the slot's original opcode, so fusion only relabels. For
        // example, "add constant" turns the LOADINT slot into OP_ADDI, whose base is OP_LOADINT.
        EXPECT_EQ(SQBaseOpcode(code[i].op), c.code[i].op) << c.what << " " << i;
        EXPECT_EQ(code[i]._arg0, c.code[i]._arg0) << c.what << " " << i;
        EXPECT_EQ(code[i]._arg1, c.code[i]._arg1) << c.what << " " << i;
        EXPECT_EQ(code[i]._arg2, c.code[i]._arg2) << c.what << " " << i;
        EXPECT_EQ(code[i]._arg3, c.code[i]._arg3) << c.what << " " << i;
    }
}

// Each fused pattern sits next to near misses that change one register, the operand order, the
// comparison kind or the length, and those expect the first opcode to stay unchanged. So "constant
// on the left" (SUB 4, 3, 4) stays LOADINT, while "sum lands in the operand" still fuses. Cases
// without a closing kRet check that no pattern is matched past the end of the array.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Fuse,
    testing::Values(
        FuseCase{"add constant", {I(OP_LOADINT, 4, 7), I(OP_ADD, 4, 4, 3), kRet}, OP_ADDI},
        FuseCase{"subtract constant", {I(OP_LOADINT, 4, 7), I(OP_SUB, 4, 4, 3), kRet}, OP_SUBI},
        FuseCase{"sum lands elsewhere", {I(OP_LOADINT, 4, 7), I(OP_ADD, 5, 4, 3), kRet}, OP_ADDI},
        FuseCase{"sum lands in the operand", {I(OP_LOADINT, 4, 1), I(OP_ADD, 3, 4, 3), kRet}, OP_ADDI},
        FuseCase{"and with constant", {I(OP_LOADINT, 4, 15), I(OP_BITW, 4, 4, 3, BW_AND), kRet}, OP_ANDI},
        FuseCase{"shift lands elsewhere", {I(OP_LOADINT, 4, 2), I(OP_BITW, 2, 4, 3, BW_SHIFTL), kRet},
                 OP_SHLI},
        FuseCase{"xor with constant", {I(OP_LOADINT, 4, 15), I(OP_BITW, 4, 4, 3, BW_XOR), kRet}, OP_XORI},
        FuseCase{"unsigned shift by constant", {I(OP_LOADINT, 4, 3), I(OP_BITW, 4, 4, 3, BW_USHIFTR), kRet},
                 OP_USHRI},
        FuseCase{"unknown bitwise op", {I(OP_LOADINT, 4, 3), I(OP_BITW, 4, 4, 3, BW_USHIFTR + 1), kRet}, OP_LOADINT},
        FuseCase{"constant shifted", {I(OP_LOADINT, 4, 2), I(OP_BITW, 4, 3, 4, BW_SHIFTL), kRet}, OP_LOADINT},
        FuseCase{"constant on the left", {I(OP_LOADINT, 4, 7), I(OP_SUB, 4, 3, 4), kRet}, OP_LOADINT},
        FuseCase{"constant added to itself", {I(OP_LOADINT, 4, 7), I(OP_ADD, 4, 4, 4), kRet}, OP_LOADINT},
        FuseCase{"multiply by constant", {I(OP_LOADINT, 4, 7), I(OP_MUL, 4, 4, 3), kRet}, OP_MULI},
        FuseCase{"constant multiplied by itself", {I(OP_LOADINT, 4, 7), I(OP_MUL, 4, 4, 4), kRet}, OP_LOADINT},
        FuseCase{"divide by constant", {I(OP_LOADINT, 4, 2), I(OP_DIV, 5, 4, 3), kRet}, OP_DIVI},
        FuseCase{"divide by zero", {I(OP_LOADINT, 4, 0), I(OP_DIV, 5, 4, 3), kRet}, OP_LOADINT},
        FuseCase{"constant divided", {I(OP_LOADINT, 4, 2), I(OP_DIV, 5, 3, 4), kRet}, OP_LOADINT},
        FuseCase{"modulo is not fused", {I(OP_LOADINT, 4, 2), I(OP_MOD, 5, 4, 3), kRet}, OP_LOADINT},
        FuseCase{"compare, value kept", {I(OP_LOADINT, 4, 7), I(OP_CMP, 4, 4, 3, CMP_L), kRet}, OP_CMPI},
        FuseCase{"compare and jump if false",
                 {I(OP_LOADINT, 4, 7), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JZ, 4, 0), kRet}, OP_CMPIJZ},
        FuseCase{"compare and jump if true",
                 {I(OP_LOADINT, 4, 7), I(OP_CMP, 4, 4, 3, CMP_GE), I(OP_JNZ, 4, 0), kRet}, OP_CMPIJNZ},
        FuseCase{"jump tests another register",
                 {I(OP_LOADINT, 4, 7), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JZ, 5, 0), kRet}, OP_CMPI},
        FuseCase{"three-way compare", {I(OP_LOADINT, 4, 7), I(OP_CMP, 4, 4, 3, CMP_3W), I(OP_JZ, 4, 0), kRet},
                 OP_LOADINT},
        FuseCase{"registers compared, jump", {I(OP_CMP, 4, 2, 3, CMP_LE), I(OP_JNZ, 4, 0), kRet}, OP_CMPJNZ},
        FuseCase{"registers compared, other jump", {I(OP_CMP, 4, 2, 3, CMP_LE), I(OP_JNZ, 2, 0), kRet}, OP_CMP},
        FuseCase{"post-increment loop",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JNZ, 4, -5), kRet},
                 OP_PINCLJNZ},
        FuseCase{"pre-increment in place",
                 {I(OP_INCL, 3, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JZ, 4, 2), kRet},
                 OP_INCLJZ},
        FuseCase{"post-increment in place keeps the old value",
                 {I(OP_PINCL, 3, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JNZ, 4, -5), kRet},
                 OP_PINCL},
        FuseCase{"step result used elsewhere",
                 {I(OP_INCL, 5, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JNZ, 4, -5), kRet},
                 OP_INCL},
        FuseCase{"test of another counter",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 6, CMP_L), I(OP_JNZ, 4, -5), kRet},
                 OP_PINCL},
        FuseCase{"bound loaded into the counter",
                 {I(OP_PINCL, 3, 3, 0, 1), I(OP_LOADINT, 3, 10), I(OP_CMP, 3, 3, 3, CMP_L), I(OP_JNZ, 3, -5), kRet},
                 OP_PINCL},
        FuseCase{"post-increment, test against a register",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_L), I(OP_JNZ, 4, -5), kRet}, OP_PINCLLOOP},
        FuseCase{"pre-increment elsewhere, test of the counter",
                 {I(OP_INCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_LE), I(OP_JNZ, 4, -5), kRet}, OP_INCLCMPJNZ},
        FuseCase{"step, test of the bound against the counter",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 3, 5, CMP_G), I(OP_JNZ, 4, -5), kRet}, OP_PINCLCMPJNZ},
        FuseCase{"step, test into another register",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 6, 5, 3, CMP_L), I(OP_JNZ, 6, -5), kRet}, OP_PINCLCMPJNZ},
        FuseCase{"step, test against the step's result",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 4, 3, CMP_L), I(OP_JNZ, 4, -5), kRet}, OP_PINCLCMPJNZ},
        FuseCase{"step in place, test of the counter",
                 {I(OP_INCL, 3, 3, 0, 1), I(OP_CMP, 3, 5, 3, CMP_L), I(OP_JNZ, 3, -5), kRet}, OP_INCLCMPJNZ},
        FuseCase{"step, test of the counter against itself",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 3, 3, CMP_L), I(OP_JNZ, 4, -5), kRet}, OP_PINCLCMPJNZ},
        FuseCase{"post-increment, test against a register, jump if false",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_L), I(OP_JZ, 4, 2), kRet}, OP_PINCLCMPJZ},
        FuseCase{"pre-increment, test against a register",
                 {I(OP_INCL, 3, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_GE), I(OP_JZ, 4, 2), kRet}, OP_INCLCMPJZ},
        FuseCase{"pre-increment elsewhere, test and jump if true",
                 {I(OP_INCL, 4, 3, 0, 1), I(OP_CMP, 6, 5, 3, CMP_L), I(OP_JNZ, 6, -5), kRet}, OP_INCLCMPJNZ},
        FuseCase{"step, three-way compare",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_3W), I(OP_JNZ, 4, -5), kRet}, OP_PINCL},
        FuseCase{"step, test, jump on another register",
                 {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_L), I(OP_JNZ, 5, -5), kRet}, OP_PINCL},
        FuseCase{"step, test at the end", {I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_L)}, OP_PINCL},
        FuseCase{"loop test cut short", {I(OP_PINCL, 4, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L)},
                 OP_PINCL},
        FuseCase{"post-increment, then a jump", {I(OP_PINCL, 4, 3, 0, 1), I(OP_JMP, 0, -5), kRet}, OP_PINCLJMP},
        FuseCase{"pre-decrement, then a jump", {I(OP_INCL, 3, 3, 0, 255), I(OP_JMP, 0, -5), kRet}, OP_INCLJMP},
        FuseCase{"step, then a jump to a return", {I(OP_PINCL, 4, 3, 0, 1), I(OP_JMP, 0, 0), kRet}, OP_PINCL},
        FuseCase{"add, then a post-increment loop's step",
                 {I(OP_ADD, 2, 5, 2), I(OP_PINCL, 4, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L),
                  I(OP_JNZ, 4, -6), kRet},
                 OP_ADDPINCLJNZ},
        FuseCase{"add, then a pre-increment loop's step",
                 {I(OP_ADD, 2, 5, 2), I(OP_INCL, 3, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L),
                  I(OP_JNZ, 4, -6), kRet},
                 OP_ADDINCLJNZ},
        FuseCase{"add, then a step that jumps if false",
                 {I(OP_ADD, 2, 5, 2), I(OP_INCL, 3, 3, 0, 1), I(OP_LOADINT, 4, 10), I(OP_CMP, 4, 4, 3, CMP_L),
                  I(OP_JZ, 4, 2), kRet},
                 OP_ADD},
        FuseCase{"add, then a step tested against a register",
                 {I(OP_ADD, 2, 5, 2), I(OP_PINCL, 4, 3, 0, 1), I(OP_CMP, 4, 5, 3, CMP_L), I(OP_JNZ, 4, -5), kRet},
                 OP_ADD},
        FuseCase{"field plus", {I(OP_COMPARITH, 5, (2 << 16) | 4, 5, '+'), kRet}, OP_COMPADD},
        FuseCase{"field minus", {I(OP_COMPARITH, 5, (2 << 16) | 4, 5, '-'), kRet}, OP_COMPSUB},
        FuseCase{"field times", {I(OP_COMPARITH, 5, (2 << 16) | 4, 5, '*'), kRet}, OP_COMPMUL},
        FuseCase{"field divided", {I(OP_COMPARITH, 5, (2 << 16) | 4, 5, '/'), kRet}, OP_COMPARITH},
        FuseCase{"select of two constants", Join({SelectHead(3, 1, CMP_L, 10, 1), {I(OP_LOADINT, 3, 20), kRet}}),
                 OP_CMPSEL},
        FuseCase{"select with a select as its second arm",
                 Join({SelectHead(3, 1, CMP_L, -1, 5), SelectHead(3, 1, CMP_G, 1, 1), {I(OP_LOADINT, 3, 0), kRet}}),
                 OP_CMPSEL},
        FuseCase{"select whose second arm selects into another register",
                 Join({SelectHead(3, 1, CMP_L, -1, 5), SelectHead(4, 1, CMP_G, 1, 1), {I(OP_LOADINT, 4, 0), kRet}}),
                 OP_CMPJZ},
        FuseCase{"select comparing its own register",
                 Join({SelectHead(3, 3, CMP_L, 10, 1), {I(OP_LOADINT, 3, 20), kRet}}), OP_CMPJZ},
        FuseCase{"select of a three-way compare",
                 Join({SelectHead(3, 1, CMP_3W, 10, 1), {I(OP_LOADINT, 3, 20), kRet}}), OP_CMP},
        FuseCase{"select with a second arm that is no constant",
                 Join({SelectHead(3, 1, CMP_L, 10, 1), {I(OP_MOVE, 3, 1), kRet}}), OP_CMPJZ},
        FuseCase{"select cut short", Join({SelectHead(3, 1, CMP_L, 10, 1), {I(OP_LOADINT, 3, 20)}}), OP_CMPJZ},
        FuseCase{"member read by name", {I(OP_LOAD, 4, 2), I(OP_GET, 4, 3, 4), kRet}, OP_LOADGET},
        FuseCase{"member read into another register", {I(OP_LOAD, 4, 2), I(OP_GET, 5, 3, 4), kRet},
                 OP_LOADGET},
        FuseCase{"name loaded over the object", {I(OP_LOAD, 3, 2), I(OP_GET, 3, 3, 3), kRet}, OP_LOAD},
        FuseCase{"read by another key", {I(OP_LOAD, 4, 2), I(OP_GET, 4, 3, 5), kRet}, OP_LOAD},
        FuseCase{"move then return it", {I(OP_MOVE, 2, 1), I(OP_RETURN, 1, 2), kRet}, OP_MOVERET},
        FuseCase{"move then return another", {I(OP_MOVE, 2, 1), I(OP_RETURN, 1, 3), kRet}, OP_MOVE},
        FuseCase{"move then return nothing", {I(OP_MOVE, 2, 1), I(OP_RETURN, 0xFF, 2), kRet}, OP_MOVE},
        FuseCase{"two moves", {I(OP_MOVE, 2, 1), I(OP_MOVE, 3, 2), kRet}, OP_MOVE2},
        FuseCase{"move at the end", {I(OP_MOVE, 2, 1)}, OP_MOVE},
        FuseCase{"jump to a return", {I(OP_JMP, 0, 1), I(OP_LOADINT, 2, 1), I(OP_RETURN, 1, 2)}, OP_JMPRET},
        FuseCase{"jump elsewhere", {I(OP_JMP, 0, 0), I(OP_LOADINT, 2, 1), kRet}, OP_JMP},
        FuseCase{"jump past the end", {I(OP_JMP, 0, 1), kRet}, OP_JMP},
        FuseCase{"jump through jumps to a return",
                 {I(OP_JMP, 0, 2), I(OP_RETURN, 1, 2), I(OP_JMP, 0, -2), I(OP_JMP, 0, -2)}, OP_JMPRET},
        FuseCase{"jumps in a loop", {I(OP_JMP, 0, 0), I(OP_JMP, 0, -2), kRet}, OP_JMP},
        FuseCase{"jump to itself", {I(OP_JMP, 0, -1), kRet}, OP_JMP},
        // A call whose result replaces the callee, below its `this` and arguments.
        FuseCase{"call into the callee's register", {I(OP_CALL, 5, 5, 6, 2), kRet}, OP_CALLT},
        FuseCase{"call into another register", {I(OP_CALL, 4, 5, 6, 2), kRet}, OP_CALL},
        FuseCase{"call of a callee above its this", {I(OP_CALL, 7, 7, 6, 1), kRet}, OP_CALL},
        FuseCase{"call of its own this", {I(OP_CALL, 6, 6, 6, 1), kRet}, OP_CALL}));

// What the pass makes, written back as plain instructions (as a compiled file holds it) and
// fused again, comes out the same: a closure reads back to the bytes it was written from.
TEST_P(Fuse, IsTheSameWhenRunAgain) {
    // First fusing, exactly as MarksTheFirstInstruction does.
    std::vector<SQInstruction> once = GetParam().code;
    SQFuseInstructions(once.data(), (SQInteger)once.size());
    // Copy the fused code, then strip every opcode back to its base one, which is the only form
    // that reaches the second run.
    std::vector<SQInstruction> twice = once;
    for (auto &ins : twice) ins.op = SQBaseOpcode(ins.op);
    // The second run sees only base opcodes and unchanged operands, so it must reach the same
    // choice as the first.
    SQFuseInstructions(twice.data(), (SQInteger)twice.size());
    // Compares every slot, not only the first, so any later mark that differs between runs fails
    // too.
    for (size_t i = 0; i < once.size(); i++) {
        EXPECT_EQ(twice[i].op, once[i].op) << GetParam().what << " " << i;
        EXPECT_EQ(twice[i]._arg1, once[i]._arg1) << GetParam().what << " " << i;
    }
}

// Every jump of a chain that ends on a return is marked; the return stays itself.
TEST(Fuse, JumpsToAReturnAreMarkedAndKeepTheirOffsets) {
    // Index 0 jumps +2 to 3, 3 jumps -2 to 2, and 2 jumps -2 to the return at 1, so all three lie
    // on a chain ending in a return. Index 4 jumps -1 onto itself and never reaches one.
    std::vector<SQInstruction> code = {I(OP_JMP, 0, 2), I(OP_RETURN, 1, 2, 3), I(OP_JMP, 0, -2), I(OP_JMP, 0, -2),
                                       I(OP_JMP, 0, -1), kRet};
    SQFuseInstructions(code.data(), (SQInteger)code.size());
    // Both returns stay OP_RETURN, and the self-looping jump at index 4 stays plain OP_JMP.
    const SQOpcode marked[] = {OP_JMPRET, OP_RETURN, OP_JMPRET, OP_JMPRET, OP_JMP, OP_RETURN};
    // Offsets are not retargeted to the final return. The return at 1 keeps its arg1 of 2 and kRet
    // its default 0.
    const SQInteger offsets[] = {2, 2, -2, -2, -1, 0};
    for (size_t i = 0; i < code.size(); i++) {
        EXPECT_EQ(code[i].op, marked[i]) << i;
        EXPECT_EQ(code[i]._arg1, offsets[i]) << i;
    }
}

// A call of a default delegate's len, append or push by a literal name is marked when the
// literals say so, the call follows with that many arguments and the argument is a plain move.
TEST(Fuse, CallsByNameOfLenAppendAndPush) {
    // A VM is needed only to create the string literals that the pass reads to recognise names.
    HSQUIRRELVM v = sq_open(1024);
    std::vector<SQObjectPtr> literals;
    // "lens" and "size" are near-miss names that must leave the call unmarked.
    for (const char *name : {"len", "append", "push", "lens", "size"})
        literals.push_back(SQObjectPtr(SQString::Create(_ss(v), name, (SQInteger)strlen(name))));
    // An integer literal at index 5. Index 6 then lies past the array, so a PREPCALLK naming it
    // must not match.
    literals.push_back(SQObjectPtr((SQInteger)3));
    // Indices into literals, which PREPCALLK selects by its arg1. Its arg0 is the callee register,
    // arg2 the object and arg3 the register for this.
    const SQInteger kLen = 0, kAppend = 1, kPush = 2, kLens = 3, kSize = 4, kNumber = 5, kPastEnd = 6;
    // call1 writes its result into callee register 5 and starts its arguments at 6 with a count of
    // 1 (this only). call2 adds one argument, which arg moves into register 7, the slot right
    // after this.
    const SQInstruction call1 = I(OP_CALL, 5, 5, 6, 1), call2 = I(OP_CALL, 5, 5, 6, 2), arg = I(OP_MOVE, 7, 2);
    const struct {
        const char *what;
        std::vector<SQInstruction> code;
        SQOpcode first;
    } cases[] = {
        {"len", {I(OP_PREPCALLK, 5, kLen, 3, 6), call1, kRet}, OP_CALLLEN},
        {"len of the object's own register", {I(OP_PREPCALLK, 3, kLen, 3, 4), I(OP_CALL, 3, 3, 4, 1), kRet},
         OP_CALLLEN},
        {"len with an argument", {I(OP_PREPCALLK, 5, kLen, 3, 6), arg, call2, kRet}, OP_PREPCALLK},
        {"len called into another register", {I(OP_PREPCALLK, 5, kLen, 3, 6), I(OP_CALL, 4, 5, 6, 1), kRet},
         OP_PREPCALLK},
        {"len called with another this", {I(OP_PREPCALLK, 5, kLen, 3, 6), I(OP_CALL, 5, 5, 7, 1), kRet},
         OP_PREPCALLK},
        {"len at the end", {I(OP_PREPCALLK, 5, kLen, 3, 6)}, OP_PREPCALLK},
        {"another name", {I(OP_PREPCALLK, 5, kLens, 3, 6), call1, kRet}, OP_PREPCALLK},
        {"a number literal", {I(OP_PREPCALLK, 5, kNumber, 3, 6), call1, kRet}, OP_PREPCALLK},
        {"a literal past the end", {I(OP_PREPCALLK, 5, kPastEnd, 3, 6), call1, kRet}, OP_PREPCALLK},
        {"name in a register", {I(OP_PREPCALL, 5, 4, 3, 6), call1, kRet}, OP_PREPCALL},
        {"append", {I(OP_PREPCALLK, 5, kAppend, 3, 6), arg, call2, kRet}, OP_CALLAPPEND},
        {"push", {I(OP_PREPCALLK, 5, kPush, 3, 6), arg, call2, kRet}, OP_CALLAPPEND},
        {"append of the object itself", {I(OP_PREPCALLK, 5, kAppend, 3, 6), I(OP_MOVE, 7, 3), call2, kRet},
         OP_CALLAPPEND},
        {"append without its argument", {I(OP_PREPCALLK, 5, kAppend, 3, 6), call1, kRet}, OP_PREPCALLK},
        {"append of a constant", {I(OP_PREPCALLK, 5, kAppend, 3, 6), I(OP_LOADINT, 7, 1), call2, kRet},
         OP_PREPCALLK},
        {"append of the callee's register", {I(OP_PREPCALLK, 5, kAppend, 3, 6), I(OP_MOVE, 7, 5), call2, kRet},
         OP_PREPCALLK},
        {"append of this", {I(OP_PREPCALLK, 5, kAppend, 3, 6), I(OP_MOVE, 7, 6), call2, kRet}, OP_PREPCALLK},
        {"move into another register", {I(OP_PREPCALLK, 5, kAppend, 3, 6), I(OP_MOVE, 8, 2), call2, kRet},
         OP_PREPCALLK},
        {"append with two arguments",
         {I(OP_PREPCALLK, 5, kAppend, 3, 6), arg, I(OP_CALL, 5, 5, 6, 3), kRet}, OP_PREPCALLK},
        {"size", {I(OP_PREPCALLK, 5, kSize, 3, 6), arg, call2, kRet}, OP_PREPCALLK},
    };
    for (const auto &c : cases) {
        std::vector<SQInstruction> code = c.code;
        // Here the literal table is passed, so the name at arg1 can be looked up and matched.
        SQFuseInstructions(code.data(), (SQInteger)code.size(), literals.data(), (SQInteger)literals.size());
        EXPECT_EQ(code[0].op, c.first) << c.what;
        // A trailing CALL may itself be marked (every call here writes into its callee register),
        // so only its base opcode is checked. Other instructions must keep their exact opcode.
        for (size_t i = 1; i < code.size(); i++) {  // the call itself as any call
            EXPECT_EQ(SQBaseOpcode(code[i].op), c.code[i].op) << c.what << " " << i;
            if (c.code[i].op != OP_CALL) EXPECT_EQ(code[i].op, c.code[i].op) << c.what << " " << i;
        }
        // The same code fused without literals must leave the PREPCALLK as it was, whatever the
        // name.
        std::vector<SQInstruction> unnamed = c.code;
        SQFuseInstructions(unnamed.data(), (SQInteger)unnamed.size());
        EXPECT_EQ(unnamed[0].op, c.code[0].op) << c.what << ": no literals, no call marked";
    }
    // Dropped before sq_close, so that the string references are released while their VM still
    // exists.
    literals.clear();
    sq_close(v);
}

TEST(Fuse, EveryFusedOpcodeStandsForABaseOne) {
    // Base opcodes occupy the range below OP_BASECOUNT and fused ones follow up to OP_COUNT. Every
    // opcode must map into the base range, and each base opcode must map to itself.
    for (unsigned op = 0; op < OP_COUNT; op++) {
        EXPECT_LT(SQBaseOpcode(op), OP_BASECOUNT) << op;
        if (op < OP_BASECOUNT) {
            EXPECT_EQ(SQBaseOpcode(op), op);
        }
    }
    // Spot checks: a fused opcode stands for the first instruction of its pattern. So OP_CMPIJZ
    // sits on the LOADINT that opens LOADINT, CMP, JZ, and OP_ADDPINCLJNZ sits on the leading ADD.
    EXPECT_EQ(SQBaseOpcode(OP_CMPIJZ), OP_LOADINT);
    EXPECT_EQ(SQBaseOpcode(OP_INCLJNZ), OP_INCL);
    EXPECT_EQ(SQBaseOpcode(OP_PINCLJZ), OP_PINCL);
    EXPECT_EQ(SQBaseOpcode(OP_MOVERET), OP_MOVE);
    EXPECT_EQ(SQBaseOpcode(OP_CMPSEL), OP_CMP);
    EXPECT_EQ(SQBaseOpcode(OP_USHRI), OP_LOADINT);
    EXPECT_EQ(SQBaseOpcode(OP_ADDPINCLJNZ), OP_ADD);
    // Both call-by-name marks sit on the PREPCALLK that names the method, not on the CALL that
    // follows it.
    EXPECT_EQ(SQBaseOpcode(OP_CALLLEN), OP_PREPCALLK);
    EXPECT_EQ(SQBaseOpcode(OP_CALLAPPEND), OP_PREPCALLK);
    // The call mark keeps its own base, OP_CALL, which is why the call-by-name test compares
    // trailing calls by base opcode.
    EXPECT_EQ(SQBaseOpcode(OP_CALLT), OP_CALL);
}

}  // namespace

// One-pass compiler from tokens to register bytecode. Each expression leaves its value in a
// target register on the function state's target stack; the expression state (_es) tells
// whether the last value is a plain value, a local, an outer variable or an object slot that
// has not been read yet (so that assignment, calls and ++ can use the object and key).
//
// How it reads, top down: Compile sets up the main function (`this` and vargv) and compiles
// statements to the end; Statement dispatches on the first token; Expression handles
// assignment and ?: over one function per precedence level, from LogicalOrExp down to
// PrefixedExpr (a Factor followed by '.', '[]', calls and postfix ++/--). Registers come and go
// in stack order (see sqfuncstate.h): a sub-expression's temporaries are freed, in reverse order,
// by the expression that uses them, so a statement leaves only the locals it declares behind.
//
// The expression state makes reads lazy. For a.b the object and key stay in two registers
// (OBJECT) until the next token shows what is wanted: a read (GET), an assignment (SET), a new
// slot (NEWSLOT), a call (PREPCALL: callee and `this` at once) or ++ (INC). A LOCAL is used in
// place, without a move; an OUTER is read or written through GETOUTER/SETOUTER. NeedGet decides.
//
// Jumps are emitted with a zero offset and patched once the target is known; break and
// continue jumps wait in the function state until their loop ends, and pop the traps opened in
// between. Errors are C++ exceptions inside the compiler only: Compile catches them and turns
// them into the VM's error, with the source name, line and column, before anything leaves.
#include "squirrel/sqfuncstate.h"
#include "squirrel/sqlexer.h"
#include "squirrel/sqvm.h"

#include <cstdarg>
#include <cstdio>

namespace {

// How an expression's value is held. EXPR is a plain value in the top target. OBJECT keeps the
// object and key in the two top targets, not read yet. BASE comes from `base`, in the register in
// epos. LOCAL pushes the variable's own register as the target. OUTER holds the outer index in
// epos and pushes no register.
enum ExpType { EXPR = 1, OBJECT = 2, BASE = 3, LOCAL = 4, OUTER = 5 };

// Expression state of the value being compiled. Expression saves it on entry and restores it on
// exit, so a nested expression never changes what its caller sees.
struct ExpState {
    SQInteger etype = EXPR;
    // LOCAL: the variable's register; OUTER: the outer index; BASE: the register holding base;
    // after a GETOUTER read: the register it read into.
    SQInteger epos = -1;
    SQInteger keystart = -1;  // OBJECT: where the code of the key starts
    // Set by class, delete and prefix ++/-- so that the last '.' or '[' of a chain stays an unread
    // slot; the accesses before it are still read (see NeedGet).
    bool donot_get = false;
    // The value is a string literal (or a string constant) loaded into a temporary, with nothing
    // done to it yet: a + with it on either side makes a string (see PlusExp).
    bool strliteral = false;
};

// Thrown by Error and by ThrowError, the callback the lexer and function states get; only Compile
// catches it.
struct CompileError {
    sqstring message;
};

// Limit on the NestingGuard count. Statement, Expression, PrefixedExpr, each right operand of ||
// and &&, and each function body count one level.
constexpr int kMaxNesting = 200;

// Bits in the first argument of OP_NEWSLOTA, which only class bodies emit (see ParseTableOrClass).
#define NEW_SLOT_ATTRIBUTES_FLAG 0x01
#define NEW_SLOT_STATIC_FLAG 0x02

class SQCompiler {
public:
    // _shortcuts is read from the shared state here, so the setting at construction holds for the
    // whole compile. The lexer reports its errors through ThrowError, so they also become
    // CompileError.
    SQCompiler(SQVM *v, SQLEXREADFUNC rg, SQUserPointer up, const SQChar *sourcename, bool raiseerror, bool lineinfo)
        : _raiseerror(raiseerror), _lineinfo(lineinfo), _shortcuts(_ss(v)->_shortcuts), _vm(v) {
        _lex.Init(_ss(v), rg, up, &SQCompiler::ThrowError, this);
        _sourcename = SQString::Create(_ss(v), sourcename);
    }

    // Static so that it can be handed to the lexer and function states as a plain function
    // pointer; the user data is not needed.
    static void ThrowError(void *ud, const SQChar *s) {
        (void)ud;
        throw CompileError{s};
    }

    // The message is formatted into a 512-byte buffer (vsnprintf cuts a longer one short) and then
    // thrown; Error never returns.
    void Error(const SQChar *s, ...) {
        char buf[512];
        va_list vl;
        va_start(vl, s);
        vsnprintf(buf, sizeof(buf), s, vl);
        va_end(vl);
        throw CompileError{buf};
    }

    void Lex() { _token = _lex.Lex(); }

    // Fails unless the current token is tok; the keyword constructor is also accepted where an
    // identifier is wanted. For identifiers, string literals and numbers it returns the token's
    // value; for any other token it returns a null pointer. Either way it then moves to the next
    // token.
    SQObjectPtr Expect(SQInteger tok) {
        if (_token != tok) {
            if (_token == TK_CONSTRUCTOR && tok == TK_IDENTIFIER) {
                // "constructor" may name a member
            } else {
                // Token codes above 255 are named tokens; the others are single characters and are
                // printed with %c. Error throws, so at most one of the two messages is raised.
                if (tok > 255) {
                    const SQChar *etypename;
                    switch (tok) {
                    case TK_IDENTIFIER: etypename = "IDENTIFIER"; break;
                    case TK_STRING_LITERAL: etypename = "STRING_LITERAL"; break;
                    case TK_INTEGER: etypename = "INTEGER"; break;
                    case TK_FLOAT: etypename = "FLOAT"; break;
                    default: etypename = _lex.Tok2Str(tok);
                    }
                    Error("expected '%s'", etypename);
                }
                Error("expected '%c'", (int)tok);
            }
        }
        SQObjectPtr ret;
        switch (tok) {
        // Accepting constructor as an identifier also lands here, so the string is built from the
        // lexer's _svalue in that case too.
        case TK_IDENTIFIER: ret = _fs->CreateString(_lex._svalue); break;
        case TK_STRING_LITERAL: ret = _fs->CreateString(_lex._svalue, _lex._svaluelen); break;
        case TK_INTEGER: ret = SQObjectPtr(_lex._nvalue); break;
        case TK_FLOAT: ret = SQObjectPtr(_lex._fvalue); break;
        }
        Lex();
        return ret;
    }

    // A newline before the current token ends a statement, as do end of buffer, '}' and ';'. None
    // of them is consumed here.
    bool IsEndOfStatement() {
        return (_lex._prevtoken == '\n') || (_token == SQUIRREL_EOB) || (_token == '}') || (_token == ';');
    }
    // Only ';' is consumed; '}' and end of buffer are left for the enclosing block or the main
    // loop.
    void OptionalSemicolon() {
        if (_token == ';') {
            Lex();
            return;
        }
        if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
    }
    // Call arguments must sit in consecutive registers after the callee and `this`. A local's
    // target is the local's own register, so its value is copied into a fresh temporary that takes
    // its place on the target stack.
    void MoveIfCurrentTargetIsLocal() {
        SQInteger trg = _fs->TopTarget();
        if (_fs->IsLocal((SQUnsignedInteger)trg)) {
            trg = _fs->PopTarget();
            _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), trg);
        }
    }

    // Compiles the whole buffer into the main function's prototype in o. Main takes `this` and
    // vargv as its two parameters and accepts any number of arguments. It returns false after an
    // error has been reported and stored as the VM's last error.
    bool Compile(SQObjectPtr &o) {
        SQFuncState funcstate(_ss(_vm), nullptr, &SQCompiler::ThrowError, this);
        funcstate._name = SQString::Create(_ss(_vm), "main");
        _fs = &funcstate;
        _fs->AddParameter(_fs->CreateString("this"));
        _fs->AddParameter(_fs->CreateString("vargv"));
        _fs->_varparams = true;
        _fs->_sourcename = _sourcename;
        // The stack size after the two parameters; restoring it after the loop drops the top-level
        // locals before the final return.
        SQInteger stacksize = _fs->GetStackSize();
        try {
            Lex();
            // Every statement not ending in '}' or ';' must be followed by ';' or an end of
            // statement. The loop stops once the lexer yields a token that is not positive.
            while (_token > 0) {
                Statement();
                if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
            }
            _fs->SetStackSize(stacksize);
            _fs->AddLineInfos(_lex._currentline, _lineinfo, true);
            // 0xFF as the first argument means a return without a value; 1 means a value in the
            // register given next (see Statement).
            _fs->AddInstruction(OP_RETURN, 0xFF);
            _fs->SetStackSize(0);
            o = _fs->BuildProto();
        } catch (CompileError &e) {
            // Reported first, while the lexer still holds the line and column of the failure.
            ReportError(e.message.c_str());
            _vm->_lasterror = SQString::Create(_ss(_vm), e.message.c_str(), -1);
            return false;
        } catch (const std::bad_alloc &) {
            ReportError("out of memory");
            // Running out of memory is raised as the VM's own error instead of a compile error
            // message.
            _vm->RaiseOutOfMemory();
            return false;
        }
        return true;
    }

    void ReportError(const SQChar *message) {
        // Only when errors are to be raised and the host installed a handler. A source name that
        // is not a string is passed as "unknown".
        if (_raiseerror && _ss(_vm)->_compilererrorhandler) {
            _ss(_vm)->_compilererrorhandler(_vm, message, sqtype(_sourcename) == OT_STRING ? _stringval(_sourcename) : "unknown",
                                             _lex._currentline, _lex._currentcolumn);
        }
    }

    // Counts nesting for the life of one parse function. The destructor also runs while a
    // CompileError unwinds, so the count stays balanced.
    struct NestingGuard {
        explicit NestingGuard(SQCompiler *c) : comp(c) {
            if (++comp->_nesting > kMaxNesting) comp->Error("script nesting too deep");
        }
        ~NestingGuard() { comp->_nesting--; }
        SQCompiler *comp;
    };

    // ---- statements

    void Statements() {
        // Stops at '}', default and case without consuming them; the enclosing block or switch
        // reads those.
        while (_token != '}' && _token != TK_DEFAULT && _token != TK_CASE) {
            Statement();
            if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
        }
    }

    // Remembers the stack size so that EndScope can drop the locals declared after this point.
    void BeginScope(SQInteger &saved) { saved = _fs->GetStackSize(); }
    // Drops the locals declared since saved. If any of them is captured by a closure, a CLOSE from
    // saved is emitted first. close is false only for a function's own body block, which the
    // function's RETURN follows at once.
    void EndScope(SQInteger saved, bool close = true) {
        if (_fs->GetStackSize() != saved) {
            if (close && _fs->HasCapturedLocals(saved)) _fs->AddInstruction(OP_CLOSE, 0, saved);
            _fs->SetStackSize(saved);
        }
    }

    // A returned expression that ends with a call, in a function (not the main chunk) outside any
    // try, reuses the frame; only a call of that expression, not one of an earlier statement.
    void MarkTailCall(SQInteger exprStart, SQInteger src) {
        // A tail call needs no open trap in this function, a parent function (the main chunk has
        // none), and at least one instruction emitted by the returned expression itself. Example:
        // in `return x` with x a local, nothing is emitted, so the last instruction belongs to an
        // earlier statement and is left alone.
        if (_fs->_traps != 0 || _fs->_parent == nullptr || _fs->NextPos() - 1 < exprStart) return;
        SQInstruction &last = _fs->_instructions.back();
        // Only a CALL whose result register is the returned register is the returned call.
        if (last.op == OP_CALL && last._arg0 == src) last.op = OP_TAILCALL;
    }

    // closeframe matters only for a block: a function body passes false, and its block then emits
    // no CLOSE.
    void Statement(bool closeframe = true) {
        NestingGuard guard(this);
        // Line information goes before each statement, so that errors and line events point to the
        // statement's first line.
        _fs->AddLineInfos(_lex._currentline, _lineinfo);
        switch (_token) {
        case ';': Lex(); break;
        case TK_IF: IfStatement(); break;
        case TK_WHILE: WhileStatement(); break;
        case TK_DO: DoWhileStatement(); break;
        case TK_FOR: ForStatement(); break;
        case TK_FOREACH: ForEachStatement(); break;
        case TK_SWITCH: SwitchStatement(); break;
        case TK_LOCAL: LocalDeclStatement(); break;
        case TK_RETURN:
        case TK_YIELD: {
            SQOpcode op;
            if (_token == TK_RETURN) {
                op = OP_RETURN;
            } else {
                op = OP_YIELD;
                // Any yield makes the function a generator.
                _fs->_bgenerator = true;
            }
            Lex();
            if (!IsEndOfStatement()) {
                SQInteger exprStart = _fs->NextPos();
                CommaExpr();
                SQInteger src = _fs->PopTarget();
                if (op == OP_RETURN) MarkTailCall(exprStart, src);
                // The traps of every try this return is inside are removed before leaving.
                // MarkTailCall refuses when _traps is nonzero, so a TAILCALL is never followed by
                // this POPTRAP.
                if (op == OP_RETURN && _fs->_traps > 0) _fs->AddInstruction(OP_POPTRAP, 0, _fs->_traps);
                // The third argument is the stack size at the return.
                _fs->AddInstruction(op, 1, src, _fs->GetStackSize());
            } else {
                if (op == OP_RETURN && _fs->_traps > 0) _fs->AddInstruction(OP_POPTRAP, 0, _fs->_traps);
                _fs->AddInstruction(op, 0xFF, 0, _fs->GetStackSize());
            }
            break;
        }
        case TK_BREAK:
            if (_fs->_breaktargets.empty()) Error("'break' has to be in a loop block");
            // The innermost loop's entry counts the try blocks opened inside it (see
            // TryCatchStatement); they are popped before jumping out.
            if (_fs->_breaktargets.back() > 0) _fs->AddInstruction(OP_POPTRAP, 0, _fs->_breaktargets.back());
            ResolveOuters();
            // A placeholder offset; the jump is patched when the loop or switch ends
            // (EndBreakableBlock, SwitchStatement).
            _fs->AddInstruction(OP_JMP, 0, -1234);
            _fs->_unresolvedbreaks.push_back(_fs->GetCurrentPos());
            Lex();
            break;
        case TK_CONTINUE:
            // switch pushes no continue target, so a continue inside a switch goes to the
            // enclosing loop.
            if (_fs->_continuetargets.empty()) Error("'continue' has to be in a loop block");
            if (_fs->_continuetargets.back() > 0) _fs->AddInstruction(OP_POPTRAP, 0, _fs->_continuetargets.back());
            ResolveOuters();
            _fs->AddInstruction(OP_JMP, 0, -1234);
            _fs->_unresolvedcontinues.push_back(_fs->GetCurrentPos());
            Lex();
            break;
        case TK_FUNCTION: FunctionStatement(); break;
        case TK_CLASS: ClassStatement(); break;
        case TK_ENUM: EnumStatement(); break;
        case '{': {
            SQInteger saved;
            BeginScope(saved);
            // When the block's statement began with a line instruction, its index is given to the
            // function state for the block; it is cleared after the block's statements.
            bool opensOnLine = _fs->NextPos() > 0 && _fs->_instructions.back().op == OP_LINE;
            _fs->_blockline = opensOnLine ? _fs->NextPos() - 1 : -1;
            Lex();
            Statements();
            _fs->_blockline = -1;
            Expect('}');
            EndScope(saved, closeframe);
            break;
        }
        case TK_TRY: TryCatchStatement(); break;
        case TK_THROW:
            Lex();
            CommaExpr();
            _fs->AddInstruction(OP_THROW, _fs->PopTarget());
            break;
        case TK_CONST: {
            Lex();
            SQObjectPtr id = Expect(TK_IDENTIFIER);
            Expect('=');
            // A constant takes a literal scalar only. It goes into the shared constants table at
            // compile time and emits no code; later identifiers find it through IsConstant.
            SQObjectPtr val = ExpectScalar();
            OptionalSemicolon();
            _table(_ss(_vm)->_consts)->NewSlot(id, val);
            break;
        }
        default:
            CommaExpr();
            // An expression statement keeps no value: its register is freed at once.
            _fs->PopTarget();
            break;
        }
    }

    // Closes the outers of locals declared inside the innermost loop before jumping out of it.
    void ResolveOuters() {
        // The level is the stack size recorded when the innermost loop or switch began. CLOSE is
        // emitted only if locals were declared since then and one of them is captured.
        if (_fs->_blockstacksizes.empty()) return;
        SQInteger level = _fs->_blockstacksizes.back();
        if (_fs->GetStackSize() != level && _fs->HasCapturedLocals(level)) _fs->AddInstruction(OP_CLOSE, 0, level);
    }

    // ---- expressions: assignment and the conditional operator

    void CommaExpr() {
        // Each value but the last is freed before the next one is compiled, so `(a = 1, b)` leaves
        // only b on the target stack.
        for (Expression(); _token == ','; _fs->PopTarget(), Lex(), CommaExpr()) {
        }
    }

    static bool IsAssignment(SQInteger token) {
        switch (token) {
        case '=':
        case TK_NEWSLOT:
        case TK_MINUSEQ:
        case TK_PLUSEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MODEQ: return true;
        default: return false;
        }
    }

    // Whether the code from start up to (not including) end has no jump, so that nothing can
    // land past one of its instructions from inside it.
    bool HasNoJumps(SQInteger start, SQInteger end) {
        for (SQInteger pos = start; pos < end; pos++) {
            switch (_fs->_instructions[(size_t)pos].op) {
            // OP_AND and OP_OR are the short-circuit jumps of && and ||, so they count as jumps
            // too.
            case OP_JMP: case OP_JZ: case OP_JNZ: case OP_AND: case OP_OR: return false;
            default: break;
            }
        }
        return true;
    }

    // `local = a + b` and `local = a[i]`: the arithmetic or the read writes the local itself
    // instead of a temporary then moved, as 3.0 compiles them (an error there is the statement's
    // last instruction, which the reported line depends on). A shortcut: so does a constant, and
    // so do the arms of ?: into its register. Only when the value is in a temporary its last
    // instruction wrote: a value already in a local (`a = b = 4`, `a = b += 2`, `a = (b = x, b)`)
    // stays there, and the local it was assigned to keeps it. And only when the value's code has
    // no jumps, which could land past the instruction with the value in the temporary.
    bool RetargetLast(SQInteger valueStart, SQInteger src, SQInteger dst) {
        // last < valueStart means the value's code emitted nothing, as for a bare local, so there
        // is no instruction of its own to retarget.
        SQInteger last = _fs->NextPos() - 1;
        if (last < valueStart || _fs->IsLocal((SQUnsignedInteger)src)) return false;
        SQInstruction &ins = _fs->_instructions[(size_t)last];
        switch (ins.op) {
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_BITW: case OP_GET: case OP_STRJOIN:
            break;
        case OP_LOAD: case OP_LOADINT: case OP_LOADFLOAT: case OP_LOADBOOL:
            if (!_shortcuts) return false;
            break;
        default: return false;
        }
        // Example: with x a local in register 1, `x = a + b` emits ADD into a temporary, say
        // register 4; its first argument becomes 1 and no MOVE follows.
        if (ins._arg0 != src || !HasNoJumps(valueStart, last)) return false;
        ins._arg0 = (unsigned char)dst;
        return true;
    }

    // The value of an arm of ?: lands in the register of ?: with no move after it: a shortcut.
    bool ArmLandsInPlace(SQInteger armStart, SQInteger src, SQInteger dst) {
        // Direct retargeting is tried first; renaming the whole arm is the fallback for an arm
        // with jumps of its own.
        return _shortcuts && (RetargetLast(armStart, src, dst) || RenameArm(armStart, src, dst));
    }

    // An arm of ?: with jumps of its own (a nested ?:) leaves its value in a temporary of its own.
    // When the arm is made of plain register instructions only, that temporary is renamed to
    // the register of ?:, which the arm never touches, and no move is needed after it.
    bool RenameArm(SQInteger armStart, SQInteger src, SQInteger dst) {
        SQInteger end = _fs->NextPos();
        // The temporary must lie above the register of ?:, which is itself free while the arm
        // runs.
        if (src <= dst) return false;
        // The first pass only checks that no instruction of the arm uses dst in a register
        // operand, and gives up on any opcode not listed. The second pass does the renaming, so a
        // failed check leaves the arm unchanged.
        for (int apply = 0; apply < 2; apply++) {
            for (SQInteger pos = armStart; pos < end; pos++) {
                SQInstruction &ins = _fs->_instructions[(size_t)pos];
                bool reg0 = true, reg1 = false, reg2 = false;
                switch (ins.op) {
                // These carry no register in their first argument. In a load the second argument
                // is a constant or a value, so it is never renamed.
                case OP_JMP: case OP_LINE: reg0 = false; break;
                case OP_JZ: case OP_JNZ: case OP_LOAD: case OP_LOADINT: case OP_LOADFLOAT: case OP_LOADBOOL: break;
                case OP_MOVE: reg1 = true; break;
                case OP_CMP: case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_BITW:
                case OP_GET: reg1 = reg2 = true; break;
                default: return false;
                }
                if (!apply) {
                    if ((reg0 && ins._arg0 == dst) || (reg1 && ins._arg1 == dst) || (reg2 && ins._arg2 == dst))
                        return false;
                    continue;
                }
                if (reg0 && ins._arg0 == src) ins._arg0 = (unsigned char)dst;
                if (reg1 && ins._arg1 == src) ins._arg1 = (SQInt32)dst;
                if (reg2 && ins._arg2 == src) ins._arg2 = (unsigned char)dst;
            }
        }
        return true;
    }

    void Expression() {
        NestingGuard guard(this);
        // Only etype, epos, donot_get and strliteral are reset; keystart is restored with the rest
        // at the end.
        ExpState es = _es;
        _es.etype = EXPR;
        _es.epos = -1;
        _es.donot_get = false;
        _es.strliteral = false;
        LogicalOrExp();
        if (IsAssignment(_token)) {
            SQInteger op = _token;
            SQInteger ds = _es.etype;
            SQInteger pos = _es.epos;
            // Only a local, an outer or an unread slot can be assigned. BASE is refused here too,
            // so the BASE cases below are never reached for assignment.
            if (ds == EXPR) Error("can't assign expression");
            else if (ds == BASE) Error("'base' cannot be modified");
            Lex();
            SQInteger valueStart = _fs->NextPos();
            // The right side is a full Expression, so assignment groups to the right: `a = b = c`
            // assigns c to b and then b to a.
            Expression();
            switch (op) {
            case TK_NEWSLOT:
                if (ds == OBJECT || ds == BASE)
                    EmitDerefOp(OP_NEWSLOT);
                else
                    Error("can't 'create' a local slot");
                break;
            case '=':
                switch (ds) {
                case LOCAL: {
                    // The value is on top and the local's own register just below it; the local
                    // stays as the result of the assignment.
                    SQInteger src = _fs->PopTarget();
                    SQInteger dst = _fs->TopTarget();
                    if (!RetargetLast(valueStart, src, dst)) _fs->AddInstruction(OP_MOVE, dst, src);
                    break;
                }
                case OBJECT:
                // Pops value, key and object and emits one SET; its result register holds the
                // value of the assignment.
                case BASE: EmitDerefOp(OP_SET); break;
                case OUTER: {
                    // An OUTER pushed no register, so only the value is on the stack; SETOUTER
                    // writes it to the outer and leaves the result in a new target.
                    SQInteger src = _fs->PopTarget();
                    SQInteger dst = _fs->PushTarget();
                    _fs->AddInstruction(OP_SETOUTER, dst, pos, src);
                    break;
                }
                }
                break;
            default: EmitCompoundArith(op, ds, pos); break;
            }
        } else if (_token == '?') {
            Lex();
            // The condition is consumed by JZ; its offset is patched to the second arm once that
            // arm's start is known.
            _fs->AddInstruction(OP_JZ, _fs->PopTarget());
            SQInteger jzpos = _fs->GetCurrentPos();
            SQInteger trg = _fs->PushTarget();
            SQInteger armStart = _fs->NextPos();
            Expression();
            SQInteger first_exp = _fs->PopTarget();
            if (trg != first_exp && !ArmLandsInPlace(armStart, first_exp, trg)) _fs->AddInstruction(OP_MOVE, trg, first_exp);
            // Jumps over the second arm when the first arm was taken; patched after the second
            // arm.
            _fs->AddInstruction(OP_JMP, 0, 0);
            SQInteger jmppos = _fs->GetCurrentPos();
            Expect(':');
            _fs->PatchJump(jzpos, _fs->NextPos());
            armStart = _fs->NextPos();
            Expression();
            SQInteger second_exp = _fs->PopTarget();
            if (trg != second_exp && !ArmLandsInPlace(armStart, second_exp, trg))
                _fs->AddInstruction(OP_MOVE, trg, second_exp);
            _fs->PatchJump(jmppos, _fs->NextPos());
        }
        _es = es;
    }

    // ---- compound assignment and the binary operators, one function per precedence level

    SQOpcode ArithOpByToken(SQInteger tok) {
        // Both the plain operator and its compound-assignment token map to the same arithmetic
        // opcode.
        switch (tok) {
        case TK_PLUSEQ:
        case '+': return OP_ADD;
        case TK_MINUSEQ:
        case '-': return OP_SUB;
        case TK_MULEQ:
        case '*': return OP_MUL;
        case TK_DIVEQ:
        case '/': return OP_DIV;
        case TK_MODEQ:
        case '%': return OP_MOD;
        }
        assert(0);
        return OP_ADD;
    }
    // OP_COMPARITH carries the operator as its character in the last argument.
    SQInteger CompArithCharByToken(SQInteger tok) {
        switch (tok) {
        case TK_MINUSEQ: return '-';
        case TK_PLUSEQ: return '+';
        case TK_DIVEQ: return '/';
        case TK_MULEQ: return '*';
        case TK_MODEQ: return '%';
        }
        assert(0);
        return 0;
    }

    // Applies a compound assignment such as `x += v`, with the value already compiled on top of
    // the target stack.
    void EmitCompoundArith(SQInteger tok, SQInteger etype, SQInteger pos) {
        switch (etype) {
        case LOCAL: {
            SQInteger p2 = _fs->PopTarget();
            SQInteger p1 = _fs->PopTarget();
            _fs->PushTarget(p1);
            // As in BinExp, the first operand argument holds the right operand (the value) and the
            // second the left (the local), so `x -= v` computes x - v into x itself.
            _fs->AddInstruction(ArithOpByToken(tok), p1, p2, p1, 0);
            break;
        }
        case OBJECT:
        case BASE: {
            SQInteger val = _fs->PopTarget();
            SQInteger key = _fs->PopTarget();
            SQInteger src = _fs->PopTarget();
            // The object and value registers are packed into one argument, object in the upper
            // bits: object 2 and value 4 give 0x20004; the key goes in the next argument.
            _fs->AddInstruction(OP_COMPARITH, _fs->PushTarget(), (src << 16) | val, key, CompArithCharByToken(tok));
            break;
        }
        case OUTER: {
            // Nothing was pushed for the outer, so the value is the top target. The outer is read
            // into a temporary, combined with the value, and written back.
            SQInteger val = _fs->TopTarget();
            SQInteger tmp = _fs->PushTarget();
            _fs->AddInstruction(OP_GETOUTER, tmp, pos);
            _fs->AddInstruction(ArithOpByToken(tok), tmp, val, tmp, 0);
            _fs->AddInstruction(OP_SETOUTER, tmp, pos, tmp);
            // Both the temporary and the value are freed; the result goes to a new target, with a
            // MOVE only if it lands in another register.
            _fs->PopTarget();
            _fs->PopTarget();
            SQInteger result = _fs->PushTarget();
            if (result != tmp) _fs->AddInstruction(OP_MOVE, result, tmp);
            break;
        }
        }
    }

    // Pops in reverse order of evaluation: value, key, object. The result goes to a new target.
    void EmitDerefOp(SQOpcode op) {
        SQInteger val = _fs->PopTarget();
        SQInteger key = _fs->PopTarget();
        SQInteger src = _fs->PopTarget();
        _fs->AddInstruction(op, _fs->PushTarget(), src, key, val);
    }
    // Pops the two top targets and emits op with the lower one as its first operand; p3 carries
    // the step of INC and PINC or the kind of BITW and CMP.
    void Emit2ArgsOP(SQOpcode op, SQInteger p3 = 0) {
        SQInteger p2 = _fs->PopTarget();
        SQInteger p1 = _fs->PopTarget();
        _fs->AddInstruction(op, _fs->PushTarget(), p1, p2, p3);
    }

    // An operator's result cannot be assigned to. Checked before the operator takes its operands:
    // an operand followed by an assignment is left unfetched for it (see NeedGet).
    void RefuseAssignment() {
        // Without this check, `a + b.c = 1` would leave b.c unread for an assignment that the +
        // then swallows.
        if (IsAssignment(_token)) Error("can't assign expression");
    }

    typedef void (SQCompiler::*ExprFunc)();
    void BinExp(SQOpcode op, ExprFunc f, SQInteger op3 = 0) {
        // The right operand is compiled by the next tighter level, so the loops in the callers
        // make each of these operators group to the left.
        Lex();
        (this->*f)();
        RefuseAssignment();
        // The right operand is popped first, so the instruction gets the right operand as its
        // first operand and the left as its second.
        SQInteger op1 = _fs->PopTarget();
        SQInteger op2 = _fs->PopTarget();
        _fs->AddInstruction(op, _fs->PushTarget(), op1, op2, op3);
        _es.strliteral = false;
    }

    void LogicalOrExp() {
        LogicalAndExp();
        // The right operand is LogicalOrExp itself, so a chain of || nests to the right, one
        // ShortCircuit per operator.
        if (_token == TK_OR) ShortCircuit(OP_OR, &SQCompiler::LogicalOrExp);
    }
    // `a || b` and `a && b`: the jump over the right operand is patched once
    // it is compiled; both operands end in the same target register.
    void ShortCircuit(SQOpcode op, void (SQCompiler::*rightOperand)()) {
        SQInteger first_exp = _fs->PopTarget();
        SQInteger trg = _fs->PushTarget();
        // The second argument holds the jump offset; it is patched to land after the right
        // operand.
        _fs->AddInstruction(op, trg, 0, first_exp, 0);
        SQInteger jpos = _fs->GetCurrentPos();
        // Both operands end in trg, so whichever one decides the result, it is in the same
        // register.
        if (trg != first_exp) _fs->AddInstruction(OP_MOVE, trg, first_exp);
        Lex();
        // Each operator of a chain nests one level deeper, so long chains count toward the nesting
        // limit.
        NestingGuard guard(this);
        (this->*rightOperand)();
        RefuseAssignment();
        SQInteger second_exp = _fs->PopTarget();
        if (trg != second_exp) _fs->AddInstruction(OP_MOVE, trg, second_exp);
        _fs->PatchJump(jpos, _fs->NextPos());
    }
    void LogicalAndExp() {
        BitwiseOrExp();
        for (;;) {
            switch (_token) {
            case TK_AND:
                // The right operand is LogicalAndExp itself, which takes every further &&, so this
                // loop ends on its next pass.
                ShortCircuit(OP_AND, &SQCompiler::LogicalAndExp);
                break;
            default: return;
            }
        }
    }
    void BitwiseOrExp() {
        BitwiseXorExp();
        while (_token == '|') BinExp(OP_BITW, &SQCompiler::BitwiseXorExp, BW_OR);
    }
    void BitwiseXorExp() {
        BitwiseAndExp();
        while (_token == '^') BinExp(OP_BITW, &SQCompiler::BitwiseAndExp, BW_XOR);
    }
    void BitwiseAndExp() {
        EqExp();
        while (_token == '&') BinExp(OP_BITW, &SQCompiler::EqExp, BW_AND);
    }
    void EqExp() {
        CompExp();
        for (;;) {
            switch (_token) {
            case TK_EQ: BinExp(OP_EQ, &SQCompiler::CompExp); break;
            case TK_NE: BinExp(OP_NE, &SQCompiler::CompExp); break;
            // The three-way comparison is OP_CMP with CMP_3W, at the level of == and !=.
            case TK_3WAYSCMP: BinExp(OP_CMP, &SQCompiler::CompExp, CMP_3W); break;
            default: return;
            }
        }
    }
    void CompExp() {
        ShiftExp();
        for (;;) {
            switch (_token) {
            case '>': BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_G); break;
            case '<': BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_L); break;
            case TK_GE: BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_GE); break;
            case TK_LE: BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_LE); break;
            // `in` and `instanceof` sit at the level of the ordering comparisons.
            case TK_IN: BinExp(OP_EXISTS, &SQCompiler::ShiftExp); break;
            case TK_INSTANCEOF: BinExp(OP_INSTANCEOF, &SQCompiler::ShiftExp); break;
            default: return;
            }
        }
    }
    void ShiftExp() {
        PlusExp();
        for (;;) {
            switch (_token) {
            case TK_USHIFTR: BinExp(OP_BITW, &SQCompiler::PlusExp, BW_USHIFTR); break;
            case TK_SHIFTL: BinExp(OP_BITW, &SQCompiler::PlusExp, BW_SHIFTL); break;
            case TK_SHIFTR: BinExp(OP_BITW, &SQCompiler::PlusExp, BW_SHIFTR); break;
            default: return;
            }
        }
    }
    // A + with a string on either side makes a string, so the operands after it are joined as
    // a string chain (a shortcut): `"k" + i + "_" + j` evaluates "k", i, "_", j into consecutive
    // registers and joins them with one STRJOIN, which makes and interns one string instead of
    // one per +. Each operand is still turned into its text where the + after it would do it in
    // 3.0: at once (STRPART) when that may run code (a _tostring), by the join for the last one.
    void PlusExp() {
        // Example: in `"a" + x + "b"`, the literal "a" sets strliteral, so the first + starts a
        // string chain.
        MultExp();
        bool stringSoFar = _shortcuts && _es.strliteral;
        for (;;) {
            switch (_token) {
            case '+':
                if (stringSoFar) {
                    StringChain();
                    break;
                }
                Lex();
                MultExp();
                RefuseAssignment();
                // A sum with a string literal on the right is a string: a chain may go on from it.
                stringSoFar = _shortcuts && _es.strliteral;
                {
                    SQInteger op1 = _fs->PopTarget();
                    SQInteger op2 = _fs->PopTarget();
                    _fs->AddInstruction(OP_ADD, _fs->PushTarget(), op1, op2, 0);
                }
                _es.strliteral = false;
                break;
            case '-':
                // A subtraction ends any string run: a + after it starts a chain only if its own
                // left side is a literal again.
                BinExp(OP_SUB, &SQCompiler::MultExp);
                stringSoFar = false;
                break;
            default: return;
            }
        }
    }
    // The operands after a string in a temporary, the top target, up to the first token that is
    // not a +; the joined string replaces it there.
    void StringChain() {
        // The string in the first register is always a temporary: the result of a Factor or an
        // ADD.
        SQInteger first = _fs->TopTarget();
        assert(!_fs->IsLocal((SQUnsignedInteger)first));
        SQInteger parts = 1;
        while (_token == '+') {
            // At the limit, the parts so far are joined into the first register and freed, and
            // that string becomes part one of the next group.
            if (parts == SQ_MAX_JOIN_PARTS) {  // a longer chain joins in groups
                _fs->AddInstruction(OP_STRJOIN, first, first, parts);
                while (parts > 1) {
                    _fs->PopTarget();
                    parts--;
                }
            }
            Lex();
            MultExp();
            RefuseAssignment();
            bool literal = _es.strliteral;
            SQInteger src = _fs->PopTarget();
            SQInteger dst = _fs->PushTarget();
            // Each part lands one register above the previous one. A local's target is its own
            // register, so it is popped and a fresh temporary takes its place.
            assert(dst == first + parts);
            // Example: `"k" + i + "_" + j` puts "k", i, "_" and j into four registers. i is turned
            // into text at once with STRPART because a + follows it. The literal "_" is already in
            // place. j, the last part, is joined as it is.
            if (_token == '+' && !literal)
                _fs->AddInstruction(OP_STRPART, dst, src);  // the join turns the last one
            else if (src != dst)
                _fs->AddInstruction(OP_MOVE, dst, src);
            parts++;
        }
        // The join writes into the first register; freeing the other parts leaves the string as
        // the top target.
        _fs->AddInstruction(OP_STRJOIN, first, first, parts);
        while (parts > 1) {
            _fs->PopTarget();
            parts--;
        }
        _es.strliteral = false;
    }
    void MultExp() {
        PrefixedExpr();
        for (;;) {
            switch (_token) {
            case '*':
            case '/':
            // `*`, `/` and `%` share one level and group to the left; their operands are prefixed
            // expressions.
            case '%': BinExp(ArithOpByToken(_token), &SQCompiler::PrefixedExpr); break;
            default: return;
            }
        }
    }

    // ---- prefixed expressions: names, slots, calls, `this`, literals and the other factors

    bool NeedGet() {
        // false keeps the value unread for what comes next: an assignment, a call or a step. true
        // means the value must be read now.
        switch (_token) {
        case '=':
        case '(':
        case TK_NEWSLOT:
        case TK_MODEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MINUSEQ:
        case TK_PLUSEQ: return false;
        case TK_PLUSPLUS:
        case TK_MINUSMINUS:
            // On a new line the step starts the next statement; this value is needed as it is.
            if (!IsEndOfStatement()) return false;
            break;
        }
        // Without donot_get a value is always read. With it, only a '.' or '[' that follows forces
        // a read, so the last access of a chain stays an unread slot.
        return (!_es.donot_get || (_es.donot_get && (_token == '.' || _token == '[')));
    }

    void PrefixedExpr() {
        NestingGuard guard(this);
        Factor();
        for (;;) {
            if (_token == '.' || _token == '[' || _token == '(' || _token == TK_PLUSPLUS || _token == TK_MINUSMINUS)
                _es.strliteral = false;  // the literal is only the start of this value
            switch (_token) {
            case '.':
                Lex();
                // keystart marks where the key's code begins; the call case uses it to check that
                // the key load can be folded.
                _es.keystart = _fs->NextPos();
                _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(Expect(TK_IDENTIFIER)));
                // `base.x` is read at once and becomes a plain value, so it cannot be assigned or
                // stepped.
                if (_es.etype == BASE) {
                    Emit2ArgsOP(OP_GET);
                    _es.etype = EXPR;
                    _es.epos = _fs->TopTarget();
                } else {
                    if (NeedGet()) Emit2ArgsOP(OP_GET);
                    _es.etype = OBJECT;
                }
                break;
            case '[':
                // A '[' that starts a new line after a value is refused instead of being read as
                // an index.
                if (_lex._prevtoken == '\n') Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
                Lex();
                {
                    SQInteger keyStart = _fs->NextPos();
                    Expression();
                    // Set after the key's Expression, which restores the state it found on entry,
                    // keystart included.
                    _es.keystart = keyStart;
                }
                Expect(']');
                if (_es.etype == BASE) {
                    Emit2ArgsOP(OP_GET);
                    _es.etype = EXPR;
                    _es.epos = _fs->TopTarget();
                } else {
                    if (NeedGet()) Emit2ArgsOP(OP_GET);
                    _es.etype = OBJECT;
                }
                break;
            case TK_MINUSMINUS:
            case TK_PLUSPLUS: {
                // A step on a new line is left for the next statement, where it is a prefix step.
                if (IsEndOfStatement()) return;
                SQInteger diff = (_token == TK_MINUSMINUS) ? -1 : 1;
                Lex();
                switch (_es.etype) {
                case EXPR: Error("can't '++' or '--' an expression"); break;
                case OBJECT:
                // Object and key are consumed; PINC gets the step in its last argument.
                case BASE: Emit2ArgsOP(OP_PINC, diff); break;
                case LOCAL: {
                    SQInteger src = _fs->PopTarget();
                    _fs->AddInstruction(OP_PINCL, _fs->PushTarget(), src, 0, diff);
                    break;
                }
                case OUTER: {
                    // tmp1 receives the result; the outer's value is read into tmp2, stepped by
                    // PINCL, and written back from tmp2. tmp2 is freed afterwards, so only tmp1
                    // stays.
                    SQInteger tmp1 = _fs->PushTarget();
                    SQInteger tmp2 = _fs->PushTarget();
                    _fs->AddInstruction(OP_GETOUTER, tmp2, _es.epos);
                    _fs->AddInstruction(OP_PINCL, tmp1, tmp2, 0, diff);
                    _fs->AddInstruction(OP_SETOUTER, tmp2, _es.epos, tmp2);
                    _fs->PopTarget();
                    break;
                }
                }
                _es.etype = EXPR;
                // No suffix may follow a postfix step, so the loop ends here.
                return;
            }
            case '(':
                switch (_es.etype) {
                case OBJECT: {
                    // The object and key are replaced by two targets: the callee and the `this` of
                    // the call. The arguments then follow in the registers above them.
                    SQInteger key = _fs->PopTarget();
                    SQInteger table = _fs->PopTarget();
                    SQInteger closure = _fs->PushTarget();
                    SQInteger ttarget = _fs->PushTarget();
                    // A literal key saves the register load: a load into a temporary that the
                    // key's code ends with, and that no jump in that code can skip.
                    SQInstruction &last = _fs->_instructions.back();
                    // Example: in `obj.f(x)` the key "f" was loaded into a temporary; that LOAD is
                    // dropped and PREPCALLK takes its constant index. The checks make sure the
                    // LOAD is the key code's own last instruction and that no jump inside the
                    // key's code lands past it.
                    if (last.op == OP_LOAD && last._arg0 == key && key > table && !_fs->IsLocal((SQUnsignedInteger)key) &&
                        _fs->GetCurrentPos() >= _es.keystart && HasNoJumps(_es.keystart, _fs->GetCurrentPos())) {
                        SQInteger lit = last._arg1;
                        _fs->_instructions.pop_back();
                        _fs->AddInstruction(OP_PREPCALLK, closure, lit, table, ttarget);
                    } else {
                        _fs->AddInstruction(OP_PREPCALL, closure, key, table, ttarget);
                    }
                    break;
                }
                // Calling a base value: the base register is the callee and register 0, the
                // caller's `this`, becomes the call's `this`.
                case BASE: _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), 0); break;
                case OUTER:
                    _fs->AddInstruction(OP_GETOUTER, _fs->PushTarget(), _es.epos);
                    _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), 0);
                    break;
                // A plain value or a local is the callee; the caller's `this` in register 0 is
                // passed as `this`.
                default: _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), 0);
                }
                _es.etype = EXPR;
                Lex();
                FunctionCallArgs();
                break;
            default: return;
            }
        }
    }

    void Factor() {
        _es.etype = EXPR;
        _es.strliteral = false;
        // Kept for the end of the function: only a bare string literal leaves strliteral set;
        // `("a")` does not.
        const SQInteger firstToken = _token;
        switch (_token) {
        case TK_STRING_LITERAL:
            _fs->AddInstruction(OP_LOAD, _fs->PushTarget(),
                                _fs->GetConstant(_fs->CreateString(_lex._svalue, _lex._svaluelen)));
            Lex();
            break;
        case TK_BASE:
            Lex();
            _fs->AddInstruction(OP_GETBASE, _fs->PushTarget());
            // Returns early so that the BASE state is not overwritten by the code at the end of
            // the function.
            _es.etype = BASE;
            _es.epos = _fs->TopTarget();
            return;
        case TK_IDENTIFIER:
        case TK_CONSTRUCTOR:
        case TK_THIS: {
            SQObjectPtr id;
            switch (_token) {
            case TK_IDENTIFIER: id = _fs->CreateString(_lex._svalue); break;
            case TK_THIS: id = _fs->CreateString("this"); break;
            case TK_CONSTRUCTOR: id = _fs->CreateString("constructor"); break;
            }
            Lex();
            SQInteger pos;
            SQObject constant;
            // Names resolve in this order: local, outer variable, constant, then a field of
            // `this`.
            if ((pos = _fs->GetLocalVariable(id)) != -1) {
                // A local emits nothing: its own register becomes the target.
                _fs->PushTarget(pos);
                _es.etype = LOCAL;
                _es.epos = pos;
            } else if ((pos = _fs->GetOuterVariable(id)) != -1) {
                if (NeedGet()) {
                    _es.epos = _fs->PushTarget();
                    _fs->AddInstruction(OP_GETOUTER, _es.epos, pos);
                } else {
                    _es.etype = OUTER;
                    _es.epos = pos;
                }
            } else if (_fs->IsConstant(id, constant)) {
                SQObjectPtr constval;
                // An enum is a table of constants and must be followed by `.member`; the member is
                // looked up at compile time and an unknown one is an error.
                if (sqtype(constant) == OT_TABLE) {
                    Expect('.');
                    SQObjectPtr constid = Expect(TK_IDENTIFIER);
                    if (!_table(constant)->Get(constid, constval)) {
                        Error("invalid constant [%s.%s]", _stringval(id), _stringval(constid));
                    }
                } else {
                    constval = constant;
                }
                _es.epos = _fs->PushTarget();
                // The constant is emitted by type: integers, floats and booleans as immediate
                // loads, anything else through the constant table.
                switch (sqtype(constval)) {
                case OT_INTEGER: EmitLoadConstInt(_integer(constval), _es.epos); break;
                case OT_FLOAT: EmitLoadConstFloat(_float(constval), _es.epos); break;
                case OT_BOOL: _fs->AddInstruction(OP_LOADBOOL, _es.epos, _integer(constval) ? 1 : 0); break;
                default: _fs->AddInstruction(OP_LOAD, _es.epos, _fs->GetConstant(constval)); break;
                }
                _es.etype = EXPR;
                // A string constant can start a string chain, like a literal.
                _es.strliteral = sqtype(constval) == OT_STRING;
            } else {
                // A field of 'this' (register 0), falling back to the root table at run time.
                _fs->PushTarget(0);
                _es.keystart = _fs->NextPos();
                _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
                if (NeedGet()) Emit2ArgsOP(OP_GET);
                _es.etype = OBJECT;
            }
            return;
        }
        case TK_DOUBLE_COLON:
            _fs->AddInstruction(OP_LOADROOT, _fs->PushTarget());
            _es.etype = OBJECT;
            // The current token becomes '.' without reading on, so PrefixedExpr's '.' case reads
            // past '::' and takes the identifier as a key of the root table.
            _token = '.';  // continue as "root.identifier"
            _es.epos = -1;
            return;
        case TK_NULL:
            _fs->AddInstruction(OP_LOADNULLS, _fs->PushTarget(), 1);
            Lex();
            break;
        case TK_INTEGER:
            EmitLoadConstInt(_lex._nvalue, -1);
            Lex();
            break;
        case TK_FLOAT:
            EmitLoadConstFloat(_lex._fvalue, -1);
            Lex();
            break;
        case TK_TRUE:
        case TK_FALSE:
            _fs->AddInstruction(OP_LOADBOOL, _fs->PushTarget(), _token == TK_TRUE ? 1 : 0);
            Lex();
            break;
        case '[': {
            // The count of elements is patched into the NEWARRAY after the list. Commas between
            // elements are optional, and a trailing comma is accepted.
            _fs->AddInstruction(OP_NEWARRAY, _fs->PushTarget(), 0);
            SQInteger apos = _fs->GetCurrentPos(), key = 0;
            Lex();
            while (_token != ']') {
                Expression();
                if (_token == ',') Lex();
                SQInteger val = _fs->PopTarget();
                SQInteger array = _fs->TopTarget();
                _fs->AddInstruction(OP_APPENDARRAY, array, val);
                key++;
            }
            // Example: `[1, 2, 3]` sets NEWARRAY's second argument to 3.
            _fs->SetInstructionParam(apos, 1, key);
            Lex();
            break;
        }
        case '{':
            _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget(), 0);
            Lex();
            // ParseTableOrClass patches the number of keys into the NEWTABLE just emitted and
            // consumes the '}'.
            ParseTableOrClass(',', '}');
            break;
        case TK_FUNCTION:
        case '@': FunctionExp(_token == '@'); break;
        case TK_CLASS:
            Lex();
            ClassExp();
            break;
        case '-':
            Lex();
            switch (_token) {
            case TK_INTEGER:
                // A negative literal is folded into the load. The negation is done as unsigned,
                // which wraps instead of overflowing for the most negative value.
                EmitLoadConstInt((SQInteger)(0u - (SQUnsignedInteger)_lex._nvalue), -1);
                Lex();
                break;
            case TK_FLOAT:
                EmitLoadConstFloat(-_lex._fvalue, -1);
                Lex();
                break;
            // Anything other than a numeric literal is negated at run time; the operand is a
            // prefixed expression.
            default: UnaryOP(OP_NEG);
            }
            break;
        case '!':
            Lex();
            UnaryOP(OP_NOT);
            break;
        case '~':
            Lex();
            if (_token == TK_INTEGER) {
                // `~` on an integer literal is folded at compile time.
                EmitLoadConstInt(~_lex._nvalue, -1);
                Lex();
                break;
            }
            UnaryOP(OP_BWNOT);
            break;
        case TK_TYPEOF:
            Lex();
            UnaryOP(OP_TYPEOF);
            break;
        case TK_RESUME:
            Lex();
            UnaryOP(OP_RESUME);
            break;
        case TK_CLONE:
            Lex();
            UnaryOP(OP_CLONE);
            break;
        case TK_MINUSMINUS:
        case TK_PLUSPLUS: PrefixIncDec(_token); break;
        case TK_DELETE: DeleteExpr(); break;
        case '(':
            Lex();
            // Parentheses hold a full comma expression; its last value is the result.
            CommaExpr();
            Expect(')');
            break;
        case TK___LINE__:
            EmitLoadConstInt(_lex._currentline, -1);
            Lex();
            break;
        case TK___FILE__:
            _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(_sourcename));
            Lex();
            break;
        default: Error("expression expected");
        }
        // Every case that breaks here ends as a plain value; the cases that return keep their own
        // state.
        _es.etype = EXPR;
        _es.strliteral = firstToken == TK_STRING_LITERAL;
    }

    // ---- constants, unary operators and call arguments

    void EmitLoadConstInt(SQInteger value, SQInteger target) {
        // A negative target asks for a new register; Factor passes a known register for constants
        // it has already pushed.
        if (target < 0) target = _fs->PushTarget();
        _fs->AddInstruction(OP_LOADINT, target, value);
    }
    void EmitLoadConstFloat(SQFloat value, SQInteger target) {
        if (target < 0) target = _fs->PushTarget();
        // The float's bit pattern is carried in the 32-bit argument of OP_LOADFLOAT.
        SQInt32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        _fs->AddInstruction(OP_LOADFLOAT, target, bits);
    }

    void UnaryOP(SQOpcode op) {
        // The operand is a prefixed expression, so `-a.b` negates a.b, while `-a + b` negates only
        // a.
        PrefixedExpr();
        RefuseAssignment();
        SQInteger src = _fs->PopTarget();
        _fs->AddInstruction(op, _fs->PushTarget(), src);
        _es.etype = EXPR;
    }

    void FunctionCallArgs() {
        // The callee and `this` are already on the target stack. Each argument then takes the next
        // register, and nargs counts `this` as one: `f(1, 2)` gives 3.
        SQInteger nargs = 1;  // this
        while (_token != ')') {
            Expression();
            MoveIfCurrentTargetIsLocal();
            nargs++;
            if (_token == ',') {
                Lex();
                // A trailing comma before ')' is refused.
                if (_token == ')') Error("expression expected, found ')'");
            }
        }
        Lex();
        // Frees the arguments, then `this`, whose register is the base of the call, then the
        // callee; the result takes a new target.
        for (SQInteger i = 0; i < (nargs - 1); i++) _fs->PopTarget();
        SQInteger stackbase = _fs->PopTarget();
        SQInteger closure = _fs->PopTarget();
        _fs->AddInstruction(OP_CALL, _fs->PushTarget(), closure, stackbase, nargs);
    }

    // ---- table and class bodies, local declarations

    void ParseTableOrClass(SQInteger separator, SQInteger terminator) {
        // A separator of ',' parses a table or an attribute table; ';' parses a class body. tpos
        // is the NEWTABLE or NEWCLASS the caller emitted just before; only a table's count is
        // patched into it.
        SQInteger tpos = _fs->GetCurrentPos(), nkeys = 0;
        while (_token != terminator) {
            bool hasattrs = false;
            bool isstatic = false;
            if (separator == ';') {
                // A class member may be preceded by an attribute table and then `static`; the
                // attribute table stays below the key and value until the slot is emitted.
                if (_token == TK_ATTR_OPEN) {
                    _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget(), 0);
                    Lex();
                    ParseTableOrClass(',', TK_ATTR_CLOSE);
                    hasattrs = true;
                }
                if (_token == TK_STATIC) {
                    isstatic = true;
                    Lex();
                }
            }
            switch (_token) {
            case TK_FUNCTION:
            case TK_CONSTRUCTOR: {
                SQInteger tk = _token;
                Lex();
                // constructor names the member itself: `constructor(...)` is a method named
                // "constructor".
                SQObjectPtr id = tk == TK_FUNCTION ? Expect(TK_IDENTIFIER) : _fs->CreateString("constructor");
                Expect('(');
                _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
                CreateFunction(id);
                _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), (SQInteger)_fs->_functions.size() - 1, 0);
                break;
            }
            case '[':
                Lex();
                CommaExpr();
                Expect(']');
                Expect('=');
                Expression();
                break;
            case TK_STRING_LITERAL:
                // A quoted key with ':' is accepted only in tables, not in class bodies.
                if (separator == ',') {
                    _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(Expect(TK_STRING_LITERAL)));
                    Expect(':');
                    Expression();
                    break;
                }
                // fall through
            default:
                _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(Expect(TK_IDENTIFIER)));
                Expect('=');
                Expression();
            }
            // The separator is optional between entries.
            if (_token == separator) Lex();
            nkeys++;
            SQInteger val = _fs->PopTarget();
            SQInteger key = _fs->PopTarget();
            // The attribute table sits below the key, so it is freed after the key and value.
            if (hasattrs) _fs->PopTarget();
            SQInteger flags = (hasattrs ? NEW_SLOT_ATTRIBUTES_FLAG : 0) | (isstatic ? NEW_SLOT_STATIC_FLAG : 0);
            SQInteger table = _fs->TopTarget();
            // Tables use NEWSLOT with 0xFF as first argument; classes use NEWSLOTA with the
            // attribute and static flags.
            if (separator == ',')
                _fs->AddInstruction(OP_NEWSLOT, 0xFF, table, key, val);
            else
                _fs->AddInstruction(OP_NEWSLOTA, flags, table, key, val);
        }
        if (separator == ',') _fs->SetInstructionParam(tpos, 1, nkeys);
        // Consumes the terminator.
        Lex();
    }

    void LocalDeclStatement() {
        Lex();
        // `local function f` is compiled before f is declared, so inside its own body f is not one
        // of this function's locals. The closure's register then becomes f.
        if (_token == TK_FUNCTION) {
            Lex();
            SQObjectPtr varname = Expect(TK_IDENTIFIER);
            Expect('(');
            CreateFunction(varname);
            _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), (SQInteger)_fs->_functions.size() - 1, 0);
            _fs->PopTarget();
            _fs->PushLocalVariable(varname);
            return;
        }
        do {
            SQObjectPtr varname = Expect(TK_IDENTIFIER);
            if (_token == '=') {
                Lex();
                Expression();
                // The value is copied into a fresh register unless it already is one; that
                // register then becomes the new variable. Example: `local a = b` with b a local
                // moves b into a new register for a.
                SQInteger src = _fs->PopTarget();
                SQInteger dest = _fs->PushTarget();
                if (dest != src) _fs->AddInstruction(OP_MOVE, dest, src);
            } else {
                // A variable without an initializer starts as null.
                _fs->AddInstruction(OP_LOADNULLS, _fs->PushTarget(), 1);
            }
            _fs->PopTarget();
            _fs->PushLocalVariable(varname);
            if (_token == ',')
                Lex();
            else
                break;
        } while (1);
    }

    // ---- control flow: if, loops, switch; break and continue

    void IfStatement() {
        Lex();
        Expect('(');
        CommaExpr();
        Expect(')');
        // JZ skips the then-branch; it is patched to the else-branch or to the end.
        _fs->AddInstruction(OP_JZ, _fs->PopTarget());
        SQInteger jnepos = _fs->GetCurrentPos();
        SQInteger saved;
        BeginScope(saved);
        Statement();
        // A then-branch followed by else on the same line needs no semicolon: `if (x) a = 1 else b
        // = 2`.
        if (_token != '}' && _token != TK_ELSE) OptionalSemicolon();
        EndScope(saved);
        if (_token == TK_ELSE) {
            BeginScope(saved);
            // Ends the then-branch by jumping over the else-branch; the JZ is patched to land
            // right after this jump.
            _fs->AddInstruction(OP_JMP);
            SQInteger jmppos = _fs->GetCurrentPos();
            _fs->PatchJump(jnepos, _fs->NextPos());
            Lex();
            Statement();
            if (_lex._prevtoken != '}') OptionalSemicolon();
            EndScope(saved);
            _fs->PatchJump(jmppos, _fs->NextPos());
        } else {
            _fs->PatchJump(jnepos, _fs->NextPos());
        }
    }

    void BeginBreakableBlock() {
        // The trap counters of the new loop start at zero. The stack size recorded here is the
        // level ResolveOuters closes to.
        _fs->_breaktargets.push_back(0);
        _fs->_continuetargets.push_back(0);
        _fs->_blockstacksizes.push_back(_fs->GetStackSize());
    }
    void EndBreakableBlock(size_t nbreaks, size_t ncontinues, SQInteger continueTarget) {
        // Only the jumps recorded since the loop began are patched; those of inner loops were
        // already resolved when the inner loops ended.
        ResolveJumps(_fs->_unresolvedbreaks, nbreaks, _fs->NextPos());
        ResolveJumps(_fs->_unresolvedcontinues, ncontinues, continueTarget);
        _fs->_breaktargets.pop_back();
        _fs->_continuetargets.pop_back();
        _fs->_blockstacksizes.pop_back();
    }
    void ResolveJumps(sqvector<SQInteger> &jumps, size_t from, SQInteger target) {
        while (jumps.size() > from) {
            _fs->PatchJump(jumps.back(), target);
            jumps.pop_back();
        }
    }

    void WhileStatement() {
        size_t nbreaks = _fs->_unresolvedbreaks.size(), ncont = _fs->_unresolvedcontinues.size();
        // The condition's start, where the loop jumps back to and where continue goes.
        SQInteger condpos = _fs->NextPos();
        Lex();
        Expect('(');
        CommaExpr();
        Expect(')');
        // Begun after the condition, so the recorded stack size is the one at the body's start.
        BeginBreakableBlock();
        _fs->AddInstruction(OP_JZ, _fs->PopTarget());
        SQInteger jzpos = _fs->GetCurrentPos();
        SQInteger saved;
        BeginScope(saved);
        Statement();
        EndScope(saved);
        _fs->AddInstruction(OP_JMP);
        // The backward jump is patched at once, since its target is already known.
        _fs->PatchJump(_fs->GetCurrentPos(), condpos);
        _fs->PatchJump(jzpos, _fs->NextPos());
        EndBreakableBlock(nbreaks, ncont, condpos);
    }

    void DoWhileStatement() {
        size_t nbreaks = _fs->_unresolvedbreaks.size(), ncont = _fs->_unresolvedcontinues.size();
        Lex();
        SQInteger jmptrg = _fs->NextPos();
        BeginBreakableBlock();
        SQInteger saved;
        BeginScope(saved);
        Statement();
        EndScope(saved);
        Expect(TK_WHILE);
        // continue jumps to the condition, which is compiled after the body.
        SQInteger continuetrg = _fs->NextPos();
        Expect('(');
        CommaExpr();
        Expect(')');
        _fs->AddInstruction(OP_JNZ, _fs->PopTarget());
        // The loop repeats while the condition is true, back to the body's first instruction.
        _fs->PatchJump(_fs->GetCurrentPos(), jmptrg);
        EndBreakableBlock(nbreaks, ncont, continuetrg);
    }

    void ForStatement() {
        size_t nbreaks = _fs->_unresolvedbreaks.size(), ncont = _fs->_unresolvedcontinues.size();
        // The line of the for header, given again to the condition after it is moved behind the
        // body.
        SQInteger forline = _fs->_lastline;
        Lex();
        SQInteger saved;
        BeginScope(saved);
        Expect('(');
        // Locals declared in the init part belong to the scope begun above, which ends after the
        // loop.
        if (_token == TK_LOCAL)
            LocalDeclStatement();
        else if (_token != ';') {
            CommaExpr();
            _fs->PopTarget();
        }
        Expect(';');
        // init; jmp cond; body: ...; incr: ...; cond: ...; jnz body. The condition and the
        // increment are parsed before the body: compile them into side buffers, append them after.
        _fs->AddInstruction(OP_JMP);
        SQInteger skipbody = _fs->GetCurrentPos();
        SQInteger condStart = _fs->NextPos();
        SQInteger condreg = -1;
        if (_token != ';') {
            CommaExpr();
            condreg = _fs->PopTarget();
        }
        Expect(';');
        auto condBegin = _fs->_instructions.begin() + condStart;
        // The condition's instructions are cut from the function and kept aside; the increment is
        // then compiled at the same position.
        sqvector<SQInstruction> condInstr(condBegin, _fs->_instructions.end());
        _fs->_instructions.resize((size_t)condStart);
        if (_token != ')') {
            CommaExpr();
            _fs->PopTarget();
        }
        Expect(')');
        sqvector<SQInstruction> incrInstr(_fs->_instructions.begin() + condStart,
                                             _fs->_instructions.end());
        _fs->_instructions.resize((size_t)condStart);
        SQInteger bodypos = _fs->NextPos();
        // Begun only after the condition and increment were cut away, so a break or continue can
        // only come from the body.
        BeginBreakableBlock();
        Statement();
        SQInteger bodyline = _fs->_lastline;
        SQInteger incrpos = _fs->NextPos();
        // The increment runs after the body, on the body's last line; the condition, moved there
        // from before the body, keeps the loop header's line.
        for (auto &ins : incrInstr) _fs->_instructions.push_back(ins);
        _fs->PatchJump(skipbody, _fs->NextPos());
        _fs->AddMovedLineInfo(forline);
        for (auto &ins : condInstr) _fs->_instructions.push_back(ins);
        // Without a condition, the loop jumps back unconditionally.
        if (condreg != -1)
            _fs->AddInstruction(OP_JNZ, condreg);
        else
            _fs->AddInstruction(OP_JMP);
        _fs->PatchJump(_fs->GetCurrentPos(), bodypos);
        _fs->AddMovedLineInfo(bodyline);
        EndScope(saved);
        // continue goes to the increment, which runs before the condition.
        EndBreakableBlock(nbreaks, ncont, incrpos);
    }

    void ForEachStatement() {
        size_t nbreaks = _fs->_unresolvedbreaks.size(), ncont = _fs->_unresolvedcontinues.size();
        SQObjectPtr idxname, valname;
        Lex();
        Expect('(');
        valname = Expect(TK_IDENTIFIER);
        if (_token == ',') {
            idxname = valname;
            Lex();
            valname = Expect(TK_IDENTIFIER);
        } else {
            // With one name, that name is the value and the index goes into a hidden local.
            idxname = _fs->CreateString("@INDEX@");
        }
        Expect(TK_IN);
        SQInteger saved;
        BeginScope(saved);
        Expression();
        Expect(')');
        // The container's register stays on the target stack for the whole loop. The index, value
        // and iterator locals follow it, each starting as null.
        SQInteger container = _fs->TopTarget();
        SQInteger indexpos = _fs->PushLocalVariable(idxname);
        _fs->AddInstruction(OP_LOADNULLS, indexpos, 1);
        SQInteger valuepos = _fs->PushLocalVariable(valname);
        _fs->AddInstruction(OP_LOADNULLS, valuepos, 1);
        SQInteger itrpos = _fs->PushLocalVariable(_fs->CreateString("@ITERATOR@"));
        _fs->AddInstruction(OP_LOADNULLS, itrpos, 1);
        SQInteger foreachpos = _fs->NextPos();
        // FOREACH and POSTFOREACH both get a jump offset, patched below to the end of the loop;
        // indexpos gives the first of the three locals.
        _fs->AddInstruction(OP_FOREACH, container, 0, indexpos);
        _fs->AddInstruction(OP_POSTFOREACH, container, 0, indexpos);
        BeginBreakableBlock();
        Statement();
        _fs->AddInstruction(OP_JMP);
        // The end of the body jumps back to FOREACH, which is also where continue goes.
        _fs->PatchJump(_fs->GetCurrentPos(), foreachpos);
        _fs->PatchJump(foreachpos, _fs->NextPos());
        _fs->PatchJump(foreachpos + 1, _fs->NextPos());
        EndBreakableBlock(nbreaks, ncont, foreachpos);
        _fs->_targetstack.pop_back();  // the container register is released with the scope
        EndScope(saved);
    }

    void SwitchStatement() {
        Lex();
        Expect('(');
        CommaExpr();
        Expect(')');
        Expect('{');
        // The value being switched on stays in the top target for the whole switch; every case
        // compares against it.
        SQInteger expr = _fs->TopTarget();
        bool bfirst = true;
        SQInteger tonextcondjmp = -1;
        SQInteger skipcondjmp = -1;
        size_t nbreaks = _fs->_unresolvedbreaks.size();
        // Only a break target is pushed: a continue inside a switch belongs to the enclosing loop.
        _fs->_breaktargets.push_back(0);
        _fs->_blockstacksizes.push_back(_fs->GetStackSize());
        while (_token == TK_CASE) {
            if (!bfirst) {
                // At the end of the previous case's statements, jump over this condition into this
                // case's body. Cases fall through unless a break leaves.
                _fs->AddInstruction(OP_JMP, 0, 0);
                skipcondjmp = _fs->GetCurrentPos();
                // The previous case's JZ, taken when it did not match, lands on this case's
                // condition.
                _fs->PatchJump(tonextcondjmp, _fs->NextPos());
            }
            Lex();
            Expression();
            Expect(':');
            SQInteger trg = _fs->PopTarget();
            SQInteger res = _fs->PushTarget();
            // res is a temporary holding the comparison; JZ skips this case's body when it is
            // false.
            _fs->AddInstruction(OP_EQ, res, trg, expr, 0);
            _fs->AddInstruction(OP_JZ, res, 0);
            _fs->PopTarget();
            if (skipcondjmp != -1) _fs->PatchJump(skipcondjmp, _fs->NextPos());
            tonextcondjmp = _fs->GetCurrentPos();
            SQInteger saved;
            BeginScope(saved);
            Statements();
            EndScope(saved);
            bfirst = false;
        }
        // The last case's failed comparison goes to default, or to the end of the switch when
        // there is none.
        if (tonextcondjmp != -1) _fs->PatchJump(tonextcondjmp, _fs->NextPos());
        if (_token == TK_DEFAULT) {
            Lex();
            Expect(':');
            SQInteger saved;
            BeginScope(saved);
            Statements();
            EndScope(saved);
        }
        Expect('}');
        // Frees the register of the value being switched on.
        _fs->PopTarget();
        ResolveJumps(_fs->_unresolvedbreaks, nbreaks, _fs->NextPos());
        _fs->_breaktargets.pop_back();
        _fs->_blockstacksizes.pop_back();
    }

    // ---- functions, classes, enums, try and catch, delete, prefix ++ and --

    void FunctionStatement() {
        Lex();
        SQObjectPtr id = Expect(TK_IDENTIFIER);
        // Example: `function a::b::c()` reads this.a, then its b, and creates the slot c in that
        // object; a plain `function f()` creates the slot f in `this` (register 0).
        _fs->PushTarget(0);
        _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
        if (_token == TK_DOUBLE_COLON) Emit2ArgsOP(OP_GET);
        while (_token == TK_DOUBLE_COLON) {
            Lex();
            id = Expect(TK_IDENTIFIER);
            _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
            if (_token == TK_DOUBLE_COLON) Emit2ArgsOP(OP_GET);
        }
        Expect('(');
        CreateFunction(id);
        _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), (SQInteger)_fs->_functions.size() - 1, 0);
        EmitDerefOp(OP_NEWSLOT);
        // A function statement keeps no value.
        _fs->PopTarget();
    }

    void ClassStatement() {
        Lex();
        ExpState es = _es;
        // With donot_get, the class name stays an unread slot, which NEWSLOT then creates.
        _es.donot_get = true;
        PrefixedExpr();
        if (_es.etype == EXPR) {
            Error("invalid class name");
        } else if (_es.etype == OBJECT || _es.etype == BASE) {
            ClassExp();
            EmitDerefOp(OP_NEWSLOT);
            _fs->PopTarget();
        } else {
            // A class can only be created in a slot, never in a local or an outer variable.
            Error("cannot create a class in a local with the syntax(class <local>)");
        }
        _es = es;
    }

    void ClassExp() {
        SQInteger base = -1;
        SQInteger attrs = -1;
        if (_token == TK_EXTENDS) {
            Lex();
            Expression();
            // The base class stays in its register until NEWCLASS; it is freed just before, in
            // stack order, after the attributes.
            base = _fs->TopTarget();
        }
        if (_token == TK_ATTR_OPEN) {
            Lex();
            _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget(), 0);
            ParseTableOrClass(',', TK_ATTR_CLOSE);
            attrs = _fs->TopTarget();
        }
        Expect('{');
        if (attrs != -1) _fs->PopTarget();
        if (base != -1) _fs->PopTarget();
        // 0xFF means no attribute table; the base argument is -1 when there is no extends.
        _fs->AddInstruction(OP_NEWCLASS, _fs->PushTarget(), base, attrs == -1 ? 0xFF : attrs);
        ParseTableOrClass(';', '}');
        _es.etype = EXPR;
    }

    // Reads a compile-time value for const and for enum members: a number, a string or a boolean.
    // A negative number must be a literal; anything else is an error.
    SQObjectPtr ExpectScalar() {
        SQObjectPtr val;
        switch (_token) {
        case TK_INTEGER: val = SQObjectPtr(_lex._nvalue); break;
        case TK_FLOAT: val = SQObjectPtr(_lex._fvalue); break;
        case TK_STRING_LITERAL: val = _fs->CreateString(_lex._svalue, _lex._svaluelen); break;
        case TK_TRUE:
        case TK_FALSE: val = SQObjectPtr(_token == TK_TRUE); break;
        case '-':
            Lex();
            switch (_token) {
            case TK_INTEGER: val = SQObjectPtr((SQInteger)(0u - (SQUnsignedInteger)_lex._nvalue)); break;
            case TK_FLOAT: val = SQObjectPtr(-_lex._fvalue); break;
            default: Error("scalar expected : integer,float");
            }
            break;
        default: Error("scalar expected : integer,float or string");
        }
        Lex();
        return val;
    }

    void EnumStatement() {
        Lex();
        SQObjectPtr id = Expect(TK_IDENTIFIER);
        Expect('{');
        SQObjectPtr table = _fs->CreateTable();
        SQInteger nval = 0;
        // Members without '=' count up from 0, skipping the assigned ones: `enum E { A, B = 10, C
        // }` gives A 0, B 10, C 1.
        while (_token != '}') {
            SQObjectPtr key = Expect(TK_IDENTIFIER);
            SQObjectPtr val;
            if (_token == '=') {
                Lex();
                val = ExpectScalar();
            } else {
                val = SQObjectPtr(nval++);
            }
            _table(table)->NewSlot(key, val);
            if (_token == ',') Lex();
        }
        // The enum becomes a table constant, which can only be used as `E.member` (see Factor).
        _table(_ss(_vm)->_consts)->NewSlot(id, table);
        Lex();
    }

    void TryCatchStatement() {
        Lex();
        // The first argument, the exception register, and the second, the jump to the catch block,
        // are both patched below.
        _fs->AddInstruction(OP_PUSHTRAP, 0, 0);
        _fs->_traps++;
        // Counting the trap in the innermost loop makes a break, continue or return inside the try
        // pop it before leaving.
        if (!_fs->_breaktargets.empty()) _fs->_breaktargets.back()++;
        if (!_fs->_continuetargets.empty()) _fs->_continuetargets.back()++;
        SQInteger trappos = _fs->GetCurrentPos();
        {
            SQInteger saved;
            BeginScope(saved);
            Statement();
            EndScope(saved);
        }
        _fs->_traps--;
        // A try body that ends normally removes its trap and jumps over the catch block.
        _fs->AddInstruction(OP_POPTRAP, 0, 1);
        if (!_fs->_breaktargets.empty()) _fs->_breaktargets.back()--;
        if (!_fs->_continuetargets.empty()) _fs->_continuetargets.back()--;
        _fs->AddInstruction(OP_JMP, 0, 0);
        SQInteger jmppos = _fs->GetCurrentPos();
        // An exception inside the try lands at the catch block's first instruction.
        _fs->PatchJump(trappos, _fs->NextPos());
        Expect(TK_CATCH);
        Expect('(');
        SQObjectPtr exid = Expect(TK_IDENTIFIER);
        Expect(')');
        {
            SQInteger saved;
            BeginScope(saved);
            SQInteger ex_target = _fs->PushLocalVariable(exid);
            // The catch variable is a new local; the trap is told to store the exception in its
            // register.
            _fs->SetInstructionParam(trappos, 0, ex_target);
            Statement();
            // Patched before EndScope, so that the normal path also runs the CLOSE of the catch
            // scope.
            _fs->PatchJump(jmppos, _fs->NextPos());
            EndScope(saved);
        }
    }

    // function (params) statement, or the lambda @(params) expression.
    void FunctionExp(bool lambda) {
        Lex();
        Expect('(');
        SQObjectPtr dummy;
        // An anonymous function gets a null name.
        CreateFunction(dummy, lambda);
        _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), (SQInteger)_fs->_functions.size() - 1, 0);
    }

    void PrefixIncDec(SQInteger token) {
        SQInteger diff = (token == TK_MINUSMINUS) ? -1 : 1;
        Lex();
        ExpState es = _es;
        // donot_get keeps the last access of the chain unread, so that INC can update that slot.
        _es.donot_get = true;
        PrefixedExpr();
        if (_es.etype == EXPR) {
            Error("can't '++' or '--' an expression");
        } else if (_es.etype == OBJECT || _es.etype == BASE) {
            Emit2ArgsOP(OP_INC, diff);
        } else if (_es.etype == LOCAL) {
            SQInteger src = _fs->TopTarget();
            // A local is stepped in its own register, which stays as the result.
            _fs->AddInstruction(OP_INCL, src, src, 0, diff);
        } else if (_es.etype == OUTER) {
            // The outer is read into a temporary, stepped and written back; the temporary holds
            // the result.
            SQInteger tmp = _fs->PushTarget();
            _fs->AddInstruction(OP_GETOUTER, tmp, _es.epos);
            _fs->AddInstruction(OP_INCL, tmp, tmp, 0, diff);
            _fs->AddInstruction(OP_SETOUTER, tmp, _es.epos, tmp);
        }
        // The caller's state is restored, with the result a plain value.
        _es = es;
        _es.etype = EXPR;
    }

    void DeleteExpr() {
        Lex();
        ExpState es = _es;
        // The last access stays unread so that DELETE gets the object and key.
        _es.donot_get = true;
        PrefixedExpr();
        if (_es.etype == EXPR) Error("can't delete an expression");
        if (_es.etype == OBJECT || _es.etype == BASE)
            Emit2ArgsOP(OP_DELETE);
        else
            Error("cannot delete an (outer) local");
        _es = es;
        _es.etype = EXPR;
    }

    // A lambda's body is one expression, returned; otherwise the body is a statement.
    void CreateFunction(SQObjectPtr &name, bool lambda = false) {
        // Compiles a function's parameters and body in a child state. The closure instruction that
        // follows in the caller uses index `_functions.size() - 1`, the prototype this pushes
        // last.
        NestingGuard guard(this);
        SQFuncState *funcstate = _fs->PushChildState(_ss(_vm));
        funcstate->_name = name;
        // `this` is always parameter 0, before the named ones.
        funcstate->AddParameter(_fs->CreateString("this"));
        funcstate->_sourcename = _sourcename;
        SQInteger defparams = 0;
        while (_token != ')') {
            if (_token == TK_VARPARAMS) {
                // `...` must be the last parameter and cannot follow a default parameter.
                if (defparams > 0) Error("function with default parameters cannot have variable number of parameters");
                funcstate->AddParameter(_fs->CreateString("vargv"));
                funcstate->_varparams = true;
                Lex();
                if (_token != ')') Error("expected ')'");
                break;
            } else {
                SQObjectPtr paramname = Expect(TK_IDENTIFIER);
                funcstate->AddParameter(paramname);
                if (_token == '=') {
                    Lex();
                    // Default values are compiled while _fs is still the enclosing function, so
                    // they are evaluated in the enclosing function's registers; their targets are
                    // freed after the ')'.
                    Expression();
                    funcstate->AddDefaultParam(_fs->TopTarget());
                    defparams++;
                } else {
                    // Once a parameter has a default, every later one needs one too.
                    if (defparams > 0) Error("expected '='");
                }
                if (_token == ',')
                    Lex();
                else if (_token != ')')
                    Error("expected ')' or ','");
            }
        }
        Expect(')');
        for (SQInteger n = 0; n < defparams; n++) _fs->PopTarget();
        SQFuncState *currchunk = _fs;
        _fs = funcstate;
        _fs->AddLineInfos(_lex._currentline, _lineinfo && !lambda, true);  // a lambda has no line event
        if (lambda) {
            SQInteger exprStart = _fs->NextPos();
            Expression();
            SQInteger src = _fs->PopTarget();
            MarkTailCall(exprStart, src);
            _fs->AddInstruction(OP_RETURN, 1, src, _fs->GetStackSize());
        } else {
            Statement(false);
        }
        // When the body ended on a line break, the final return gets the line of the body's last
        // token instead of the next line.
        funcstate->AddLineInfos(_lex._prevtoken == '\n' ? _lex._lasttokenline : _lex._currentline, _lineinfo, true);
        // Every function also ends with a return without a value, for a body that does not return.
        funcstate->AddInstruction(OP_RETURN, 0xFF);
        funcstate->SetStackSize(0);
        SQObjectPtr func = funcstate->BuildProto();
        // The parent becomes the current function again before the prototype is added to its list
        // and the child state is popped.
        _fs = currchunk;
        _fs->_functions.push_back(func);
        _fs->PopChildState();
    }

private:
    // The current token, one ahead of what has been compiled.
    SQInteger _token = 0;
    // The function being compiled; CreateFunction switches it to the child while a body is
    // compiled.
    SQFuncState *_fs = nullptr;
    SQObjectPtr _sourcename;
    SQLexer _lex;
    bool _raiseerror;
    bool _lineinfo;
    bool _shortcuts;  // RetargetLast's and ArmLandsInPlace's shortcuts are taken (sq_setshortcuts)
    // The state of the expression being compiled (see ExpState).
    ExpState _es;
    SQVM *_vm;
    int _nesting = 0;
};

}  // namespace

// Compiles one buffer read through rg. On success out holds the main function's prototype; on
// failure it returns false and the error is the VM's last error.
bool sq_compile_buffer(SQVM *vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar *sourcename, SQObjectPtr &out,
                       bool raiseerror, bool lineinfo) {
    SQCompiler p(vm, rg, up, sourcename, raiseerror, lineinfo);
    return p.Compile(out);
}

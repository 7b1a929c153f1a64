#!/usr/bin/env python3
"""Random Squirrel 3.0 programs over the forms the compiler's and the loop's shortcuts touch, run
both ways and compared.

    tools/sq_program_generator.py SQ [--seeds 0-299] [--jobs 4] [--oracle PATH] [--failures DIR]
    tools/sq_program_generator.py SQ --long            (seeds 0-4999)
    tools/sq_program_generator.py --show SEED          (print the program of one seed)

Every seed gives one program, the same on every machine (random.Random(seed), nothing from hash
order). Each program is run by `SQ -p` (plain: no fused opcode, no target-register shortcut) and
by `SQ`; standard output, standard error and the exit code must be the same. With --oracle (the
3.0.7 interpreter, e.g. ../shared/oracles/squirrel-3.0.7/sq307, slow under qemu) each program is
run by it too and must give the same. A difference prints the seed and the first differing line,
and writes the program and the outputs to the failures folder; the exit code is then 1.

The programs print only integers, floats, strings, bools and null, never an address or a table's
order, and end in a few milliseconds. They keep out of 3.0.7's faults and of its build's traits,
where our answer is the sound one: no `%` or `/` by zero outside a literal divisor of the error
cases, no integer division of the smallest integer by -1, no shift by more than 31, no integer
mixed with a float unless it is small (the x87 unit converts it exactly), no null added to a
string, no `<=>` of two strings (its value is the C library's), no call of a suspended thread; and
clear of three faults of 3.0.7's compiler: the value of a compound op on an outer variable used
further (`t.x = o += 1`), a compare followed by a select on a bare local (`(a < b) == (l ? x : y)`),
and closures over a loop body's locals where `continue` leaves them open. The programs in
tests/squirrel/generated/ show our answers there. String chains (`"a" + x + o + f() ...`, which
the compiler joins at once) mix every kind of operand with side effects and a logging, sometimes
throwing, `_tostring` between them.
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

# ---------------------------------------------------------------------------------------------
# Values and literals

INT_EDGES = ["0", "1", "-1", "2", "3", "7", "-8", "100", "255", "65535", "0x7fffffff", "0x80000000",
             "0xffffffff", "0x7ffffffe", "0x40000000", "-100", "12345", "0x10000"]
SMALL_INTS = ["0", "1", "2", "3", "5", "-1", "-4", "10", "17", "-33", "100"]
FLOATS = ["0.5", "1.5", "-2.25", "3.0", "0.0", "-0.75", "10.5", "100.0", "0.1", "2.5", "-7.125", "1e3"]
STRINGS = ['""', '"a"', '"ab"', '"xyz"', '"A1"', '"hello"', '"-"', '"9"']
INT_DIVISORS = ["1", "2", "3", "5", "7", "-2", "-3", "16", "100", "0x10000"]
FLOAT_DIVISORS = ["2.0", "0.5", "4.0", "-0.25", "8.0", "3.0"]

# The four kinds of value a target can hold; "any" takes every value.
KINDS = ["int", "float", "str", "any"]

PRELUDE = r"""function p(tag, v) {
    local t = typeof v;
    if (t == "string") print(tag + " = \"" + v + "\"\n");
    else if (t == "integer" || t == "float" || t == "bool") print(tag + " = " + t + " " + v + "\n");
    else if (t == "null") print(tag + " = null\n");
    else if (t == "array") {
        print(tag + " = array " + v.len() + "\n");
        foreach (i, x in v) p(tag + "[" + i + "]", x);
    }
    else print(tag + " = " + t + "\n");
}
function id(x) { return x; }
function run(name, f) {
    try { f(); }
    catch (e) p(name + " raised", e);
}
"""


class Target:
    """A place an assignment can write: how to name it and what it holds."""

    def __init__(self, text, kind, where):
        self.text = text
        self.kind = kind
        self.where = where  # local, outer, table, array, global, field


class Block:
    """What a block of statements can read and write."""

    def __init__(self):
        self.reads = {k: [] for k in KINDS}  # expressions that read a value of the kind
        self.targets = []
        self.small_ints = []  # int expressions known to stay within +-1000

    def add(self, target, readable=True):
        self.targets.append(target)
        if readable:
            self.reads[target.kind].append(target.text)


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.seed = seed
        self.lines = []
        self.indent = 0
        self.tags = 0
        self.blocks = 0
        self.hoisted = []

    # --- output ---
    def emit(self, text):
        for line in text.split("\n"):
            self.lines.append("    " * self.indent + line)

    def tag(self):
        self.tags += 1
        return "s%d" % self.tags

    def show(self, expr):
        self.emit('p("%s", %s);' % (self.tag(), expr))

    # --- expressions ---
    def pick(self, seq):
        return self.rng.choice(seq)

    def chance(self, p):
        return self.rng.random() < p

    def expr(self, kind, depth, b):
        if kind == "int":
            return self.int_expr(depth, b)
        if kind == "float":
            return self.float_expr(depth, b)
        if kind == "str":
            return self.str_expr(depth, b)
        if kind == "bool":
            return self.bool_expr(depth, b)
        # any
        roll = self.rng.random()
        if roll < 0.15:
            return "null"
        if roll < 0.3 and b.reads["any"]:
            return self.pick(b.reads["any"])
        if roll < 0.4 and depth > 0:
            return "(%s %s %s)" % (self.expr("any", depth - 1, b), self.pick(["&&", "||"]),
                                   self.expr("any", depth - 1, b))
        if roll < 0.48 and depth > 0:
            return "(%s ? %s : %s)" % (self.cond(depth - 1, b), self.expr("any", depth - 1, b),
                                       self.expr("any", depth - 1, b))
        return self.expr(self.pick(["int", "float", "str", "bool"]), max(depth - 1, 0), b)

    def int_leaf(self, b):
        if b.reads["int"] and self.chance(0.55):
            return self.pick(b.reads["int"])
        return self.pick(INT_EDGES)

    def small_int(self, b):
        if b.small_ints and self.chance(0.4):
            return self.pick(b.small_ints)
        return self.pick(SMALL_INTS)

    def int_expr(self, depth, b):
        if depth <= 0 or self.chance(0.25):
            return self.int_leaf(b)
        roll = self.rng.randrange(16)
        sub = lambda: self.int_expr(depth - 1, b)
        if roll < 4:
            return "(%s %s %s)" % (sub(), self.pick(["+", "-", "*", "&", "|", "^"]), sub())
        if roll < 6:
            # a constant operand: the compiler's and the fuser's immediate forms
            op = self.pick(["+", "-", "*", "&", "|", "^", "/", "%", "<<", ">>", ">>>"])
            if op in ("/", "%"):
                k = self.pick(INT_DIVISORS)
            elif op in ("<<", ">>", ">>>"):
                k = str(self.rng.randrange(32))
            else:
                k = self.pick(INT_EDGES)
            if self.chance(0.5) or op in ("/", "%", "<<", ">>", ">>>"):
                return "(%s %s %s)" % (sub(), op, k)
            return "(%s %s %s)" % (k, op, sub())
        if roll == 6:
            return "(%s %s (%s & 31))" % (sub(), self.pick(["<<", ">>", ">>>"]), sub())
        if roll == 7:
            return "(%s(%s))" % (self.pick(["-", "~"]), sub())
        if roll == 8:
            return "(%s ? %s : %s)" % (self.cond(depth - 1, b), sub(), sub())
        if roll == 9:
            return "(%s ? %s : %s)" % (self.cond(depth - 1, b), self.pick(INT_EDGES), self.pick(INT_EDGES))
        if roll == 10:
            return "%s.len()" % self.str_expr(depth - 1, b)
        if roll == 11:
            # a float of a known size: a float beyond the integers converts differently in C
            return "(%s %s %s).tointeger()" % (self.pick(FLOATS), self.pick(["+", "-", "*"]), self.pick(FLOATS))
        if roll == 12:
            return "id(%s)" % sub()
        if roll == 13:
            return "(%s %s %s)" % (self.small_int(b), self.pick(["<=>", "+", "-"]), self.small_int(b))
        return "(%s %s %s)" % (sub(), self.pick(["+", "-", "*", "/", "%"]), self.pick(INT_DIVISORS))

    def float_expr(self, depth, b):
        if depth <= 0 or self.chance(0.25):
            if b.reads["float"] and self.chance(0.55):
                return self.pick(b.reads["float"])
            return self.pick(FLOATS)
        roll = self.rng.randrange(10)
        sub = lambda: self.float_expr(depth - 1, b)
        if roll < 4:
            return "(%s %s %s)" % (sub(), self.pick(["+", "-", "*"]), sub())
        if roll == 4:
            return "(%s / %s)" % (sub(), self.pick(FLOAT_DIVISORS))
        if roll == 5:
            # a small integer with a float, either side
            op = self.pick(["+", "-", "*"])
            if self.chance(0.5):
                return "(%s %s %s)" % (self.small_int(b), op, sub())
            return "(%s %s %s)" % (sub(), op, self.small_int(b))
        if roll == 6:
            return "(-(%s))" % sub()
        if roll == 7:
            return "(%s ? %s : %s)" % (self.cond(depth - 1, b), sub(), sub())
        if roll == 8:
            return "(%s & 1023).tofloat()" % self.int_expr(depth - 1, b)
        return "id(%s)" % sub()

    def str_expr(self, depth, b):
        if depth <= 0 or self.chance(0.3):
            if b.reads["str"] and self.chance(0.5):
                return self.pick(b.reads["str"])
            return self.pick(STRINGS)
        roll = self.rng.randrange(6)
        sub = lambda: self.str_expr(depth - 1, b)
        if roll < 2:
            return "(%s + %s)" % (sub(), sub())
        if roll == 2:
            other = self.pick(["int", "float", "bool"])
            return "(%s + %s)" % (sub(), self.expr(other, depth - 1, b))
        if roll == 3:
            return "(%s ? %s : %s)" % (self.cond(depth - 1, b), sub(), sub())
        if roll == 4:
            return "(%s).tostring()" % self.expr(self.pick(["int", "float", "bool"]), depth - 1, b)
        return "id(%s)" % sub()

    def bool_expr(self, depth, b):
        if depth <= 0 or self.chance(0.15):
            return self.pick(["true", "false"])
        roll = self.rng.randrange(9)
        if roll < 2:
            k = self.pick(["int", "float", "str"])
            return "(%s %s %s)" % (self.expr(k, depth - 1, b), self.pick(["<", "<=", ">", ">="]),
                                   self.expr(k, depth - 1, b))
        if roll == 2:
            # a constant bound: the fused compares
            return "(%s %s %s)" % (self.int_expr(depth - 1, b), self.pick(["<", "<=", ">", ">=", "==", "!="]),
                                   self.pick(INT_EDGES))
        if roll == 3:
            k = self.pick(KINDS)
            return "(%s %s %s)" % (self.expr(k, depth - 1, b), self.pick(["==", "!="]), self.expr(k, depth - 1, b))
        if roll == 4:
            return "(%s %s %s)" % (self.small_int(b), self.pick(["<", "<=", ">", ">=", "==", "!="]),
                                   self.float_expr(depth - 1, b))
        if roll == 5:
            return "(!%s)" % self.expr(self.pick(KINDS), depth - 1, b)
        if roll == 6:
            return "(%s %s %s)" % (self.bool_expr(depth - 1, b), self.pick(["&&", "||"]), self.bool_expr(depth - 1, b))
        if roll == 7:
            return "(%s ? %s : %s)" % (self.cond(depth - 1, b), self.bool_expr(depth - 1, b), self.bool_expr(depth - 1, b))
        return '(typeof %s == "%s")' % (self.expr(self.pick(KINDS), depth - 1, b),
                                        self.pick(["integer", "float", "string", "null", "bool"]))

    def cond(self, depth, b):
        if self.chance(0.6):
            return self.bool_expr(depth, b)
        c = self.expr(self.pick(KINDS), depth, b)
        if c in [t.text for t in b.targets if t.where == "local"]:
            # 3.0.7 puts a select on a bare local into the register of a compare just before it:
            # `(x < y) == (l ? a : b)` loses `x < y` there
            return "(!(!%s))" % c
        return c

    # --- assignments ---
    def targets_of(self, b, kind, count):
        same = [t for t in b.targets if t.kind == kind]
        if not same:
            return []
        return [self.pick(same) for _ in range(count)]

    def assignment(self, b):
        """One assignment statement (chains, compound, inside calls, conditions and arms), then a
        print of every target it wrote."""
        kind = self.pick(["int", "int", "float", "str", "any"])
        chain = self.targets_of(b, kind, self.rng.randrange(1, 4))
        if not chain:
            return
        value = self.expr(kind, 2, b)
        form = self.rng.randrange(10)
        if form in (1, 7) and chain[-1].where == "outer" and (form == 7 or len(chain) > 1):
            # 3.0.7 loses the value of a compound op on an outer (`t.x = o += 1` raises there,
            # `p(o += 1)` calls the wrong thing); only its statement form is compared
            chain[-1] = self.pick([t for t in b.targets if t.kind == kind and t.where != "outer"])
        lhs = " = ".join(t.text for t in chain)
        compound_ops = {"int": ["+=", "-=", "*=", "/=", "%="], "float": ["+=", "-=", "*="], "str": ["+="],
                        "any": []}[kind]
        if form == 1 and compound_ops:
            op = self.pick(compound_ops)
            if op in ("/=", "%="):
                value = self.pick(INT_DIVISORS)
            # a = b += v: the compound op on the last target, its value into the others
            self.emit("%s %s %s;" % (lhs, op, value))
        elif form == 2:
            self.show("%s = %s" % (lhs, value))
        elif form == 3:
            self.emit("if ((%s = %s) %s) %s; else %s;" % (
                lhs, value, self.pick(["", " == null", " != null"]),
                'print("then\\n")', 'print("else\\n")'))
        elif form == 4:
            other = self.targets_of(b, kind, self.rng.randrange(1, 3))
            self.show("(%s ? (%s = %s) : (%s = %s))" % (
                self.cond(1, b), lhs, value, " = ".join(t.text for t in other), self.expr(kind, 1, b)))
            chain = chain + other
        elif form == 5 and kind == "int":
            t = chain[-1]
            inc = self.pick(["++%s", "--%s", "%s++", "%s--"]) % t.text
            if len(chain) > 1:
                self.emit("%s = %s;" % (" = ".join(x.text for x in chain[:-1]), inc))
            else:
                self.show(inc)
        elif form == 6:
            self.emit("local v%d = %s = %s;" % (self.tags, lhs, value))
            self.show("v%d" % self.tags)
        elif form == 7 and compound_ops:
            # compound op into the last target, inside a chain of plain ones: `a = t.x -= 1`
            op = self.pick(compound_ops)
            if op in ("/=", "%="):
                value = self.pick(INT_DIVISORS)
            self.show("%s %s %s" % (lhs, op, value))
        elif form == 8:
            # a constant into a chain, the compiler's shortest form
            lit = {"int": INT_EDGES, "float": FLOATS, "str": STRINGS,
                   "any": ["null", "true", "false", "1", "2.5", '"q"']}[kind]
            self.emit("%s = %s;" % (lhs, self.pick(lit)))
        else:
            self.emit("%s = %s;" % (lhs, value))
        seen = []
        for t in chain:
            if t.text not in seen:
                seen.append(t.text)
                self.show(t.text)

    def newslot(self, b):
        kind = self.pick(["int", "float", "str", "any"])
        where = self.pick(["t", "::"])
        name = "n%d" % self.rng.randrange(4)
        target = ("t.%s" % name) if where == "t" else ("::%s" % name)
        self.emit("%s <- %s;" % (target, self.expr(kind, 2, b)))
        self.show(target)

    def statement(self, b):
        roll = self.rng.randrange(10)
        if roll < 3:
            self.show(self.expr(self.pick(["int", "int", "float", "str", "bool", "any"]), 3, b))
        elif roll < 8:
            self.assignment(b)
        elif roll == 8:
            self.newslot(b)
        else:
            # a nest of selects of constants into a local: the compiler's select shortcut
            t = self.pick([x for x in b.targets if x.kind == "int"] or [None])
            if t is None:
                return
            c1, c2 = self.bool_expr(1, b), self.bool_expr(1, b)
            k = [self.pick(INT_EDGES) for _ in range(3)]
            if self.chance(0.5):
                self.emit("%s = %s ? %s : (%s ? %s : %s);" % (t.text, c1, k[0], c2, k[1], k[2]))
            else:
                a, c = self.int_leaf(b), self.pick(SMALL_INTS)
                self.emit("%s = %s %s %s ? %s : %s;" % (t.text, a, self.pick(["<", ">", "<=", ">="]), c, k[0], k[1]))
            self.show(t.text)

    # --- blocks ---
    def begin_block(self, name):
        self.emit("run(\"%s\", function() {" % name)
        self.indent += 1

    def end_block(self):
        self.indent -= 1
        self.emit("});")

    def values_block(self):
        """Locals, outers, a table, an array, globals, an instance and statics, all written by
        chains and compound assignments."""
        n = self.blocks
        b = Block()
        cls = "K%d" % n
        self.emit("class %s {\n    fi = 1; ff = 0.5; fs = \"f\"; fa = null;\n"
                  "    static si = 2; static sf = 1.5; static ss = \"st\"; static sa = null;\n"
                  "    function bump(d) {\n        fi += d;\n        ff *= 2;\n        fs += d;\n"
                  "        fa = fi = fi * 3 + d;\n        return fi;\n    }\n}" % cls)
        self.begin_block("values%d" % n)
        self.emit("local oi = %s, of = %s, os = %s, oa = %s;" % (
            self.pick(INT_EDGES), self.pick(FLOATS), self.pick(STRINGS), self.pick(["null", "1", '"o"'])))
        inner_tables = self.chance(0.5)
        tables = "local t = {i = %s, f = %s, s = %s, a = null}, arr = [%s, %s, %s, null];" % (
            self.pick(INT_EDGES), self.pick(FLOATS), self.pick(STRINGS),
            self.pick(INT_EDGES), self.pick(FLOATS), self.pick(STRINGS))
        if not inner_tables:
            self.emit(tables)
        self.emit("::gi <- %s; ::gf <- %s; ::gs <- %s; ::ga <- null;" % (
            self.pick(INT_EDGES), self.pick(FLOATS), self.pick(STRINGS)))
        # statics take new values by `<-` (a class member is never set by `=`), before the first
        # instance locks the class; the value of `<-` goes on into a chain
        sb = Block()
        statics = (("int", "si"), ("float", "sf"), ("str", "ss"), ("any", "sa"))
        for k, name in statics:
            sb.reads[k].append("%s.%s" % (cls, name))
        sb.reads["int"].append("oi")
        sb.reads["float"].append("of")
        sb.reads["str"].append("os")
        for _ in range(self.rng.randrange(1, 4)):
            kind, name = self.pick(statics)
            slots = ["%s.%s" % (cls, name)]
            if self.chance(0.4):
                slots.append("%s.%s" % (cls, self.pick([n for k, n in statics if k == kind])))
            value = "%s <- %s" % (" <- ".join(slots), self.expr(kind, 2, sb))
            local = {"int": "oi", "float": "of", "str": "os", "any": "oa"}[kind]
            form = self.rng.randrange(4)
            if form == 0:
                self.emit("%s;" % value)
            elif form == 1:
                self.emit("%s = %s;" % (local, value))
            elif form == 2:
                self.show(value)
            else:
                self.emit("local v%d = %s;" % (self.tags, value))
                self.show("v%d" % self.tags)
            for slot in slots + [local]:
                self.show(slot)
        self.emit("local o = %s();" % cls)
        self.emit("local inner = function() {")
        self.indent += 1
        if inner_tables:
            self.emit(tables)
        self.emit("local i = %s, j = %s, n = %s, f = %s, g = %s, s = %s, a = null, c = %s;" % (
            self.pick(INT_EDGES), self.pick(SMALL_INTS), self.pick(SMALL_INTS), self.pick(FLOATS), self.pick(FLOATS),
            self.pick(STRINGS), self.pick(["true", "false", "0", '"c"'])))
        for text, kind, where in (("i", "int", "local"), ("j", "int", "local"), ("f", "float", "local"),
                                  ("g", "float", "local"), ("s", "str", "local"), ("a", "any", "local"),
                                  ("c", "any", "local"),
                                  ("oi", "int", "outer"), ("of", "float", "outer"), ("os", "str", "outer"),
                                  ("oa", "any", "outer"),
                                  ("t.i", "int", "table"), ("t.f", "float", "table"), ('t["s"]', "str", "table"),
                                  ("t.a", "any", "table"),
                                  ("arr[0]", "int", "array"), ("arr[1]", "float", "array"),
                                  ("arr[2]", "str", "array"), ("arr[3]", "any", "array"),
                                  ("::gi", "int", "global"), ("::gf", "float", "global"), ("::gs", "str", "global"),
                                  ("::ga", "any", "global"),
                                  ("o.fi", "int", "field"), ("o.ff", "float", "field"), ("o.fs", "str", "field"),
                                  ("o.fa", "any", "field")):
            b.add(Target(text, kind, where))
        b.small_ints = ["n"]  # read only: an integer a float may meet (j takes any integer)
        b.reads["int"].append("%s.si" % cls)
        b.reads["str"].append("%s.ss" % cls)
        for _ in range(self.rng.randrange(8, 20)):
            self.statement(b)
        if self.chance(0.5):
            self.show("o.bump(%s)" % self.pick(SMALL_INTS))
            self.show("o.fi")
            self.show("o.fs")
        self.emit("return i;")
        self.indent -= 1
        self.emit("}")
        self.show("inner()")
        for name in ("oi", "of", "os", "oa", "::gi", "::gs", "o.fi", "o.fa", "%s.si" % cls):
            self.show(name)
        self.end_block()

    def loop_block(self):
        """Counting loops with constants and adds, while, do-while and foreach, with continue and
        break, closures over the counters."""
        n = self.blocks
        b = Block()
        self.begin_block("loops%d" % n)
        self.emit("local acc = %s, k = 0, fns = [], got = [], arr = [%s];" % (
            self.pick(INT_EDGES), ", ".join(self.pick(INT_EDGES + STRINGS[:3] + FLOATS[:3]) for _ in range(
                self.rng.randrange(0, 6)))))
        b.add(Target("acc", "int", "local"))
        b.add(Target("k", "int", "local"))
        # while and do counters are locals of the block, never of a loop's body: 3.0.7's `continue`
        # leaves a body's locals open, and a closure made there reads a dead register later
        self.hoisted = []
        at = len(self.lines)
        for _ in range(self.rng.randrange(2, 6)):
            self.loop(b, 2)
            self.show("acc")
            self.show("k")
        if self.hoisted:
            self.lines.insert(at, "    " * self.indent + "local %s;" % ", ".join(self.hoisted))
        self.emit("foreach (f in fns) p(\"%s\", f());" % self.tag())
        self.end_block()

    def loop_body(self, b, var, depth):
        for _ in range(self.rng.randrange(1, 4)):
            roll = self.rng.randrange(9)
            if roll == 0:
                self.emit("if (%s %s %s) continue;" % (var, self.pick(["==", "<", ">", "!="]), self.pick(SMALL_INTS)))
            elif roll == 1:
                self.emit("if (%s) break;" % self.pick(["%s == %s" % (var, self.pick(SMALL_INTS)),
                                                          "acc %s %s" % (self.pick(["<", ">"]), self.pick(INT_EDGES)),
                                                          "(%s & 3) == 1" % var]))
            elif roll == 2:
                self.emit("acc = acc * %s + %s;" % (self.pick(["3", "31", "-7", "65599"]), var))
            elif roll == 3:
                self.emit("acc %s %s;" % (self.pick(["+=", "-=", "*="]), var))
            elif roll == 4:
                self.emit("acc = acc %s (%s %s %s);" % (self.pick(["^", "|", "+", "-"]), var,
                                                        self.pick(["<<", ">>", ">>>", "&", "|", "^", "*"]),
                                                        str(self.rng.randrange(32))))
            elif roll == 5 and self.chance(0.5):
                self.emit("fns.append(function() { return %s * 1000 + %s; });" % (var, "acc & 1023"))
                self.emit("if (fns.len() > 20) fns.remove(0);")
            elif roll == 5:
                # the default delegates' calls by name, with a register as the argument
                self.emit("got.%s(%s);" % (self.pick(["append", "push"]), self.pick([var, "acc", "k"])))
                self.emit("acc += got.len() * 3 + %s.len();" % self.pick(["fns", "got", "arr", "\"%s\"" % var]))
                self.emit("if (got.len() > 20) got.remove(0);")
            elif roll == 6 and depth > 0:
                self.loop(b, depth - 1)
            elif roll == 7:
                self.emit("k = acc = %s;" % self.int_expr(1, b) if self.chance(0.3) else
                          "k %s %s;" % (self.pick(["+=", "-="]), var))
            else:
                self.emit("%s = (%s %s %s) ? %s : %s;" % ("k", var, self.pick(["<", ">", "<=", ">="]),
                                                          self.pick(SMALL_INTS), self.pick(SMALL_INTS),
                                                          self.pick(SMALL_INTS)))

    def loop(self, b, depth):
        kind = self.rng.randrange(6)
        v = "i%d" % self.tags
        self.tags += 1
        if kind <= 1:
            step = self.pick(["1", "2", "3", "-1", "-2"])
            start, bound = self.rng.randrange(-5, 6), self.rng.randrange(-5, 12)
            if step.startswith("-"):
                start, bound = bound, start
                cmp = self.pick([">", ">=", "!="])
            else:
                cmp = self.pick(["<", "<=", "!="])
            if cmp == "!=":
                # != ends only on an exact hit: a step of one towards the bound
                step = "1" if not step.startswith("-") else "-1"
                start, bound = (min(start, bound), max(start, bound)) if step == "1" else (
                    max(start, bound), min(start, bound))
            incr = {"1": self.pick(["%s++", "++%s", "%s += 1"]), "-1": self.pick(["%s--", "--%s", "%s -= 1"])}.get(
                step, "%s += " + step if not step.startswith("-") else "%s -= " + step[1:])
            bound_text = str(bound)
            if self.chance(0.3):
                self.emit("local lim%s = %d;" % (v, bound))
                bound_text = "lim%s" % v
            self.emit("for (local %s = %d; %s %s %s; %s) {" % (v, start, v, cmp, bound_text, incr % v))
        elif kind == 2:
            self.hoisted.append(v)
            self.emit("%s = %d;" % (v, self.rng.randrange(-3, 3)))
            self.emit("while (%s%s < %d) {" % (self.pick(["", "++"]), v, self.rng.randrange(0, 10)))
            self.indent += 1
            self.emit("%s++;" % v)
            self.indent -= 1
        elif kind == 3:
            self.hoisted.append(v)
            self.emit("%s = %d;" % (v, self.rng.randrange(0, 8)))
            self.emit("do {")
            self.indent += 1
            self.loop_body(b, v, depth)
            self.indent -= 1
            self.emit("} while (%s-- > %d);" % (v, self.rng.randrange(-2, 3)))
            return
        elif kind == 4:
            self.emit("foreach (%s, x%s in arr) {" % (v, v))
            self.indent += 1
            self.emit('if (typeof x%s == "integer") acc += x%s;' % (v, v))
            self.indent -= 1
        else:
            self.emit("foreach (%s in %s) {" % (v, self.pick(['"%s"' % "".join(
                self.pick("abcxyz019") for _ in range(self.rng.randrange(0, 6))), "[%s]" % ", ".join(
                self.pick(SMALL_INTS) for _ in range(self.rng.randrange(0, 6)))])))
        self.indent += 1
        self.loop_body(b, v, depth)
        self.indent -= 1
        self.emit("}")

    def class_block(self):
        """A class with metamethods, used through every operator it answers."""
        n = self.blocks
        cls = "V%d" % n
        self.emit(("class %(c)s {\n"
                   "    x = 0;\n"
                   "    constructor(a) { x = a; }\n"
                   "    function val(o) { return o instanceof ::%(c)s ? o.x : o; }\n"
                   "    function _add(o) { return ::%(c)s(x + val(o)); }\n"
                   "    function _sub(o) { return ::%(c)s(x - val(o)); }\n"
                   "    function _mul(o) { return ::%(c)s(x * val(o)); }\n"
                   "    function _div(o) {\n        local d = val(o);\n        if (d == 0) throw \"div0\";\n"
                   "        return ::%(c)s(x / d);\n    }\n"
                   "    function _modulo(o) { return ::%(c)s(x %% (val(o) == 0 ? 7 : val(o))); }\n"
                   "    function _unm() { return ::%(c)s(-x); }\n"
                   "    function _nexti(i) {\n        i = i == null ? 0 : i + 1;\n"
                   "        return i < (x & 3) ? i : null;\n    }\n"
                   "    function _cmp(o) { local d = val(o); return x < d ? -1 : (x > d ? 1 : 0); }\n"
                   "    function _tostring() { return \"%(c)s(\" + x + \")\"; }\n"
                   "    function _typeof() { return \"%(c)s\"; }\n"
                   "    function _get(k) {\n        if (k == \"twice\") return x * 2;\n"
                   "        if (typeof k == \"integer\") return x * 10 + k;\n"
                   "        throw \"no \" + k;\n    }\n"
                   "    function _set(k, v) {\n        if (k == \"val2\") { x = v; return 99; }\n"
                   "        throw \"cannot \" + k;\n    }\n"
                   "    function _call(env, a) { return x + a; }\n"
                   "    function _cloned(orig) { x = orig.x + 1000; }\n"
                   "}") % {"c": cls})
        self.begin_block("class%d" % n)
        self.emit("local a = %s(%s), b = %s(%s), t = {v = %s(%s)}, c = null;" % (
            cls, self.pick(SMALL_INTS), cls, self.pick(SMALL_INTS), cls, self.pick(SMALL_INTS)))
        for _ in range(self.rng.randrange(6, 16)):
            x = self.pick(["a", "b", "t.v"])
            y = self.pick(["a", "b", "t.v", self.pick(SMALL_INTS)])
            roll = self.rng.randrange(12)
            if roll < 3:
                op = self.pick(["+", "-", "*", "/", "%"])
                self.show('"" + (%s %s %s)' % (x, op, "2" if op == "/" and y == "0" else y))
            elif roll == 3:
                self.emit("%s %s %s;" % (x, self.pick(["+=", "-=", "*="]), y))
                self.show("%s.x" % x.replace("t.v", "t.v"))
            elif roll == 4:
                self.show("%s %s %s" % (x, self.pick(["<", "<=", ">", ">=", "<=>"]), y if not y[0].isdigit()
                                        and not y.startswith("-") else "a"))
            elif roll == 5:
                self.emit("c = %s.val2 = %s.val2 = %s;" % (x, self.pick(["a", "b"]), self.pick(SMALL_INTS)))
                self.show("c")
                self.show("a.x + b.x")
            elif roll == 6:
                self.show("%s.twice" % x)
                self.emit("foreach (i, v in %s) p(\"%s\", i * 1000 + v);" % (x, self.tag()))
            elif roll == 7:
                self.emit("try { %s } catch (e) p(\"%s\", e);" % (
                    self.pick(["%s.nope = 1;" % x, "local q = %s.nope;" % x, "local q = %s / 0;" % x]), self.tag()))
            elif roll == 8:
                self.show("typeof %s" % x)
                self.show('"" + (-%s)' % x)
            elif roll == 9:
                self.show("%s(%s)" % (x, self.pick(SMALL_INTS)))
            elif roll == 10:
                self.emit("c = clone %s;" % x)
                self.show("c.x")
            else:
                self.emit("%s = %s = %s(%s);" % (x, self.pick(["c", "t.v"]), cls, self.pick(SMALL_INTS)))
                self.show('"" + %s + t.v' % x)
        self.end_block()

    def generator_block(self):
        """Generators with yields in loops, resumed and iterated, then dead."""
        n = self.blocks
        self.begin_block("gen%d" % n)
        self.emit("local gen = function(n, m) {")
        self.indent += 1
        self.emit("local s = %s;" % self.pick(SMALL_INTS))
        self.emit("for (local i = 0; i < n; i++) {")
        self.indent += 1
        self.emit("if (i %% %d == %d) continue;" % (self.rng.randrange(2, 5), self.rng.randrange(0, 2)))
        self.emit("s = s * %s + i;" % self.pick(["2", "3", "-1", "7"]))
        self.emit("if (s > m) break;")
        self.emit("yield %s;" % self.pick(["s", "i", "s = i", "s + i"]))
        self.indent -= 1
        self.emit("}")
        self.emit("return %s;" % self.pick(["s", '"end"', "null"]))
        self.indent -= 1
        self.emit("}")
        self.emit("local g = gen(%d, %d);" % (self.rng.randrange(0, 8), self.rng.randrange(-5, 200)))
        for _ in range(self.rng.randrange(1, 6)):
            self.emit("if (g.getstatus() != \"dead\") p(\"%s\", resume g);" % self.tag())
        self.show("g.getstatus()")
        self.emit("try { p(\"%s\", resume g); } catch (e) p(\"%s\", e);" % (self.tag(), self.tag()))
        self.emit("local sum = 0;")
        self.emit("foreach (v in gen(%d, %d)) { if (typeof v == \"integer\") sum += v; }" % (
            self.rng.randrange(0, 9), self.rng.randrange(0, 300)))
        self.show("sum")
        self.end_block()

    def throw_block(self):
        """try/catch with every kind thrown, raised errors, nesting and rethrow."""
        n = self.blocks
        self.begin_block("try%d" % n)
        self.emit("local log = 0;")
        throws = ["throw %s;" % x for x in INT_EDGES[:4] + FLOATS[:2] + STRINGS[1:3] +
                  ["null", "true", "false", "{v = 7}", "[1, 2]", "K%d()" % n]] + [
            "local q = 1 / 0;", "local q = {}.nope;", "local q = null; q();", "local q = [1][4];",
            'local q = "a" - 1;', 'local q = 1 < "a";', "local q = 1 << 1.0;", "local q = ~1.5;",
            'local q = -"s";', "::nosuchglobal = 1;", 'local q = "abc"[9];', "local q = [].top();",
'local q = (1.5 & 1);']
        self.emit("class K%d { w = 5; }" % n)
        for _ in range(self.rng.randrange(2, 7)):
            tag = self.tag()
            t = self.pick(throws)
            shape = self.rng.randrange(4)
            if shape == 0:
                self.emit("try { log++; %s log += 100; } catch (e) {" % t)
                self.emit("    if (typeof e == \"table\") e = e.v;")
                self.emit("    else if (typeof e == \"array\") e = e.len();")
                self.emit("    else if (typeof e == \"instance\") e = e.w;")
                self.emit("    p(\"%s\", e);\n}" % tag)
            elif shape == 1:
                self.emit("try {\n    try { %s } catch (e) { log = log * 2 + 1; throw typeof e; }\n"
                          "} catch (e2) p(\"%s\", e2);" % (t, tag))
            elif shape == 2:
                self.emit("for (local i = 0; i < 4; i++) {\n"
                          "    try {\n        if (i == %d) { %s }\n        log += i;\n"
                          "    } catch (e) { if (i > 1) break; continue; }\n"
                          "    log = log * 3;\n}" % (self.rng.randrange(4), t))
                self.show("log")
            else:
                self.emit("local f = function(x) {\n    if (x) { %s }\n    return x;\n};" % t)
                self.emit("try { p(\"%s\", f(0)); p(\"%s\", f(1)); } catch (e) p(\"%s\", typeof e);"
                          % (tag, self.tag(), self.tag()))
        self.show("log")
        self.end_block()

    def chain_operand(self, cls, depth):
        """An operand of a + chain: a literal, a local, or an expression with a side effect."""
        roll = self.rng.randrange(16)
        if roll < 3:
            return self.pick(STRINGS)
        if roll < 5:
            return self.pick(INT_EDGES)
        if roll == 5:
            return self.pick(FLOATS)
        if roll == 6:
            return self.pick(["true", "false", "s", "i", "f"])
        if roll == 7:
            return self.pick(["o", "o2"])
        if roll == 8:
            # 13 throws from its _tostring
            return "%s(%s)" % (cls, self.pick(["1", "2", "13", "-4", "0x80000000"]))
        if roll == 9:
            return "step(%s)" % self.pick(STRINGS + SMALL_INTS + ["o", "s"])
        if roll == 10:
            return self.pick(["(i = i + 1)", "i++", "(s = %s)" % self.pick(STRINGS), "(o = o2)", "(o2 = %s(%s))" % (
                cls, self.pick(SMALL_INTS))])
        if roll == 11:
            return self.pick(["i * 3", "f * 2", "(i % 7)", "-i", "id(f)", "s.len()"])
        if roll == 12 and depth > 0:
            return "(%s)" % self.chain(cls, depth - 1)
        if roll == 13:
            return "%s.tostring()" % self.pick(["o", "i", "f"])
        return self.pick(["s", "i", "o"])

    def chain(self, cls, depth):
        """A + chain that joins strings: from a string literal, or from a sum with one on its right."""
        parts = [self.chain_operand(cls, depth) for _ in range(self.rng.randrange(1, 21))]
        roll = self.rng.randrange(6)
        if roll < 4:
            parts.insert(0, self.pick(STRINGS))
        elif roll == 4:
            parts[0] = self.pick(["s", "i", "f", "o", "step(i)"])  # no large integer meets a float
            parts.insert(1, self.pick(STRINGS))
        text = " + ".join(parts)
        if self.chance(0.1):
            text += " - 1"  # a string minus a number: the chain ends before it, the - raises
        return text

    def chain_block(self):
        """Strings built by + chains: operands of every kind with side effects between them, a
        _tostring that logs (and throws for 13), chains into locals, slots and compound assignments."""
        n = self.blocks
        cls = "C%d" % n
        self.emit(("class %(c)s {\n"
                   "    n = 0;\n"
                   "    constructor(a) { n = a; }\n"
                   "    function _tostring() {\n        ::clog += \"t\" + n + \";\";\n"
                   "        if (n == 13) throw \"bad \" + n;\n        return \"%(c)s:\" + n;\n    }\n"
                   "}") % {"c": cls})
        self.begin_block("chain%d" % n)
        self.emit('::clog <- "";')
        self.emit("local s = %s, i = %s, f = %s, o = %s(%s), o2 = %s(%s), t = {v = \"\"};" % (
            self.pick(STRINGS), self.pick(SMALL_INTS), self.pick(FLOATS), cls, self.pick(SMALL_INTS), cls,
            self.pick(SMALL_INTS)))
        self.emit('local step = function(v) { ::clog += "e" + v + ";"; return v; };')
        for _ in range(self.rng.randrange(3, 9)):
            tag = self.tag()
            chain = self.chain(cls, 2)
            shape = self.rng.randrange(5)
            if shape == 0:
                self.emit("try { p(\"%s\", %s); } catch (e) p(\"%s\", e);" % (tag, chain, tag))
            elif shape == 1:
                self.emit("try { local q = %s; p(\"%s\", q); } catch (e) p(\"%s\", e);" % (chain, tag, tag))
            elif shape == 2:
                self.emit("try { s += %s; } catch (e) p(\"%s\", e);" % (chain, tag))
                self.show("s")
            elif shape == 3:
                self.emit("try { t.v += %s; } catch (e) p(\"%s\", e);" % (chain, tag))
                self.show("t.v")
            else:
                self.emit("try { s = %s; } catch (e) p(\"%s\", e);" % (chain, tag))
                self.show("s")
            self.show("::clog")
            self.emit('::clog = "";')
            self.show("i")
        self.end_block()

    def program(self):
        self.emit(PRELUDE.rstrip("\n"))
        self.emit("// seed %d" % self.seed)
        makers = [self.values_block, self.values_block, self.loop_block, self.class_block,
                  self.generator_block, self.throw_block, self.chain_block]
        for _ in range(self.rng.randrange(3, 7)):
            self.blocks += 1
            self.pick(makers)()
        return "\n".join(self.lines) + "\n"


def generate(seed):
    return Generator(seed).program()


# ---------------------------------------------------------------------------------------------
# Driver


def run(command, path, timeout):
    try:
        done = subprocess.run(command + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              cwd=os.path.dirname(path))
        return (done.stdout, done.stderr, done.returncode)
    except subprocess.TimeoutExpired:
        return (b"", b"timed out", -1)


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b"<end>"
        y = lb[i] if i < len(lb) else b"<end>"
        if x != y:
            return "line %d: %r / %r" % (i + 1, x, y)
    return "same"


def compare(seeds, text, runs, scratch):
    """Runs one program every way; the lines that tell its differences, and the results."""
    path = os.path.join(scratch, "seeds%d-%d.nut" % (seeds[0], seeds[-1]))
    with open(path, "w") as f:
        f.write(text)
    results = [(name, run(command, path, timeout)) for name, command, timeout in runs]
    os.unlink(path)
    base_name, base = results[0]
    report = []
    for name, result in results[1:]:
        for part, label in ((0, "stdout"), (1, "stderr"), (2, "exit code")):
            if result[part] != base[part]:
                if part == 2:
                    detail = "%s / %s" % (base[2], result[2])
                else:
                    detail = first_difference(base[part], result[part])
                report.append("%s of %s and %s differ, %s" % (label, base_name, name, detail))
    return report, results


def keep(failures, stem, text, results):
    os.makedirs(failures, exist_ok=True)
    stem = os.path.join(failures, stem)
    with open(stem + ".nut", "w") as f:
        f.write(text)
    for name, result in results:
        with open("%s.%s.out" % (stem, name), "wb") as f:
            f.write(result[0] + b"--- stderr\n" + result[1] + b"--- exit %d\n" % result[2])


def check_batch(args):
    """Runs the programs of a few seeds as one (a program start is most of a run's time under the
    sanitizers); where they differ, each seed alone, to name it."""
    seeds, runs, scratch, failures = args
    texts = [generate(seed) for seed in seeds]
    if len(seeds) > 1:
        joined = "".join('print("-- seed %d\\n");\n%s' % (seed, text) for seed, text in zip(seeds, texts))
        report, results = compare(seeds, joined, runs, scratch)
        if not report:
            return seeds, []
    lines = []
    for seed, text in zip(seeds, texts):
        report, results = compare([seed], text, runs, scratch)
        lines += ["seed %d: %s" % (seed, line) for line in report]
        if report and failures:
            keep(failures, "seed%d" % seed, text, results)
    if not lines:
        # only together: keep the whole batch
        lines = ["seeds %d-%d together: %s" % (seeds[0], seeds[-1], line) for line in report]
        if failures:
            keep(failures, "seeds%d-%d" % (seeds[0], seeds[-1]), joined, results)
    return seeds, lines


def parse_seeds(text):
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sq", nargs="?", help="our sq runner")
    parser.add_argument("--seeds", default="0-299", help="N-M, both included (default 0-299)")
    parser.add_argument("--long", action="store_true", help="seeds 0-4999")
    parser.add_argument("--oracle", help="the 3.0.7 interpreter, compared too")
    parser.add_argument("--no-plain", action="store_true", help="run our sq one way only (with --oracle)")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--batch", type=int, default=25, help="seeds run as one program (default 25)")
    parser.add_argument("--failures", default="sq_generated_failures", help="folder for differing programs")
    parser.add_argument("--show", type=int, metavar="SEED", help="print the program of SEED and stop")
    args = parser.parse_args()
    if args.show is not None:
        sys.stdout.write(generate(args.show))
        return 0
    if not args.sq:
        parser.error("the sq runner is needed")
    sq = os.path.abspath(args.sq)
    runs = [("shortcuts", [sq], 30)]
    if not args.no_plain:
        runs.insert(0, ("plain", [sq, "-p"], 30))
    if args.oracle:
        runs.insert(0, ("oracle", [os.path.abspath(args.oracle)], 120))
    if len(runs) < 2:
        parser.error("nothing to compare")
    seeds = range(0, 5000) if args.long else parse_seeds(args.seeds)
    failures = os.path.abspath(args.failures)
    bad = 0
    with tempfile.TemporaryDirectory(prefix="sqgen") as scratch:
        size = max(1, args.batch)
        work = [(list(seeds[i:i + size]), runs, scratch, failures) for i in range(0, len(seeds), size)]
        with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for batch, report in pool.map(check_batch, work):
                for line in report:
                    print(line, flush=True)
                bad += len(set(line.split(":")[0] for line in report))
    print("%d of %d seeds differ%s" % (bad, len(seeds), (", programs in " + failures) if bad else ""))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

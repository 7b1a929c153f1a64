// A chain of + from a string: each operand's text is made where 3.0 makes it, a _tostring runs in
// that order, and an exception in the middle leaves the chain unfinished.
local log = [];
class Named {
  name = null;
  constructor(n) { name = n; }
  function _tostring() { log.append("ts " + name); return "<" + name + ">"; }
}
function step(v) { log.append("eval " + v); return v; }
local a = Named("a"), b = Named("b");
print("x" + step(1) + a + step(2) + b + step(3) + "\n");  // expect: x1<a>2<b>3
print(log.reduce(@(p, c) p + "," + c) + "\n");  // expect: eval 1,ts a,eval 2,ts b,eval 3
log.clear();
// Operands read after a later one changed them keep the value they had.
local n = 5;
local s = "n" + n + (n = 7) + n;
print(s + "\n");  // expect: n577
// A _tostring that changes an operand still to come.
local box = { v = 1 };
class Bump { function _tostring() { box.v++; return "B"; } }
print("v" + box.v + Bump() + box.v + Bump() + box.v + "\n");  // expect: v1B2B3
// A _tostring that returns no string gives the default text; a table without one too.
class NoText { function _tostring() { return 42; } }
local t = "" + NoText();
print(t.slice(0, 11) + "\n");  // expect: (instance :
print(("" + {}).slice(0, 8) + "\n");  // expect: (table :
// An exception in the middle: thrown by an operand, and by a _tostring.
class Bad { function _tostring() { throw "bad text"; } }
try {
  local r = "a" + step("p") + Bad() + step("q");
  print("not reached " + r + "\n");
} catch (e) {
  print("caught " + e + "\n");  // expect: caught bad text
}
print(log.reduce(@(p, c) p + "," + c) + "\n");  // expect: eval p
log.clear();
function fail() { throw "no value"; }
try {
  print("a" + step(1) + fail() + step(2) + "\n");
} catch (e) {
  print("caught " + e + "\n");  // expect: caught no value
}
print(log.reduce(@(p, c) p + "," + c) + "\n");  // expect: eval 1
log.clear();
// Mixed with other operators: - ends the chain; * binds first; a chain inside a call.
try { print("a" + 1 - 1); } catch (e) { print(e + "\n"); }  // expect: arith op - on between 'string' and 'integer'
print("m" + 2 * 3 + 4 + "\n");  // expect: m64
print("c" + ("(" + 1 + ")").len() + "\n");  // expect: c3
print(1 + 2 + "s" + 1 + 2 + "\n");  // expect: 3s12
local k = "k", i = 12;
print(k + "_" + i + "_" + (i % 5) + "\n");  // expect: k_12_2
print(i + "" + i + "\n");  // expect: 1212
// Compound assignment with a chain on the right, on a local, a slot and an outer.
local line = "L";
line += "[" + i + "]" + 0.5;
print(line + "\n");  // expect: L[12]0.5
local o = { s = "o" };
o.s += "-" + i + a;
print(o.s + "\n");  // expect: o-12<a>
local outer = "u";
local f = function() { outer += "+" + i; return outer; };
print(f() + "\n");  // expect: u+12
// A long chain (past one join) and a long text.
local long = "0" + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20;
print(long + "\n");  // expect: 01234567891011121314151617181920
local big = "";
for (local j = 0; j < 40; j++) big = "<" + big + j + ">";
print(big.len() + " " + big.slice(0, 12) + "\n");  // expect: 150 <<<<<<<<<<<<
print("null " + null + " bool " + true + " " + [1].len() + "\n");  // expect: null (null : 0x(nil)) bool true 1
print("" + "" + "" + "\n");  // expect:

// The debug hook's call and return events give 3.0.7's lines: the line of the first statement
// run (not of `function` or its brace), and on return, yield or throw the line a stack trace would
// show; an opening brace has no line event, nor has a lambda. With and without debug info.
local events = [];
function hook(type, source, line, funcname) {
  events.append(type.tochar() + " " + (funcname == null ? "NOINFO" : funcname) + " " + line);
}
local src = @"function one() { return 1; }
function multi(a,
               b)
{
  local c = a + b;
  return c;
}
class C {
  function meth(x) {
    return x * 2;
  }
  function inline(x) { return x; }
  constructor() {
    v = 1;
  }
  v = 0;
}
local lam = @(x) x + 1;
local lam2 = @(x)
   x + 2;
local outer = 5;
local clo = function(y) {
  return y + outer;
};
local clo1 = function(y) { return y - outer; };
function gen() {
  yield 1;
  yield 2;
}
function thrower() {
  throw ""e"";
}
function nested() {
  local inner = function() {
    return 7;
  }
  return inner();
}
function noret() {
  local z = 1;
}
one();
multi(1, 2);
local c = C();
c.meth(3);
c.inline(4);
lam(1);
lam2(2);
clo(1);
clo1(2);
foreach (v in gen()) {}
try { thrower(); } catch (e) {}
nested();
noret();
(function(){ return 0; })();
";
foreach (debuginfo in [true, false]) {
  enabledebuginfo(debuginfo);
  local f = compilestring(src, "traced");
  events.clear();
  setdebughook(hook);
  f();
  setdebughook(null);
  print("debug info " + debuginfo + ": " + events.len() + " events\n");
  foreach (e in events) print(e + "\n");
}
// expect: debug info true: 85 events
// expect: c main 1
// expect: l main 1
// expect: l main 2
// expect: l main 8
// expect: l main 18
// expect: l main 19
// expect: l main 21
// expect: l main 22
// expect: l main 24
// expect: l main 25
// expect: l main 26
// expect: l main 30
// expect: l main 33
// expect: l main 39
// expect: l main 42
// expect: c one 1
// expect: l one 1
// expect: r one 1
// expect: l main 43
// expect: c multi 5
// expect: l multi 5
// expect: l multi 6
// expect: r multi 6
// expect: l main 44
// expect: c constructor 14
// expect: l constructor 14
// expect: l constructor 15
// expect: r constructor 15
// expect: l main 45
// expect: c meth 10
// expect: l meth 10
// expect: r meth 10
// expect: l main 46
// expect: c inline 12
// expect: l inline 12
// expect: r inline 12
// expect: l main 47
// expect: c NOINFO 18
// expect: r NOINFO 18
// expect: l main 48
// expect: c NOINFO 20
// expect: r NOINFO 20
// expect: l main 49
// expect: c NOINFO 23
// expect: l NOINFO 23
// expect: r NOINFO 23
// expect: l main 50
// expect: c NOINFO 25
// expect: l NOINFO 25
// expect: r NOINFO 25
// expect: l main 51
// expect: c gen 27
// expect: r gen 27
// expect: c gen 27
// expect: l gen 27
// expect: r gen 28
// expect: c gen 28
// expect: l gen 28
// expect: r gen 28
// expect: c gen 28
// expect: l gen 29
// expect: r gen 29
// expect: l main 52
// expect: c thrower 31
// expect: l thrower 31
// expect: r thrower 31
// expect: l main 53
// expect: c nested 34
// expect: l nested 34
// expect: l nested 37
// expect: c NOINFO 35
// expect: l NOINFO 35
// expect: r NOINFO 35
// expect: r NOINFO 35
// expect: l main 54
// expect: c noret 40
// expect: l noret 40
// expect: l noret 41
// expect: r noret 41
// expect: l main 55
// expect: c NOINFO 55
// expect: l NOINFO 55
// expect: r NOINFO 55
// expect: l main 56
// expect: r main 56
// expect: debug info false: 38 events
// expect: c main 1
// expect: c one 1
// expect: r one 1
// expect: c multi 5
// expect: r multi 6
// expect: c constructor 14
// expect: r constructor 15
// expect: c meth 10
// expect: r meth 10
// expect: c inline 12
// expect: r inline 12
// expect: c NOINFO 18
// expect: r NOINFO 18
// expect: c NOINFO 20
// expect: r NOINFO 20
// expect: c NOINFO 23
// expect: r NOINFO 23
// expect: c NOINFO 25
// expect: r NOINFO 25
// expect: c gen 27
// expect: r gen 27
// expect: c gen 27
// expect: r gen 27
// expect: c gen 27
// expect: r gen 28
// expect: c gen 28
// expect: r gen 29
// expect: c thrower 31
// expect: r thrower 31
// expect: c nested 34
// expect: c NOINFO 35
// expect: r NOINFO 35
// expect: r NOINFO 35
// expect: c noret 40
// expect: r noret 41
// expect: c NOINFO 55
// expect: r NOINFO 55
// expect: r main 56
// Line events of blocks, empty statements and constants, with debug info.
local srcs = [
 "local a = 1;\n;\nlocal b = 2;\n",
 "local f = function() { return 1; }\n;\nlocal b = 2;\n",
 "local f = function() {\n return 1;\n};\nlocal b = 2;\n",
 "local f = @() 1\n;\nlocal b = 2;\n",
 "local t = {}\n;\nlocal b = 2;\n",
 "local a = 0;\n{\n local c = 1;\n}\nlocal b = 2;\n",
 "const K = 1;\nlocal d = K;\n",
 "local a = 0;\nconst K2 = 1;\nlocal d = K2;\n",
 "local f = function() {\n return 1;\n}\nlocal b = 2;\n",
 "function g() {\n return 1;\n};\nlocal b = 2;\n",
 "local f = function() {\n return 1;\n}\n\n;\nlocal b = 2;\n",
 "local a = 0;\nlocal f = a + 1\n;\nlocal b = 2;\n",
 "print(\"\");\n;\nlocal b = 2;\n",
 "local a = 0;\nif (a) {\n}\nlocal b = 2;\n",
 "local a = 0;\nwhile (a) {\n}\nlocal b = 2;\n",
 "local a = 0;\nfor (;a;) {\n}\nlocal b = 2;\n",
 "local a = 0;\nif (a)\n;\nlocal b = 2;\n",
 "local a = 0;\nlocal f = function() { return 1; };\n;\nlocal b = 2;\n",
 "local a = 0;\n{\n}\nlocal b = 2;\n",
 "local a = 0;\n{\n;\n}\nlocal b = 2;\n",
 "local a = 0;\nif (1) {\n local c = 1;\n}\n",
 "local a = 0;\nif (1)\n{\n local c = 1;\n}\n",
 "local a = 0;\n{ ;\n local c = 1;\n}\n",
 "local a = 0;\n{ local d = 1;\n local c = 1;\n}\n",
 "local a = 0;\n{\n{\n local c = 1;\n}\n}\n",
 "local a = 0;\nconst Q = 1;\n{\n local c = 1;\n}\n",
 "local a = 0; {\n local c = 1;\n}\n",
 "local a = 0;\n{\n local c = 1;\n}\n;\n",
];
enabledebuginfo(true);
foreach (i, s in srcs) {
  local f = compilestring(s, "s" + i);
  events.clear();
  setdebughook(hook);
  f();
  setdebughook(null);
  print(i + ": " + events.reduce(@(a, b) a + ", " + b) + "\n");
}
// expect: 0: c main 1, l main 1, l main 2, l main 3, l main 4, r main 4
// expect: 1: c main 1, l main 1, l main 3, l main 4, r main 4
// expect: 2: c main 1, l main 1, l main 3, l main 4, l main 5, r main 5
// expect: 3: c main 1, l main 1, l main 3, l main 4, r main 4
// expect: 4: c main 1, l main 1, l main 3, l main 4, r main 4
// expect: 5: c main 1, l main 1, l main 3, l main 5, l main 6, r main 6
// expect: 6: c main 1, l main 1, l main 2, l main 3, r main 3
// expect: 7: c main 1, l main 1, l main 2, l main 3, l main 4, r main 4
// expect: 8: c main 1, l main 1, l main 4, l main 5, r main 5
// expect: 9: c main 1, l main 1, l main 3, l main 4, l main 5, r main 5
// expect: 10: c main 1, l main 1, l main 6, l main 7, r main 7
// expect: 11: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 12: c main 1, l main 1, l main 2, l main 3, l main 4, r main 4
// expect: 13: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 14: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 15: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 16: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 17: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 18: c main 1, l main 1, l main 2, l main 4, l main 5, r main 5
// expect: 19: c main 1, l main 1, l main 3, l main 5, l main 6, r main 6
// expect: 20: c main 1, l main 1, l main 2, l main 3, l main 5, r main 5
// expect: 21: c main 1, l main 1, l main 2, l main 4, l main 6, r main 6
// expect: 22: c main 1, l main 1, l main 2, l main 3, l main 5, r main 5
// expect: 23: c main 1, l main 1, l main 2, l main 3, l main 5, r main 5
// expect: 24: c main 1, l main 1, l main 4, l main 7, r main 7
// expect: 25: c main 1, l main 1, l main 2, l main 4, l main 6, r main 6
// expect: 26: c main 1, l main 1, l main 2, l main 4, r main 4
// expect: 27: c main 1, l main 1, l main 3, l main 6, r main 6
enabledebuginfo(false);

// A call whose result goes to the callee's own register: the frame holds the callee while it
// runs, and whatever the register held goes when the result arrives.
print((function() { return "once"; })() + "\n");  // expect: once
local made = null;
local function maker(tag) {
  local f = function(x) { return tag + x + " " + typeof made.ref(); };
  made = f.weakref();
  return f;
}
print(maker("chained ")(1) + "\n");  // expect: chained 1 function
print(typeof made.ref() + "\n");  // expect: null
// The callee's last reference is its register: alive while it runs, gone after.
local seen = null;
local function outer() {
  local inner = function() { seen = this; return 5; };
  local w = inner.weakref();
  local r = inner();
  inner = null;
  return r + " " + typeof w.ref();
}
print(outer() + "\n");  // expect: 5 null
// A function that drops its own global name while frames of it still run.
function cut(n) {
  if (n == 0) { ::cut = null; return "cut"; }
  return cut(n - 1) + n;
}
print(cut(3) + " " + typeof ::cut + "\n");  // expect: cut123 null
// Natives, classes, generators and instances with _call in that register.
print(type(1.5) + " " + typeof getroottable() + "\n");  // expect: float table
class P { x = 0; constructor(v) { x = v; } function get(k) { return x * k; } }
print(P(7).get(3) + "\n");  // expect: 21
function counter(n) { for (local i = 0; i < n; i++) yield i; }
local g = counter(2);
print(typeof g + " " + resume g + " " + resume g + "\n");  // expect: generator 0 1
class Callable { function _call(self, a) { return "called with " + a; } }
local c = Callable();
print(c(4) + "\n");  // expect: called with 4
// Errors of the call keep their message and leave the register as the failed call left it.
local t = { f = null };
try { t.f(1); } catch (e) print(e + "\n");  // expect: attempt to call 'null'
function two(a, b) { return a + b; }
try { two(1); } catch (e) print(e + "\n");  // expect: wrong number of parameters
print(two(1, 2) + "\n");  // expect: 3
// Deep calls grow the stack while the result keeps going to the callee's register.
function deep(n, big) { local a = 1, b = 2, c = 3, d = 4, e = 5; return n == 0 ? big : deep(n - 1, big) + 1; }
print(deep(3000, 0) + "\n");  // expect: 3000

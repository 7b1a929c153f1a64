// Calls by name of a table's function or an instance's method, as the loop finds them at a call
// site that ran before: each finds what the table or class holds now, with `this` the object.
local function call0(o) { return o.f(); }
local function call1(o, x) { return o.f(x); }
local t = { v = "t", f = function() { return "table " + this.v; } };
local u = { v = "u", f = function() { return "other " + this.v; } };
print(call0(t) + ", " + call0(u) + ", " + call0(t) + "\n");  // expect: table t, other u, table t
// Not a function in the slot: the call's own error; a class or a native in it.
t.f = 5;
try { call0(t); } catch (e) print(e + "\n");  // expect: attempt to call 'integer'
t.f = null;
try { call0(t); } catch (e) print(e + "\n");  // expect: attempt to call 'null'
class K { v = "k"; constructor() { print("made\n"); } }
t.f = K;
print(typeof call0(t) + "\n");  // expect: made
                                // expect: instance
t.f = ::type;
print(call1(t, 1.5) + "\n");  // expect: float
t.f = function(x) { return x * 2; };
print(call1(t, 21) + "\n");  // expect: 42
// Methods of instances: a method, a field holding a function, a static member, another class
// with the same name, a method added to the class after it had instances.
class A { v = "a"; function f() { return "method " + v; } }
class B {
  v = "b"; f = null;
  function g() { return "method g"; }
  function h() { return "method h"; }
  constructor() { f = function() { return "field of " + typeof this; }; }
}
class C { v = "c"; static f = "static"; }
class D extends A { v = "d"; function f() { return "derived " + v + " " + A.f(); } }
local a = A(), b = B(), c = C(), d = D();
print(call0(a) + "; " + call0(b) + "; " + call0(d) + "; " + call0(a) + "\n");
// expect: method a; field of instance; derived d method a; method a
print(call0(b) + "; " + call0(b) + "\n");  // expect: field of instance; field of instance
try { call0(c); } catch (e) print(e + "\n");  // expect: attempt to call 'string'
try { call0(c); } catch (e) print(e + "\n");  // expect: attempt to call 'string'
b.f = 7;
try { call0(b); } catch (e) print(e + "\n");  // expect: attempt to call 'integer'
class E { function g() { return "g"; } }
local e = E();
try { call0(e); } catch (x) print(x + "\n");  // expect: the index 'f' does not exist
for (local i = 0; i < 3; i++) {
  local made = class { n = i; function f() { return "made " + n; } };
  print(call0(made()) + "\n");
}
// expect: made 0
// expect: made 1
// expect: made 2
// `this` goes where the call expects it even when that register held something else.
local out = [];
local function keep(x) { out.push(x); return x; }
local w = {};
w.f <- function() { return this == w; };
for (local i = 0; i < 3; i++) out.push(call0(w) + "" + keep(i) + w.f());
print(out.reduce(@(s, x) s + "," + x) + "\n");  // expect: 0,true0true,1,true1true,2,true2true
// A weak reference to a function in an instance's field and in a table's slot.
local fn = function() { return "through weak " + typeof this; };
local holder = { f = fn.weakref() };
class W { f = null; }
local inst = W();
inst.f = fn.weakref();
print(call0(holder) + "; " + call0(inst) + "\n");  // expect: through weak table; through weak instance
// The callee's register is the object's own: the object is `this` still.
local self = { n = 3, f = function() { return n; } };
local r = self;
r = r.f();
print(r + "\n");  // expect: 3
// A method called in a loop while the class gains a member: the member caches follow.
class G { function f() { return 1; } }
local g = G(), sum = 0;
for (local i = 0; i < 5; i++) sum += call0(g);
print(sum + "\n");  // expect: 5

// An assignment to a captured variable is an expression: its value is the value assigned, whether
// the result lands in the value's own register (a compound assignment) or another one.
function make() {
  local n = 1, s = "a", t = null;
  return {
    add = function(d) { return n += d; },
    mul = function(d) { local r = (n *= d); return r + 1; },
    set = function(v) { local r = n = v; return r; },
    cat = function(x) { return (s += x) + "|" + s; },
    hold = function(v) { return [t = v, t]; },
    get = function() { return n; }
  };
}
local o = make();
print(o.add(2) + " " + o.add(3) + " " + o.get() + "\n");  // expect: 3 6 6
print(o.mul(2) + " " + o.get() + "\n");                   // expect: 13 12
print(o.set(40) + " " + o.set(1.5) + " " + o.get() + "\n");  // expect: 40 1.5 1.5
print(o.cat("b") + " " + o.cat("c") + "\n");              // expect: ab|ab abc|abc
// the value an assignment replaces dies with its last reference; the value assigned lives on
local held = {}, w = held.weakref();
local pair = o.hold(held);
held = null;
print((w.ref() == null) + " " + (pair[0] == pair[1]) + "\n");  // expect: false true
pair = null;
o.hold(7);
print((w.ref() == null) + "\n");  // expect: true
local count = 0;
local bump = function() { return count += 1; };
for (local i = 0; i < 5; i++) bump();
print(bump() + " " + count + "\n");  // expect: 6 6

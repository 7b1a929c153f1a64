// A number an operation stores into a register holding the last reference to an object releases
// the object at once, whatever the operation and the operand types.
local n = 5, f = 1.5;
local t = {}, w = t.weakref();
t = n + 1;
print(t + " " + (w.ref() == null) + "\n");  // expect: 6 true
t = {}; w = t.weakref();
t = n * 3;
print(t + " " + (w.ref() == null) + "\n");  // expect: 15 true
t = []; w = t.weakref();
t = 1.0 / n;
print(t + " " + (w.ref() == null) + "\n");  // expect: 0.2 true
t = {}; w = t.weakref();
t = n % 3;
print(t + " " + (w.ref() == null) + "\n");  // expect: 2 true
t = {}; w = t.weakref();
t = n & 6;
print(t + " " + (w.ref() == null) + "\n");  // expect: 4 true
t = {}; w = t.weakref();
t = f + n;
print(t + " " + (w.ref() == null) + "\n");  // expect: 6.5 true
// a constant operand (the fused form) and a function's own register
function k(a) { local x = {}; local y = x.weakref(); x = a - 1; return x + " " + (y.ref() == null); }
print(k(10) + "\n");  // expect: 9 true
// a loop's last add (fused with the step and test), and bitwise and shift results
local one = 1;
t = {}; w = t.weakref();
for (local i = 0; i < 2; i++) { print((w.ref() == null) + " "); t = one + i; }
print(t + " " + (w.ref() == null) + "\n");  // expect: false true 2 true
t = {}; w = t.weakref();
t = n << one;
print(t + " " + (w.ref() == null) + "\n");  // expect: 10 true
t = []; w = t.weakref();
t = n / 2;
print(t + " " + (w.ref() == null) + "\n");  // expect: 2 true

// A chain of assignments whose inner target is a local: every target takes the value, whatever
// kind of value it is, and the value read on the right is the one before the chain.
function show(v) { return v == null ? "null" : typeof v + " " + v; }
local a = 1, b = 1, c = 1, k = 3;
a = b = 4;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 4 | integer 4
a = b = c = 2.5;
print(show(a) + " | " + show(b) + " | " + show(c) + "\n");  // expect: float 2.5 | float 2.5 | float 2.5
a = b = "s";
print(show(a) + " | " + show(b) + "\n");  // expect: string s | string s
a = b = true;
print(show(a) + " | " + show(b) + "\n");  // expect: bool true | bool true
a = b = k + 1;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 4 | integer 4
a = b = (a - b) * 10 + k;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 3 | integer 3
local t = {x = 0}, arr = [0];
t.x = a = b = 7;
arr[0] = c = 0x7fffffff + 1;
print(t.x + " " + a + " " + b + " " + arr[0] + " " + c + "\n");  // expect: 7 7 7 -2147483648 -2147483648
local p, q;
p = q = 3;
print((p + q) + "\n");  // expect: 6
// The same in a loop, where the chain feeds the next round.
local acc = 7, n = 0;
for (local i = 0; i < 4; i++) n = acc = n - acc + i;
print(acc + " " + n + "\n");  // expect: 3 3

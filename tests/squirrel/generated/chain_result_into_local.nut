// The result of an operator at the end of a chain whose inner target is a local, and a compound
// op on a local inside a chain: every target takes the value, the right side reads the old ones.
function show(v) { return v == null ? "null" : typeof v + " " + v; }
local a = 1, b = 1, k = 3, s = "a", f = 0.5, g = 0;
a = b = k + 1;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 4 | integer 4
a = b = k ^ 12345;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 12346 | integer 12346
a = b = (a - b) * 10 + k;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 3 | integer 3
a = b = s + "-";
print(show(a) + " | " + show(b) + "\n");  // expect: string a- | string a-
g = f += 2.0;
print(show(g) + " | " + show(f) + "\n");  // expect: float 2.5 | float 2.5
a = 10;
b = a -= 4;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 6 | integer 6
local t = {x = 0};
t.x = a = b = k * 0x10000;
print(t.x + " " + a + " " + b + "\n");  // expect: 196608 196608 196608
// The same in a loop, where the chain feeds the next round.
local acc = 7, n = 0;
for (local i = 0; i < 4; i++) n = acc = n - acc + i;
print(acc + " " + n + "\n");  // expect: 3 3

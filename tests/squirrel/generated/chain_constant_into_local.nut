// A constant at the end of a chain whose inner target is a local: every target takes it.
function show(v) { return v == null ? "null" : typeof v + " " + v; }
local a = 1, b = 1, c = 1;
a = b = 4;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 4 | integer 4
a = b = c = 2.5;
print(show(a) + " | " + show(b) + " | " + show(c) + "\n");  // expect: float 2.5 | float 2.5 | float 2.5
a = b = "s";
print(show(a) + " | " + show(b) + "\n");  // expect: string s | string s
a = b = true;
print(show(a) + " | " + show(b) + "\n");  // expect: bool true | bool true
a = b = 0x7fffffff;
print(show(a) + " | " + show(b) + "\n");  // expect: integer 2147483647 | integer 2147483647
local t = {x = 0}, arr = [0];
t.x = a = b = 7;
arr[0] = c = -8;
print(t.x + " " + a + " " + b + " " + arr[0] + " " + c + "\n");  // expect: 7 7 7 -8 -8
local p, q;
p = q = 3;
print((p + q) + "\n");  // expect: 6

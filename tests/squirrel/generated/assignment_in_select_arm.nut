// An assignment to a local as an arm of `?:`: the local takes the value, and the select gives it.
function show(v) { return v == null ? "null" : typeof v + " " + v; }
local k = 3, a = 1, b = 1, f = 0.5;
print(show(k > 2 ? (a = 4) : (b = 9)) + "\n");  // expect: integer 4
print(show(a) + " | " + show(b) + "\n");  // expect: integer 4 | integer 1
print(show(k < 2 ? (a = 9) : (b = "s")) + "\n");  // expect: string s
print(show(a) + " | " + show(b) + "\n");  // expect: integer 4 | string s
print(show(k > 2 ? (f = f * 100 / 4.0) : (f = 0.5)) + " " + show(f) + "\n");  // expect: float 12.5 float 12.5
print(show(k == 3 ? (a = k + 1) : 0) + " " + show(a) + "\n");  // expect: integer 4 integer 4
local t = {x = 1};
print(show(k ? (t.x = b = true) : null) + " " + show(t.x) + " " + show(b) + "\n");  // expect: bool true bool true bool true

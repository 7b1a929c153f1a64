// Loops tested against a register, products and quotients by constants: integers run fused, floats and other values give the plain results and errors.
local n = 4, s = "";
for (local i = 0; i < n; i++) s += i;
for (local i = n; i > 0; --i) s += i;
for (local i = 0.5; i < n; i++) s += " " + i;
print(s + "\n");  // expect: 01234321 0.5 1.5 2.5 3.5
local bound = 2.5, count = 0;
for (local i = 0; i < bound; i++) count++;
print(count + "\n");  // expect: 3
try { for (local i = 0; i < "x"; i++) count++; } catch (e) print(e + "\n");  // expect: comparison between '0' and 'x'
try { local t = null; for (local i = 0; i < 3; t++) count++; } catch (e) print(e + "\n");  // expect: arith op + on between 'null' and 'integer'
local big = 0x7FFFFFFF, low = -2147483647 - 1;
local onehalf = 1.5;
print((big * 3) + " " + (low * 2) + " " + (onehalf * 3) + "\n");  // expect: 2147483645 0 4.5
local seven = 7, minus = -7, eight = -8, one = -1, nine = -9, half = 7.5;
print((seven / 2) + " " + (minus / 2) + " " + (eight / 4) + " " + (one / 2) + " " + (nine / 8) + " " + (low / 2) + " " + (low / 1024) + "\n");  // expect: 3 -3 -2 0 -1 -1073741824 -2097152
print((seven / 3) + " " + (minus / 3) + " " + (seven / -1) + " " + (seven / 1) + " " + (half / 2) + " " + (seven * 2) + " " + (half * 2) + "\n");  // expect: 2 -2 -7 7 3.75 14 15
local nothing = null, str = "a";
try { print(nothing * 2); } catch (e) print(e + "\n");  // expect: arith op * on between 'null' and 'integer'
try { print(str / 2); } catch (e) print(e + "\n");  // expect: arith op / on between 'string' and 'integer'
local x = 3.0, y = 0.25, k = 2;
print((x + y) + " " + (x - y) + " " + (x * y) + " " + (x / y) + " " + (x + k) + " " + (k - y) + "\n");  // expect: 3.25 2.75 0.75 12 5 1.75
function pair(a, b) { return a + ":" + b; }
local p = 1, q = "two";
print(pair(p, q) + " " + pair(q, p) + "\n");  // expect: 1:two two:1

// Bitwise ops with a constant: every op on integers gives the plain result, into the constant's register or another; other values give the plain errors.
local n = -20, m = 0x7FFFFFFF, f = 2.5, s = "a", z = null;
print((n & 15) + " " + (n | 3) + " " + (n ^ 7) + "\n");  // expect: 12 -17 -21
print((n << 2) + " " + (n >> 2) + " " + (n >>> 28) + " " + (m << 1) + "\n");  // expect: -80 -5 15 -2
print((n << 33) + " " + (n >> 34) + " " + (n >>> 35) + " " + (1 << -1) + "\n");  // expect: -40 -5 536870909 -2147483648
local r = 0;
r = n & 6; print(r + " ");
r = n | 6; print(r + " ");
r = n ^ 6; print(r + " ");
r = n << 3; print(r + " ");
r = n >> 3; print(r + " ");
r = n >>> 3; print(r + "\n");  // expect: 4 -18 -22 -160 -3 536870909
n = n ^ -1; print(n + "\n");  // expect: 19
local acc = 0;
for (local i = 0; i < 37; i++) acc = (acc ^ ((i << 3) | (i >>> 1))) & 0x3FF;
print(acc + "\n");  // expect: 306
try { print(f & 1); } catch (e) print(e + "\n");  // expect: bitwise op between 'float' and 'integer'
try { print(f | 1); } catch (e) print(e + "\n");  // expect: bitwise op between 'float' and 'integer'
try { print(s ^ 1); } catch (e) print(e + "\n");  // expect: bitwise op between 'string' and 'integer'
try { print(z << 1); } catch (e) print(e + "\n");  // expect: bitwise op between 'null' and 'integer'
try { print(f >> 1); } catch (e) print(e + "\n");  // expect: bitwise op between 'float' and 'integer'
try { print(s >>> 1); } catch (e) print(e + "\n");  // expect: bitwise op between 'string' and 'integer'
local k = 1;
for (local i = 0; i < 3; i++) { if (i == 2) k = 1.5; try { print((k & 1) + " "); } catch (e) print(e + "\n"); }  // expect: 1 1 bitwise op between 'float' and 'integer'

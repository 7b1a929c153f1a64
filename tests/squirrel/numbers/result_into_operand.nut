// A result stored over one of its own operands: the operands are read before the store, whichever
// side the target is on, for integers, floats and a mix of both.
local x = 7, y = 3;
x = x - y; print(x + "\n");                   // expect: 4
x = y - x; print(x + "\n");                   // expect: -1
x = x * x; print(x + "\n");                   // expect: 1
y = y * y + y; print(y + "\n");               // expect: 12
x = 100; x = x / y; print(x + "\n");          // expect: 8
x = 100; y = y % x; print(y + "\n");          // expect: 12
x = -100; x = x % y; print(x + "\n");         // expect: -4
x = 6; x = x & y; print(x + "\n");            // expect: 4
x = 6; y = x | y; print(y + "\n");            // expect: 14
x = 6; x = y ^ x; print(x + "\n");            // expect: 8
x = 3; x = x << x; print(x + "\n");           // expect: 24
x = 2147483647; x = x + x; print(x + "\n");   // expect: -2
local f = 1.5, i = 2;
f = f + f; print(f + "\n");                   // expect: 3
f = i - f; print(f + "\n");                   // expect: -1
i = i * f; print(i + " " + typeof i + "\n");  // expect: -2 float
i = 7; i = i / 2.0; print(i + "\n");          // expect: 3.5
i = 7; f = 2.0; f = i / f; print(f + "\n");   // expect: 3.5
i = 7; i = f + i; print(i + "\n");            // expect: 10.5
// compound assignments, and a result into the register of an operand that then holds a string
local n = 5;
n += n; n -= 3; n *= n; print(n + "\n");      // expect: 49
local s = "a";
try { s = s - n; } catch (e) print(e + "\n"); // expect: arith op - on between 'string' and 'integer'
print(s + "\n");                              // expect: a
s = s + n; print(s + "\n");                   // expect: a49
// in a loop, where the target held the value of the last pass
local acc = 0, k = 1;
for (local j = 0; j < 10; j++) { acc = acc + j; k = k * 2; acc = k - acc; }
print(acc + " " + k + "\n");                  // expect: 677 1024

// A while loop whose body ends in a step: integers wrap, floats step as floats, the old value stays in the postfix's target, another value stops at the step with the plain error.
local j = 0, n = 0;
while (j < 5) { n += j; j++; }
while (j > 0) { n += j; --j; }
print(j + " " + n + "\n");  // expect: 0 25
local w = 0x7FFFFFFE, c = 0;
while (c < 3) { w++; c++; }
print(w + "\n");  // expect: -2147483647
local f = 0.5, s = "";
while (f < 3) { s += f + ","; f++; }
while (f > 0) { s += f + ","; f -= 1; --f; }
print(s + "\n");  // expect: 0.5,1.5,2.5,3.5,1.5,
local x = "x", m = 0;
while (m < 2) { m++; x++; }
print(x + "\n");  // expect: x11
local k = 0, old = [];
while (k < 3) { old.append(k++); }
print(old.len() + " " + old[2] + "\n");  // expect: 3 2
do { k--; } while (k > 0);
print(k + "\n");  // expect: 0
function fails() {
    local i = 0;
    while (i < 3) {
        if (i == 2) i = null;
        i++;
    }
}
fails();
// stderr:
// stderr: AN ERROR HAS OCCURED [arith op + on between 'null' and 'integer']
// stderr:
// stderr: CALLSTACK
// stderr: *FUNCTION [fails()] while_steps.nut line [25]
// stderr: *FUNCTION [main()] while_steps.nut line [28]
// stderr:
// stderr: LOCALS
// stderr: [i] NULL
// stderr: [this] TABLE
// stderr: [old] ARRAY
// stderr: [k] 0
// stderr: [m] 2
// stderr: [x] "x11"
// stderr: [s] "0.5,1.5,2.5,3.5,1.5,"
// stderr: [f] -0.5
// stderr: [c] 3
// stderr: [w] -2147483647
// stderr: [n] 25
// stderr: [j] 0
// stderr: [vargv] ARRAY
// stderr: [this] TABLE

// A loop whose body ends in an add: integers wrap, floats and strings give the plain results, a jump to the step skips the add, and another value stops at the add with the plain error.
local sum = 0;
for (local i = 0; i < 5; i++) sum += i;
for (local i = 5; i > 0; --i) sum += i;
print(sum + "\n");  // expect: 25
local w = 0x7FFFFFF0;
for (local i = 0; i < 20; i++) w += 1;
print(w + "\n");  // expect: -2147483644
local f = 0.5, g = 1;
for (local i = 0; i < 3; i++) f += i;
for (local i = 0; i < 4; i++) { if (i == 2) g = 0.25; sum += g; }
print(f + " " + sum + "\n");  // expect: 3.5 27.5
local s = "";
for (local i = 0; i < 3; ++i) s += i;
for (local i = 0; i < 3; i++) s = s + "x";
print(s + "\n");  // expect: 012xxx
local odd = 0;
for (local i = 0; i < 9; i++) { if (i % 2 == 0) continue; odd += i; }
print(odd + "\n");  // expect: 16
local j = 0;
for (local i = 0; i < 9; i++) i += 2;
for (local i = 0; i < 9; i++) j = i + j;
print(j + "\n");  // expect: 36
function fails() {
    local acc = 0, step = 1;
    for (local i = 0; i < 3; i++) {
        if (i == 2) step = null;
        acc += step;
    }
}
fails();
// stderr:
// stderr: AN ERROR HAS OCCURED [arith op + on between 'integer' and 'null']
// stderr:
// stderr: CALLSTACK
// stderr: *FUNCTION [fails()] add_then_step.nut line [28]
// stderr: *FUNCTION [main()] add_then_step.nut line [31]
// stderr:
// stderr: LOCALS
// stderr: [i] 2
// stderr: [step] NULL
// stderr: [acc] 2
// stderr: [this] TABLE
// stderr: [j] 36
// stderr: [odd] 16
// stderr: [s] "012xxx"
// stderr: [g] 0.25
// stderr: [f] 3.5
// stderr: [w] -2147483644
// stderr: [sum] 27.5
// stderr: [vargv] ARRAY
// stderr: [this] TABLE

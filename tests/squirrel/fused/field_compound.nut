// Compound assignment on fields: integers wrap, floats and mixed numbers give the plain results, table slots and strings the plain ones too, other values the plain errors.
class P {
  i = 0; f = 0.5; s = "s"; n = null;
  function m() { return 1; }
}
local p = P(), big = 0x7FFFFFFF, step = 2.0;
for (local k = 0; k < 3; k++) { p.i += 2; p.f -= 0.25; p.i *= 3; p.f *= step; }
print(p.i + " " + p.f + "\n");  // expect: 78 0.5
p.i += big; print(p.i + "\n");  // expect: -2147483571
p.i -= 1.5; print(p.i + "\n");  // expect: -2.14748e+09
p.f += 1; print(p.f + "\n");  // expect: 1.5
p.s += 1; print(p.s + "\n");  // expect: s1
local t = { x = 1.5, y = 2 };
t.x *= 2; t.y -= 5; print(t.x + " " + t.y + "\n");  // expect: 3 -3
local r = (p.f += 1); print(r + "\n");  // expect: 2.5
try { p.n += 1; } catch (e) print(e + "\n");  // expect: arith op + on between 'null' and 'integer'
try { p.i -= null; } catch (e) print(e + "\n");  // expect: arith op - on between 'float' and 'null'
try { p.m *= 2; } catch (e) print(e + "\n");  // expect: arith op * on between 'function' and 'integer'
try { p.none += 1; } catch (e) print(e + "\n");  // expect: the index 'none' does not exist
try { p.s -= 1; } catch (e) print(e + "\n");  // expect: arith op - on between 'string' and 'integer'
function fails(o) {
    local d = 0.5;
    o.f *= d;
    o.f -= o;
}
fails(p);
// stderr:
// stderr: AN ERROR HAS OCCURED [arith op - on between 'float' and 'instance']
// stderr:
// stderr: CALLSTACK
// stderr: *FUNCTION [fails()] field_compound.nut line [24]
// stderr: *FUNCTION [main()] field_compound.nut line [26]
// stderr:
// stderr: LOCALS
// stderr: [d] 0.5
// stderr: [o] INSTANCE
// stderr: [this] TABLE
// stderr: [r] 2.5
// stderr: [t] TABLE
// stderr: [step] 2
// stderr: [big] 2147483647
// stderr: [p] INSTANCE
// stderr: [vargv] ARRAY
// stderr: [this] TABLE

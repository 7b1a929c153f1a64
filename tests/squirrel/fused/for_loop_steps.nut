// The step and test of a for loop against a bound in a register run fused on integers, and fall back with the same results on floats and with the same errors on other values.
local n = 5, s = "";
for (local i = 0; i < n; i++) s += i;
for (local i = n; i > 0; i--) s += i;
for (local i = 0; i <= n; ++i) s += i;
for (local i = n; i >= 0; --i) s += i;
for (local i = 0; i < n; i += 2) s += i;
print(s + "\n");  // expect: 0123454321012345543210024

local f = "", b = 2.5;
for (local i = 0; i < b; i++) f += i + ",";
for (local i = 0.5; i < n; i++) f += i + ",";
for (local i = 0; i < n; i++) { f += i + ","; if (i == 1) n = 3.5; }
n = 5;
for (local i = 0; i < n; i++) { f += i + ","; if (i == 2) i = 2.5; }
print(f + "\n");  // expect: 0,1,2,0.5,1.5,2.5,3.5,4.5,0,1,2,3,0,1,2,3.5,4.5,
local m = 2147483646, c = 0;
for (local i = 2147483640; i < m; i++) c++;
print(c + "\n");  // expect: 6
try { for (local i = 0; i < n; i++) { if (i == 1) n = "x"; } } catch (e) print(e + "\n");  // expect: comparison between '2' and 'x'
n = 5;
try { for (local i = 0; i < n; i++) { if (i == 1) i = null; } } catch (e) print(e + "\n");  // expect: arith op + on between 'null' and 'integer'

// The step writes the counter's old value over what the body's first local left in the step's
// register: the step releases it, as before.
local k = 3, w = null, seen = "";
for (local i = 0; i < k; i++) {
  if (w) seen += (w.ref() == null ? "released" : "alive") + ",";
  local o = {};
  w = o.weakref();
  local p = 0, q = 0;  // over the call's registers: o's own holds the last reference
}
print(seen + "\n");  // expect: released,released,
// The test leaves its result in its register, where the next local declared shows it.
function last() { local k = 3; for (local i = 0; i < k; i++) {} local r; return typeof r; }
print(last() + "\n");  // expect: null

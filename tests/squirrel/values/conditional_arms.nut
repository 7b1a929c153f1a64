// ?: with arms that are constants, arithmetic or reads, which land in its register directly,
// nested either way, with the errors and lines of an arm that fails.
foreach (c in [true, false]) {
  print((c ? 1 : 2) + " " + (c ? 1.5 : -2.25) + " " + (c ? "yes" : "no") + " " + (c ? true : false) + " " + (c ? null : 0) + "\n");
}
// expect: 1 1.5 yes true (null : 0x(nil))
// expect: 2 -2.25 no false 0
function sign(x, y) { return x < y ? -1 : (x > y ? 1 : 0); }
function sign2(x, y) { return x < y ? -1 : x > y ? 1 : 0; }
function inner(x) { return (x > 0 ? x > 5 ? "big" : "small" : "none"); }
print(sign(1, 2) + " " + sign(2, 1) + " " + sign(3, 3) + " " + sign(1.5, 1) + " " + sign("a", "b") + "\n");  // expect: -1 1 0 1 -1
print(sign2(1, 2) + " " + sign2(2, 1) + " " + sign2(3, 3) + "\n");  // expect: -1 1 0
print(inner(7) + " " + inner(3) + " " + inner(-1) + "\n");  // expect: big small none
local t = { k = "key", n = 10 }, a = [4, 5, 6];
foreach (i in [0, 2]) {
  local v = i ? t.n + i : a[i] * 3;
  local w = i ? a[i] : t["k"];
  local u = i > 1 ? i - 1 : i + 1;
  print(v + " " + w + " " + u + " " + (i ? i % 2 : 7 / 2) + " " + (i ? i | 8 : i & 1) + "\n");
}
// expect: 12 key 1 3 0
// expect: 12 6 1 0 10
// Nested either way around reads, arithmetic, locals and short circuits.
foreach (c in [true, false]) foreach (e in [true, false]) {
  print((c ? (e ? a[1] + 1 : t.n) : (e ? a[2] * 2 : "s")) + " " + (c ? e && a[2] : (e ? a[0] : t.k || 0)) + " " + ((c ? e ? 1 : 2 : 3) + (c ? 4 : e ? 5 : 6)) + "\n");
}
// expect: 6 6 5
// expect: 10 false 6
// expect: 12 4 8
// expect: s key 9
// The receiving local read in its own arms and condition.
local x = 5;
x = x > 3 ? x - 1 : x + 1;
x = x > 3 ? x - 1 : x + 1;
x = x > 3 ? x - 1 : x + 1;
print(x + "\n");  // expect: 4
local b = null;
print(((b = 4) ? b + 1 : 0) + " " + ((b = 0) ? b + 1 : b - 1) + "\n");  // expect: 5 -1
// As arguments, in arithmetic, as a condition.
function pair(p, q) { return p + "," + q; }
foreach (c in [true, false]) print(pair(c ? 1 : 2, c ? "a" : "b") + " " + (10 + (c ? 1 : 2) * 3) + " " + ((c ? 0 : 1) ? "one" : "zero") + "\n");
// expect: 1,a 13 zero
// expect: 2,b 16 one
// A failing arm: its message, and the line a read through _get reports for its caller.
local d = { _get = function(key) { return ::getstackinfos(2).line; } };
local o = {}.setdelegate(d);
foreach (c in [true, false]) {
  local line = c
    ? o.here
    : o.there;
  print(line + "\n");
}
// expect: 48
// expect: 48
foreach (v in [1, "s", null]) {
  try { print((v ? v + 1 : v - 1) + "\n"); } catch (e) print(e + "\n");
}
// expect: 2
// expect: s1
// expect: arith op - on between 'null' and 'integer'
try { print((true ? t.missing : 0) + "\n"); } catch (e) print(e + "\n");  // expect: the index 'missing' does not exist
try { print((false ? 0 : a[7]) + "\n"); } catch (e) print(e + "\n");  // expect: the index '7' does not exist
// A counting loop over a ternary.
local sum = 0;
for (local i = 0; i < 10; i++) sum += i & 1 ? i : -i;
print(sum + "\n");  // expect: 5

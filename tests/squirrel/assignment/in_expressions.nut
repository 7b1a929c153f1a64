// Assignments used as values: as call arguments, operands, conditions, arms and conditions of
// ?:, items of literals and returned values. The value is the one assigned, and the target
// keeps it for the reads after it, in the same expression too.
local o = 0, t = { x = 0 }, a = [0, 0];
::g <- 0;
function show(...) {
  local s = "" + vargv[0];
  for (local i = 1; i < vargv.len(); i++) s += " " + vargv[i];
  return s;
}
function f(k) {
  local p, q, r;
  print(show(p = k, q = p + 1, r = q = 7, p, q, r) + "\n");
  print(show(o = k * 2, t.x = o, a[0] = t.x += 1, ::g = "g", o, t.x, a[0], ::g) + "\n");
  print(((p = 2) + (q = 3) * (r = p) + p + q + r) + "\n");
  print(((p = "a") + (q = p + "b") + p + q) + "\n");
  print(((p = k) ? (q = p * 10) : (r = -1)) + " " + p + " " + q + " " + r + "\n");
  print(((p = 0) ? (q = 5) : (r = p - 1)) + " " + p + " " + q + " " + r + "\n");
  print((k > 1 ? (p = q = k) : (p = q = -k)) + " " + p + " " + q + "\n");
  print((k > 1 ? (o = p = 1.5) : (t.x = p = "no")) + " " + p + " " + o + " " + t.x + "\n");
  print(((p = k) > 1 ? (q = p) + 1 : (q = p) - 1) + " " + q + "\n");
  if ((p = null) || (q = k)) print("or " + p + " " + q + "\n");
  if ((p = k) && (q = false)) print("and\n"); else print("and " + p + " " + q + "\n");
  local l = [p = 1, q = p + 1, p = q = 9, p, q], m = { u = p = "u", w = p };
  print(show(l[0], l[1], l[2], l[3], l[4], m.u, m.w) + "\n");
  // The loops stop after ten rounds whatever the assignments do (a step that left its
  // target as it was looped for ever; 3.0.7's `for` step `p = q += 1` still does).
  local rounds = 0;
  r = 0;
  while ((p = r += 1) < 3 && ++rounds < 10) q = p;
  print(p + " " + q + " " + r + " " + rounds + "\n");
  rounds = 0;
  for (p = q = 0; (r = p) < 2 && ++rounds < 10; p = q += 1) {}
  print(p + " " + q + " " + r + " " + rounds + "\n");
  return p = q = k + 100;
}
foreach (k in [5, -1]) print(f(k) + "\n");
// expect: 5 6 7 5 7 7
// expect: 10 10 11 g 10 11 11 g
// expect: 15
// expect: aabaab
// expect: 50 5 50 2
// expect: -1 0 50 -1
// expect: 5 5 5
// expect: 1.5 1.5 1.5 11
// expect: 6 5
// expect: or (null : 0x(nil)) 5
// expect: and 5 false
// expect: 1 2 9 9 9 u u
// expect: 3 2 3 2
// expect: 2 2 2 2
// expect: 105
// expect: -1 0 7 -1 7 7
// expect: -2 -2 -1 g -2 -1 -1 g
// expect: 15
// expect: aabaab
// expect: -10 -1 -10 2
// expect: -1 0 -10 -1
// expect: 1 1 1
// expect: no no -2 no
// expect: -2 -1
// expect: or (null : 0x(nil)) -1
// expect: and -1 false
// expect: 1 2 9 9 9 u u
// expect: 3 2 3 2
// expect: 2 2 2 2
// expect: 99
// The value of a chain is what the innermost target took, read again by the outer ones.
local p = 1, q = 2;
print((p = q = p + q) + " " + p + " " + q + "\n");  // expect: 3 3 3
print((p = (q = p * 2) + q) + " " + p + " " + q + "\n");  // expect: 12 12 6
print([p = q = "x", p, q].len() + p + q + "\n");  // expect: 3xx

// Constant selects by integer compares, alone or as the second arm of another, with the operands
// either way around, other operand types, and the value used after them.
function sel1(x, y) { return x < y ? 10 : 20; }
function sel2(x, y) { return x < y ? -1 : (x > y ? 1 : 0); }
function sel2b(x, y) { return x >= y ? (x <= y ? 0 : 1) : -1; }
function sel3(x) { return x < 0 ? -1 : x < 10 ? 1 : x < 100 ? 2 : 3; }
function kept(x, y) { local r = x > y ? 7 : 8; return r * 2; }
foreach (p in [[1, 2], [2, 1], [3, 3], [-5, 5], [1.5, 2], [2, 1.5], ["a", "b"], ["b", "a"]]) {
  print(sel1(p[0], p[1]) + " " + sel2(p[0], p[1]) + " " + sel2b(p[0], p[1]) + " " + kept(p[0], p[1]) + "\n");
}
// expect: 10 -1 -1 16
// expect: 20 1 1 14
// expect: 20 0 0 16
// expect: 10 -1 -1 16
// expect: 10 -1 -1 16
// expect: 20 1 1 14
// expect: 10 -1 -1 16
// expect: 20 1 1 14
foreach (x in [-3, 0, 9, 10, 99, 100, 1000]) print(sel3(x));
print("\n");  // expect: -1112233
// Integers in the first compare only: the second runs as written, with its error.
function mixed(x, y, z) { return x < y ? 1 : (z > y ? 2 : 3); }
print(mixed(1, 2, 3) + " " + mixed(3, 2, 3) + " " + mixed(3, 2, 1.5) + " " + mixed(3, 2, 2.5) + " " + mixed(1, 2, "s") + "\n");  // expect: 1 2 3 2 1
foreach (a in [[3, 2, "s"], [3, 2, null], [null, 2, 3]]) {
  try { print(mixed(a[0], a[1], a[2]) + "\n"); } catch (e) print(e + "\n");
}
// expect: comparison between 's' and '2'
// expect: 3
// expect: 1
local count = 0;
for (local i = 0; i < 20; i++) count += i % 3 < 1 ? 100 : (i % 3 > 1 ? 10 : 1);
print(count + "\n");  // expect: 767
local s = 0;
foreach (i, v in [5, 1, 4, 1, 5]) s = s * 3 + (v < i ? 2 : (v > i ? 1 : 0));
print(s + "\n");  // expect: 97

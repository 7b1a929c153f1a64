// Each integer comparison, against a constant and a register, below, at and above the bound, as a
// value, as the test of an if, of a loop, of a do-while and of a select; a non-integer operand
// takes the general path with the plain result or error.
function row(x, y) {
  local s = "";
  s += (x < 5) + " " + (x <= 5) + " " + (x > 5) + " " + (x >= 5) + " |";
  if (x < 5) s += " lt"; if (x <= 5) s += " le"; if (x > 5) s += " gt"; if (x >= 5) s += " ge";
  if (x < y) s += " LT"; if (x <= y) s += " LE"; if (x > y) s += " GT"; if (x >= y) s += " GE";
  if (!(x < 5)) s += " !lt"; if (!(x >= y)) s += " !GE";
  s += " " + (x < y ? "a" : "b") + (x > 5 ? "c" : x < 5 ? "d" : "e");
  return s;
}
foreach (x in [4, 5, 6, -2147483647 - 1, 2147483647]) print(row(x, 5) + "\n");
// expect: true true false false | lt le LT LE !GE ad
// expect: false true false true | le ge LE GE !lt be
// expect: false false true true | gt ge GT GE !lt bc
// expect: true true false false | lt le LT LE !GE ad
// expect: false false true true | gt ge GT GE !lt bc
print(row(5.5, 5) + "\n");  // expect: false false true true | gt ge GT GE !lt bc
print(row(5, 5.0) + "\n");  // expect: false true false true | le ge LE GE !lt be
local counts = [];
foreach (bound in [0, 1, 3]) {
  local n = 0, m = 0, k = 0, j = 0;
  for (local i = 0; i < bound; i++) n++;
  for (local i = 0; i <= bound; i++) m++;
  for (local i = bound; i > 0; i--) k++;
  for (local i = bound; i >= 0; i--) j++;
  local w = 0; while (w < bound) w++;
  local d = 0; do { d++; } while (d <= bound);
  local e = 10; do { e--; } while (e > bound);
  counts.append(n + "" + m + k + j + w + d + e);
}
print(counts[0] + " " + counts[1] + " " + counts[2] + "\n");  // expect: 0101010 1212121 3434343
local t = null;
if (t < 5) print("null below\n");  // expect: null below
try { t = "a"; while (t >= 1) break; } catch (e) print(e + "\n");  // expect: comparison between 'a' and '1'

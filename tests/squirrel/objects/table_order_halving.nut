// Large tables that halve (past four thousand nodes, where the allocator keeps freed node arrays
// for reuse) keep the order foreach walks them in, and their contents. A digest of the walk
// stands for the order: the keys folded in the order walked.
function walk(t) {
  local digest = 0, count = 0, sum = 0;
  foreach (k, v in t) { digest = (digest * 31 + k) % 1000003; count++; sum += v; }
  return count + " " + digest + " " + sum;
}
local t = {};
for (local i = 0; i < 25000; i++) t[i * 7] <- i;
print(walk(t) + "\n");  // expect: 25000 90249 312487500
for (local i = 0; i < 25000; i++) if (i % 4 != 3) delete t[i * 7];
print(walk(t) + "\n");  // expect: 6250 668143 78131250
for (local i = 0; i < 3000; i++) t[i * 5 + 1] <- i;
print(walk(t) + "\n");  // expect: 9143 567605 82516009
local u = {};
for (local i = 0; i < 9000; i++) u["k" + i] <- i;
for (local i = 0; i < 9000; i++) if (i % 8) delete u["k" + i];
local v = 0;
foreach (k, x in u) v = (v * 7 + x) % 1000003;
print(u.len() + " " + v + "\n");  // expect: 1125 546560

// Large tables keep the order foreach walks them in: the node array doubles on an insertion and on
// a removal from a table three quarters full, and halves again, past a thousand nodes. A digest of
// the walk stands for it: the keys' codes folded in the order walked.
function code(k) {
  switch (typeof k) {
  case "string": return 1000000 + k.slice(1).tointeger();
  case "float": return 2000000 + (k * 2).tointeger();
  default: return k;
  }
}
function walk(t) {
  local digest = 0, count = 0;
  foreach (k, v in t) { digest = (digest * 31 + code(k)) % 1000003; count++; }
  return count + " " + digest;
}
local t = {};
for (local i = 0; i < 3000; i++) t[i * 7] <- i;
print(walk(t) + "\n");  // expect: 3000 294124
for (local i = 0; i < 3000; i += 2) delete t[i * 7];
print(walk(t) + "\n");  // expect: 1500 68166
local seed = 11;
function rnd(n) { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; }
local mixed = {};
for (local step = 0; step < 20000; step++) {
  local k = rnd(3) == 0 ? "s" + rnd(3000) : (rnd(4) == 0 ? rnd(3000) + 0.5 : rnd(6000) * 3);
  if (rnd(10) < 7) mixed[k] <- step; else if (k in mixed) delete mixed[k];
  if (step % 5000 == 4999) print(walk(mixed) + "\n");
}
// expect: 2639 789473
// expect: 3956 179823
// expect: 4673 535108
// expect: 5120 655414
local colliding = {};
for (local i = 0; i < 2000; i++) colliding[i * 1024] <- i;
delete colliding[0];
print(walk(colliding) + "\n");  // expect: 1999 333923

// Closures made in a foreach body that ends its rounds by `continue`: each keeps the local of its
// own round, after the loop too (3.0.7 leaves them on a register used again later).
local fns = [];
foreach (x in [1, 2, 3]) {
  local v = x * 10;
  fns.append(function() { return v; });
  if (x != 0) continue;
}
local a = "x", b = "y", c = "z";
foreach (f in fns) print(f() + "\n");
// expect: 10
// expect: 20
// expect: 30
local g = [];
foreach (i, x in ["a", "b"]) {
  local w = x + i;
  local u = -1;
  while (++u < 2) g.append(function() { return w + u; });
  continue;
}
local d = 1.5, e = 2.5;
foreach (f in g) print(f() + "\n");
// expect: a02
// expect: a02
// expect: b12
// expect: b12

// A loop's or an if's test of a comparison writes no register: a value the loop's body left in
// the register after its locals lives on until that register is written.
local k = 3, w = null, seen = "";
for (local i = 0; i < k; ++i) {
  if (w) seen += (w.ref() == null ? "released" : "alive") + ",";
  local o = {};
  w = o.weakref();
  local p = 0, q = 0;  // over the call's registers: o's own holds the last reference
}
print(seen + "\n");  // expect: alive,alive,
seen = "";
w = null;
local i = 0;
while (i < k) {
  if (w) seen += (w.ref() == null ? "released" : "alive") + ",";
  local o = [i];
  w = o.weakref();
  local p = 0, q = 0;
  ++i;
}
print(seen + "\n");  // expect: alive,alive,

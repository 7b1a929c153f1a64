// A freed small table's memory goes to the next small table at once: weak references to the
// freed one read null, never the new table, and the new tables start empty.
local w = [];
for (local i = 0; i < 4; i++) {
  local t = { id = i };
  w.append(t.weakref());
}
local fresh = [];
for (local i = 0; i < 4; i++) fresh.append({});
local alive = 0;
foreach (r in w) if (r != null) alive++;  // a weak reference read from an array is resolved
print(alive + "\n");  // expect: 0
local keys = 0;
foreach (t in fresh) foreach (k, v in t) keys++;
print(keys + "\n");  // expect: 0
// A cycle freed by the collector gives its blocks back the same way.
local c = { name = "c" };
c.self <- c;
local wc = c.weakref();
c = null;
collectgarbage();
local d = { name = "d" };
print((wc.ref() == null) + " " + d.name + " " + d.len() + "\n");  // expect: true d 1

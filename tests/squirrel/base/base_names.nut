// The base and standard library names 3.0 gives scripts: resurrectunreachable hands back the
// objects only reference cycles keep alive (newest first), or null; escape, startswith and
// endswith belong to later versions.
foreach (name in ["resurrectunreachable", "collectgarbage", "escape", "startswith", "endswith"])
  print(name + " " + (name in getroottable()) + "\n");
// expect: resurrectunreachable true
// expect: collectgarbage true
// expect: escape false
// expect: startswith false
// expect: endswith false
print(resurrectunreachable() + "\n");  // expect: (null : 0x(nil))
local a = { name = "a" };
local b = { name = "b", other = a };
a.other <- b;
a = null;
b = null;
local found = resurrectunreachable();
print(typeof found + " " + found.len() + " " + found[0].name + " " + found[1].name + "\n");  // expect: array 2 b a
print(resurrectunreachable() + "\n");  // expect: (null : 0x(nil))
found[0].other = null;
found = null;
print(collectgarbage() + "\n");  // expect: 0
class Node { self = null; constructor() { self = this; } }
Node();
local list = [];
list.push(list);
list = null;
foreach (o in resurrectunreachable()) print(typeof o + "\n");
// expect: array
// expect: instance

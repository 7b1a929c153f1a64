// A frame holds its function: when the function dropped every other reference to itself, its
// return releases it, whether the frame closes captured locals or not, and the caller still gets
// the result.
local holder = {};
holder.plain <- function() { local w = holder.plain.weakref(); holder.plain = null; return w; };
local w = holder.plain();
print((w.ref() == null) + "\n");  // expect: true
local inc = null;
holder.capturing <- function() {
  local n = 3;
  inc = function() { return ++n; };
  local w = holder.capturing.weakref();
  holder.capturing = null;
  return w;
};
w = holder.capturing();
print((w.ref() == null) + " " + inc() + "\n");  // expect: true 4
// a global function that deletes itself
function dropper() { local w = ::dropper.weakref(); delete ::dropper; return w; }
local res = dropper();
print((res.ref() == null) + " " + ("dropper" in getroottable()) + "\n");  // expect: true false
// a function other references keep stays
holder.kept <- function() { return 7; };
w = holder.kept.weakref();
print(holder.kept() + " " + (w.ref() != null) + "\n");  // expect: 7 true

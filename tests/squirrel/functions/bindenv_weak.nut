// bindenv holds its environment weakly, as 3.0.7 does: the bound function does not keep the table
// alive; once the table has died the function runs with a null this, so a read from the
// environment fails, and a table holding a function bound to itself is no cycle, so it goes with
// its last outside reference (its weak reference empties before any collection).
collectgarbage();
function make() {
  local env = { name = "env" };
  return function() { return name; }.bindenv(env);
}
local orphan = make();
try { print(orphan() + "\n"); } catch (e) { print("dead environment: " + e + "\n"); }
// expect: dead environment: the index 'name' does not exist
local thisOf = function() { return this; }.bindenv({ a = 1 });
print("this of a dead environment is null: " + (thisOf() == null) + "\n");  // expect: this of a dead environment is null: true
local nativeOf = type.bindenv({});
print("a bound native still runs: " + nativeOf(1) + "\n");  // expect: a bound native still runs: integer

local self = { v = 7 };
self.f <- function() { return v; }.bindenv(self);
print("bound to itself: " + self.f() + "\n");  // expect: bound to itself: 7
local watch = self.weakref();
self = null;
print("freed with its last reference: " + (watch.ref() == null) + "\n");  // expect: freed with its last reference: true

class Counter {
  n = 3;
  read = null;
  constructor() { read = function() { return n; }.bindenv(this); }
}
local c = Counter();
print("instance bound to itself: " + c.read() + "\n");  // expect: instance bound to itself: 3
local watchInstance = c.weakref();
c = null;
print("instance freed: " + (watchInstance.ref() == null) + "\n");  // expect: instance freed: true
print("cycles left to collect: " + collectgarbage() + "\n");  // expect: cycles left to collect: 0

local held = { v = 1 };
local reads = function() { return v; }.bindenv(held);
print("a live environment: " + reads() + "\n");  // expect: a live environment: 1

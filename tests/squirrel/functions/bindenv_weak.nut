// bindenv holds its environment weakly, as 3.0.7 does: the bound function does not keep the table
// alive; once the table has died the function runs with a null this, so a read from the
// environment fails, and a table holding a function bound to itself is no cycle, so it goes with
// its last outside reference (its weak reference empties before any collection). Each object is
// made in a function of its own; the registers a returned call used keep their last values until
// reused (in 3.0.7 too), so scrub() reuses them before each look.
collectgarbage();
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0; }
function make() {
  local env = { name = "env" };
  local bound = function() { return name; }.bindenv(env);
  return bound;
}
local orphan = make();
scrub();
try { print(orphan() + "\n"); } catch (e) { print("dead environment: " + e + "\n"); }
// expect: dead environment: the index 'name' does not exist
function makeThisOf() {
  local env = { a = 1 };
  local bound = function() { return this; }.bindenv(env);
  return bound;
}
local thisOf = makeThisOf();
scrub();
print("this of a dead environment is null: " + (thisOf() == null) + "\n");  // expect: this of a dead environment is null: true
function makeNative() {
  local env = {};
  local bound = type.bindenv(env);
  return bound;
}
local nativeOf = makeNative();
scrub();
print("a bound native still runs: " + nativeOf(1) + "\n");  // expect: a bound native still runs: integer

function selfBound() {
  local self = { v = 7 };
  self.f <- function() { return v; }.bindenv(self);
  print("bound to itself: " + self.f() + "\n");
  return self.weakref();
}
local watch = selfBound();  // expect: bound to itself: 7
scrub();
print("freed with its last reference: " + (watch.ref() == null) + "\n");  // expect: freed with its last reference: true

class Counter {
  n = 3;
  read = null;
  constructor() { read = function() { return n; }.bindenv(this); }
}
function selfBoundInstance() {
  local c = Counter();
  print("instance bound to itself: " + c.read() + "\n");
  return c.weakref();
}
local watchInstance = selfBoundInstance();  // expect: instance bound to itself: 3
scrub();
print("instance freed: " + (watchInstance.ref() == null) + "\n");  // expect: instance freed: true
print("cycles left to collect: " + collectgarbage() + "\n");  // expect: cycles left to collect: 0

local held = { v = 1 };
local reads = function() { return v; }.bindenv(held);
print("a live environment: " + reads() + "\n");  // expect: a live environment: 1

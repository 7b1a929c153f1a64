// The registers a returned call used keep their last values until reused; scrub() reuses them.
function scrub() { local a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0; }
function makeOrphan() {
  local env = { name = "env" };
  local bound = function() { return name; }.bindenv(env);
  return bound;
}
function selfBound() {
  local self = { v = 7 };
  self.f <- function() { return v; }.bindenv(self);
  return self.weakref();
}
class T {
  function OnSetup(s) {
    local b = blob(4);
    b.seek(2);
    print("seek outside " + b.seek(9) + " at " + b.tell());
    try { b.readblob(0); } catch (e) { print("readblob(0): " + e); }
    local orphan = makeOrphan();
    scrub();
    try { orphan(); } catch (e) { print("dead environment: " + e); }
    local watch = selfBound();
    scrub();
    print("self-bound table freed: " + (watch.ref() == null));
    try { print(7 % 0); } catch (e) { print("7 % 0: " + e); }
  }
}

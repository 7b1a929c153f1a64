// One call site calling by name on many tables, each time after the table changed: the call
// always finds the table's slot as it is now, never the one a former call found.
local function callf(t) { return t.f(); }
local a = { f = function() { return "a"; } };
local b = { g = 0, f = function() { return "b"; } };
print(callf(a) + callf(b) + callf(a) + "\n");  // expect: aba
a.f = function() { return "A"; };
print(callf(a) + "\n");  // expect: A
for (local i = 0; i < 40; i++) a["k" + i] <- i;
print(callf(a) + "\n");  // expect: A
a.f = function() { return "grown"; };
print(callf(a) + "\n");  // expect: grown
delete a.f;
try { callf(a); } catch (e) { print(e + "\n"); }  // expect: the index 'f' does not exist
a.f <- function() { return "back"; };
print(callf(a) + "\n");  // expect: back
for (local i = 0; i < 40; i++) delete a["k" + i];
print(callf(a) + "\n");  // expect: back
a.clear();
a.f <- function() { return "cleared"; };
print(callf(a) + "\n");  // expect: cleared
// A weak reference in the slot calls what it refers to.
local target = { function h() { return "weak"; } };
local w = { f = target.h.weakref() };
print(callf(w) + "\n");  // expect: weak
w.f = function() { return "strong"; };
print(callf(w) + "\n");  // expect: strong
// A callee that replaces or removes its own slot while it runs.
local s = {};
s.f <- function() { s.f = function() { return "second"; }; return "first"; };
print(callf(s) + callf(s) + callf(s) + "\n");  // expect: firstsecondsecond
s.f = function() { delete s.f; return "gone"; };
print(callf(s) + "\n");  // expect: gone
try { callf(s); } catch (e) { print(e + "\n"); }  // expect: the index 'f' does not exist
// A native in the slot.
local n = { f = ::getroottable };
print((callf(n) == getroottable()) + "\n");  // expect: true
// The table without the name but with a delegate that has it.
local d = {}.setdelegate({ f = function() { return "delegate"; } });
print(callf(d) + "\n");  // expect: delegate
// Tables of one node array size, made and dropped in turn at the same call site.
local out = "";
for (local i = 0; i < 5; i++) {
  local t = { f = function() { return i; } };
  out += callf(t);
  t = null;
}
print(out + "\n");  // expect: 01234

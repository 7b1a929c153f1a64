// Leaving a frame releases the references in the registers above the caller's top at once,
// from the top register down, before the caller's register takes the result. A file closes
// (and writes what it buffered) when its last reference goes: two files appending to one file
// show the order. No function here captures a local of this script (outers stay closed), but
// the one that says so.
::cases <- 0;
function readback(path) {
  local f = file(path, "r");
  local text = "";
  while (!f.eos()) text += f.readn('c').tochar();
  f.close();
  remove(path);
  return text;
}
function nextpath() { return "order" + (::cases++) + ".txt"; }

function two(path) {
  local first = file(path, "a");
  local second = file(path, "a");
  first.writen('1', 'c');
  second.writen('2', 'c');
  return 0;
}
function run(f, path) { local r = f(path); return r; }
local p = nextpath();
run(two, p);
print(readback(p) + "\n");  // expect: 21

// more registers than the short cases
function ten(path) {
  local a = file(path, "a"), b = file(path, "a"), c = file(path, "a"), d = file(path, "a"), e = file(path, "a");
  local f = file(path, "a"), g = file(path, "a"), h = file(path, "a"), i = file(path, "a"), j = file(path, "a");
  a.writen('a', 'c'); b.writen('b', 'c'); c.writen('c', 'c'); d.writen('d', 'c'); e.writen('e', 'c');
  f.writen('f', 'c'); g.writen('g', 'c'); h.writen('h', 'c'); i.writen('i', 'c'); j.writen('j', 'c');
  return 0;
}
p = nextpath();
run(ten, p);
print(readback(p) + "\n");  // expect: jihgfedcba
function twenty(path) {
  local a = file(path, "a"), b = file(path, "a"), c = file(path, "a"), d = file(path, "a"), e = file(path, "a");
  local f = file(path, "a"), g = file(path, "a"), h = file(path, "a"), i = file(path, "a"), j = file(path, "a");
  local k = file(path, "a"), l = file(path, "a"), m = file(path, "a"), n = file(path, "a"), o = file(path, "a");
  local q = file(path, "a"), r = file(path, "a"), s = file(path, "a"), t = file(path, "a"), u = file(path, "a");
  a.writen('a', 'c'); b.writen('b', 'c'); c.writen('c', 'c'); d.writen('d', 'c'); e.writen('e', 'c');
  f.writen('f', 'c'); g.writen('g', 'c'); h.writen('h', 'c'); i.writen('i', 'c'); j.writen('j', 'c');
  k.writen('k', 'c'); l.writen('l', 'c'); m.writen('m', 'c'); n.writen('n', 'c'); o.writen('o', 'c');
  q.writen('q', 'c'); r.writen('r', 'c'); s.writen('s', 'c'); t.writen('t', 'c'); u.writen('u', 'c');
  return 0;
}
p = nextpath();
run(twenty, p);
print(readback(p) + "\n");  // expect: utsrqonmlkjihgfedcba

// a captured local: its outer is closed first, then the registers go
::getter <- null;
function capturing(path) {
  local first = file(path, "a");
  local n = 5;
  local second = file(path, "a");
  ::getter = function() { return n; };
  first.writen('1', 'c');
  second.writen('2', 'c');
  return 0;
}
p = nextpath();
run(capturing, p);
print(readback(p) + " " + ::getter() + "\n");  // expect: 21 5
::getter = null;

// the function drops the last reference to itself: it goes first, then its registers
::holder <- {};
::holder.once <- function(path) {
  local first = file(path, "a");
  local second = file(path, "a");
  first.writen('1', 'c');
  second.writen('2', 'c');
  ::holder.once = null;
  return 0;
};
p = nextpath();
local w = ::holder.once.weakref();
run(::holder.once, p);
print(readback(p) + " " + (w.ref() == null) + "\n");  // expect: 21 true

// the result keeps its file open; the register it lands in lets go of its old value last
function keepsOne(path) {
  local first = file(path, "a");
  local second = file(path, "a");
  first.writen('1', 'c');
  second.writen('2', 'c');
  return first;
}
function overwrite(path) {
  local r = file(path, "a");
  r.writen('0', 'c');
  r = keepsOne(path);
  r.writen('3', 'c');
  r = null;
  return 0;
}
p = nextpath();
run(overwrite, p);
print(readback(p) + "\n");  // expect: 2013

// a result nobody takes
function dropsResult(path) {
  keepsOne(path);
  return 0;
}
p = nextpath();
run(dropsResult, p);
print(readback(p) + "\n");  // expect: 21

// called from native code (call, acall, a sort's comparator): the same order
p = nextpath();
two.call(this, p);
print(readback(p) + "\n");  // expect: 21
p = nextpath();
two.acall([this, p]);
print(readback(p) + "\n");  // expect: 21
p = nextpath();
::path <- p;
::compares <- 0;
local order = [3, 1, 2];
order.sort(function(x, y) { local f = file(::path, "a"); f.writen('0' + x, 'c'); ::compares++; return x <=> y; });
print(order[0] + " " + (readback(p).len() == ::compares) + "\n");  // expect: 1 true

// a return with a try open, from a generator, and one a debug hook hears
function trapped(path) {
  local first = file(path, "a");
  try {
    local second = file(path, "a");
    first.writen('1', 'c');
    second.writen('2', 'c');
    return 0;
  } catch (e) {
  }
  return 1;
}
p = nextpath();
run(trapped, p);
print(readback(p) + "\n");  // expect: 21
function gen(path) {
  local first = file(path, "a");
  local second = file(path, "a");
  first.writen('1', 'c');
  second.writen('2', 'c');
  yield 1;
  return 2;
}
p = nextpath();
local g = gen(p);
local got = resume g;
got += resume g;
print(got + " " + readback(p) + "\n");  // expect: 3 21
::events <- [];
function hooked(path) {
  local first = file(path, "a");
  local second = file(path, "a");
  first.writen('1', 'c');
  second.writen('2', 'c');
  setdebughook(function(type, src, line, name) { if (type == 'r') ::events.append(name); });
  return 0;
}
p = nextpath();
run(hooked, p);
setdebughook(null);
print(readback(p) + " " + ::events[0] + "\n");  // expect: 21 hooked

// an argument lies in the caller's registers, below its top: it stays until the caller writes
// over that register (seen is captured: its outer is open while this function runs)
function lifetimes() {
  local seen = null;
  local takes = function(t) { seen = t.weakref(); return 0; };
  local keepsArgument = function() { takes({}); local alive = seen.ref() != null; return alive; };
  local deep = function(t) { local a = 1, b = 2, c = 3; seen = t.weakref(); return a; };
  local dropsArgument = function() { local r = deep({}); return seen.ref() != null; };
  return keepsArgument() + " " + dropsArgument();
}
print(lifetimes() + "\n");  // expect: true false

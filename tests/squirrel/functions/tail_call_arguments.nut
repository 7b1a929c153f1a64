// A tail call's arguments move down to the frame's base in order, `this` first. The functions
// below capture no local of the main chunk (that one stays open while the chunk runs), but the last.
function swap(a, b, n) { if (n == 0) return a + "," + b; return swap(b, a, n - 1); }
print(swap("x", "y", 3) + " " + swap(1, 2.5, 4) + "\n");  // expect: y,x 1,2.5
// `this` of the callee differs from the caller's: another table, an instance, one given by call
obj <- { k = 10, get = function(x) { return this.k + x; } };
other <- { k = 20, get = obj.get };
function viaObj(x) { return obj.get(x); }
function viaOther(x) { return other.get(x); }
print(viaObj(1) + " " + viaOther(1) + " " + viaObj(2) + "\n");  // expect: 11 21 12
class Counter { n = 0; function bump(d) { n += d; return n; } }
counter <- Counter();
function viaInstance(d) { return counter.bump(d); }
print(viaInstance(3) + " " + viaInstance(4) + "\n");  // expect: 3 7
function viaCall(x) { return obj.get.call(other, x); }
print(viaCall(5) + "\n");  // expect: 25
// strings and tables passed on stay alive in the callee
function keep(s, t) { return s + t.v; }
function pass(s, t) { return keep(s + "!", t); }
print(pass("a", { v = "b" }) + "\n");  // expect: a!b
// An argument register that held the last reference to an object: the object dies before the
// callee runs, and the arguments after it still arrive.
watched <- null;
function seen(a, b) { return (::watched == null) + " " + a + " " + b; }  // a slot reads a weak reference through
function drop(t, x) { ::watched = t.weakref(); return seen(x, "b"); }
print(drop({}, "a") + "\n");  // expect: true a b
function dropLast(x, t) { ::watched = t.weakref(); return seen(x, 5); }
print(dropLast("c", []) + "\n");  // expect: true c 5
// A callee with far more registers than its caller, called where the stack ends.
function wide(n) {
  local a0 = n + 0, a1 = n + 1, a2 = n + 2, a3 = n + 3, a4 = n + 4, a5 = n + 5, a6 = n + 6, a7 = n + 7, a8 = n + 8, a9 = n + 9;
  local a10 = n + 10, a11 = n + 11, a12 = n + 12, a13 = n + 13, a14 = n + 14, a15 = n + 15, a16 = n + 16, a17 = n + 17, a18 = n + 18, a19 = n + 19;
  local a20 = n + 20, a21 = n + 21, a22 = n + 22, a23 = n + 23, a24 = n + 24, a25 = n + 25, a26 = n + 26, a27 = n + 27, a28 = n + 28, a29 = n + 29;
  local a30 = n + 30, a31 = n + 31, a32 = n + 32, a33 = n + 33, a34 = n + 34, a35 = n + 35, a36 = n + 36, a37 = n + 37, a38 = n + 38, a39 = n + 39;
  local a40 = n + 40, a41 = n + 41, a42 = n + 42, a43 = n + 43, a44 = n + 44, a45 = n + 45, a46 = n + 46, a47 = n + 47, a48 = n + 48, a49 = n + 49;
  local a50 = n + 50, a51 = n + 51, a52 = n + 52, a53 = n + 53, a54 = n + 54, a55 = n + 55, a56 = n + 56, a57 = n + 57, a58 = n + 58, a59 = n + 59;
  return a0 + a59;
}
function narrow(n) { return wide(n); }
function deep(d) { if (d == 0) return 0; return narrow(d) + deep(d - 1); }
print(deep(300) + "\n");  // expect: 108000
// With a debug hook set, the tail-called function's call and return are heard.
events <- [];
function hook(type, source, line, funcname) {
  if (type == 'c' || type == 'r') events.append(type.tochar() + " " + funcname);
}
function leaf(x) { return x * 2; }
function tail(x) { return leaf(x + 1); }
setdebughook(hook);
local r = tail(1);
setdebughook(null);
print(r + ":");
foreach (e in events) print(" " + e);
print("\n");  // expect: 4: c tail c leaf r leaf r leaf
// While a local of this chunk is captured (an open outer), the same.
local captured = 0;
function bumpCaptured() { return ++captured; }
print(swap("p", "q", 5) + " " + drop({}, "d") + " " + dropLast("e", {}) + " " + bumpCaptured() + "\n");  // expect: q,p true d b true e 5 1

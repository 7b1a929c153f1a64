// array.sort: the order it gives, the compare function's result, `this` in it, and errors.
function show(label, f) {
  try {
    local r = f();
    print(label + ": " + typeof r + " " + r + "\n");
  } catch (e) {
    print(label + ": error " + e + "\n");
  }
}
function dump(a) {
  local out = "[";
  foreach (i, x in a) out += (i ? " " : "") + x;
  return out + "]";
}

show("sort returns", function() { return [2, 1].sort(); });  // expect: sort returns: null (null : 0x(nil))
show("sort numbers", function() { local a = [5, 3.5, -1, 8, 0, 3]; a.sort(); return dump(a); });  // expect: sort numbers: string [-1 0 3 3.5 5 8]
show("sort strings", function() { local a = ["pear", "apple", "Zoo", "fig"]; a.sort(); return dump(a); });
// expect: sort strings: string [Zoo apple fig pear]
show("sort descending", function() { local a = [1, 4, 2, 3]; a.sort(function(x, y) { return y <=> x; }); return dump(a); });
// expect: sort descending: string [4 3 2 1]
show("sort by float result", function() { local a = [3, 1, 2]; a.sort(function(x, y) { return (x - y) * 1.5; }); return dump(a); });
// expect: sort by float result: string [1 2 3]
show("sort of empty", function() { local a = []; a.sort(); return dump(a); });  // expect: sort of empty: string []
show("sort of one", function() { local a = [1]; a.sort(function(x, y) { throw "not called"; }); return dump(a); });  // expect: sort of one: string [1]
show("sort bool result", function() { return [2, 1].sort(function(x, y) { return x > y; }); });
// expect: sort bool result: error numeric value expected as return value of the compare function
show("sort mixed types", function() { return [1, "a"].sort(); });  // expect: sort mixed types: error comparison between '1' and 'a'
show("sort throws", function() { return [2, 1].sort(function(x, y) { throw "from compare"; }); });  // expect: sort throws: error from compare
show("sort with a non function", function() { return [2, 1].sort(1); });
// expect: sort with a non function: error parameter 1 has an invalid type 'integer' ; expected: 'function|function'
show("sort with a function and one more argument", function() { local a = [2, 1, 3]; a.sort(function(x, y) { return y <=> x; }, 0); return dump(a); });
// expect: sort with a function and one more argument: string [1 2 3]
show("sort this", function() { local seen = null; [2, 1].sort(function(x, y) { seen = this; return x <=> y; }); return seen == getroottable(); });
// expect: sort this: bool true
// `this` of every call is the root table of that moment: a tail call to a method in the previous
// call, or a swap of the root table, does not carry over.
local root = getroottable(), setroot = setroottable;
local other = { function order(x, y) { return x <=> y; } };
show("sort this after a tail call", function() {
  local seen = "", a = [3, 1, 2, 5, 4];
  a.sort(function(x, y) { seen += this == root ? "r" : "?"; return other.order(x, y); });
  return seen + " " + dump(a);
});
// expect: sort this after a tail call: string rrrrrrrrrrrrrrrrrr [1 2 3 4 5]
show("sort this after setroottable", function() {
  local seen = "";
  [4, 3, 2, 1].sort(function(x, y) {
    seen += this == root ? "r" : (this == other ? "o" : "?");
    setroot(this == root ? other : root);
    return x <=> y;
  });
  setroot(root);
  return seen;
});
// expect: sort this after setroottable: string rororororo
// Every call of the compare function, not only the first, sees a debug hook set meanwhile and
// counts toward the native call depth.
show("sort hook set in the compare", function() {
  local calls = 0, hooked = 0;
  [3, 1, 2].sort(function(x, y) {
    if (++calls == 2) setdebughook(function(type, src, line, name) { if (type == 'c') hooked++; });
    return x <=> y;
  });
  setdebughook(null);
  return calls + " calls, " + hooked + " hooked";
});
// expect: sort hook set in the compare: string 6 calls, 4 hooked
// A compare call that grows the value stack (and moves it) leaves the later calls their frame;
// a value a call holds in its registers goes when that call returns.
function recurse(n) { return n == 0 ? 0 : 1 + recurse(n - 1); }
show("sort with the stack grown in a compare", function() {
  local calls = 0, a = [5, 2, 9, 1, 7, 3, 8];
  a.sort(function(x, y) { if (++calls == 2) recurse(20000); return x <=> y; });
  return dump(a);
});
// expect: sort with the stack grown in a compare: string [1 2 3 5 7 8 9]
show("sort compare registers released at each return", function() {
  local w = null, seen = "";
  [5, 2, 9, 1].sort(function(x, y) {
    if (w) seen += w.ref() == null ? "-" : "+";
    local t = {};
    w = t.weakref();
    return x <=> y;
  });
  return seen + " " + (w.ref() == null ? "-" : "+");
});
// expect: sort compare registers released at each return: string ----------- -
// Each compare call starts afresh at the same depth of the call stack: after a tail call of the
// compare function itself, after calls it made, and with its parameters captured by closures.
function stackDepth() { local n = 0; while (::getstackinfos(n + 1)) n++; return n; }
show("sort compare tail-calling itself", function() {
  local order, seen = "", a = [5, -3, 9, -1, 7, 2, -8];
  order = function(x, y) {
    if (x < 0 || y < 0) return order(x < 0 ? -x : x, y < 0 ? -y : y);
    seen += stackDepth();
    return x <=> y;
  };
  a.sort(order);
  return dump(a) + " " + seen;
});
// expect: sort compare tail-calling itself: string [-1 2 -3 5 7 -8 9] 66666666666666666666666666666666
show("sort compare calling and capturing", function() {
  local keep = [], seen = {}, a = [4, 8, 1, 6, 3, 9, 2];
  a.sort(function(x, y) {
    keep.append(@() x * 10 + y);
    seen[stackDepth()] <- true;
    return dump([x]) < dump([y]) ? -1 : (x > y ? 1 : 0);
  });
  local sum = 0;
  foreach (f in keep) sum += f();
  return dump(a) + " " + seen.len() + " " + keep.len() + " " + sum;
});
// expect: sort compare calling and capturing: string [1 2 3 4 6 8 9] 1 32 1129
local depth = 0;
function nestInSecondCompare() {
  depth++;
  local calls = 0;
  [3, 1, 2].sort(function(x, y) { if (++calls == 2) nestInSecondCompare(); return x <=> y; });
}
show("sort nested from the second compare", function() { depth = 0; nestInSecondCompare(); });
// expect: sort nested from the second compare: error Native stack overflow
print("nested sorts: " + depth + "\n");  // expect: nested sorts: 50
// Without a compare function: integers, floats and strings among themselves, ties and signed zeros.
show("sort integers", function() { local a = [3, -7, 0, 3, 2147483647, -2147483648, 3, -1]; a.sort(); return dump(a); });
// expect: sort integers: string [-2147483648 -7 -1 0 3 3 3 2147483647]
show("sort floats", function() { local a = [0.5, -0.0, 0.0, -2.5, 0.5, 1e30, -0.0]; a.sort(); return dump(a); });
// expect: sort floats: string [-2.5 -0 -0 0 0.5 0.5 1e+30]
show("sort zeros", function() { local a = [0.0, -0.0]; a.sort(); return (1 / a[0]) + " " + (1 / a[1]); });  // expect: sort zeros: string -inf inf
show("sort zeros swapped", function() { local a = [-0.0, 0.0]; a.sort(); return (1 / a[0]) + " " + (1 / a[1]); });  // expect: sort zeros swapped: string inf -inf
show("sort strings with ties", function() { local a = ["b", "ab", "", "a", "ab", "abc", "B"]; a.sort(); return dump(a); });
// expect: sort strings with ties: string [ B a ab ab abc b]
// A compare function that fails at its fifth call, after four that returned plainly: the error,
// the calls made and the array as the sort left it.
local failures = [
  ["throws", function(a, x, y) { throw "from the fifth"; }],
  ["returns a string", function(a, x, y) { return "1"; }],
  ["returns null", function(a, x, y) { return null; }],
  ["sets a debug hook", function(a, x, y) { setdebughook(function(type, src, line, name) {}); return x <=> y; }]
];
foreach (f in failures) {
  local a = [5, 3, 8, 1, 9, 2, 7], calls = 0, fail = f[1], result;
  try {
    a.sort(function(x, y) { return ++calls == 5 ? fail(a, x, y) : x <=> y; });
    result = "sorted";
  } catch (e) {
    result = "error " + e;
  }
  setdebughook(null);
  print(f[0] + ": " + result + ", " + calls + " calls, " + dump(a) + "\n");
}
// expect: throws: error from the fifth, 5 calls, [5 3 9 7 8 2 1]
// expect: returns a string: error numeric value expected as return value of the compare function, 5 calls, [5 3 9 7 8 2 1]
// expect: returns null: error numeric value expected as return value of the compare function, 5 calls, [5 3 9 7 8 2 1]
// expect: sets a debug hook: sorted, 32 calls, [1 2 3 5 7 8 9]
// An order that would move the heap's root below itself, and native functions as compare functions.
local fours = [4, 1, 3, 2];
try { fours.sort(function(x, y) { return x == y ? -1 : x <=> y; }); print("sorted\n"); } catch (e) print(e + "\n");  // expect: inconsistent compare function
print(dump(fours) + "\n");  // expect: [4 3 1 2]
foreach (f in [array, type]) {
  try { [2, 1].sort(f); print("sorted\n"); } catch (e) print(e + "\n");
}
// expect: numeric value expected as return value of the compare function
// expect: wrong number of parameters

// A call through a key held in a local or computed by ?: or an assignment calls the member the
// key names, and the local keeps the key (`local k = "f"; t[k]()` once called with the name
// but never stored it in k; `t[c ? "f" : "g"]()` called g either way).
local calls = "";
local t = { f = function() { calls += "f"; }, g = function() { calls += "g"; } };
local k = "f";
t[k]();
local j;
j = "g"; t[j]();
print(calls + " " + k + " " + j + "\n");  // expect: fg f g
calls = "";
foreach (c in [true, false]) {
  t[c ? "f" : "g"]();
  t[c ? k : "g"]();
  t[!c ? "f" : c ? "g" : "f"]();
  t[(j = c ? "g" : "f")]();
  t[(k = "f", j)]();
}
print(calls + " " + k + " " + j + "\n");  // expect: ffgggggfff f f
// The same in a function, with the member fetched from `this`.
local o = {
  f = function() { return "F"; }, g = function() { return "G"; }
  function pick(c) {
    local key = "f";
    local got = this[key]();
    return got + this[c ? "f" : "g"]() + this[c ? key : "g"]() + key;
  }
};
print(o.pick(true) + " " + o.pick(false) + "\n");  // expect: FFFf FGGf

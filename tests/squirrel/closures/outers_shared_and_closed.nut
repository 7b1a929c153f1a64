// Closures over locals: shared outers, outers of outers, many captured values, and release timing.
local function pair() {
    local n = 0;
    local inc = function(d) { n += d; return n; };
    local get = function() { return n; };
    inc(5);
    n *= 2;
    return [inc, get, n];
}
local p = pair();
print(p[2] + " " + p[1]() + "\n");  // expect: 10 10
p[0](3);
print(p[1]() + "\n");  // expect: 13

local function nest(a) {
    local b = a * 10;
    return function(c) {
        return function() { a++; return a + b + c; };
    };
}
local inner = nest(1)(100);
inner();
print(inner() + "\n");  // expect: 113

// Five outers and a default value, then four of them: both sizes of closure.
local function many(a, b, c, d, e) {
    local wide = function(x = 1000) { return a + b + c + d + e + x; };
    local four = function() { return a * b * c * d; };
    return [wide, four];
}
local m = many(1, 2, 3, 4, 5);
print(m[0]() + " " + m[0](0) + " " + m[1]() + "\n");  // expect: 1015 15 24

// A closure made in a loop body captures that iteration's local.
local made = [];
for (local i = 0; i < 4; i++) {
    local sq = i * i;
    made.append(function() { return sq; });
}
local seen = "";
foreach (f in made) seen += f() + ",";
print(seen + "\n");  // expect: 0,1,4,9,

// A throw out of a frame closes the outers its closures hold.
local kept = null;
local function thrower() {
    local v = "before";
    kept = function() { return v; };
    v = "after";
    throw "out";
}
try { thrower(); } catch (e) { print(e + " " + kept() + "\n"); }  // expect: out after

// The closure goes, and with it what it captured, when its last reference does.
local function capture(t) { return function() { return t.k; }; }
local t = { k = 7 };
local f = capture(t);
local wf = f.weakref(), wt = t.weakref();
t = null;
print(f() + " " + (wt.ref() != null) + "\n");  // expect: 7 true
f = null;
print((wf.ref() == null) + " " + (wt.ref() == null) + "\n");  // expect: true true

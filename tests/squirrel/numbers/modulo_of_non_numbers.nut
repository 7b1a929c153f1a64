// % on values that are not numbers raises, as the other arithmetic operators do, and an error
// thrown by a _modulo metamethod reaches the caller. 3.0.7 differs: it raises nothing and goes on
// with a stale value (the left operand, or the instance itself when _modulo throws), a wrong
// result reported as success.
function attempt(label, action) {
    try { print(label + ": " + action() + "\n"); } catch (e) print(label + ": error " + e + "\n");
}
local cases = [
    ["string % integer", @() "a" % 2],
    ["integer % string", @() 2 % "a"],
    ["array % integer", @() [] % 2],
    ["table % integer", @() {} % 2],
    ["null % integer", @() null % 2],
    ["integer % bool", @() 7 % true],
];
foreach (c in cases) attempt(c[0], c[1]);
// expect: string % integer: error arith op % on between 'string' and 'integer'
// expect: integer % string: error arith op % on between 'integer' and 'string'
// expect: array % integer: error arith op % on between 'array' and 'integer'
// expect: table % integer: error arith op % on between 'table' and 'integer'
// expect: null % integer: error arith op % on between 'null' and 'integer'
// expect: integer % bool: error arith op % on between 'integer' and 'bool'
class Throws { function _modulo(o) { throw "mod failed"; } }
class Gives { function _modulo(o) { return "mod " + o; } }
attempt("throwing _modulo", @() Throws() % 2);  // expect: throwing _modulo: error mod failed
attempt("throwing _modulo in %=", function() { local t = Throws(); t %= 2; return t; });
// expect: throwing _modulo in %=: error mod failed
attempt("_modulo", @() Gives() % 2);  // expect: _modulo: mod 2
local after = "untouched";
try { after = Throws() % 2; } catch (e) {}
print("target after a failed %: " + after + "\n");  // expect: target after a failed %: untouched

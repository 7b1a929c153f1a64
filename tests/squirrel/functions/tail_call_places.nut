// Which returns reuse the frame: only a call that is itself the returned expression, in a function
// (lambdas and generators included), outside try; never the main chunk. depth() counts the frames.
function depth() { local n = 0; while (getstackinfos(n + 1) != null) n++; return n; }
function direct() { return depth(); }
function viaLocal() { local r = depth(); return r; }
function parenthesised() { return (depth()); }
function assigned() { local r; return r = depth(); }
function added() { return depth() + 0; }
function inTry() { try { return depth(); } catch (e) {} }
function ternary() { return true ? depth() : 0; }
function comma() { return 1, depth(); }
function method() { return { m = function() { return depth(); } }.m(); }
print(direct() + " " + viaLocal() + " " + parenthesised() + " " + assigned() + " " + added() + " " +
      inTry() + " " + ternary() + " " + comma() + " " + method() + "\n");  // expect: 2 3 2 3 3 3 3 2 2
local lambda = @(a) depth();
local lambdaSum = @(a) depth() + 0;
print(lambda(1) + " " + lambdaSum(1) + "\n");  // expect: 2 3
function gen() { yield depth(); return depth(); }
local g = gen();
print(resume g + " " + resume g + " " + g.getstatus() + "\n");  // expect: 3 2 dead
function countdown(n) { if (n == 0) return depth(); return countdown(n - 1); }
print(countdown(10000) + "\n");  // expect: 2
print(depth() + "\n");  // expect: 2

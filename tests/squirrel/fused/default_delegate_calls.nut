// Calls of len, append and push by name: the default delegate's functions on strings, arrays and tables without a slot of that name; a slot, a delegate, a metamethod, a class or an instance keep their own ways and errors.
local s = "abc", a = [], t = { x = 1, y = 2 }, n = 0;
for (local i = 0; i < 20; i++) {
  n += s.len() + t.len() + a.len();
  a.append(i);
  a.push(i * 2);
  local k = ("k" + i).len();
  n += k;
}
print(n + " " + a.len() + " " + a[39] + "\n");  // expect: 530 40 38
local grown = [], v = "x";
for (local i = 0; i < 100; i++) grown.append(v);
print(grown.len() + " " + grown[99] + "\n");  // expect: 100 x
grown.append(grown);
print((grown[100] == grown) + "\n");  // expect: true
local own = { len = function() { return "own " + this.x; }, x = 5 };
print(own.len() + "\n");  // expect: own 5
local notfunc = { len = 5 };
try { notfunc.len(); } catch (e) print(e + "\n");  // expect: attempt to call 'integer'
local parent = { len = function() { return "delegate"; } };
print({}.setdelegate(parent).len() + "\n");  // expect: delegate
print({}.setdelegate({}).len() + "\n");  // expect: 0
try { print(s.len(1) + "\n"); } catch (e) print(e + "\n");  // expect: wrong number of parameters
try { a.append(); } catch (e) print(e + "\n");  // expect: wrong number of parameters
try { a.append(1, 2); } catch (e) print(e + "\n");  // expect: wrong number of parameters
try { (5).len(); } catch (e) print(e + "\n");  // expect: the index 'len' does not exist
try { local z = null; z.len(); } catch (e) print(e + "\n");  // expect: the index 'len' does not exist
try { s.append(1); } catch (e) print(e + "\n");  // expect: the index 'append' does not exist
class C { function len() { return "method"; } }
print(C().len() + "\n");  // expect: method
class D {}
try { D().len(); } catch (e) print(e + "\n");  // expect: the index 'len' does not exist
try { D.len(); } catch (e) print(e + "\n");  // expect: the index 'len' does not exist
local getter = { _get = function(k) { return function() { return "got " + k; }; } };
print({}.setdelegate(getter).len() + "\n");  // expect: 0
local holder = { items = [1, 2], count = function() { return this.items.len(); }, add = function(x) { this.items.push(x); return this.items.len(); } };
print(holder.count() + " " + holder.add(7) + "\n");  // expect: 2 3
// The call's registers keep the object, as the plain call leaves them.
local w = { q = 1 };
local ref = w.weakref();
print(w.len() + "\n");  // expect: 1
w = null;
print(typeof ref.ref() + "\n");  // expect: null
local arr = [1];
local aref = arr.weakref();
arr.append(2);
arr = null;
print(typeof aref.ref() + "\n");  // expect: null
try { throw "before"; } catch (e) print(e + "\n");  // expect: before
print(s.len() + "\n");  // expect: 3
local r = a.append(3);
print(r + "\n");  // expect: (null : 0x(nil))
print(typeof a.push(4) + "\n");  // expect: null
local wr = a.weakref();
try { print(wr.len() + "\n"); } catch (e) print(e + "\n");  // expect: the index 'len' does not exist
local gen = (function() { yield [9].len(); local g = []; g.append(1); yield g.len(); })();
print(resume gen + " " + resume gen + "\n");  // expect: 1 1
local deep = [];
function fill(d, k) { if (k == 0) return d.len(); d.append(k); return fill(d, k - 1); }
print(fill(deep, 50) + "\n");  // expect: 50
// The object in the callee's own register: a value just made.
local keep = [];
function make() { local m = [1, 2]; keep.push(m); return m; }
local x = 5;
for (local i = 0; i < 3; i++) { make().append(x); make().push(i); }
print(keep.len() + " " + keep[0].len() + " " + keep[5][2] + "\n");  // expect: 6 3 2
local sum = 0;
for (local i = 0; i < 4; i++) sum += ("ab" + i).len() + [i, i].len() + { q = i }.len();
print(sum + "\n");  // expect: 24
local str = "abc";
str = str.len();
print(str + "\n");  // expect: 3
// The argument's register holding the last reference to an object (c's, from the pass before):
// the fetch, the move and the call run as written.
local got = [0, 0, 0, 0, 0];
got.push(0);  // room for the appends below
for (local i = 0; i < 3; i++) {
    got.push(i);
    local a = null, b = null, c = [i];
}
print(got.len() + " " + got[8] + "\n");  // expect: 9 2

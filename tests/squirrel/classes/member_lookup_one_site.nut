// One member read, method call or compound assignment in the code meets instances of many
// classes: each lookup finds the member of the instance's own class, as it is now.
class A { a = 1; b = 2; function who() { return "A"; } }
class B { b = 20; a = 10; function who() { return "B"; } }
class C extends A { a = 100; function who() { return "C" + base.who(); } }
class D { who = "field"; a = 1000; }

function read(o) { return o.a; }
function call(o) { return o.who(); }
function bump(o) { o.a += 5; return o.a; }
// f of each item, on one line.
function each(items, f) {
  local line = "";
  foreach (i, o in items) line += (i ? " " : "") + f(o);
  print(line + "\n");
}
each([A(), B(), C(), D(), A(), B()], read);  // expect: 1 10 100 1000 1 10
each([A(), B(), C(), A()], call);  // expect: A B CA A
each([A(), B(), C(), D(), A()], bump);  // expect: 6 15 105 1005 6

// A field with a method's name elsewhere: the call fails for that class alone.
try { call(D()); } catch (e) { print(e + "\n"); }  // expect: attempt to call 'string'
print(call(A()) + "\n");  // expect: A

// Two instances of one class keep their own fields.
local x = A(), y = A();
y.a = 7;
each([x, y, x, y], read);  // expect: 1 7 1 7

// A method replaced, and one added, after the class has instances.
local a = A();
print(call(a) + "\n");  // expect: A
A.who <- function() { return "A2"; };
print(call(a) + "\n");  // expect: A2
A.twice <- function() { return this.a * 2; };
print(a.twice() + "\n");  // expect: 2

// Classes made and dropped one after another, the new one often where the old one was (in a
// build without memory checks), with their members in another order.
function make(i) {
  if (i % 2) return class { a = "odd"; b = 0; };
  return class { b = 0; c = 0; a = "even"; };
}
local wrong = [];
for (local i = 0; i < 40; i++) {
  local o = make(i)();
  if (read(o) != (i % 2 ? "odd" : "even")) wrong.append(i);
}
print("wrong reads: " + wrong.len() + "\n");  // expect: wrong reads: 0

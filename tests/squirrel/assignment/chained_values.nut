// Chained assignment: values of every kind through chains of every kind of target, where each
// target keeps the value (`a = b = 4` once left b null: the constant landed in a alone).
// A case is a lambda whose parameters l and m are its locals; it returns the chain's value and
// both locals, and then the other targets show what they hold: the outer o, the table slot t.x,
// the array slots a[0] and a[1], the global ::g, the instance field i.f and the static S.s (a
// class with no instance yet takes a new value in a static slot by `<-`).
class C { f = 0; }
class S { static s = 0; }
local o = 0, t = { x = 0 }, a = [0, 0], i = C(), k = 5, src = { y = "read" }, c = true;
::g <- 0;
function call() { return "called"; }
function check(chain) {
  o = 0; t.x = 0; a[0] = 0; a[1] = 0; ::g = 0; i.f = 0; S.s <- 0;
  local r = chain(-1, -1);
  print(r[0] + " " + r[1] + " " + r[2] + " | " + o + " " + t.x + " " + a[0] + " " + a[1] + " " + ::g + " " + i.f + " " + S.s + "\n");
}
// Inward: the locals outermost; outward: the locals innermost, one landing in the other.
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- 4, l, m]);  // expect: 4 4 4 | 4 4 4 0 4 4 4
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = 4, l, m]);  // expect: 4 4 4 | 4 4 0 4 4 4 4
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- -2.5, l, m]);  // expect: -2.5 -2.5 -2.5 | -2.5 -2.5 -2.5 0 -2.5 -2.5 -2.5
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = -2.5, l, m]);  // expect: -2.5 -2.5 -2.5 | -2.5 -2.5 0 -2.5 -2.5 -2.5 -2.5
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- "s", l, m]);  // expect: s s s | s s s 0 s s s
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = "s", l, m]);  // expect: s s s | s s 0 s s s s
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- true, l, m]);  // expect: true true true | true true true 0 true true true
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = false, l, m]);  // expect: false false false | false false 0 false false false false
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- null, l, m]);  // expect: (null : 0x(nil)) (null : 0x(nil)) (null : 0x(nil)) | (null : 0x(nil)) (null : 0x(nil)) (null : 0x(nil)) 0 (null : 0x(nil)) (null : 0x(nil)) (null : 0x(nil))
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = null, l, m]);  // expect: (null : 0x(nil)) (null : 0x(nil)) (null : 0x(nil)) | (null : 0x(nil)) (null : 0x(nil)) 0 (null : 0x(nil)) (null : 0x(nil)) (null : 0x(nil)) (null : 0x(nil))
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- k + 1, l, m]);  // expect: 6 6 6 | 6 6 6 0 6 6 6
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = k * 3, l, m]);  // expect: 15 15 15 | 15 15 0 15 15 15 15
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- src.y, l, m]);  // expect: read read read | read read read 0 read read read
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = src["y"], l, m]);  // expect: read read read | read read 0 read read read read
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- k, l, m]);  // expect: 5 5 5 | 5 5 5 0 5 5 5
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = -k, l, m]);  // expect: -5 -5 -5 | -5 -5 0 -5 -5 -5 -5
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- call(), l, m]);  // expect: called called called | called called called 0 called called called
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = call(), l, m]);  // expect: called called called | called called 0 called called called called
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- c ? 1 : 2, l, m]);  // expect: 1 1 1 | 1 1 1 0 1 1 1
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = !c ? 1 : 2, l, m]);  // expect: 2 2 2 | 2 2 0 2 2 2 2
check(@(l, m) [l = m = o = t.x = a[0] = ::g = i.f = S.s <- c ? k * 2 : "no", l, m]);  // expect: 10 10 10 | 10 10 10 0 10 10 10
check(@(l, m) [S.s <- i.f = ::g = a[1] = t.x = o = m = l = c ? (c ? src.y : 0) : 1, l, m]);  // expect: read read read | read read 0 read read read read
// Two and three locals in a statement of their own, in a function and at the top level.
function locals() {
  local p, q, r;
  p = q = 3;
  print((p + q) + "\n");  // expect: 6
  p = q = r = k - 1;
  print(p + " " + q + " " + r + "\n");  // expect: 4 4 4
  p = q = "x"; r = p = q = 1.5;
  print(p + " " + q + " " + r + "\n");  // expect: 1.5 1.5 1.5
  p = (q = 7, q);
  print(p + " " + q + "\n");  // expect: 7 7
  p = q = src.y; r = q = p = null;
  return [p, q, r, src.y].len();
}
print(locals() + "\n");  // expect: 4
local p, q;
p = q = 4;
print(p + " " + q + "\n");  // expect: 4 4
p = q = k + 1;
print(p + " " + q + "\n");  // expect: 6 6
p = q = "s";
print(p + " " + q + "\n");  // expect: s s

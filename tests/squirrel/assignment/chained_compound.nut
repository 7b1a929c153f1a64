// Compound assignment in chains and nested: the target of each compound op keeps its result, and
// so does every target the result is assigned on to, whatever kind of target either is.
// A case is a lambda whose parameters l and m are its locals, both 10 on entry; every other
// target is 10 before each case: the outer o, the table slot t.x, the array slots a[0] and a[1],
// the global ::g and the instance field i.f (a float, 1.5). The case returns l and m.
class C { f = 0; }
class S { static s = 1; }
local o = 0, t = { x = 0 }, a = [0, 0], i = C();
::g <- 0;
function check(chain) {
  o = 10; t.x = 10; a[0] = 10; a[1] = 10; ::g = 10; i.f = 1.5;
  local r = chain(10, 10);
  print(r[0] + " " + r[1] + " | " + o + " " + t.x + " " + a[0] + " " + a[1] + " " + ::g + " " + i.f + "\n");
}
check(@(l, m) [l = m += 2, m]);  // expect: 12 12 | 10 10 10 10 10 1.5
check(@(l, m) [l = t.x *= 2, m]);  // expect: 20 10 | 10 20 10 10 10 1.5
check(@(l, m) [l = a[0] /= 4, m]);  // expect: 2 10 | 10 10 2 10 10 1.5
check(@(l, m) [l = ::g %= 4, m]);  // expect: 2 10 | 10 10 10 10 2 1.5
check(@(l, m) [l = i.f += 0.25, m]);  // expect: 1.75 10 | 10 10 10 10 10 1.75
check(@(l, m) [l = i.f *= 2, m]);  // expect: 3 10 | 10 10 10 10 10 3
check(@(l, m) [l = i.f -= 1, m]);  // expect: 0.5 10 | 10 10 10 10 10 0.5
check(@(l, m) [t.x = l -= 1, m]);  // expect: 9 10 | 10 9 10 10 10 1.5
check(@(l, m) [l, o = m += l]);  // expect: 10 20 | 20 10 10 10 10 1.5
check(@(l, m) [a[1] = i.f += m, m]);  // expect: 11.5 10 | 10 10 10 11.5 10 11.5
check(@(l, m) [l = m += "s", m]);  // expect: 10s 10s | 10 10 10 10 10 1.5
check(@(l, m) [m = l += m += 1, m]);  // expect: 21 21 | 10 10 10 10 10 1.5
check(@(l, m) [l = (m += 1) + m, m]);  // expect: 22 11 | 10 10 10 10 10 1.5
check(@(l, m) [l = t.x = a[0] -= m, m]);  // expect: 0 10 | 10 0 0 10 10 1.5
check(@(l, m) [::g = o = l *= m, m]);  // expect: 100 10 | 100 10 10 10 100 1.5
check(@(l, m) [l -= m -= 4, m]);  // expect: 4 6 | 10 10 10 10 10 1.5
check(@(l, m) [l = m += l += 1, m]);  // expect: 21 21 | 10 10 10 10 10 1.5
// A compound op on an outer whose result is used: 3.0.7 crashes here, or leaves the local as
// it was (`l = o *= 2` in a statement of its own); each target takes the result.
check(@(l, m) [l = o -= 3, m]);  // expect: 7 10 | 7 10 10 10 10 1.5
check(@(l, m) [l = m = o += 1, m]);  // expect: 11 11 | 11 10 10 10 10 1.5
check(@(l, m) [t.x += a[1] -= o /= 5, m]);  // expect: 18 10 | 2 18 10 8 10 1.5
check(function(l, m) { l = o *= 2; return [l, m]; });  // expect: 20 10 | 20 10 10 10 10 1.5
// A compound op that fails leaves every target of the chain as it was.
check(function(l, m) { try { l = m += null; } catch (e) print(e + "\n"); return [l, m]; });
// expect: arith op + on between 'integer' and 'null'
// expect: 10 10 | 10 10 10 10 10 1.5
check(function(l, m) { try { l = o = t.x -= "s"; } catch (e) print(e + "\n"); return [l, m]; });
// expect: arith op - on between 'integer' and 'string'
// expect: 10 10 | 10 10 10 10 10 1.5
check(function(l, m) { try { m = l = S.s += 1; } catch (e) print(e + "\n"); return [l, m]; });
// expect: trying to set 'class'
// expect: 10 10 | 10 10 10 10 10 1.5
// In a statement of its own, at the top level.
local p = 1, q = 2;
p = q += 2;
print(p + " " + q + "\n");  // expect: 4 4
p = q -= p * 2;
print(p + " " + q + "\n");  // expect: -4 -4
t.x = p -= 1;
print(t.x + " " + p + "\n");  // expect: -5 -5

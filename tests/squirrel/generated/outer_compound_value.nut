// The value of a compound op on an outer variable, used by a chain, a call and a local: the new
// value each time (3.0.7 loses it there: it raises "trying to set" or calls the wrong thing).
local o = 5;
local f = function() {
  local t = {i = 1}, arr = [0], j = 3, z;
  t.i = o *= j;
  print(t.i + " " + o + "\n");  // expect: 15 15
  arr[0] = o -= j;
  print(arr[0] + " " + o + "\n");  // expect: 12 12
  print((o += j) + "\n");  // expect: 15
  z = o += 1;
  print(z + " " + o + "\n");  // expect: 16 16
  local q = o /= 4;
  print(q + " " + o + "\n");  // expect: 4 4
  o %= 3;
  print(o + "\n");  // expect: 1
};
f();
print(o + "\n");  // expect: 1

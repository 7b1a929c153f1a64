// A compare as the left operand, a select on a bare local as the right one: the compare's value
// stays (3.0.7 computes the select into the compare's register and loses it).
local s = "9", n = null, z = 0, q = 17;
print(((z < q) == (s ? true : false)) + "\n");  // expect: true
print(((z >= q) == (n ? true : false)) + "\n");  // expect: true
print(((z <=> q) - (s ? -1 : 100)) + "\n");  // expect: 0
print(((0 <=> 17) * 10 + (n ? 2 : 100)) + "\n");  // expect: 90
print(((q > z) + " " + (s ? "y" : "n")) + "\n");  // expect: true y

// A number joined to a string reads as %d or %g gives it, on either side and with +=.
local imin = -2147483647 - 1;
print("" + imin + "\n");                  // expect: -2147483648
print(imin + "|" + (imin + 1) + "\n");    // expect: -2147483648|-2147483647
print("max " + 2147483647 + "\n");        // expect: max 2147483647
print("wrap " + (2147483647 + 1) + "\n"); // expect: wrap -2147483648
print("z" + 0 + -0 + -1 + 10 + "\n");     // expect: z00-110
print(7 + "" + "\n");                     // expect: 7
print("f " + 0.5 + " " + 1e20 + " " + -1.5e-7 + " " + 3.0 + "\n"); // expect: f 0.5 1e+20 -1.5e-07 3
print("g " + (1.0 / 3) + " " + 100000.0 + " " + 1000000.0 + "\n");  // expect: g 0.333333 100000 1e+06
print("b " + true + false + null + "\n");  // expect: b truefalse(null : 0x(nil))
local s = "n";
s += imin;
s += 2.25;
s += true;
print(s + "\n");                           // expect: n-21474836482.25true
print(imin.tostring() + " " + (-5).tostring() + " " + (0.1).tostring() + "\n"); // expect: -2147483648 -5 0.1
local t = {};
t["k" + 12] <- 1;
print(("k12" in t) + " " + t["k" + 12] + "\n"); // expect: true 1
for (local i = -3; i <= 3; i += 3) print(i + ";");
print("\n");                               // expect: -3;0;3;
// Each count of digits, at its edges.
local pw = 1;
for (local d = 0; d < 10; d++) {
  print((pw - 1) + " " + pw + " " + -pw + " " + (pw * 9 + 7) + ";");
  pw *= 10;
}
print("\n");  // expect: 0 1 -1 16;9 10 -10 97;99 100 -100 907;999 1000 -1000 9007;9999 10000 -10000 90007;99999 100000 -100000 900007;999999 1000000 -1000000 9000007;9999999 10000000 -10000000 90000007;99999999 100000000 -100000000 900000007;999999999 1000000000 -1000000000 410065415;

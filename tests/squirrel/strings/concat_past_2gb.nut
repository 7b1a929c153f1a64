// A concatenation whose length would pass what a string holds (2 GB) raises a catchable error
// instead of ending the process. Peak memory about 1.5 GB: the last string that fits (1 GB) and
// the one it was made from.
local s = "x";
try {
  for (local i = 0; i < 40; i++) s = s + s;
} catch (e) {
  print(e + " " + s.len() + "\n");  // expect: string too long 1073741824
}
s = null;

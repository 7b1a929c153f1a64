// String keys built by + into a table, a line built piece by piece, len and append calls.
local t = {};
local a = [];
local total = 0;
local line = "";
for (local i = 0; i < 1000000; i += 1) {
  local key = "k" + i + "_" + (i % 97);
  t[key] <- i;
  total += key.len();
  a.append(i);
  line += key;
  if (line.len() > 64) { total += line.len(); line = ""; }
}
print(total + " " + t.len() + " " + a.len() + " " + t["k12345_" + (12345 % 97)] + "\n");

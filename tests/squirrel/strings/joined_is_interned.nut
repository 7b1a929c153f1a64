// A string joined from two pieces is the string of that text however the text is cut, short
// (hashed whole) or long (hashed by a sample of its characters).
local whole = "";
for (local i = 0; i < 150; i++) whole += (i * 7) % 10;
local differ = 0;
for (local len = 0; len <= 150; len++) {
  local direct = whole.slice(0, len);
  for (local n = 0; n <= len; n++) if (direct.slice(0, n) + direct.slice(n) != direct) differ++;
}
print(differ + "\n"); // expect: 0
local t = {};
for (local n = 0; n <= 150; n++) t[whole.slice(0, n) + whole.slice(n)] <- n;
print(t.len() + " " + t[whole] + "\n"); // expect: 1 150

// A blob written into itself copies its bytes as they were before the write, also when the write
// makes it grow (the source buffer is then replaced under the copy).
function text(b) {
  b.seek(0);
  local s = "";
  while (!b.eos()) s += b.readn('c').tochar();
  return s;
}
local b = blob(0);
b.writen(0x64636261, 'i');
b.writeblob(b);
print(b.len() + " " + text(b) + "\n");  // expect: 8 abcdabcd
b.writeblob(b);
print(b.len() + " " + text(b) + "\n");  // expect: 16 abcdabcdabcdabcd
local shifted = blob(0);
shifted.writen(0x64636261, 'i');
shifted.seek(2);
shifted.writeblob(shifted);
print(shifted.len() + " " + text(shifted) + "\n");  // expect: 6 ababcd
local inPlace = blob(0);
inPlace.writen(0x64636261, 'i');
inPlace.seek(0);
inPlace.writeblob(inPlace);
print(inPlace.len() + " " + inPlace.tell() + " " + text(inPlace) + "\n");  // expect: 4 4 abcd

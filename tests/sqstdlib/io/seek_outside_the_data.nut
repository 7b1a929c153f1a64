// A seek outside the data, from any origin, returns -1 and leaves the position where it was; it
// does not raise (as 3.0.7). A seek inside returns 0. A file may be sought past its end, as the C
// library allows; only before its start fails.
local cases = [
    // label, start position, offset, origin
    ["from the start, past the end", 1, 5, 'b'],
    ["from the start, at the end", 1, 4, 'b'],
    ["from the start, before it", 1, -1, 'b'],
    ["from here, before the start", 1, -2, 'c'],
    ["from here, past the end", 1, 4, 'c'],
    ["from here, inside", 1, 3, 'c'],
    ["from the end, past it", 1, 1, 'e'],
    ["from the end, before the start", 1, -5, 'e'],
    ["from the end, to the start", 1, -4, 'e'],
];
local b = blob(4);
foreach (c in cases) {
    b.seek(c[1]);
    local result = b.seek(c[2], c[3]);
    print("blob " + c[0] + ": " + result + " at " + b.tell() + "\n");
}
// expect: blob from the start, past the end: -1 at 1
// expect: blob from the start, at the end: 0 at 4
// expect: blob from the start, before it: -1 at 1
// expect: blob from here, before the start: -1 at 1
// expect: blob from here, past the end: -1 at 1
// expect: blob from here, inside: 0 at 4
// expect: blob from the end, past it: -1 at 1
// expect: blob from the end, before the start: -1 at 1
// expect: blob from the end, to the start: 0 at 0
local empty = blob(0);
print("empty blob: " + empty.seek(1) + " at " + empty.tell() + "\n");  // expect: empty blob: -1 at 0
try { b.seek(0, 'x'); } catch (e) { print("bad origin: " + e + "\n"); }  // expect: bad origin: invalid origin

local f = file("seek.bin", "wb+");
f.writen(0x01020304, 'i');
foreach (c in cases) {
    f.seek(c[1]);
    local result = f.seek(c[2], c[3]);
    print("file " + c[0] + ": " + result + " at " + f.tell() + "\n");
}
// expect: file from the start, past the end: 0 at 5
// expect: file from the start, at the end: 0 at 4
// expect: file from the start, before it: -1 at 1
// expect: file from here, before the start: -1 at 1
// expect: file from here, past the end: 0 at 5
// expect: file from here, inside: 0 at 4
// expect: file from the end, past it: 0 at 5
// expect: file from the end, before the start: -1 at 1
// expect: file from the end, to the start: 0 at 0
f.seek(0);
print("still reads: " + f.readn('i') + "\n");  // expect: still reads: 16909060
f.close();

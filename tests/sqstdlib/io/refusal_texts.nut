// The refusals of readblob(0) and of writeclosuretofile, word for word as 3.0.7 gives them (its
// spelling included). A refused closure leaves the file alone (3.0.7 truncates or creates it).
function attempt(label, action) {
    try {
        local result = action();
        print(label + ": ok " + result + "\n");
    } catch (e) {
        print(label + ": " + e + "\n");
    }
}
attempt("blob readblob(0)", function() { return blob(2).readblob(0); });  // expect: blob readblob(0): no data left to read
attempt("empty blob readblob(0)", function() { return blob(0).readblob(0); });
// expect: empty blob readblob(0): no data left to read
attempt("file readblob(0)", function() {  // expect: file readblob(0): no data left to read
    local f = file("data.bin", "wb+");
    f.writen(1, 'i');
    f.seek(0);
    local result = null;
    try { result = f.readblob(0); } catch (e) { f.close(); throw e; }
    f.close();
    return result;
});
local up = 3;
local cases = [
    ["a native function", print],
    ["a bound native function", print.bindenv({})],
    ["a closure with an outer", function() { return up; }],
];
foreach (c in cases) {
    attempt("writeclosuretofile of " + c[0], @() writeclosuretofile("refused.cnut", c[1]));
}
// expect: writeclosuretofile of a native function: wrong argument type, expected 'function' got 'function'
// expect: writeclosuretofile of a bound native function: wrong argument type, expected 'function' got 'function'
// expect: writeclosuretofile of a closure with an outer: a closure with free valiables bound it cannot be serialized
// 3.0.7 opens the file before it looks at the closure, so a refused closure truncates a file that
// was there (lost data); here the file is left as it was.
local kept = file("kept.cnut", "wb");
kept.writen(7, 'i');
kept.close();
attempt("refused over a file", @() writeclosuretofile("kept.cnut", print));
// expect: refused over a file: wrong argument type, expected 'function' got 'function'
kept = file("kept.cnut", "rb");
print("the file kept: " + kept.len() + " bytes, " + kept.readn('i') + "\n");  // expect: the file kept: 4 bytes, 7
kept.close();
local created = true;
try { file("refused.cnut", "rb").close(); } catch (e) { created = false; }
print("refused file created: " + created + "\n");  // expect: refused file created: false

// Negative sizes fail; seeks outside a blob return -1 and keep the position (3.0.7 does not raise);
// the origin must be b, c or e.
function attempt(label, action) {
    try {
        local result = action();
        print(label + ": ok " + result + "\n");
    } catch (e) {
        print(label + ": " + e + "\n");
    }
}

attempt("negative size", function() { return blob(-1); });  // expect: negative size: cannot create blob with negative size
attempt("resize negative", function() { local b = blob(2); b.resize(-1); return b.len(); });
// expect: resize negative: cannot resize blob with negative size
attempt("seek past the end", function() { local b = blob(2); return b.seek(3) + " at " + b.tell(); });
// expect: seek past the end: ok -1 at 0
attempt("seek before the start", function() { local b = blob(2); b.seek(1); return b.seek(-1) + " at " + b.tell(); });
// expect: seek before the start: ok -1 at 1
attempt("seek after the end from the end", function() { local b = blob(2); return b.seek(1, 'e') + " at " + b.tell(); });
// expect: seek after the end from the end: ok -1 at 0
attempt("seek before the start from here", function() { local b = blob(2); b.seek(1); return b.seek(-2, 'c') + " at " + b.tell(); });
// expect: seek before the start from here: ok -1 at 1
attempt("failed seek keeps the position", function() {  // expect: failed seek keeps the position: ok 2
    local b = blob(4);
    b.seek(2);
    b.seek(9);
    return b.tell();
});
attempt("seek origin", function() { local b = blob(2); b.seek(0, 'x'); });  // expect: seek origin: invalid origin

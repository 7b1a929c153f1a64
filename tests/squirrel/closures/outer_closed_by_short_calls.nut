// A loop left by break keeps its captured counter's outer open; a call of a default delegate's
// function whose frame starts at or below that register closes it on return, as every call does,
// len and append (run with no frame of their own) too.
function after(call) {
    local fns = [];
    foreach (j, y in [1]) {
        for (local k = 0; k < 3; k++) {
            if (k == 1) break;
            fns.append(function() { return k; });
        }
    }
    call(fns);  // a script call: its frame closes the outer
    local a = "a", b = "b", c = "c", d = "d";
    return fns[0]();
}
print(after(function(f) {}) + "\n");  // expect: 1
function len() {
    local fns = [];
    foreach (j, y in [1]) {
        for (local k = 0; k < 3; k++) {
            if (k == 1) break;
            fns.append(function() { return k; });
        }
    }
    fns.len();
    local a = "a", b = "b", c = "c", d = "d";
    return fns[0]();
}
print(len() + "\n");  // expect: 1
function append() {
    local fns = [];
    foreach (j, y in [1]) {
        for (local k = 0; k < 3; k++) {
            if (k == 1) break;
            fns.append(function() { return k; });
        }
    }
    fns.append(null);
    local a = "a", b = "b", c = "c", d = "d";
    return fns[0]();
}
print(append() + "\n");  // expect: 1

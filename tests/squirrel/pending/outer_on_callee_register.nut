// A loop left by break keeps its captured counter's outer open on a register that a later call
// takes for its callee: during the call the outer shows the callee, which that register holds
// until the call returns.
function none() {
    local fns = [];
    foreach (j, y in [1]) {
        for (local k = 0; k < 3; k++) {
            if (k == 1) break;
            fns.append(function() { return k; });
        }
    }
    local a = "a", b = "b", c = "c", d = "d";
    return typeof fns[0]();
}
print(none() + "\n");  // expect: function

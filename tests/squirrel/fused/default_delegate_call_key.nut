// len, append or push called by name on a value whose default delegate has no such function:
// the error names the key the code wrote, whatever string the register of the same number holds.
function lenof(n, s) { local a = "x"; local b = "y"; return n.len(); }
function appendto(n, s) { local a = "x"; local b = "y"; n.append(a); return n; }
function pushto(n, s) { local a = "x"; local b = "y"; n.push(a); return n; }
foreach (v in [5, 2.5, true]) {
  try { print(lenof(v, "tostring") + "\n"); } catch (e) print(e + "\n");
  try { print(appendto(v, "tofloat") + "\n"); } catch (e) print(e + "\n");
  try { print(pushto(v, "tointeger") + "\n"); } catch (e) print(e + "\n");
}
// expect: the index 'len' does not exist
// expect: the index 'append' does not exist
// expect: the index 'push' does not exist
// expect: the index 'len' does not exist
// expect: the index 'append' does not exist
// expect: the index 'push' does not exist
// expect: the index 'len' does not exist
// expect: the index 'append' does not exist
// expect: the index 'push' does not exist
print(lenof("four", "tostring") + " " + appendto([], "tofloat").len() + " " + pushto([1], "tofloat").len() + "\n");  // expect: 4 1 2

// A jump that lands on a return, directly or through other jumps, returns at once; the debug
// hook's return event still gives the line of the return it lands on, not the jump's.
function hook(type, source, line, name) {
  if (type == 'r' && name != "hook") print(name + " returns at " + line + "\n");
}
function ifelse(x) {
  if (x) {
    x = 1;
  } else {
    x = 2;
  }
}
function nested(x, y) {
  if (x) {
    if (y) {
      y = 1;
    } else {
      y = 2;
    }
  } else {
    x = 3;
  }
}
function breaks(x) {
  while (x) {
    if (x > 3) break;
    x++;
  }
}
setdebughook(hook);
ifelse(1);  // expect: ifelse returns at 12
ifelse(0);  // expect: ifelse returns at 12
nested(1, 1);  // expect: nested returns at 23
nested(1, 0);  // expect: nested returns at 23
breaks(1);  // expect: breaks returns at 29
setdebughook(null);

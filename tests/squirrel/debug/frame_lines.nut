// The line reported for a calling frame: the line of the instruction after the call, looked up the
// way 3.0 does (a bisection over the line records that can stop on the next statement's record),
// so a call that ends a statement may show the next statement's line.
function callerLine() { print(getstackinfos(2).line + "\n"); return 0; }
function twoCalls() {
  local k = 0;
  callerLine();
  callerLine();
  k = 1;
}
twoCalls();
// expect: 7
// expect: 9
function threeCalls() {
  local k = 0;
  callerLine();
  callerLine();
  callerLine();
  k = 1;
}
threeCalls();
// expect: 17
// expect: 17
// expect: 19
function loops() {
  local k = 0;
  for (local i = 0; i < 1 + callerLine(); i += 1) {
    k = 1;
    k = 2;
  }
  for (local i = 0; i < 1; i += callerLine() + 1) {
    k = 1;
    k = 2;
  }
}
loops();
// expect: 27
// expect: 27
// expect: 33
function fails() {
  local k = 0;
  k = 1;
  k = k + null;
  k = 2;
}
function callsFails() {
  local k = 0;
  k = 1;
  fails();
  k = 2;
}
callsFails();
// stderr:
// stderr: AN ERROR HAS OCCURED [arith op + on between 'integer' and 'null']
// stderr:
// stderr: CALLSTACK
// stderr: *FUNCTION [fails()] frame_lines.nut line [44]
// stderr: *FUNCTION [callsFails()] frame_lines.nut line [50]
// stderr: *FUNCTION [main()] frame_lines.nut line [52]
// stderr:
// stderr: LOCALS
// stderr: [k] 1
// stderr: [this] TABLE
// stderr: [k] 1
// stderr: [this] TABLE
// stderr: [vargv] ARRAY
// stderr: [this] TABLE

// An uncaught error's call stack keeps a caller that stored a call's result before returning it
// and drops one that returned the call itself (a tail call).
function inner() { local x = 1; return x.nothing; }
function stores() {
  local r = inner();
  return r;
}
function returnsCall() { return stores(); }
returnsCall();
// stderr:
// stderr: AN ERROR HAS OCCURED [the index 'nothing' does not exist]
// stderr:
// stderr: CALLSTACK
// stderr: *FUNCTION [inner()] uncaught_caller_frames.nut line [3]
// stderr: *FUNCTION [stores()] uncaught_caller_frames.nut line [5]
// stderr: *FUNCTION [main()] uncaught_caller_frames.nut line [9]
// stderr:
// stderr: LOCALS
// stderr: [x] 1
// stderr: [this] TABLE
// stderr: [this] TABLE
// stderr: [vargv] ARRAY
// stderr: [this] TABLE

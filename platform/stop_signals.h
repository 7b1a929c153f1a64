// Stop requests from outside the program: SIGINT (Ctrl+C), SIGTERM and
// SIGHUP (the terminal went away).
//
// The handler only raises a lock-free atomic flag (safe inside a signal
// handler); the frame loop reads it as it reads the Escape key, so a stopped
// run leaves its loop and shuts down normally, on every renderer, with or
// without a window. Each handler is installed with SA_RESETHAND: a second
// signal of the same kind, sent while a run does not reach its loop's end (a
// script that never returns), takes the default action and ends the process.
//
// SDL's event subsystem installs handlers of its own for both signals, which
// only queue a quit event for a pump that a headless run never has. It puts
// them only over the default action, and on quitting puts the default back
// only over its own: installed before SDL starts or after, ours stay. (It
// leaves SIGHUP alone.)
//
// The install also ignores SIGPIPE: a console whose reader went away (the
// player piped into tee, and Ctrl+C ending tee first) then fails its writes
// with EPIPE, which the log drops, instead of ending the run before it
// commits its outputs.
#pragma once

#include <atomic>

// Installs the handlers, ignores SIGPIPE and clears the flag; false when the
// system refuses.
bool OsInstallStopSignals();
// Puts back the handlers (SIGPIPE's too) the install found and clears the
// flag (tests).
void OsRemoveStopSignals();
// True once SIGINT, SIGTERM or SIGHUP arrived after the install.
bool OsStopRequested();
// The flag itself, for work that polls it where no call may go (a
// raytracer's rows on its threads).
const std::atomic<bool>& OsStopFlag();

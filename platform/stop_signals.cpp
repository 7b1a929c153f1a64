/*
 * Keeps one process-wide stop flag and the dispositions found before the first install. Install
 * saves them only once; remove puts them back and clears the flag, so install may run again
 * without losing what was there.
 */
#include "platform/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace {

// A flag that needed a lock could deadlock if the signal landed while the interrupted thread held
// that lock, so the build refuses such a flag.
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set inside a signal handler");

std::atomic<bool> g_stopRequested{false};

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int StopSignalCount = sizeof(StopSignals) / sizeof(StopSignals[0]);

struct sigaction g_previous[StopSignalCount];
struct sigaction g_previousBrokenPipe;
// True from a complete install to the next remove; while it is true, later installs pass null and
// the saved dispositions stay the ones found first.
bool g_installed = false;

extern "C" void OnStopSignal(int /*signal*/) {
    g_stopRequested.store(true, std::memory_order_relaxed);
}

} // namespace

bool OsInstallStopSignals() {
    g_stopRequested.store(false, std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // SA_RESTART makes system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < StopSignalCount; ++i) {
        // Only the first install keeps what was there before us.
        struct sigaction* previous = g_installed ? nullptr : &g_previous[i];
        if (sigaction(StopSignals[i], &action, previous) != 0) return false;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, g_installed ? nullptr : &g_previousBrokenPipe) != 0) return false;
    g_installed = true;
    return true;
}

void OsRemoveStopSignals() {
    if (g_installed) {
        for (int i = 0; i < StopSignalCount; ++i)
            sigaction(StopSignals[i], &g_previous[i], nullptr);
        sigaction(SIGPIPE, &g_previousBrokenPipe, nullptr);
        g_installed = false;
    }
    g_stopRequested.store(false, std::memory_order_relaxed);
}

bool OsStopRequested() {
    return g_stopRequested.load(std::memory_order_relaxed);
}

const std::atomic<bool>& OsStopFlag() {
    return g_stopRequested;
}

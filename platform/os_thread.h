// An operating-system thread created suspended and started later, in place of
// the Win32 CreateThread(CREATE_SUSPENDED) / ResumeThread pair.
//
// Create() only arms the thread with its body; the std::thread starts at the
// first Resume(). "Has a thread" (armed or started, not yet closed) is kept
// apart from "running" (the body has not returned), so the body ending never
// hides the thread from Join(): Close() and the destructor always join.
//
// Suspend() parks a running thread, as Win32 SuspendThread does: a signal
// sent to the thread runs a handler that waits, doing nothing else, until
// Resume() has been called as many times as Suspend(). Suspend() returns once
// the thread is parked. A thread parked while it holds a lock keeps it, as on
// Win32: suspend only threads whose locks the suspender does not need.
// Close() resumes a suspended thread before joining it.
//
// SetPriority() takes the Win32 thread priorities (-15 idle, -2 lowest to 2
// highest, 15 time critical) and sets the thread's nice value to -5 times the
// priority, within -20..19. Raising a priority above normal (a negative nice
// value) needs the privilege to; without it the call fails.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// Cores this process may run on (its CPU mask), at least 1.
unsigned GetUsableCoreCount();

class zOsThread {
public:
    // The thread body; its result is kept as the thread's exit code.
    using Body = int (*)(void* context);

    static constexpr int NoExitCode = -1;

    zOsThread() = default;
    ~zOsThread();  // joins a started thread
    zOsThread(const zOsThread&) = delete;
    zOsThread& operator=(const zOsThread&) = delete;

    // Arms a suspended thread. Fails when a thread is already armed or
    // still running; a finished one is joined and replaced.
    bool Create(Body body, void* context);

    // Starts an armed thread, or takes back one Suspend() of a started one
    // (the thread runs again when none is left); false when there is nothing
    // to start or resume.
    bool Resume();

    // Parks a running thread until resumed and returns true once it is
    // parked (at once when it already was: suspensions count up). False when
    // the thread is not running. A thread may suspend itself; the call then
    // returns when another thread resumes it.
    bool Suspend();

    // Waits without time-out for a started thread to end. Returns false when
    // there is nothing to wait for: no thread, never started (it would never
    // end), already joined, or called from the thread itself.
    bool Join();

    // Joins a started thread and forgets it; an armed one never runs.
    // Called from the thread itself it does nothing.
    void Close();

    // The thread's nice value from a Win32 priority (above); set at start for
    // an armed thread. False when there is no thread, it has ended, or the
    // system refuses the value.
    bool SetPriority(int priority);

    // Suspensions not yet resumed.
    int GetSuspendCount() const { return m_suspendCount.load(std::memory_order_acquire); }

    bool HasThread() const { return m_hasThread; }
    bool IsStarted() const { return m_started; }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

    // The body's result once it has returned, else NoExitCode.
    int GetExitCode() const { return m_exitCode.load(std::memory_order_acquire); }

    // The nice value a Win32 priority maps to.
    static int NiceValueOf(int priority);

private:
    static void Entry(zOsThread* self);
    static void OnSuspendSignal(int signal);
    // Wakes the thread parked in OnSuspendSignal when no suspension is left.
    void WakeIfResumed();

    Body m_body = nullptr;
    void* m_context = nullptr;
    std::thread m_thread;
    bool m_hasThread = false;
    bool m_started = false;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_exitCode{NoExitCode};

    // Guards starting, suspending, resuming and the priority against each other.
    std::mutex m_control;
    std::atomic<int> m_suspendCount{0};
    std::atomic<bool> m_parked{false};  // in the signal handler, waiting
    long m_systemId = 0;                // the kernel's thread id, once the thread runs
    bool m_hasPendingNice = false;      // a priority set before the start
    int m_pendingNice = 0;
};

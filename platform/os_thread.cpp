#include "platform/os_thread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>

namespace {

// The thread a signal handler runs on, while its body runs.
thread_local zOsThread* t_current = nullptr;

// A real-time signal of its own: queued, never merged with the process's
// other signals. Set once, before the first thread starts.
int g_suspendSignal = 0;
std::once_flag g_suspendSignalOnce;

void SetSuspendSignalBlocked(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, g_suspendSignal);
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

zOsThread::~zOsThread() {
    // A thread must not destroy its own object: its body is still on the stack.
    assert(!m_thread.joinable() || m_thread.get_id() != std::this_thread::get_id());
    Close();
    if (m_thread.joinable()) m_thread.detach();
}

bool zOsThread::Create(Body body, void* context) {
    if (!body) return false;
    if (m_hasThread) {
        if (!m_started || IsRunning()) return false;
        Close();
    }
    m_body = body;
    m_context = context;
    m_hasThread = true;
    m_started = false;
    m_exitCode.store(NoExitCode, std::memory_order_release);
    return true;
}

bool zOsThread::Resume() {
    std::lock_guard<std::mutex> lock(m_control);
    if (m_started) {
        int count = m_suspendCount.load(std::memory_order_acquire);
        while (count > 0 && !m_suspendCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
        }
        if (count <= 0) return false;
        WakeIfResumed();
        return true;
    }
    if (!m_hasThread) return false;
    std::call_once(g_suspendSignalOnce, [] {
        g_suspendSignal = SIGRTMIN + 4;
        struct sigaction action = {};
        action.sa_handler = &zOsThread::OnSuspendSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(g_suspendSignal, &action, nullptr);
    });
    m_running.store(true, std::memory_order_release);
    // The thread starts with the signal blocked and takes it once it knows
    // itself, so a suspension sent at once is never lost.
    sigset_t previous;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, g_suspendSignal);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    bool started = true;
    try {
        m_thread = std::thread(&zOsThread::Entry, this);
    } catch (...) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) {
        m_running.store(false, std::memory_order_release);
        return false;
    }
    m_started = true;
    return true;
}

bool zOsThread::Suspend() {
    pthread_t target = pthread_t();
    bool self = false;
    {
        std::lock_guard<std::mutex> lock(m_control);
        if (!m_started || !IsRunning()) return false;
        if (m_suspendCount.fetch_add(1, std::memory_order_acq_rel) > 0) return true;
        target = m_thread.native_handle();
        self = m_thread.get_id() == std::this_thread::get_id();
    }
    // Sent outside the lock: a thread suspending itself parks in this call.
    if (pthread_kill(target, g_suspendSignal) != 0) {
        m_suspendCount.store(0, std::memory_order_release);
        return false;
    }
    if (self) return true;
    while (!m_parked.load(std::memory_order_acquire)) {
        if (!IsRunning()) {
            // The body returned before the signal came: nothing to park.
            m_suspendCount.store(0, std::memory_order_release);
            return false;
        }
        // Resumed by a third thread before it parked.
        if (m_suspendCount.load(std::memory_order_acquire) == 0) return true;
        sched_yield();
    }
    return true;
}

void zOsThread::WakeIfResumed() {
    if (m_suspendCount.load(std::memory_order_acquire) == 0 && IsRunning())
        pthread_kill(m_thread.native_handle(), g_suspendSignal);
}

void zOsThread::OnSuspendSignal(int /*signal*/) {
    zOsThread* self = t_current;
    if (!self) return;
    const int savedErrno = errno;
    // Everything the thread had blocked stays blocked, but the wake-up.
    sigset_t waitMask;
    pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, g_suspendSignal);
    self->m_parked.store(true, std::memory_order_release);
    while (self->m_suspendCount.load(std::memory_order_acquire) > 0) sigsuspend(&waitMask);
    self->m_parked.store(false, std::memory_order_release);
    errno = savedErrno;
}

bool zOsThread::Join() {
    if (!m_thread.joinable()) return false;
    if (m_thread.get_id() == std::this_thread::get_id()) return false;
    m_thread.join();
    return true;
}

void zOsThread::Close() {
    // A thread cannot join itself; its owner closes it.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) return;
    {
        // A suspended thread would never end.
        std::lock_guard<std::mutex> lock(m_control);
        if (m_started && m_suspendCount.exchange(0, std::memory_order_acq_rel) > 0) WakeIfResumed();
    }
    Join();
    m_body = nullptr;
    m_context = nullptr;
    m_hasThread = false;
    m_started = false;
    std::lock_guard<std::mutex> lock(m_control);
    m_systemId = 0;
    m_hasPendingNice = false;
}

int zOsThread::NiceValueOf(int priority) {
    // Beyond +-4 the value is at the end of the range anyway.
    if (priority < -4) return 19;
    if (priority > 4) return -20;
    const int nice = -5 * priority;
    return nice > 19 ? 19 : nice;
}

bool zOsThread::SetPriority(int priority) {
    const int nice = NiceValueOf(priority);
    std::lock_guard<std::mutex> lock(m_control);
    if (!m_hasThread) return false;
    if (m_systemId == 0) {
        if (m_started && !IsRunning()) return false;
        // Not running yet: the thread takes it as it starts.
        m_hasPendingNice = true;
        m_pendingNice = nice;
        return true;
    }
    if (!IsRunning()) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(m_systemId), nice) == 0;
}

void zOsThread::Entry(zOsThread* self) {
    t_current = self;
    {
        std::lock_guard<std::mutex> lock(self->m_control);
        self->m_systemId = static_cast<long>(syscall(SYS_gettid));
        if (self->m_hasPendingNice) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(self->m_systemId), self->m_pendingNice);
            self->m_hasPendingNice = false;
        }
    }
    SetSuspendSignalBlocked(false);
    int exitCode = self->m_body(self->m_context);
    // No suspension once the body is done: Suspend sees the thread end.
    SetSuspendSignalBlocked(true);
    t_current = nullptr;
    self->m_exitCode.store(exitCode, std::memory_order_release);
    self->m_running.store(false, std::memory_order_release);
}

unsigned GetUsableCoreCount() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return unsigned(count);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1u;
}

/*
 * Exercises zOsThread's lifecycle: Create arms a body without running it, Resume starts it once or
 * undoes one Suspend, Join waits for it, and Close or the destructor ends it. Probe bodies wait
 * until release is set and then return a chosen exit code. Worker bodies record their kernel
 * thread id and starting nice value, then count steps until stop is set. Tests that can leave
 * early hold a StopOnExit, so the worker has been told to stop before the zOsThread destructor
 * waits for it. Further tests map priorities to nice values and check GetUsableCoreCount against
 * the CPU affinity mask.
 */
#include "platform/os_thread.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Probe {
    std::atomic<int> runs{0};
    // release defaults to true, so the body returns at once; tests that need a thread held running
    // clear it first.
    std::atomic<bool> release{true};
    int result = 0;
};

int ProbeBody(void* context) {
    Probe* probe = static_cast<Probe*>(context);
    // runs counts entries into the body, so tests can prove a thread ran exactly once or never.
    ++probe->runs;
    while (!probe->release.load()) std::this_thread::yield();
    return probe->result;
}

}  // namespace

TEST(OsThread, ExitCodeIsTheBodyResult) {
    for (int result : {0, 1, 7}) {
        Probe probe;
        probe.result = result;
        zOsThread thread;
        ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
        // Before the body has run there is no exit code, only the NoExitCode marker.
        EXPECT_EQ(thread.GetExitCode(), zOsThread::NoExitCode);
        ASSERT_TRUE(thread.Resume());
        EXPECT_TRUE(thread.Join());
        EXPECT_EQ(thread.GetExitCode(), result);
        EXPECT_EQ(probe.runs.load(), 1);
    }
}

TEST(OsThread, CreateArmsWithoutRunning) {
    Probe probe;
    zOsThread thread;
    ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After 20 ms the body has still not been entered, which shows Create does not start the
    // thread.
    EXPECT_EQ(probe.runs.load(), 0);
    EXPECT_TRUE(thread.HasThread());
    EXPECT_FALSE(thread.IsStarted());
    // Waiting for a thread that never started would never end.
    EXPECT_FALSE(thread.Join());
    thread.Close();
    EXPECT_FALSE(thread.HasThread());
    // After Close there is no thread left to start, so Resume fails and the body never runs.
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(probe.runs.load(), 0);
}

TEST(OsThread, FinishedThreadStillHasThreadUntilClosed) {
    Probe probe;
    zOsThread thread;
    ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
    ASSERT_TRUE(thread.Resume());
    while (thread.IsRunning()) std::this_thread::yield();
    // A thread whose body has returned keeps its handle until Close releases it.
    EXPECT_TRUE(thread.HasThread());
    thread.Close();
    EXPECT_FALSE(thread.HasThread());
}

TEST(OsThread, DestructorJoinsAFinishedThread) {
    // Destroying a joinable std::thread would terminate the process.
    Probe probe;
    {
        zOsThread thread;
        ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
        ASSERT_TRUE(thread.Resume());
        while (thread.IsRunning()) std::this_thread::yield();
    }
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(OsThread, DestructorWaitsForARunningThread) {
    Probe probe;
    // Holding the body lets the scope end while the thread still runs; the releaser frees it 20 ms
    // later, so the destructor has to wait for that.
    probe.release = false;
    std::thread releaser;
    {
        zOsThread thread;
        ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
        ASSERT_TRUE(thread.Resume());
        while (probe.runs.load() == 0) std::this_thread::yield();
        releaser = std::thread([&probe] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            probe.release = true;
        });
    }
    // release reads true here only because the destructor returned after the releaser set it,
    // which shows that it waited.
    EXPECT_TRUE(probe.release.load());
    releaser.join();
}

TEST(OsThread, ResumeStartsOnlyOnce) {
    Probe probe;
    zOsThread thread;
    EXPECT_FALSE(thread.Resume());
    ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
    EXPECT_TRUE(thread.Resume());
    // A started, unsuspended thread has no suspension to undo and cannot be started again.
    EXPECT_FALSE(thread.Resume());
    thread.Close();
    // runs is read after Close, so Close must have let the started body finish.
    EXPECT_EQ(probe.runs.load(), 1);
}

TEST(OsThread, CreateRefusesWhileArmedOrRunningAndReArmsWhenFinished) {
    Probe probe;
    probe.release = false;
    zOsThread thread;
    // A null body is refused outright.
    EXPECT_FALSE(thread.Create(nullptr, &probe));
    ASSERT_TRUE(thread.Create(&ProbeBody, &probe));
    EXPECT_FALSE(thread.Create(&ProbeBody, &probe));
    ASSERT_TRUE(thread.Resume());
    // While the held body runs, a new Create is refused; after Join the same object may be armed
    // again, and the old exit code is cleared.
    EXPECT_FALSE(thread.Create(&ProbeBody, &probe));
    probe.release = true;
    ASSERT_TRUE(thread.Join());
    EXPECT_TRUE(thread.Create(&ProbeBody, &probe));
    EXPECT_EQ(thread.GetExitCode(), zOsThread::NoExitCode);
    EXPECT_TRUE(thread.Resume());
    thread.Close();
    EXPECT_EQ(probe.runs.load(), 2);
}

namespace {

// Counts its steps until told to stop; each step ends in a system call, as
// real work on a thread does (a sleep, a read, a lock).
struct Worker {
    // steps grows by one per 200 µs loop, so a suspended worker's count stays fixed.
    std::atomic<long> steps{0};
    std::atomic<bool> stop{false};
    // systemId holds the kernel thread id from gettid; getpriority takes it to read this one
    // thread's nice value.
    std::atomic<long> systemId{0};
    // 100 lies outside the nice range, so a value still at 100 shows the body never stored its
    // starting nice value.
    std::atomic<int> startNice{100};
};

int WorkerBody(void* context) {
    Worker* worker = static_cast<Worker*>(context);
    worker->systemId = long(syscall(SYS_gettid));
    // errno is cleared first because getpriority can legitimately return -1, and errno is then the
    // only way to tell that from a failure.
    errno = 0;
    worker->startNice = getpriority(PRIO_PROCESS, 0);
    while (!worker->stop.load()) {
        ++worker->steps;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}

// Waits for the state itself; the deadline only catches a hang.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends the worker when a test leaves early, before its thread is joined.
struct StopOnExit {
    Worker& worker;
    ~StopOnExit() { worker.stop = true; }
};

int NiceOf(long systemId) {
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(systemId));
}

}  // namespace

TEST(OsThread, SuspendedThreadDoesNoWorkUntilResumedAsOftenAsSuspended) {
    Worker worker;
    zOsThread thread;
    const StopOnExit stopper{worker};
    ASSERT_TRUE(thread.Create(&WorkerBody, &worker));
    // Suspend needs a started thread.
    EXPECT_FALSE(thread.Suspend()) << "not started";
    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(WaitFor([&] { return worker.steps.load() > 2; }));
    EXPECT_FALSE(thread.Resume()) << "running, not suspended";

    ASSERT_TRUE(thread.Suspend());
    const long parkedAt = worker.steps.load();
    // Suspensions stack: after two Suspends, two Resumes are needed before steps grow again.
    ASSERT_TRUE(thread.Suspend());
    EXPECT_EQ(thread.GetSuspendCount(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(worker.steps.load(), parkedAt);
    ASSERT_TRUE(thread.Resume());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(worker.steps.load(), parkedAt) << "one suspension is left";
    // A suspended thread still counts as running, because it exists and has not ended.
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.Resume());
    EXPECT_EQ(thread.GetSuspendCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return worker.steps.load() > parkedAt + 2; }));
    EXPECT_FALSE(thread.Resume());

    // Again and again: no suspension is lost, none outlives its Resume.
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(thread.Suspend()) << round;
        const long at = worker.steps.load();
        // The yield gives a thread that was not really stopped a chance to take another step.
        std::this_thread::yield();
        ASSERT_EQ(worker.steps.load(), at) << round;
        ASSERT_TRUE(thread.Resume()) << round;
    }
    ASSERT_TRUE(WaitFor([&] { return worker.steps.load() > parkedAt + 5; }));
    worker.stop = true;
    EXPECT_TRUE(thread.Join());
    // After Join there is no thread left to suspend.
    EXPECT_FALSE(thread.Suspend()) << "ended";
}

TEST(OsThread, CloseResumesASuspendedThreadAndJoinsIt) {
    Worker worker;
    zOsThread thread;
    const StopOnExit stopper{worker};
    ASSERT_TRUE(thread.Create(&WorkerBody, &worker));
    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(WaitFor([&] { return worker.steps.load() > 0; }));
    ASSERT_TRUE(thread.Suspend());
    worker.stop = true;
    // Close has to resume the suspended worker, or joining it would never end; stop is already
    // set, so the body returns 0.
    thread.Close();
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(thread.GetExitCode(), 0);
}

TEST(OsThread, PrioritySetsTheThreadsNiceValue) {
    // Per these expectations, each priority step down adds 5 to the nice value and each step up
    // subtracts 10, clamped to 19 and -20: -1 gives 5, 2 gives -10, and -15 and 15 hit the ends.
    EXPECT_EQ(zOsThread::NiceValueOf(0), 0);
    EXPECT_EQ(zOsThread::NiceValueOf(-1), 5);
    EXPECT_EQ(zOsThread::NiceValueOf(-2), 10);
    EXPECT_EQ(zOsThread::NiceValueOf(-15), 19);
    EXPECT_EQ(zOsThread::NiceValueOf(2), -10);
    EXPECT_EQ(zOsThread::NiceValueOf(15), -20);

    Worker worker;
    zOsThread thread;
    const StopOnExit stopper{worker};
    EXPECT_FALSE(thread.SetPriority(-1)) << "no thread";
    ASSERT_TRUE(thread.Create(&WorkerBody, &worker));
    const int processNice = getpriority(PRIO_PROCESS, 0);
    // Set before the start: the thread starts with it.
    ASSERT_TRUE(thread.SetPriority(-1));
    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(WaitFor([&] { return worker.steps.load() > 0; }));
    // A process already niced above the target cannot be lowered back without privilege, so the
    // check runs only when the target is reachable.
    if (processNice <= 5) {
        EXPECT_EQ(worker.startNice.load(), 5);
    }
    const long id = worker.systemId.load();
    if (processNice <= 10) {
        ASSERT_TRUE(thread.SetPriority(-2));
        EXPECT_EQ(NiceOf(id), 10);
    }
    ASSERT_TRUE(thread.SetPriority(-15));
    EXPECT_EQ(NiceOf(id), 19);
    // Back up: allowed only with the right to raise a priority.
    const bool raised = thread.SetPriority(0);
    EXPECT_EQ(NiceOf(id), raised ? 0 : 19);
    // The rest of the process is left alone.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), processNice);
    worker.stop = true;
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.SetPriority(0)) << "ended";
}

TEST(OsThread, UsableCoreCountFollowsTheCpuMask) {
    // A thread of its own, so the test's mask is left alone.
    unsigned whole = 0, narrowed = 0, cores = 0;
    std::thread probe([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        if (sched_getaffinity(0, sizeof(mask), &mask) != 0) return;
        // CPU_COUNT of this thread's affinity mask is the count GetUsableCoreCount must report.
        cores = unsigned(CPU_COUNT(&mask));
        whole = GetUsableCoreCount();
        int first = 0;
        while (!CPU_ISSET(first, &mask)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) return;
        narrowed = GetUsableCoreCount();
    });
    probe.join();
    // If either affinity call fails, the lambda returns early and leaves narrowed at 0, so the
    // second check fails.
    EXPECT_EQ(whole, cores);
    EXPECT_EQ(narrowed, 1u);
}

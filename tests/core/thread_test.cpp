/*
 * Tests zThread and zMutex. Create makes a thread that does not run until Resume, and the bool
 * from Run becomes exit code 1 or 0, with -1 meaning Run has not returned. Wait and Close join the
 * thread, and Close also clears the created flag. The derived destructors here call Close so no
 * thread outlives the members it reads. The mutex is checked for re-entry by its owner and for
 * excluding a second thread, and the platform and locale names are checked as fixed strings.
 */
#include "core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/mutex.h"
#include "core/platform_info.h"
#include "tests/support/log_capture.h"

namespace {

class FlagThread : public zThread {
public:
    explicit FlagThread(bool result) : m_result(result) {}
    // Close has to join here, in the derived destructor, before runs and hold are destroyed while
    // Run may still use them.
    ~FlagThread() override { Close(); }

    bool Run() override {
        ++runs;
        while (hold.load()) std::this_thread::yield();
        return m_result;
    }

    std::atomic<int> runs{0};
    std::atomic<bool> hold{false};

private:
    bool m_result;
};

}  // namespace

TEST(Thread, RunResultBecomesTheExitCode) {
    struct Case {
        bool result;
        int exitCode;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        FlagThread thread(c.result);
        ASSERT_TRUE(thread.Create());
        EXPECT_TRUE(thread.IsCreated());
        // Still -1 because the thread has been created but not resumed.
        EXPECT_EQ(thread.GetExitCode(), -1);
        ASSERT_TRUE(thread.Resume());
        thread.Wait();
        EXPECT_EQ(thread.GetExitCode(), c.exitCode);
        EXPECT_EQ(thread.runs.load(), 1);
    }
}

TEST(Thread, CreatedThreadWaitsForResume) {
    FlagThread thread(true);
    ASSERT_TRUE(thread.Create());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Create alone never calls Run: after 20 ms the count is still zero and the thread is not
    // running.
    EXPECT_EQ(thread.runs.load(), 0);
    EXPECT_FALSE(thread.IsRunning());
    thread.Wait();  // never started: returns at once
    ASSERT_TRUE(thread.Resume());
    thread.Wait();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(Thread, EndedThreadStaysCreatedSoCloseJoinsIt) {
    // The thread used to clear its own created flag, so nothing joined it.
    FlagThread thread(true);
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(thread.Resume());
    // The exit code is stored just before the running flag drops: wait for both.
    while (thread.IsRunning() || thread.GetExitCode() < 0) std::this_thread::yield();
    EXPECT_FALSE(thread.IsRunning());
    // The thread ended by itself but still counts as created, so Close has a thread to join.
    EXPECT_TRUE(thread.IsCreated());
    thread.Close();
    EXPECT_FALSE(thread.IsCreated());
}

TEST(Thread, DestructorJoinsAThreadThatEndedOnItsOwn) {
    auto* thread = new FlagThread(false);
    ASSERT_TRUE(thread->Create());
    ASSERT_TRUE(thread->Resume());
    while (thread->IsRunning() || thread->GetExitCode() < 0) std::this_thread::yield();
    delete thread;  // must not terminate the process
}

TEST(Thread, WaitWithoutCreateReturns) {
    FlagThread thread(true);
    thread.Wait();
    thread.Close();
    EXPECT_FALSE(thread.IsCreated());
    // Without Create there is nothing to resume, so Resume reports failure.
    EXPECT_FALSE(thread.Resume());
}

TEST(Thread, SuspendStopsTheRunUntilResume) {
    struct CountingThread : zThread {
        // stop is set first so Run's loop ends; otherwise the join in Close would never return.
        ~CountingThread() override {
            stop = true;
            Close();
        }
        bool Run() override {
            while (!stop.load()) {
                ++steps;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return true;
        }
        std::atomic<long> steps{0};
        std::atomic<bool> stop{false};
    } thread;
    LogCapture capture;
    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(thread.Resume());
    while (thread.steps.load() == 0) std::this_thread::yield();
    // The test relies on Suspend having taken effect when it returns, since the count read just
    // afterwards must stay fixed for 30 ms.
    ASSERT_TRUE(thread.Suspend());
    const long parkedAt = thread.steps.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(thread.steps.load(), parkedAt);
    ASSERT_TRUE(thread.Resume());
    while (thread.steps.load() == parkedAt) std::this_thread::yield();
    thread.stop = true;
    thread.Wait();
    EXPECT_EQ(thread.GetExitCode(), 1);
    // Suspend and Resume leave nothing in the log when they succeed.
    EXPECT_EQ(capture.Text(), "");
}

TEST(Mutex, OwnerMayLockAgain) {
    zMutex mutex;
    zScopedLock outer(mutex);
    {
        // The owning thread locks a second and third time, scoped and explicit, without deadlock;
        // each lock is paired with an unlock.
        zScopedLock inner(mutex);
        mutex.Lock();
        mutex.Unlock();
    }
    SUCCEED();
}

TEST(Mutex, ScopedLockExcludesOtherThreads) {
    zMutex mutex;
    int counter = 0;
    auto worker = [&] {
        for (int i = 0; i < 20000; ++i) {
            zScopedLock lock(mutex);
            ++counter;
        }
    };
    std::thread first(worker);
    std::thread second(worker);
    first.join();
    second.join();
    // 20000 increments per thread; any increment lost to overlapping access would leave the total
    // under 40000.
    EXPECT_EQ(counter, 40000);
}

TEST(PlatformInfo, NamesOfTheOriginalPlayer) {
    EXPECT_STREQ(GetPlatformName(), "Win32");
    EXPECT_STREQ(GetLocaleName(), "EN");
}

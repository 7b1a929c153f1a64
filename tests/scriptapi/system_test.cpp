// System natives: clock, sleep, random numbers, platform, locale, file caching.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/clock.h"
#include "tests/scriptapi/api_fixture.h"
#include "tests/support/steady_ticks.h"

namespace {

using SystemApi = ScriptApiFixture;

u64 g_fakeTicks = 0;
u64 FakeClock() {
    return g_fakeTicks;
}

// Ten thousand ticks per second makes one tick a tenth of a millisecond, which is the unit the
// timing check at the end of this test relies on.
TEST_F(SystemApi, ClockIsInTicksOfATenThousandthOfASecond) {
    const ScriptRow constants[] = {
        {"print(SystemGetClockFrequency())", "10000"},
        {"print(SystemGetClockFrequency() == SystemClockFrequency)", "true"},
    };
    ExpectScripts(constants);

    // From here on SystemGetClock reports whatever g_fakeTicks holds, so exact values can be
    // checked.
    SetClockSource(&FakeClock);
    g_fakeTicks = 123456;
    EXPECT_EQ(Printed("print(SystemGetClock())"), "123456");
    // The engine clock wraps at 32 bits; scripts get the low word.
    g_fakeTicks = (u64(1) << 32) + 7;
    // 4294967296 + 7 keeps only its low 32 bits, which is 7.
    EXPECT_EQ(Printed("print(SystemGetClock())"), "7");
    // The fake source is cleared before the timed part below, because a frozen tick count would
    // make the sleep look as if it took no time.
    SetClockSource(nullptr);

    // Two readings 100 ms apart differ by 1000 and more: the steady clock's
    // tenths of a millisecond, read around them.
    const SteadyTicks outside;
    const std::string printed = Printed("local t = SystemGetClock(); SystemSleep(100); print(SystemGetClock() - t)");
    const u64 outsideTicks = outside.Elapsed();
    const u64 elapsed = std::stoull(printed);
    // 950 ticks is 95 ms, which leaves 5 ms of slack below the 1000 ticks that 100 ms should give.
    EXPECT_GE(elapsed, 950u);
    // The outside reading spans the whole script run, so the script's own difference cannot be
    // larger; the 2 extra ticks absorb rounding at the two reads.
    EXPECT_LE(elapsed, outsideTicks + 2);
}

TEST_F(SystemApi, NegativeSleepReturnsAtOnce) {
    // Read as unsigned, -1 would sleep for 49 days: only a hang is caught.
    const auto start = std::chrono::steady_clock::now();
    // The three calls cover a small negative, a large negative and zero; "awake" shows the script
    // finished after all of them.
    EXPECT_EQ(Printed("SystemSleep(-1); SystemSleep(-2147483647); SystemSleep(0); print(\"awake\")"), "awake");
    // The 60 s limit is loose on purpose: it fails only if a negative value is treated as a very
    // long sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(SystemApi, RandomNumbersFollowTheSeed) {
    // A range of 0 gives 0. With 500 draws in 0..5, all six values show up with overwhelming
    // likelihood, so the table ends with six keys. The same seed replays the same sequence, and
    // seeds 1 and 2 give different first draws.
    const ScriptRow rows[] = {
        {"print(SystemRand(0))", "0"},
        {"local ok = true; for (local i = 0; i < 500; ++i) { local r = SystemRand(6); ok = ok && r >= 0 && r < 6 }"
         "print(ok)",
         "true"},
        {"local seen = {}; for (local i = 0; i < 500; ++i) seen[SystemRand(6)] <- true; print(seen.len())", "6"},
        {"SystemSeedRand(77); local a = [SystemRand(1000), SystemRand(1000), SystemRand(5)];"
         "SystemSeedRand(77); local b = [SystemRand(1000), SystemRand(1000), SystemRand(5)];"
         "print(a[0] == b[0] && a[1] == b[1] && a[2] == b[2])",
         "true"},
        {"SystemSeedRand(1); local a = SystemRand(100000); SystemSeedRand(2); print(a != SystemRand(100000))", "true"},
        // Numbers are read as integers: 6.9 is 6, a seed of 77.5 is 77.
        {"SystemSeedRand(77); local a = SystemRand(6); SystemSeedRand(77.5); print(a == SystemRand(6.9))", "true"},
        {"SystemRand(\"6\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {"SystemRand()", "error: wrong number of parameters"},
    };
    ExpectScripts(rows);
}

TEST_F(SystemApi, PlatformAndLocaleKeepTheirNames) {
    const ScriptRow rows[] = {
        {"print(SystemGetPlatform())", "Win32"},
        {"print(SystemGetLocale())", "EN"},
        {"SystemGetPlatform(1)", "error: wrong number of parameters"},
    };
    ExpectScripts(rows);
}

// The first call loads the file and returns true. A second call on the same name returns false,
// and so do a missing file and an empty one.
TEST_F(SystemApi, CacheFileLoadsAFileOnce) {
    WriteFile("system_cache_probe.txt", "cached bytes");
    WriteFile("system_cache_empty.txt", "");
    const ScriptRow rows[] = {
        {"print(SystemCacheFile(\"system_cache_probe.txt\"))", "true"},
        {"print(SystemCacheFile(\"system_cache_probe.txt\"))", "false"},
        {"print(SystemCacheFile(\"system_cache_missing.txt\"))", "false"},
        {"print(SystemCacheFile(\"system_cache_empty.txt\"))", "false"},
        {"SystemCacheFile(1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
    };
    ExpectScripts(rows);
    // The cached copy answers after the file is gone.
    std::filesystem::remove(Folder() / "system_cache_probe.txt");
    // FileExists still sees the removed file, which shows the lookup is served from the cache.
    EXPECT_EQ(Printed("print(FileExists(\"system_cache_probe.txt\"))"), "true");
}

} // namespace

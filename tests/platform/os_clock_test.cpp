/*
 * Checks the platform clock. OsGetClock is expected to return the low 32 bits of whatever tick
 * source OsSetClockSource installs, and the monotonic ticks again once the source is reset to
 * null. A FakeClock object installs FakeTicks, which reads the global g_fakeTicks, for its scope,
 * so each test sets that global before each OsGetClock call. The last test measures a 30 ms sleep
 * with OsMonotonicTicks and with a steady clock.
 */
#include "platform/os_clock.h"

#include <gtest/gtest.h>

#include "tests/support/steady_ticks.h"

namespace {

std::uint64_t g_fakeTicks = 0;
std::uint64_t FakeTicks() { return g_fakeTicks; }

struct FakeClock {
    FakeClock() { OsSetClockSource(&FakeTicks); }
    // Resetting to null on destruction keeps the fake out of later tests, which read the real
    // clock.
    ~FakeClock() { OsSetClockSource(nullptr); }
};

}  // namespace

TEST(OsClock, ReturnsTheLow32BitsOfTheSource) {
    FakeClock fake;
    struct Case {
        std::uint64_t ticks;
        std::uint32_t clock;
    };
    // 0x100000000 truncates to 0 and 0x100000100 to 0x100: every bit above the low 32 is dropped.
    const Case cases[] = {
        {0, 0},
        {12345, 12345},
        {0xFFFFFFFFull, 0xFFFFFFFFu},
        {0x100000000ull, 0},
        {0x100000100ull, 0x100},
    };
    for (const Case& c : cases) {
        g_fakeTicks = c.ticks;
        EXPECT_EQ(OsGetClock(), c.clock) << c.ticks;
    }
}

TEST(OsClock, WrappedDifferenceIsTheElapsedTime) {
    FakeClock fake;
    g_fakeTicks = 0xFFFFFF00u;
    std::uint32_t start = OsGetClock();
    g_fakeTicks = 0x100000100ull;
    // After truncation the clock goes from 0xFFFFFF00 to 0x00000100, which is 0x100 + 0x100 =
    // 0x200 ticks; unsigned 32-bit subtraction gives that despite the wrap.
    EXPECT_EQ(static_cast<std::uint32_t>(OsGetClock() - start), 0x200u);
}

TEST(OsClock, NullSourceRestoresTheMonotonicClock) {
    {
        FakeClock fake;
        g_fakeTicks = 5;
        EXPECT_EQ(OsGetClock(), 5u);
    }
    std::uint64_t before = OsMonotonicTicks();
    std::uint32_t clock = OsGetClock();
    std::uint64_t after = OsMonotonicTicks();
    // Subtracting the low bits of before keeps the check true across a wrap: the clock read
    // between the two monotonic reads must lie within their span.
    EXPECT_LE(static_cast<std::uint32_t>(clock - static_cast<std::uint32_t>(before)),
              static_cast<std::uint32_t>(after - before));
}

TEST(OsClock, SleepAdvancesTheMonotonicClockInTenthsOfMilliseconds) {
    // outside spans more than the monotonic measurement and inside spans less, so the monotonic
    // elapsed time must lie between them.
    const SteadyTicks outside;
    std::uint64_t before = OsMonotonicTicks();
    const SteadyTicks inside;
    OsSleepMilliseconds(30);
    const std::uint64_t insideTicks = inside.Elapsed();
    std::uint64_t elapsed = OsMonotonicTicks() - before;
    const std::uint64_t outsideTicks = outside.Elapsed();
    EXPECT_GE(elapsed, 290u); // 30 ms = 300 ticks, one tick of rounding
    // The steady clock's tenths of a millisecond, one of rounding at each end.
    EXPECT_GE(elapsed + 2, insideTicks);
    EXPECT_LE(elapsed, outsideTicks + 2);
}

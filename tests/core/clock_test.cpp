/*
 * Tests GetClock and zStopwatch. Once a FakeClock exists, GetClock returns its 64-bit tick count
 * cut to 32 bits, so the difference of two u32 readings stays correct across the wrap. The real
 * clock is bracketed by steady-clock readings taken just outside and just inside the measured
 * span. The stopwatch turns ticks into float milliseconds at ten ticks per millisecond.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include "core/stopwatch.h"
#include "tests/support/fake_clock.h"
#include "tests/support/steady_ticks.h"

TEST(Clock, FakeSourceIsUsedAndWraps) {
    FakeClock clock(0xFFFFFF00u);
    u32 start = GetClock();
    EXPECT_EQ(start, 0xFFFFFF00u);
    clock.Set(0x100000100ull);
    // 0x100000100 cut to 32 bits is 0x100, and the unsigned difference 0x100 - 0xFFFFFF00 wraps to
    // 0x200, the 512 ticks that really passed.
    EXPECT_EQ(GetClock(), 0x100u);
    EXPECT_EQ(GetClock() - start, 0x200u);
}

TEST(Clock, RealClockCountsTenThousandTicksPerSecond) {
    const SteadyTicks outside;
    u32 start = GetClock();
    const SteadyTicks inside;
    SleepMilliseconds(50);
    const u64 insideTicks = inside.Elapsed();
    u32 elapsed = GetClock() - start;
    const u64 outsideTicks = outside.Elapsed();
    // 50 ms is 500 ticks; the bound allows the reading to fall 10 ticks short.
    EXPECT_GE(elapsed, 490u);
    // The steady clock's tenths of a millisecond, one of rounding at each end.
    EXPECT_GE(elapsed + 2, insideTicks);
    EXPECT_LE(elapsed, outsideTicks + 2);
}

TEST(Stopwatch, ElapsedMillisecondsAsFloat) {
    FakeClock clock(100);
    zStopwatch watch;
    EXPECT_FLOAT_EQ(watch.GetElapsedMs(), 0.0f);
    watch.Start();
    EXPECT_TRUE(watch.IsRunning());
    clock.Advance(5);  // half a millisecond is kept
    EXPECT_FLOAT_EQ(watch.GetElapsedMs(), 0.5f);
    clock.Advance(120);
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
    clock.Advance(1000);
    // Only the 125 ticks before Stop count, giving 12.5 ms; the 1000 ticks advanced after Stop are
    // ignored.
    EXPECT_FLOAT_EQ(watch.GetElapsedMs(), 12.5f);
    watch.Stop();  // stopping again keeps the measurement
    EXPECT_FLOAT_EQ(watch.GetElapsedMs(), 12.5f);
}

TEST(Stopwatch, MeasuresAcrossTheClockWrap) {
    FakeClock clock(0xFFFFFFF0u);
    zStopwatch watch;
    watch.Start();
    clock.Advance(0x30);
    watch.Stop();
    // Start at 0xFFFFFFF0 plus 0x30 (48 ticks) crosses zero, and the elapsed time is still 48 / 10
    // = 4.8 ms.
    EXPECT_FLOAT_EQ(watch.GetElapsedMs(), 4.8f);
}

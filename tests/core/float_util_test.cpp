/*
 * Checks the float helpers against small worked examples. These cover tolerance comparisons that
 * include the bound itself, absolute values, and inverse sine and cosine whose input is first
 * clamped to [-1, 1]. They also cover the 2D cross product of three points and the conversion of
 * any double to i32, with both a fits test and a saturating truncation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/float_util.h"

namespace {

TEST(FloatUtil, Comparisons) {
    // The tolerance is inclusive: a difference of exactly 0.5 counts as equal, while 0.6 does not.
    EXPECT_TRUE(NearlyEqual(1.0f, 1.5f, 0.5f));
    EXPECT_FALSE(NearlyEqual(1.0f, 1.6f, 0.5f));
    EXPECT_TRUE(NearlyEqual(-1.0f, -1.0f, 0.0f));
    EXPECT_EQ(MinFloat(2.0f, 1.0f), 1.0f);
    EXPECT_EQ(MinFloat(1.0f, 2.0f), 1.0f);
    EXPECT_TRUE(WithinTolerance(-0.5f, 0.5f));
    EXPECT_TRUE(WithinTolerance(0.5f, 0.5f));
    EXPECT_FALSE(WithinTolerance(0.6f, 0.5f));
    EXPECT_FALSE(WithinTolerance(-0.6f, 0.5f));
}

TEST(FloatUtil, Absolute) {
    EXPECT_EQ(AbsFloat(-2.5f), 2.5f);
    EXPECT_EQ(AbsFloat(3.0f), 3.0f);
    EXPECT_EQ(AbsInt(-7), 7);
    EXPECT_EQ(AbsInt(7), 7);
    // -INT32_MIN has no i32 value, so the result comes back unchanged.
    EXPECT_EQ(AbsInt(INT32_MIN), INT32_MIN); // wraps; no overflow trap
}

TEST(FloatUtil, ClampedInverseTrigonometry) {
    // Inputs past the ends are clamped before the call, so 1.5 gives asin(1) = pi/2 instead of
    // NaN.
    EXPECT_FLOAT_EQ(ClampedAsin(1.5f), std::asin(1.0f));
    EXPECT_FLOAT_EQ(ClampedAsin(-1.0000001f), std::asin(-1.0f));
    EXPECT_FLOAT_EQ(ClampedAsin(0.5f), std::asin(0.5f));
    EXPECT_FLOAT_EQ(ClampedAcos(1.0000001f), 0.0f);
    EXPECT_FLOAT_EQ(ClampedAcos(-3.0f), std::acos(-1.0f));
}

TEST(FloatUtil, Cross2DIsTwiceSignedArea) {
    // The value is (b - a) x (c - a): positive for a counterclockwise turn, negative for
    // clockwise, zero for collinear points. In the last row, (3,0) x (3,4) = 12.
    EXPECT_FLOAT_EQ(Cross2D(0, 0, 1, 0, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(Cross2D(0, 0, 0, 1, 1, 0), -1.0f);
    EXPECT_FLOAT_EQ(Cross2D(0, 0, 1, 1, 2, 2), 0.0f);
    EXPECT_FLOAT_EQ(Cross2D(1, 2, 4, 2, 4, 6), 12.0f);
}

// Truncation goes toward zero, so -2.9 gives -2. A value fits when its truncation lies in i32, so
// 2147483647.9 fits and 2147483648.0 does not. Out-of-range values and infinities saturate to the
// nearer bound, and NaN gives 0.
TEST(FloatUtil, IntegerConversionOfAnyFloat) {
    const struct {
        double value;
        bool fits;
        i32 saturated;
    } rows[] = {
        {0.0, true, 0},
        {-2.9, true, -2},
        {2147483647.9, true, INT32_MAX},
        {2147483648.0, false, INT32_MAX},
        {-2147483648.9, true, INT32_MIN},
        {-2147483649.0, false, INT32_MIN},
        {1e30, false, INT32_MAX},
        {-1e30, false, INT32_MIN},
        {double(INFINITY), false, INT32_MAX},
        {-double(INFINITY), false, INT32_MIN},
        {double(NAN), false, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FitsInt32(row.value), row.fits) << row.value;
        EXPECT_EQ(SaturatingTruncate(row.value), row.saturated) << row.value;
    }
}

} // namespace

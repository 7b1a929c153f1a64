/*
 * Scalar helpers for the maths code; the f64-to-i32 conversions compare before casting, so NaN and
 * out-of-range values never reach the cast.
 */
#include "core/float_util.h"

#include <cmath>
#include <cstdint>

bool NearlyEqual(f32 a, f32 b, f32 tolerance) {
    return AbsFloat(b - a) <= tolerance;
}

i32 AbsInt(i32 value) {
    if (value >= 0) return value;
    // Negating through u32 wraps instead of overflowing, so INT32_MIN comes back unchanged.
    return static_cast<i32>(0u - static_cast<u32>(value));
}

f32 MinFloat(f32 a, f32 b) {
    return b <= a ? b : a;
}

bool WithinTolerance(f32 value, f32 tolerance) {
    return -tolerance <= value && value <= tolerance;
}

bool FitsInt32(f64 value) {
    // -2147483649.0 admits values that truncate to INT32_MIN; NaN fails both comparisons.
    return value > -2147483649.0 && value < 2147483648.0;
}

i32 SaturatingTruncate(f64 value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<i32>(value);
}

f32 ClampedAsin(f32 value) {
    if (value < -1.0f) value = -1.0f;
    if (value > 1.0f) value = 1.0f;
    return std::asin(value);
}

f32 ClampedAcos(f32 value) {
    if (value < -1.0f) value = -1.0f;
    if (value > 1.0f) value = 1.0f;
    return std::acos(value);
}

f32 Cross2D(f32 ax, f32 ay, f32 bx, f32 by, f32 cx, f32 cy) {
    return (ax - bx) * (by - cy) - (bx - cx) * (ay - by);
}

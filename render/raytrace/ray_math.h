// Small vector helpers of the ray code: components by unsigned axis number,
// directions and normals carried by a matrix without its translation, and
// the slab test the walks start with.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bounds.h"
#include "core/matrix.h"
#include "core/types.h"
#include "core/vector.h"

inline f32 RayAxis(const zVector& v, u32 axis) {
    return GetVectorAxis(v, int(axis));
}

inline void SetRayAxis(zVector& v, u32 axis, f32 value) {
    SetVectorAxis(v, int(axis), value);
}

// The direction through the matrix's rotation and scale (w = 1).
inline zVector RayDirection(const zVector& d, const zMatrix4& m) {
    const f32* e = m.e;
    return zVector(e[0] * d.x + e[1] * d.y + e[2] * d.z, e[4] * d.x + e[5] * d.y + e[6] * d.z,
                   e[8] * d.x + e[9] * d.y + e[10] * d.z);
}

// A normal through the matrix whose inverse is given: the inverse
// transpose, so that scaled and sheared items keep normals perpendicular.
inline zVector RayNormal(const zVector& n, const zMatrix4& inverse) {
    const f32* e = inverse.e;
    return zVector(e[0] * n.x + e[4] * n.y + e[8] * n.z, e[1] * n.x + e[5] * n.y + e[9] * n.z,
                   e[2] * n.x + e[6] * n.y + e[10] * n.z);
}

// zMinMax::IntersectRayRange of the box (boxMin, boxMax): the same answer and,
// when the ray enters, the same bits of tEnter and tExit, without a branch per
// axis. The divisions run side by side; the axes still fold in order, as the
// first of two equal bounds (0 and -0) is the one kept.
inline bool RayBoxRange(const zVector& boxMin, const zVector& boxMax, const zVector& origin,
                        const zVector& direction, f32& tEnter, f32& tExit) {
#if defined(__SSE2__)
    const __m128 o = _mm_loadu_ps(&origin.x), d = _mm_loadu_ps(&direction.x);
    const __m128 lo = _mm_loadu_ps(&boxMin.x), hi = _mm_loadu_ps(&boxMax.x);
    // An axis the ray runs along (a NaN step is not one) only asks whether
    // the origin lies within the slab.
    const __m128 flat =
        _mm_cmple_ps(_mm_and_ps(d, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))), _mm_set1_ps(1e-6f));
    const __m128 outside = _mm_or_ps(_mm_cmplt_ps(o, lo), _mm_cmpgt_ps(o, hi));
    if (_mm_movemask_ps(_mm_and_ps(flat, outside)) & 7) return false;
    const __m128 t1 = _mm_div_ps(_mm_sub_ps(lo, o), d), t2 = _mm_div_ps(_mm_sub_ps(hi, o), d);
    // The pair in order (kept as is when either is NaN); a flat axis gives
    // the starting bounds, which change nothing.
    const __m128 enter = _mm_andnot_ps(flat, _mm_min_ps(t2, t1));
    const __m128 exit =
        _mm_or_ps(_mm_andnot_ps(flat, _mm_max_ps(t1, t2)), _mm_and_ps(flat, _mm_set1_ps(3.4028235e38f)));
    // A bound replaces the running one only when beyond it, as max(a, b) and
    // min(a, b) keep b on a tie or a NaN.
    __m128 near = _mm_max_ss(enter, _mm_setzero_ps());
    __m128 far = _mm_min_ss(exit, _mm_set1_ps(3.4028235e38f));
    near = _mm_max_ss(_mm_shuffle_ps(enter, enter, 1), near);
    far = _mm_min_ss(_mm_shuffle_ps(exit, exit, 1), far);
    near = _mm_max_ss(_mm_shuffle_ps(enter, enter, 2), near);
    far = _mm_min_ss(_mm_shuffle_ps(exit, exit, 2), far);
    tEnter = _mm_cvtss_f32(near);
    tExit = _mm_cvtss_f32(far);
    return !(tEnter > tExit);
#else
    return zMinMax(boxMin, boxMax).IntersectRayRange(origin, direction, tEnter, tExit);
#endif
}

// The radix-4 butterflies of the power-of-two passes, forward and inverse,
// on values in registers and between values and the four quarters of a
// block in memory.
#pragma once

#include "longarith/kernels/twiddles.h"

namespace DRMPI_TARGET {

// Forward radix-4 butterfly on a[0..3] (re, im) with the twiddles w: the
// four outputs in y[0..3], quarter order. a and y may be the same arrays.
template <class V>
SIMD_INLINE void butterfly4_values(const V* ar, const V* ai, const TwiddlesOf<V>& w, V* yr, V* yi)
{
    const V b0r = ar[0] + ar[2], b0i = ai[0] + ai[2];
    const V b1r = ar[0] - ar[2], b1i = ai[0] - ai[2];
    const V b2r = ar[1] + ar[3], b2i = ai[1] + ai[3];
    const V b3r = ar[1] - ar[3], b3i = ai[1] - ai[3];
    yr[0] = b0r + b2r;
    yi[0] = b0i + b2i;
    complex_mul(b0r - b2r, b0i - b2i, w.w2r, w.w2i, &yr[1], &yi[1]);
    complex_mul(b1r + b3i, b1i - b3r, w.w1r, w.w1i, &yr[2], &yi[2]);   // b1 - i b3
    complex_mul(b1r - b3i, b1i + b3r, w.w3r, w.w3i, &yr[3], &yi[3]);   // b1 + i b3
}

// Inverse radix-4 butterfly of y[0..3] (quarter order): twiddles conjugated,
// no scaling. Results in ar[t] (re) and ai[t] (im), quarter order; they may
// be the arrays of y.
template <class V>
SIMD_INLINE void butterfly4_inverse_values(const V* yr, const V* yi, const TwiddlesOf<V>& w, V* ar, V* ai)
{
    const V y0r = yr[0], y0i = yi[0];
    V u1r, u1i, u2r, u2i, u3r, u3i;
    complex_mul_conj(yr[1], yi[1], w.w2r, w.w2i, &u1r, &u1i);
    complex_mul_conj(yr[2], yi[2], w.w1r, w.w1i, &u2r, &u2i);
    complex_mul_conj(yr[3], yi[3], w.w3r, w.w3i, &u3r, &u3i);
    const V c0r = y0r + u1r, c0i = y0i + u1i;
    const V c2r = y0r - u1r, c2i = y0i - u1i;
    const V c1r = u2r + u3r, c1i = u2i + u3i;
    const V c3r = u3i - u2i, c3i = u2r - u3r;   // i (u2 - u3)
    ar[0] = c0r + c1r;
    ai[0] = c0i + c1i;
    ar[2] = c0r - c1r;
    ai[2] = c0i - c1i;
    ar[1] = c2r + c3r;
    ai[1] = c2i + c3i;
    ar[3] = c2r - c3r;
    ai[3] = c2i - c3i;
}

// The forward butterfly, the results to the four quarters at re/im + j + t q.
SIMD_INLINE void butterfly4(const vd* ar, const vd* ai, const Twiddles& w, double* re, double* im, int j, int q)
{
    vd yr[4], yi[4];
    butterfly4_values(ar, ai, w, yr, yi);
    for (int k = 0; k < 4; ++k) {
        store(re + j + k * q, yr[k]);
        store(im + j + k * q, yi[k]);
    }
}

// The inverse butterfly on the four quarters at re/im + j + t q.
SIMD_INLINE void butterfly4_inverse(const double* re, const double* im, int j, int q, const Twiddles& w, vd* ar,
                                    vd* ai)
{
    vd yr[4], yi[4];
    for (int k = 0; k < 4; ++k) {
        yr[k] = load(re + j + k * q);
        yi[k] = load(im + j + k * q);
    }
    butterfly4_inverse_values(yr, yi, w, ar, ai);
}

}  // namespace DRMPI_TARGET

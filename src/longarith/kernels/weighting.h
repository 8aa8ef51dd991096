// The two ends of a transform, as the first and last passes of every kind of
// length share them: the first forward pass reads the operand's words and
// applies the weights on the way; the last inverse pass applies the
// conjugate weights, rounds the coefficients and stores them (apart from the
// spectrum, added to what is there, or in place, where the groups go by
// mirrored pairs).
#pragma once

#include "longarith/kernels/twiddles.h"

namespace DRMPI_TARGET {

// Words of weight R^j .. R^(j+7) of a (len words, units last), zero from
// weight R^len on: lane i holds a[len - 1 - j - i].
SIMD_INLINE vd load_words(const double* a, int len, int j)
{
    if (j + kLanes <= len) return simd::reverse(load(a + len - kLanes - j));
    if (j >= len) return broadcast(0.0);   // most of a short operand's positions: no trip through memory
    vd v = broadcast(0.0);
    for (int i = 0; j + i < len; ++i) simd::set_lane(&v, i, a[len - 1 - j - i]);
    return v;
}

// The words of weight R^k .. R^(k+7) times their weights wr + i wi; when the
// operand wraps, those of weight R^(k+m) join them as imaginary parts.
template <bool kWrapped>
SIMD_INLINE void weighted_words(const double* a, int len, int k, int m, vd wr, vd wi, vd* xr, vd* xi)
{
    const vd x = load_words(a, len, k);
    if (kWrapped) {
        complex_mul(x, load_words(a, len, k + m), wr, wi, xr, xi);
    } else {
        *xr = x * wr;
        *xi = x * wi;
    }
}

// The weight of position j + t q: that of j (c + i s) times the turn t.
SIMD_INLINE void turned(vd c, vd s, double tr, double ti, vd* wr, vd* wi)
{
    complex_mul(c, s, broadcast(tr), broadcast(ti), wr, wi);
}

// Rounds half up: floor(x + 0.5).
SIMD_INLINE vd round_half_up(vd x) { return simd::floor(x + 0.5); }

// Stores the rounded coefficients c_k .. c_(k+7) (lane i: c_(k+i), x its
// unrounded value) at out[count - 1 - k - i], or adds them to what is there;
// those of index count or more have no place and count by their distance
// from zero. Returns err with their distances from the whole numbers folded
// in.
template <bool kAdd>
SIMD_INLINE vd store_coefficients(double* out, int count, int k, vd x, vd err, vd* big)
{
    if (k >= count) return simd::vmax(err, simd::vabs(x));
    const vd r = round_half_up(x);
    if (k + kLanes <= count) {
        double* at = out + count - kLanes - k;
        store(at, kAdd ? load(at) + simd::reverse(r) : simd::reverse(r));
        *big = simd::vmax(*big, simd::vabs(r));
        return simd::vmax(err, simd::vabs(r - x));
    }
    vd distance = simd::vabs(x);
    for (int i = 0; i < kLanes && k + i < count; ++i) {
        double* at = out + count - 1 - k - i;
        *at = kAdd ? *at + simd::lane(r, i) : simd::lane(r, i);
        simd::set_lane(&distance, i, simd::lane(simd::vabs(r - x), i));
    }
    *big = simd::vmax(*big, simd::vabs(r));   // lanes past count: only a bound the larger
    return simd::vmax(err, distance);
}

// The last inverse pass stores position k of every group: a + i b times the
// conjugate weight c - i s, scaled, is c_k + i c_(k+m). The weight of
// position j + t q is that of j, (cj + i sj) already scaled, times the turn t.
struct LastPass {
    double* out;
    int count;
    int m;
    vd err;
    vd big;   // the largest magnitude of a coefficient stored
};

template <bool kAdd>
SIMD_INLINE void store_position(LastPass* pass, int k, vd a, vd b, vd cj, vd sj, double tr, double ti)
{
    vd c, s;
    complex_mul(cj, sj, broadcast(tr), broadcast(ti), &c, &s);
    pass->err = store_coefficients<kAdd>(pass->out, pass->count, k, a * c + b * s, pass->err, &pass->big);
    pass->err = store_coefficients<kAdd>(pass->out, pass->count, k + pass->m, b * c - a * s, pass->err, &pass->big);
}

// The groups j = 0, 8, .., q - 8 of a last inverse pass in place, its words
// ending where the spectrum ends: group(j, from_re, from_im, stride) reads
// the positions j + t q (t < kRadix) of group j at from_re/from_im + t stride
// and stores its coefficients. The coefficient of index x goes to
// spectrum[2m - 1 - x], so group j stores exactly where group q - 8 - j
// reads, in every part t, re and im, and the other way round: the mirror's
// positions are copied aside first, then group j runs on the spectrum and
// the mirror on the copy. A group that is its own mirror (no length has one:
// q / 8 is even) reads all its positions before it stores. The groups are
// those of the pass apart, in another order: err and big, lane by lane the
// largest of the same values, come out the same.
template <int kRadix, class F>
SIMD_INLINE void mirrored_groups(const double* re, const double* im, int q, F group)
{
    alignas(64) double saved_re[kRadix * kLanes], saved_im[kRadix * kLanes];
    for (int j = 0, mirror = q - kLanes; j <= mirror; j += kLanes, mirror -= kLanes) {
        if (mirror == j) {
            group(j, re + j, im + j, q);
            break;
        }
        for (int t = 0; t < kRadix; ++t) {
            store(saved_re + t * kLanes, load(re + mirror + t * q));
            store(saved_im + t * kLanes, load(im + mirror + t * q));
        }
        group(j, re + j, im + j, q);
        group(mirror, saved_re, saved_im, kLanes);
    }
}

}  // namespace DRMPI_TARGET

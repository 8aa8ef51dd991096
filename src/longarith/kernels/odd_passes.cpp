// The lengths m = r q, r = 3 or 5, compiled once per target (see
// kernels.h): the radix-3 and radix-5 butterflies, and the passes that take
// them, the first forward pass over the operand's words with their weights
// and the last inverse pass that rounds and stores the coefficients
// (weighting.h). Between them, each of the r parts of length q is a
// power-of-two transform of its own.
#include "longarith/kernels/fft_passes.h"
#include "longarith/kernels/twiddles.h"
#include "longarith/kernels/weighting.h"

namespace DRMPI_TARGET {
namespace {

const double kSqrt3Half = 0.86602540378443864676;
// cos and sin of 2 pi / 5 and 4 pi / 5, correctly rounded.
const double kCos1Fifth = 0x1.3c6ef372fe950p-2;
const double kCos2Fifths = -0x1.9e3779b97f4a8p-1;
const double kSin1Fifth = 0x1.e6f0e134454ffp-1;
const double kSin2Fifths = 0x1.2cf2304755a5ep-1;

// The radix-3 transform of x[0..2] with exp(-2 pi i / 3) (sign -1) or its
// conjugate (sign +1), into y[0..2]: the sum s and difference d of x1 and
// x2, u = x0 - s / 2, and outputs 1 and 2 u -+ i c d.
template <int kSign>
SIMD_INLINE void butterfly3_values(const vd* xr, const vd* xi, vd* yr, vd* yi)
{
    const vd half = broadcast(0.5), c3 = broadcast(kSqrt3Half);
    const vd sr = xr[1] + xr[2], si = xi[1] + xi[2];
    const vd dr = xr[1] - xr[2], di = xi[1] - xi[2];
    yr[0] = xr[0] + sr;
    yi[0] = xi[0] + si;
    const vd ur = xr[0] - half * sr, ui = xi[0] - half * si;
    const vd mr = ur + c3 * di, mi = ui - c3 * dr;   // u - i c d
    const vd pr = ur - c3 * di, pi = ui + c3 * dr;   // u + i c d
    yr[1] = kSign < 0 ? mr : pr;
    yi[1] = kSign < 0 ? mi : pi;
    yr[2] = kSign < 0 ? pr : mr;
    yi[2] = kSign < 0 ? pi : mi;
}

// The radix-5 transform of x[0..4] with exp(-2 pi i / 5) (sign -1) or its
// conjugate (sign +1), into y[0..4]: the sums and differences of the outer
// and inner pairs, the cosines on the sums and the sines on the differences.
template <int kSign>
SIMD_INLINE void butterfly5_values(const vd* xr, const vd* xi, vd* yr, vd* yi)
{
    const vd c1 = broadcast(kCos1Fifth), c2 = broadcast(kCos2Fifths);
    const vd n1 = broadcast(kSin1Fifth), n2 = broadcast(kSin2Fifths);
    const vd s1r = xr[1] + xr[4], s1i = xi[1] + xi[4], d1r = xr[1] - xr[4], d1i = xi[1] - xi[4];
    const vd s2r = xr[2] + xr[3], s2i = xi[2] + xi[3], d2r = xr[2] - xr[3], d2i = xi[2] - xi[3];
    yr[0] = xr[0] + s1r + s2r;
    yi[0] = xi[0] + s1i + s2i;
    const vd a1r = xr[0] + c1 * s1r + c2 * s2r, a1i = xi[0] + c1 * s1i + c2 * s2i;
    const vd a2r = xr[0] + c2 * s1r + c1 * s2r, a2i = xi[0] + c2 * s1i + c1 * s2i;
    const vd b1r = n1 * d1r + n2 * d2r, b1i = n1 * d1i + n2 * d2i;
    const vd b2r = n2 * d1r - n1 * d2r, b2i = n2 * d1i - n1 * d2i;
    // Output 1 is a1 - i b1 for the sign -1, a1 + i b1 for +1; 4 the other
    // one; 2 and 3 alike with a2 and b2.
    if (kSign < 0) {
        yr[1] = a1r + b1i; yi[1] = a1i - b1r;
        yr[4] = a1r - b1i; yi[4] = a1i + b1r;
        yr[2] = a2r + b2i; yi[2] = a2i - b2r;
        yr[3] = a2r - b2i; yi[3] = a2i + b2r;
    } else {
        yr[1] = a1r - b1i; yi[1] = a1i + b1r;
        yr[4] = a1r + b1i; yi[4] = a1i - b1r;
        yr[2] = a2r - b2i; yi[2] = a2i + b2r;
        yr[3] = a2r + b2i; yi[3] = a2i - b2r;
    }
}

// The lengths m = r q, r = 3 or 5: their tables, and the radix-r transform.
template <int kRadix>
SIMD_INLINE const FftRoots& odd_twiddles(const FftTables& t, int q)
{
    return kRadix == 3 ? t.twiddle3_roots[log2_of(q)] : t.twiddle5_roots[log2_of(q)];
}

template <int kRadix>
SIMD_INLINE const FftRoots& odd_weights(const FftTables& t, int q)
{
    return kRadix == 3 ? t.weight3_roots[log2_of(q)] : t.weight5_roots[log2_of(q)];
}

// Re (part 0) or Im (part 1) of exp(i pi k / (2r)).
template <int kRadix>
SIMD_INLINE double odd_turn(const FftTables& t, int part, int k)
{
    return kRadix == 3 ? t.sixth_turn[part][k] : t.tenth_turn[part][k];
}

template <int kRadix, int kSign>
SIMD_INLINE void odd_butterfly(const vd* xr, const vd* xi, vd* yr, vd* yi)
{
    if constexpr (kRadix == 3) {
        butterfly3_values<kSign>(xr, xi, yr, yi);
    } else {
        butterfly5_values<kSign>(xr, xi, yr, yi);
    }
}

// w^j, ..., w^((r-1) j) into w[1..r-1] from w^j: each power the product of
// two lower ones, w^(k/2 j) and w^((k - k/2) j).
template <int kRadix>
SIMD_INLINE void odd_twiddles_at(const FftRoots& r, int j, vd* wr, vd* wi)
{
    roots_at(r, j, &wr[1], &wi[1]);
    for (int k = 2; k < kRadix; ++k) complex_mul(wr[k / 2], wi[k / 2], wr[k - k / 2], wi[k - k / 2], &wr[k], &wi[k]);
}

// The first pass of a length m = r q: the weights, as in dif4_first (a
// position j + t q has the weight of j times exp(i pi t / (2r))), and a
// radix-r butterfly whose outputs t take the twiddles w^tj; part t goes to
// positions t q .. t q + q - 1, for a transform of length q of its own.
template <int kRadix, bool kWrapped>
void first_pass(const FftTables& t, const double* a, int len, double* re, double* im, int q)
{
    const int m = kRadix * q;
    const FftRoots& twiddles = odd_twiddles<kRadix>(t, q);
    const FftRoots& weights = odd_weights<kRadix>(t, q);
    for (int j = 0; j < q; j += kLanes) {
        vd c, s;
        roots_at(weights, j, &c, &s);
        vd xr[kRadix], xi[kRadix];
        for (int k = 0; k < kRadix; ++k) {
            vd wr, wi;
            turned(c, s, odd_turn<kRadix>(t, 0, k), odd_turn<kRadix>(t, 1, k), &wr, &wi);
            weighted_words<kWrapped>(a, len, j + k * q, m, wr, wi, &xr[k], &xi[k]);
        }
        vd yr[kRadix], yi[kRadix], wr[kRadix], wi[kRadix];
        odd_butterfly<kRadix, -1>(xr, xi, yr, yi);
        odd_twiddles_at<kRadix>(twiddles, j, wr, wi);
        store(re + j, yr[0]);
        store(im + j, yi[0]);
        for (int k = 1; k < kRadix; ++k) {
            vd zr, zi;
            complex_mul(yr[k], yi[k], wr[k], wi[k], &zr, &zi);
            store(re + j + k * q, zr);
            store(im + j + k * q, zi);
        }
    }
}

// The last pass of a length m = r q: the radix-r butterflies with conjugate
// twiddles, the conjugate weights and 1/m; with kInPlace, out ending where
// the spectrum ends.
template <int kRadix, bool kAdd, bool kInPlace>
double last_pass(const FftTables& t, double* re, double* im, double* out, int count, int q, double* largest)
{
    const int m = kRadix * q;
    const FftRoots& twiddles = odd_twiddles<kRadix>(t, q);
    const FftRoots& weights = odd_weights<kRadix>(t, q);
    const vd scale = broadcast(1.0 / m);
    LastPass pass{out, count, m, broadcast(0.0), broadcast(0.0)};
    if constexpr (kInPlace) {
        // The loop below, each group read from where mirrored_groups has it.
        // (Written twice: with one body for both passes, here and in
        // weighted_passes.cpp, GCC allocates the registers of the loops
        // otherwise, and the transforms in place ran 1-3% slower, with AVX2
        // at the powers of two and with AVX-512 at the lengths 5q.)
        const auto group = [&](int j, const double* from_re, const double* from_im, int stride)
                               __attribute__((always_inline)) {
            vd wr[kRadix], wi[kRadix], zr[kRadix], zi[kRadix], xr[kRadix], xi[kRadix];
            odd_twiddles_at<kRadix>(twiddles, j, wr, wi);
            zr[0] = load(from_re);
            zi[0] = load(from_im);
            for (int k = 1; k < kRadix; ++k)
                complex_mul_conj(load(from_re + k * stride), load(from_im + k * stride), wr[k], wi[k], &zr[k], &zi[k]);
            odd_butterfly<kRadix, +1>(zr, zi, xr, xi);
            vd cj, sj;
            roots_at(weights, j, &cj, &sj);
            cj = cj * scale;
            sj = sj * scale;
            for (int k = 0; k < kRadix; ++k)
                store_position<kAdd>(&pass, j + k * q, xr[k], xi[k], cj, sj, odd_turn<kRadix>(t, 0, k),
                                     odd_turn<kRadix>(t, 1, k));
        };
        mirrored_groups<kRadix>(re, im, q, group);
    } else {
        for (int j = 0; j < q; j += kLanes) {
            vd wr[kRadix], wi[kRadix], zr[kRadix], zi[kRadix], xr[kRadix], xi[kRadix];
            odd_twiddles_at<kRadix>(twiddles, j, wr, wi);
            zr[0] = load(re + j);
            zi[0] = load(im + j);
            for (int k = 1; k < kRadix; ++k)
                complex_mul_conj(load(re + j + k * q), load(im + j + k * q), wr[k], wi[k], &zr[k], &zi[k]);
            odd_butterfly<kRadix, +1>(zr, zi, xr, xi);
            vd cj, sj;
            roots_at(weights, j, &cj, &sj);
            cj = cj * scale;
            sj = sj * scale;
            for (int k = 0; k < kRadix; ++k)
                store_position<kAdd>(&pass, j + k * q, xr[k], xi[k], cj, sj, odd_turn<kRadix>(t, 0, k),
                                     odd_turn<kRadix>(t, 1, k));
        }
    }
    *largest = simd::hmax(pass.big);
    return simd::hmax(pass.err);
}

}  // namespace

template <int kRadix>
void dif_odd_first(const FftTables& t, const double* a, int len, double* re, double* im, int q)
{
    if (len > kRadix * q) {
        first_pass<kRadix, true>(t, a, len, re, im, q);
    } else {
        first_pass<kRadix, false>(t, a, len, re, im, q);
    }
}

template <int kRadix>
double dit_odd_last(const FftTables& t, double* re, double* im, double* out, int count, int q, Store store,
                    double* largest)
{
    switch (store) {
    case Store::kAdd: return last_pass<kRadix, true, false>(t, re, im, out, count, q, largest);
    case Store::kInPlace: return last_pass<kRadix, false, true>(t, re, im, out, count, q, largest);
    default: return last_pass<kRadix, false, false>(t, re, im, out, count, q, largest);
    }
}

template void dif_odd_first<3>(const FftTables&, const double*, int, double*, double*, int);
template void dif_odd_first<5>(const FftTables&, const double*, int, double*, double*, int);
template double dit_odd_last<3>(const FftTables&, double*, double*, double*, int, int, Store, double*);
template double dit_odd_last<5>(const FftTables&, double*, double*, double*, int, int, Store, double*);

}  // namespace DRMPI_TARGET

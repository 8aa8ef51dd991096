// The complex products of the transforms' passes, and their twiddles and
// weights as they get them (fft_tables.h): passes of blocks up to kFftBlock
// read whole twiddle tables; longer passes, the weights and the radix-3 and
// radix-5 twiddles are made as they are used from two small tables (root =
// coarse times fine, and w^2 = w w, w^3 = w^2 w), which keeps the tables of
// the longest transforms in a few kilobytes. The functions only read the
// tables.
#pragma once

#include "longarith/fft_tables.h"
#include "longarith/kernels/entries.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {

using simd::broadcast;
using simd::kLanes;
using simd::load;
using simd::store;
using simd::vd;

// The radix-4 passes of whole tables and the 8-point tiles go register by
// register where a register holds less than a vector (AVX, SSE2, NEON):
// every lane of a vector goes through the same operations on its own, and a
// register's worth of lanes at a time keeps the working set in registers
// instead of spilling it to the stack. (With one register per vector, the
// loops over the parts are single trips.)
using simd::kParts;
using simd::kWidth;
using simd::reg;

constexpr int kBlock = kFftBlock;   // passes below this length run block by block

// a + i b times c + i d.
template <class V>
SIMD_INLINE void complex_mul(V a, V b, V c, V d, V* re, V* im)
{
    *re = a * c - b * d;
    *im = a * d + b * c;
}

// a + i b times the conjugate of c + i d.
template <class V>
SIMD_INLINE void complex_mul_conj(V a, V b, V c, V d, V* re, V* im)
{
    *re = a * c + b * d;
    *im = b * c - a * d;
}

// The radix-4 twiddles w^j, w^2j, w^3j of eight lanes j..j+7 (or of the
// lanes of one register of them).
template <class V>
struct TwiddlesOf {
    V w1r, w1i, w2r, w2i, w3r, w3i;
};
using Twiddles = TwiddlesOf<vd>;

SIMD_INLINE reg load_reg(const double* p) { return *reinterpret_cast<const simd::reg_unaligned*>(p); }
SIMD_INLINE void store_reg(double* p, reg x) { *reinterpret_cast<simd::reg_unaligned*>(p) = x; }

// Part p (lanes p kWidth and on) of the twiddles of the group at tw, in a
// whole table.
SIMD_INLINE TwiddlesOf<reg> twiddles_part(const double* tw, int p)
{
    const double* at = tw + p * kWidth;
    return {load_reg(at), load_reg(at + 8), load_reg(at + 16), load_reg(at + 24), load_reg(at + 32), load_reg(at + 40)};
}

// From a whole table: the group at tw.
SIMD_INLINE Twiddles twiddles_loaded(const double* tw)
{
    return {load(tw), load(tw + 8), load(tw + 16), load(tw + 24), load(tw + 32), load(tw + 40)};
}

// exp(2 pi i sign k / M) for the eight k = j..j+7 (j a multiple of eight):
// coarse(j / 64) times fine(j % 64 ..).
SIMD_INLINE void roots_at(const FftRoots& r, int j, vd* re, vd* im)
{
    const double* c = r.coarse + 2 * (j >> 6);
    const double* f = r.fine + 2 * (j & 63);
    complex_mul(broadcast(c[0]), broadcast(c[1]), load(f), load(f + 8), re, im);
}

// From the two small tables: w^j, then its square and cube.
SIMD_INLINE Twiddles twiddles_made(const FftRoots& r, int j)
{
    Twiddles w;
    roots_at(r, j, &w.w1r, &w.w1i);
    complex_mul(w.w1r, w.w1i, w.w1r, w.w1i, &w.w2r, &w.w2i);
    complex_mul(w.w2r, w.w2i, w.w1r, w.w1i, &w.w3r, &w.w3i);
    return w;
}

// Calls f(j, twiddles) for the groups j = 0, 8, .. of the radix-4 pass of
// block length s, with the twiddles from the whole table or made.
template <class F>
SIMD_INLINE void each_group(const FftTables& t, int s, F f)
{
    if (s <= kBlock) {
        const double* tw = fft_twiddles_of(t, s);
        for (int j = 0; j < s / 4; j += kLanes) f(j, twiddles_loaded(tw + 6 * j));
    } else {
        const FftRoots& r = t.twiddle_roots[log2_of(s)];
        for (int j = 0; j < s / 4; j += kLanes) f(j, twiddles_made(r, j));
    }
}

// The same twiddles for the one group j.
SIMD_INLINE Twiddles twiddles_of_group(const FftTables& t, int s, int j)
{
    if (s <= kBlock) return twiddles_loaded(fft_twiddles_of(t, s) + 6 * j);
    return twiddles_made(t.twiddle_roots[log2_of(s)], j);
}

}  // namespace DRMPI_TARGET

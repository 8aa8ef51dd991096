// The transforms of fft.h, compiled once per target (see kernels.h).
//
// The forward transform is a decimation in frequency: radix-4 passes from the
// full length down to blocks of 32 or 64, a radix-2 pass on blocks of 16 when
// the length needs it, and last 8-point transforms done eight at a time on an
// 8x8 transposed tile. Its output order is a fixed permutation that only the
// inverse, which runs the same steps backwards, has to know. Lengths above
// kBlock are split depth-first so that the inner passes run in cache. A
// length 3q starts with a radix-3 pass over its thirds, then transforms each
// third as a power-of-two length.
//
// The first forward pass reads the operand's words and applies the weights
// on the way; the last inverse pass applies the conjugate weights, rounds and
// stores the coefficients.
//
// Twiddles and weights (fft_tables.h): passes of blocks up to kFftBlock read
// whole twiddle tables; longer passes, the weights and the radix-3 twiddles
// are made as they are used from two small tables (root = coarse times fine,
// and w^2 = w w, w^3 = w^2 w), which keeps the tables of the longest
// transforms in a few kilobytes.
#include "longarith/fft_tables.h"
#include "longarith/kernels/entries.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {
namespace {

using simd::broadcast;
using simd::kLanes;
using simd::load;
using simd::store;
using simd::vd;

constexpr int kBlock = kFftBlock;   // passes below this length run block by block
const double kHalfSqrt2 = 0.70710678118654752440;
const double kSqrt3Half = 0.86602540378443864676;
// cos and sin of 2 pi / 5 and 4 pi / 5, correctly rounded.
const double kCos1Fifth = 0x1.3c6ef372fe950p-2;
const double kCos2Fifths = -0x1.9e3779b97f4a8p-1;
const double kSin1Fifth = 0x1.e6f0e134454ffp-1;
const double kSin2Fifths = 0x1.2cf2304755a5ep-1;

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

// The radix-4 passes of whole tables and the 8-point tiles go register by
// register where a register holds less than a vector (AVX, SSE2, NEON):
// every lane of a vector goes through the same operations on its own, and a
// register's worth of lanes at a time keeps the working set in registers
// instead of spilling it to the stack. (With one register per vector, the
// loops over the parts are single trips.)
using simd::kParts;
using simd::kWidth;
using simd::reg;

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

// A radix-4 pass (dif4, or with kInverse dit4) of block length s <= kBlock,
// its twiddles from the whole table, register by register.
template <bool kInverse>
void table_pass4(const FftTables& t, double* re, double* im, int s)
{
    const int q = s / 4;
    const double* tw = fft_twiddles_of(t, s);
    for (int j = 0; j < q; j += kLanes) {
        for (int p = 0; p < kParts; ++p) {
            const int at = j + p * kWidth;
            reg xr[4], xi[4];
            for (int k = 0; k < 4; ++k) {
                xr[k] = load_reg(re + at + k * q);
                xi[k] = load_reg(im + at + k * q);
            }
            if constexpr (kInverse) {
                butterfly4_inverse_values(xr, xi, twiddles_part(tw + 6 * j, p), xr, xi);
            } else {
                butterfly4_values(xr, xi, twiddles_part(tw + 6 * j, p), xr, xi);
            }
            for (int k = 0; k < 4; ++k) {
                store_reg(re + at + k * q, xr[k]);
                store_reg(im + at + k * q, xi[k]);
            }
        }
    }
}

// The same, the results to the four quarters at re/im + j + t q.
SIMD_INLINE void butterfly4(const vd* ar, const vd* ai, const Twiddles& w, double* re, double* im, int j, int q)
{
    vd yr[4], yi[4];
    butterfly4_values(ar, ai, w, yr, yi);
    for (int k = 0; k < 4; ++k) {
        store(re + j + k * q, yr[k]);
        store(im + j + k * q, yi[k]);
    }
}

void dif4(const FftTables& t, double* re, double* im, int s)
{
    const int q = s / 4;
    if (s <= kBlock) return table_pass4<false>(t, re, im, s);
    each_group(t, s, [&](int j, const Twiddles& w) __attribute__((always_inline)) {
        vd ar[4], ai[4];
        for (int k = 0; k < 4; ++k) {
            ar[k] = load(re + j + k * q);
            ai[k] = load(im + j + k * q);
        }
        butterfly4(ar, ai, w, re, im, j, q);
    });
}

// The same on the four quarters at re/im + j + t q.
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

void dit4(const FftTables& t, double* re, double* im, int s)
{
    const int q = s / 4;
    if (s <= kBlock) return table_pass4<true>(t, re, im, s);
    each_group(t, s, [&](int j, const Twiddles& w) __attribute__((always_inline)) {
        vd ar[4], ai[4];
        butterfly4_inverse(re, im, j, q, w, ar, ai);
        for (int k = 0; k < 4; ++k) {
            store(re + j + k * q, ar[k]);
            store(im + j + k * q, ai[k]);
        }
    });
}

// Two radix-4 passes in one, for a block of length s <= kBlock whose
// quarters are blocks of 32 or more: dif4 on the block, then dif4 on each of
// its quarters, sixteen points at a time in registers. Point (v, u) of the
// group at j is at j + u s/16 + v s/4: the first stage mixes the four v of
// each u, the second the four u of each v. The same operations as the two
// passes, so the same bits, with half the trips through memory.
void dif16(const FftTables& t, double* re, double* im, int s)
{
    const int q = s / 4, r = s / 16;
    const double* tw1 = fft_twiddles_of(t, s);
    const double* tw2 = fft_twiddles_of(t, q);
    for (int j = 0; j < r; j += kLanes) {
        vd xr[4][4], xi[4][4];   // [u][v]
        for (int u = 0; u < 4; ++u) {
            for (int v = 0; v < 4; ++v) {
                xr[u][v] = load(re + j + u * r + v * q);
                xi[u][v] = load(im + j + u * r + v * q);
            }
            butterfly4_values(xr[u], xi[u], twiddles_loaded(tw1 + 6 * (j + u * r)), xr[u], xi[u]);
        }
        const Twiddles w2 = twiddles_loaded(tw2 + 6 * j);
        for (int v = 0; v < 4; ++v) {
            vd ar[4], ai[4];
            for (int u = 0; u < 4; ++u) {
                ar[u] = xr[u][v];
                ai[u] = xi[u][v];
            }
            butterfly4_values(ar, ai, w2, ar, ai);
            for (int u = 0; u < 4; ++u) {
                store(re + j + u * r + v * q, ar[u]);
                store(im + j + u * r + v * q, ai[u]);
            }
        }
    }
}

// The reverse: dit4 on each quarter of a block of length s <= kBlock, then
// dit4 on the block.
void dit16(const FftTables& t, double* re, double* im, int s)
{
    const int q = s / 4, r = s / 16;
    const double* tw1 = fft_twiddles_of(t, s);
    const double* tw2 = fft_twiddles_of(t, q);
    for (int j = 0; j < r; j += kLanes) {
        vd xr[4][4], xi[4][4];   // [v][u]
        const Twiddles w2 = twiddles_loaded(tw2 + 6 * j);
        for (int v = 0; v < 4; ++v) {
            for (int u = 0; u < 4; ++u) {
                xr[v][u] = load(re + j + u * r + v * q);
                xi[v][u] = load(im + j + u * r + v * q);
            }
            butterfly4_inverse_values(xr[v], xi[v], w2, xr[v], xi[v]);
        }
        for (int u = 0; u < 4; ++u) {
            vd yr[4], yi[4];
            for (int v = 0; v < 4; ++v) {
                yr[v] = xr[v][u];
                yi[v] = xi[v][u];
            }
            butterfly4_inverse_values(yr, yi, twiddles_loaded(tw1 + 6 * (j + u * r)), yr, yi);
            for (int v = 0; v < 4; ++v) {
                store(re + j + u * r + v * q, yr[v]);
                store(im + j + u * r + v * q, yi[v]);
            }
        }
    }
}

// Radix-2 pass on blocks of 16 over [0, len).
void dif2_16(const FftTables& t, double* re, double* im, int len)
{
    const vd wr = load(t.twiddle16), wi = load(t.twiddle16 + 8);
    for (int b = 0; b < len; b += 16) {
        const vd ar = load(re + b), ai = load(im + b), cr = load(re + b + 8), ci = load(im + b + 8);
        store(re + b, ar + cr);
        store(im + b, ai + ci);
        vd yr, yi;
        complex_mul(ar - cr, ai - ci, wr, wi, &yr, &yi);
        store(re + b + 8, yr);
        store(im + b + 8, yi);
    }
}

void dit2_16(const FftTables& t, double* re, double* im, int len)
{
    const vd wr = load(t.twiddle16), wi = load(t.twiddle16 + 8);
    for (int b = 0; b < len; b += 16) {
        const vd ar = load(re + b), ai = load(im + b);
        vd vr, vi;
        complex_mul_conj(load(re + b + 8), load(im + b + 8), wr, wi, &vr, &vi);
        store(re + b, ar + vr);
        store(im + b, ai + vi);
        store(re + b + 8, ar - vr);
        store(im + b + 8, ai - vi);
    }
}

// The radix-2 stage of neighbours (no twiddles: the same both ways).
SIMD_INLINE void stage_of_pairs(reg* r, reg* i)
{
    for (int c = 0; c < 8; c += 2) {
        const reg dr = r[c] - r[c + 1], di = i[c] - i[c + 1];
        r[c] += r[c + 1];
        i[c] += i[c + 1];
        r[c + 1] = dr;
        i[c + 1] = di;
    }
}

// The 8-point transforms of dif8_tiles on the registers of one part of the
// transposed vectors: element c of every block in r[c], i[c].
SIMD_INLINE void dif8_points(reg* r, reg* i, reg h)
{
    for (int c = 0; c < 4; ++c) {
        const reg dr = r[c] - r[c + 4], di = i[c] - i[c + 4];
        r[c] += r[c + 4];
        i[c] += i[c + 4];
        switch (c) {
        case 0: r[4] = dr; i[4] = di; break;
        case 1: r[5] = (dr + di) * h; i[5] = (di - dr) * h; break;
        case 2: r[6] = di; i[6] = -dr; break;
        default: r[7] = (di - dr) * h; i[7] = -(dr + di) * h; break;
        }
    }
    for (int base = 0; base < 8; base += 4) {
        reg dr = r[base] - r[base + 2], di = i[base] - i[base + 2];
        r[base] += r[base + 2];
        i[base] += i[base + 2];
        r[base + 2] = dr;
        i[base + 2] = di;
        dr = r[base + 1] - r[base + 3];
        di = i[base + 1] - i[base + 3];
        r[base + 1] += r[base + 3];
        i[base + 1] += i[base + 3];
        r[base + 3] = di;
        i[base + 3] = -dr;
    }
    stage_of_pairs(r, i);
}

// Exactly the reverse of dif8_points (times 8).
SIMD_INLINE void dit8_points(reg* r, reg* i, reg h)
{
    stage_of_pairs(r, i);
    for (int base = 0; base < 8; base += 4) {
        reg vr = r[base + 2], vi = i[base + 2];
        r[base + 2] = r[base] - vr;
        i[base + 2] = i[base] - vi;
        r[base] += vr;
        i[base] += vi;
        vr = -i[base + 3];   // times i
        vi = r[base + 3];
        r[base + 3] = r[base + 1] - vr;
        i[base + 3] = i[base + 1] - vi;
        r[base + 1] += vr;
        i[base + 1] += vi;
    }
    for (int c = 0; c < 4; ++c) {
        const reg xr = r[c + 4], xi = i[c + 4];
        reg vr, vi;
        switch (c) {
        case 0: vr = xr; vi = xi; break;
        case 1: vr = (xr - xi) * h; vi = (xr + xi) * h; break;
        case 2: vr = -xi; vi = xr; break;
        default: vr = -(xr + xi) * h; vi = (xr - xi) * h; break;
        }
        r[c + 4] = r[c] - vr;
        i[c + 4] = i[c] - vi;
        r[c] += vr;
        i[c] += vi;
    }
}

// A tile is taken part by part, one register's worth of blocks (lanes) at a
// time: the rows of those blocks, transposed square by square, give the
// registers of that part of the eight vectors, sixteen registers for re and
// im, where a whole tile would not fit in narrower registers (AVX, SSE2,
// NEON). A part writes to the columns of every row, which later parts read:
// with more than one part, they read a copy of the tile.

// The registers of part p of the transposed tile at t (8 rows of 8): vector
// c, lanes p kWidth and on, is column c of rows p kWidth and on.
SIMD_INLINE void load_part(const double* t, int p, reg* x)
{
    for (int b = 0; b < kParts; ++b) {
        reg* square = x + b * kWidth;
        for (int l = 0; l < kWidth; ++l) square[l] = load_reg(t + 8 * (p * kWidth + l) + b * kWidth);
        simd::transpose_square(square);
    }
}

// The reverse of load_part: the registers of part p back into rows.
SIMD_INLINE void store_part(reg* x, int p, double* t)
{
    for (int b = 0; b < kParts; ++b) {
        reg* square = x + b * kWidth;
        simd::transpose_square(square);
        for (int l = 0; l < kWidth; ++l) store_reg(t + 8 * (p * kWidth + l) + b * kWidth, square[l]);
    }
}

// Where the parts of a tile are read from: the tile itself when it has one,
// otherwise a copy of it.
SIMD_INLINE const double* tile_to_read(const double* tile, double* copy)
{
    if (kParts == 1) return tile;
    for (int k = 0; k < 64; k += kWidth) store_reg(copy + k, load_reg(tile + k));
    return copy;
}

// The last three radix-2 stages of every block of 8, eight blocks at a time:
// after the transpose, vector c holds element c of eight blocks.
void dif8_tiles(double* re, double* im, int len)
{
    const reg h = broadcast(kHalfSqrt2).p[0];
    alignas(64) double copy_re[64], copy_im[64];
    for (int g = 0; g < len; g += 64) {
        const double* from_re = tile_to_read(re + g, copy_re);
        const double* from_im = tile_to_read(im + g, copy_im);
        for (int p = 0; p < kParts; ++p) {
            reg r[8], i[8];
            load_part(from_re, p, r);
            load_part(from_im, p, i);
            dif8_points(r, i, h);
            for (int c = 0; c < 8; ++c) {
                store_reg(re + g + 8 * c + p * kWidth, r[c]);
                store_reg(im + g + 8 * c + p * kWidth, i[c]);
            }
        }
    }
}

void dit8_tiles(double* re, double* im, int len)
{
    const reg h = broadcast(kHalfSqrt2).p[0];
    alignas(64) double copy_re[64], copy_im[64];
    for (int g = 0; g < len; g += 64) {
        const double* from_re = tile_to_read(re + g, copy_re);
        const double* from_im = tile_to_read(im + g, copy_im);
        for (int p = 0; p < kParts; ++p) {
            reg r[8], i[8];
            for (int c = 0; c < 8; ++c) {
                r[c] = load_reg(from_re + 8 * c + p * kWidth);
                i[c] = load_reg(from_im + 8 * c + p * kWidth);
            }
            dit8_points(r, i, h);
            store_part(r, p, re + g);
            store_part(i, p, im + g);
        }
    }
}

// All passes of blocks of length s and below over [0, len).
void dif_passes(const FftTables& t, double* re, double* im, int len, int s)
{
    for (; s >= 128; s /= 16) {
        for (int b = 0; b < len; b += s) dif16(t, re + b, im + b, s);
    }
    if (s >= 32) {
        for (int b = 0; b < len; b += s) dif4(t, re + b, im + b, s);
        s /= 4;
    }
    if (s == 16) dif2_16(t, re, im, len);
    dif8_tiles(re, im, len);
}

// Exactly the reverse of dif_passes(t, re, im, len, s).
void dit_passes(const FftTables& t, double* re, double* im, int len, int s)
{
    int low = s;
    while (low >= 128) low /= 4;   // the shortest radix-4 block (32 or 64), or 16 or 8 if none
    dit8_tiles(re, im, len);
    if (low == 64 || low == 16) dit2_16(t, re, im, len);
    int b = low >= 32 ? low : 4 * s;
    for (; 4 * b <= s; b *= 16) {
        for (int k = 0; k < len; k += 4 * b) dit16(t, re + k, im + k, 4 * b);
    }
    if (b <= s) {
        for (int k = 0; k < len; k += b) dit4(t, re + k, im + k, b);
    }
}

// The transforms of the four quarters of a block of length 4s (or of the
// three thirds of a length 3s), each in cache when it fits there.
void dif_block(const FftTables& t, double* re, double* im, int s)
{
    if (s <= kBlock) {
        dif_passes(t, re, im, s, s);
        return;
    }
    dif4(t, re, im, s);
    for (int k = 0; k < 4; ++k) dif_block(t, re + k * (s / 4), im + k * (s / 4), s / 4);
}

void dit_block(const FftTables& t, double* re, double* im, int s)
{
    if (s <= kBlock) {
        dit_passes(t, re, im, s, s);
        return;
    }
    for (int k = 0; k < 4; ++k) dit_block(t, re + k * (s / 4), im + k * (s / 4), s / 4);
    dit4(t, re, im, s);
}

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

// The first pass of a power-of-two length m: the word of weight R^k goes in
// at index k (k < m) with the weight z^k, z^m = i; the word of weight
// R^(k+m) joins it as the imaginary part.
template <bool kWrapped>
void dif4_first(const FftTables& t, const double* a, int len, double* re, double* im, int m)
{
    const int q = m / 4;
    const FftRoots& weights = t.weight_roots[log2_of(m)];
    each_group(t, m, [&](int j, const Twiddles& w) __attribute__((always_inline)) {
        vd c, s;
        roots_at(weights, j, &c, &s);
        vd xr[4], xi[4];
        for (int k = 0; k < 4; ++k) {
            vd wr, wi;
            turned(c, s, t.quarter_turn[0][k], t.quarter_turn[1][k], &wr, &wi);
            weighted_words<kWrapped>(a, len, j + k * q, m, wr, wi, &xr[k], &xi[k]);
        }
        butterfly4(xr, xi, w, re, im, j, q);
    });
}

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
void dif_odd_first(const FftTables& t, const double* a, int len, double* re, double* im, int q)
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

// The inverse of a length m = r q: the transforms of the parts, then the
// radix-r butterflies with conjugate twiddles, the conjugate weights and 1/m;
// with kInPlace, out ending where the spectrum ends.
template <int kRadix, bool kAdd, bool kInPlace>
double inverse_odd(const FftTables& t, double* re, double* im, double* out, int count, int q, double* largest)
{
    const int m = kRadix * q;
    for (int k = 0; k < kRadix; ++k) dit_block(t, re + k * q, im + k * q, q);
    const FftRoots& twiddles = odd_twiddles<kRadix>(t, q);
    const FftRoots& weights = odd_weights<kRadix>(t, q);
    const vd scale = broadcast(1.0 / m);
    LastPass pass{out, count, m, broadcast(0.0), broadcast(0.0)};
    if constexpr (kInPlace) {
        // The loop below, each group read from where mirrored_groups has it.
        // (Written twice: with one body for both, GCC allocated the registers
        // of the loop apart otherwise, and with AVX2 it ran 2-3% slower.)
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

// The forward transform of a length m = r q: the first pass, then the
// transforms of the r parts.
template <int kRadix>
void forward_odd(const FftTables& t, const double* a, int len, double* re, double* im, int q)
{
    if (len > kRadix * q) {
        dif_odd_first<kRadix, true>(t, a, len, re, im, q);
    } else {
        dif_odd_first<kRadix, false>(t, a, len, re, im, q);
    }
    for (int k = 0; k < kRadix; ++k) dif_block(t, re + k * q, im + k * q, q);
}

void forward(const FftTables& t, const double* a, int len, double* spectrum, int m)
{
    double* re = spectrum;
    double* im = spectrum + m;
    if (m % 5 == 0) return forward_odd<5>(t, a, len, re, im, m / 5);
    if (!is_power_of_two(m)) return forward_odd<3>(t, a, len, re, im, m / 3);
    if (len > m) {
        dif4_first<true>(t, a, len, re, im, m);
    } else {
        dif4_first<false>(t, a, len, re, im, m);
    }
    if (m <= kBlock) {
        dif_passes(t, re, im, m, m / 4);
    } else {
        for (int k = 0; k < 4; ++k) dif_block(t, re + k * (m / 4), im + k * (m / 4), m / 4);
    }
}

template <bool kAdd, bool kInPlace>
double inverse(const FftTables& t, double* spectrum, double* out, int count, int m, double* largest)
{
    double* re = spectrum;
    double* im = spectrum + m;
    if (m % 5 == 0) return inverse_odd<5, kAdd, kInPlace>(t, re, im, out, count, m / 5, largest);
    if (!is_power_of_two(m)) return inverse_odd<3, kAdd, kInPlace>(t, re, im, out, count, m / 3, largest);
    if (m <= kBlock) {
        dit_passes(t, re, im, m, m / 4);
    } else {
        for (int k = 0; k < 4; ++k) dit_block(t, re + k * (m / 4), im + k * (m / 4), m / 4);
    }

    // Last pass: the inverse butterflies of the full length, then the
    // conjugate weights and 1/m: index k holds c_k + i c_(k+m).
    const int q = m / 4;
    const FftRoots& weights = t.weight_roots[log2_of(m)];
    const vd scale = broadcast(1.0 / m);
    LastPass pass{out, count, m, broadcast(0.0), broadcast(0.0)};
    if constexpr (kInPlace) {
        // The pass below, each group read from where mirrored_groups has it
        // (written twice, as in inverse_odd).
        const auto group = [&](int j, const double* from_re, const double* from_im, int stride)
                               __attribute__((always_inline)) {
            vd ar[4], ai[4];
            butterfly4_inverse(from_re, from_im, 0, stride, twiddles_of_group(t, m, j), ar, ai);
            vd cj, sj;
            roots_at(weights, j, &cj, &sj);
            cj = cj * scale;
            sj = sj * scale;
            for (int k = 0; k < 4; ++k)
                store_position<kAdd>(&pass, j + k * q, ar[k], ai[k], cj, sj, t.quarter_turn[0][k],
                                     t.quarter_turn[1][k]);
        };
        mirrored_groups<4>(re, im, q, group);
    } else {
        each_group(t, m, [&](int j, const Twiddles& w) __attribute__((always_inline)) {
            vd ar[4], ai[4];
            butterfly4_inverse(re, im, j, q, w, ar, ai);
            vd cj, sj;
            roots_at(weights, j, &cj, &sj);
            cj = cj * scale;
            sj = sj * scale;
            for (int k = 0; k < 4; ++k)
                store_position<kAdd>(&pass, j + k * q, ar[k], ai[k], cj, sj, t.quarter_turn[0][k],
                                     t.quarter_turn[1][k]);
        });
    }
    *largest = simd::hmax(pass.big);
    return simd::hmax(pass.err);
}

void pointwise(const double* x, const double* y, double* z, int m)
{
    for (int k = 0; k < m; k += kLanes) {
        vd zr, zi;
        complex_mul(load(x + k), load(x + m + k), load(y + k), load(y + m + k), &zr, &zi);
        store(z + k, zr);
        store(z + m + k, zi);
    }
}

void pointwise_add(const double* x, const double* y, double* z, int m)
{
    for (int k = 0; k < m; k += kLanes) {
        vd zr, zi;
        complex_mul(load(x + k), load(x + m + k), load(y + k), load(y + m + k), &zr, &zi);
        store(z + k, load(z + k) + zr);
        store(z + m + k, load(z + m + k) + zi);
    }
}

}  // namespace

void fft_forward_kernel(const FftTables& t, const double* a, int len, double* spectrum, int m)
{
    forward(t, a, len, spectrum, m);
    simd::leave();
}

double fft_inverse_kernel(const FftTables& t, double* spectrum, double* out, int count, int m, bool add,
                          double* largest)
{
    double big = 0;
    double err;
    if (add) {
        err = inverse<true, false>(t, spectrum, out, count, m, &big);
    } else if (out == spectrum + 2L * m - count) {
        // The words in the top of the spectrum's place (fft.h).
        err = inverse<false, true>(t, spectrum, out, count, m, &big);
    } else {
        err = inverse<false, false>(t, spectrum, out, count, m, &big);
    }
    if (largest != nullptr) *largest = big;
    simd::leave();
    return err;
}

void fft_pointwise_kernel(const double* x, const double* y, double* z, int m)
{
    pointwise(x, y, z, m);
    simd::leave();
}

void fft_pointwise_add_kernel(const double* x, const double* y, double* z, int m)
{
    pointwise_add(x, y, z, m);
    simd::leave();
}

}  // namespace DRMPI_TARGET

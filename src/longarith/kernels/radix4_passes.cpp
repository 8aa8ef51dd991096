// The radix-4 passes of the power-of-two transforms, compiled once per
// target (see kernels.h): a pass of one block length over whole twiddle
// tables or over made ones, two passes in one on sixteen points (dif16,
// dit16), the radix-2 pass on blocks of 16, and the order in which a block
// runs them down to the 8-point tiles (tiles8.cpp). Every pass works in place
// on the real parts re and the imaginary parts im of its blocks.
#include "longarith/kernels/butterfly4.h"
#include "longarith/kernels/fft_passes.h"

namespace DRMPI_TARGET {
namespace {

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

}  // namespace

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

}  // namespace DRMPI_TARGET

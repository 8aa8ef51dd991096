// The last three radix-2 stages of the power-of-two transforms, compiled
// once per target (see kernels.h): the 8-point transforms of every block of
// 8, eight blocks at a time on an 8x8 tile transposed in registers, in place
// on the real parts re and the imaginary parts im.
#include "longarith/kernels/fft_passes.h"
#include "longarith/kernels/twiddles.h"

namespace DRMPI_TARGET {
namespace {

const double kHalfSqrt2 = 0.70710678118654752440;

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

// Part p of the eight vectors of a tile as they lie, in re and im at t:
// vector c, lanes p kWidth and on, at t + 8 c + p kWidth.
SIMD_INLINE void load_vectors(const double* t_re, const double* t_im, int p, reg* r, reg* i)
{
    for (int c = 0; c < 8; ++c) {
        r[c] = load_reg(t_re + 8 * c + p * kWidth);
        i[c] = load_reg(t_im + 8 * c + p * kWidth);
    }
}

SIMD_INLINE void store_vectors(const reg* r, const reg* i, int p, double* t_re, double* t_im)
{
    for (int c = 0; c < 8; ++c) {
        store_reg(t_re + 8 * c + p * kWidth, r[c]);
        store_reg(t_im + 8 * c + p * kWidth, i[c]);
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
// after the transpose, vector c holds element c of eight blocks. The forward
// stages (dif8_points) read the tile transposed and store the vectors as they
// are; the inverse ones (dit8_points) read the vectors and store them
// transposed back.
template <bool kInverse>
void tiles(double* re, double* im, int len)
{
    const reg h = broadcast(kHalfSqrt2).p[0];
    alignas(64) double copy_re[64], copy_im[64];
    for (int g = 0; g < len; g += 64) {
        const double* from_re = tile_to_read(re + g, copy_re);
        const double* from_im = tile_to_read(im + g, copy_im);
        for (int p = 0; p < kParts; ++p) {
            reg r[8], i[8];
            if constexpr (kInverse) {
                load_vectors(from_re, from_im, p, r, i);
                dit8_points(r, i, h);
                store_part(r, p, re + g);
                store_part(i, p, im + g);
            } else {
                load_part(from_re, p, r);
                load_part(from_im, p, i);
                dif8_points(r, i, h);
                store_vectors(r, i, p, re + g, im + g);
            }
        }
    }
}

}  // namespace

void dif8_tiles(double* re, double* im, int len) { tiles<false>(re, im, len); }

void dit8_tiles(double* re, double* im, int len) { tiles<true>(re, im, len); }

}  // namespace DRMPI_TARGET

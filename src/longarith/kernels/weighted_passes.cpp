// The first forward and the last inverse pass of the power-of-two lengths m,
// compiled once per target (see kernels.h): radix-4 passes of the full
// length, the first over the operand's words with their weights, the last
// rounding and storing the coefficients (weighting.h).
#include "longarith/kernels/butterfly4.h"
#include "longarith/kernels/fft_passes.h"
#include "longarith/kernels/weighting.h"

namespace DRMPI_TARGET {
namespace {

// The first pass of a power-of-two length m: the word of weight R^k goes in
// at index k (k < m) with the weight z^k, z^m = i; the word of weight
// R^(k+m) joins it as the imaginary part.
template <bool kWrapped>
void first_pass(const FftTables& t, const double* a, int len, double* re, double* im, int m)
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

// The last pass: the inverse butterflies of the full length, then the
// conjugate weights and 1/m: index k holds c_k + i c_(k+m).
template <bool kAdd, bool kInPlace>
double last_pass(const FftTables& t, double* re, double* im, double* out, int count, int m, double* largest)
{
    const int q = m / 4;
    const FftRoots& weights = t.weight_roots[log2_of(m)];
    const vd scale = broadcast(1.0 / m);
    LastPass pass{out, count, m, broadcast(0.0), broadcast(0.0)};
    if constexpr (kInPlace) {
        // The pass below, each group read from where mirrored_groups has it
        // (written twice, as in odd_passes.cpp).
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

}  // namespace

void dif4_first(const FftTables& t, const double* a, int len, double* re, double* im, int m)
{
    if (len > m) {
        first_pass<true>(t, a, len, re, im, m);
    } else {
        first_pass<false>(t, a, len, re, im, m);
    }
}

double dit4_last(const FftTables& t, double* re, double* im, double* out, int count, int m, Store store,
                 double* largest)
{
    switch (store) {
    case Store::kAdd: return last_pass<true, false>(t, re, im, out, count, m, largest);
    case Store::kInPlace: return last_pass<false, true>(t, re, im, out, count, m, largest);
    default: return last_pass<false, false>(t, re, im, out, count, m, largest);
    }
}

}  // namespace DRMPI_TARGET

#include "longarith/fft_tables.h"

#include <cassert>

#include "longarith/dd.h"
#include "longarith/pages.h"

FftTables g_fft_tables;

namespace {

// exp(2 pi i k / M) for 0 <= k <= M/8 as doubles, in cos[k] and sin[k]. M
// is a multiple of 512. An angle of 64 u + v steps is the product of a
// coarse and a fine rotation, both in double-double; the coarse ones are
// themselves products of two rotations, so that few roots need a series.
void fill_octant(long M, double* cos, double* sin)
{
    const long last = M / 8;
    DoubleDouble fine_c[64], fine_s[64], mid_c[64], mid_s[64], top_c[64], top_s[64];
    for (int v = 0; v < 64; ++v) {
        dd_unit_root(v, M, &fine_c[v], &fine_s[v]);
        if (64L * v <= last) dd_unit_root(64L * v, M, &mid_c[v], &mid_s[v]);
    }
    for (long a = 0; 4096 * a <= last; ++a) dd_unit_root(4096 * a, M, &top_c[a], &top_s[a]);
    for (long u = 0; 64 * u <= last; ++u) {
        // The coarse rotation by 64 u = 4096 a + 64 b steps.
        const long a = u / 64, b = u % 64;
        const DoubleDouble cu = dd_sub(dd_mul(top_c[a], mid_c[b]), dd_mul(top_s[a], mid_s[b]));
        const DoubleDouble su = dd_add(dd_mul(top_s[a], mid_c[b]), dd_mul(top_c[a], mid_s[b]));
        for (long v = 0; v < 64 && 64 * u + v <= last; ++v) {
            cos[64 * u + v] = dd_to_double(dd_sub(dd_mul(cu, fine_c[v]), dd_mul(su, fine_s[v])));
            sin[64 * u + v] = dd_to_double(dd_add(dd_mul(su, fine_c[v]), dd_mul(cu, fine_s[v])));
        }
    }
}

// exp(2 pi i k / M) for -M < k < M, from the octant by the exact symmetries
// of the circle: the quadrant by comparisons, not divisions, as the tables
// ask for many of them.
struct Circle {
    long M;
    const double* cos;
    const double* sin;
};

void unit_root(const Circle& o, long k, double* c, double* s)
{
    const long M = o.M;
    if (k < 0) k += M;
    const long quarter = M / 4;
    int q = 0;
    while (k >= quarter) {
        k -= quarter;
        ++q;
    }
    double x, y;
    if (k <= quarter / 2) {
        x = o.cos[k];
        y = o.sin[k];
    } else {
        x = o.sin[quarter - k];
        y = o.cos[quarter - k];
    }
    switch (q) {
    case 0: *c = x; *s = y; break;
    case 1: *c = -y; *s = x; break;
    case 2: *c = -x; *s = -y; break;
    default: *c = y; *s = -x; break;
    }
}

// The circle of 4n points for the powers of two up to n. A run makes it once
// for its longest length (fft_tables_prepare); a longer length makes it
// again, and the tables made from the shorter one stay right.
Circle circle(int n)
{
    FftTables& t = g_fft_tables;
    if (n > t.circle_length) {
        fill_octant(4L * n, t.octant_cos, t.octant_sin);
        t.circle_length = n;
    }
    return Circle{4L * t.circle_length, t.octant_cos, t.octant_sin};
}

// The circle of 12 q points for the lengths 3 q' up to 3 q.
Circle circle3(int q)
{
    FftTables& t = g_fft_tables;
    if (q > t.circle3_third) {
        fill_octant(12L * q, t.octant3_cos, t.octant3_sin);
        t.circle3_third = q;
    }
    return Circle{12L * t.circle3_third, t.octant3_cos, t.octant3_sin};
}

// The twiddles of every block length from 32 to s, and the constants.
void need_twiddles(int s)
{
    FftTables& t = g_fft_tables;
    const unsigned all = (2U * s - 1) & ~31U;   // bits 5 .. log2 s
    if ((t.twiddles_ready & all) == all) return;
    const Circle o = circle(s);
    const long M = o.M;
    constexpr int L = 8;   // lanes per group
    for (int len = 32; len <= s; len *= 2) {
        if (t.twiddles_ready & len) continue;
        double* tw = t.twiddle4 + 3 * (len - 32) / 2;
        for (int j = 0; j < len / 4; ++j) {
            double* g = tw + 6 * L * (j / L) + j % L;
            for (int m = 1; m <= 3; ++m)   // exp(-2 pi i m j / len)
                unit_root(o, -static_cast<long>(m) * j * (M / len), &g[(2 * m - 2) * L], &g[(2 * m - 1) * L]);
        }
        t.twiddles_ready |= len;
    }
    for (int k = 0; k < 4; ++k) unit_root(o, k * (M / 16), &t.quarter_turn[0][k], &t.quarter_turn[1][k]);
    for (int j = 0; j < 8; ++j) unit_root(o, -static_cast<long>(j) * (M / 16), &t.twiddle16[j], &t.twiddle16[8 + j]);
}

}  // namespace

void fft_tables_need(int n)
{
    FftTables& t = g_fft_tables;
    need_twiddles(n);
    if (t.weights_ready & n) return;
    const Circle o = circle(n);
    constexpr int L = 8;
    double* w = t.weights + (n - kFftMinLength) / 2;
    for (int j = 0; j < n / 4; ++j) {   // exp(i pi j / (2 n))
        double* g = w + 2 * L * (j / L) + j % L;
        unit_root(o, static_cast<long>(j) * (o.M / (4 * n)), &g[0], &g[L]);
    }
    t.weights_ready |= n;
}

void fft_tables_need3(int q)
{
    FftTables& t = g_fft_tables;
    need_twiddles(q);
    if (t.thirds_ready & q) return;
    const Circle o = circle3(q);
    const long step = o.M / (3L * q);   // exp(2 pi i / (3 q))
    constexpr int L = 8;
    double* tw = t.twiddle3 + 4 * (q - kFftMinThird);
    double* w = t.weights3 + 2 * (q - kFftMinThird);
    for (int j = 0; j < q; ++j) {
        double* g = tw + 4 * L * (j / L) + j % L;
        unit_root(o, -static_cast<long>(j) * step, &g[0], &g[L]);
        unit_root(o, -2L * j * step, &g[2 * L], &g[3 * L]);
        double* h = w + 2 * L * (j / L) + j % L;
        unit_root(o, static_cast<long>(j) * (step / 4), &h[0], &h[L]);   // exp(i pi j / (2m))
    }
    for (int k = 0; k < 3; ++k) unit_root(o, k * (o.M / 12), &t.sixth_turn[0][k], &t.sixth_turn[1][k]);
    t.thirds_ready |= q;
}

void fft_tables_prepare(int m)
{
    assert(m >= 1 && m <= kFftMaxLength);
    FftTables& t = g_fft_tables;
    int n = kFftMinLength;   // the longest power of two and third up to m
    while (2 * n <= m) n *= 2;
    const int q = m >= 3 * n / 2 && n / 2 >= kFftMinThird ? n / 2 : n / 4;
    // The circles, once for the run; the parts of the tables its lengths may
    // use, before their first touch.
    pages_prepare(t.octant_cos, (n / 2 + 1) * sizeof(double));
    pages_prepare(t.octant_sin, (n / 2 + 1) * sizeof(double));
    pages_prepare(t.twiddle4, (3UL * n) * sizeof(double));
    pages_prepare(t.weights, static_cast<unsigned long>(n) * sizeof(double));
    circle(n);
    if (q >= kFftMinThird) {
        pages_prepare(t.octant3_cos, (3 * q / 2 + 1) * sizeof(double));
        pages_prepare(t.octant3_sin, (3 * q / 2 + 1) * sizeof(double));
        pages_prepare(t.twiddle3, (8UL * q) * sizeof(double));
        pages_prepare(t.weights3, (4UL * q) * sizeof(double));
        circle3(q);
    }
}

#include "longarith/fft_tables.h"

#include <cassert>

#include "longarith/dd.h"

FftTables g_fft_tables;

namespace {

// A circle of M points in double-double, from which every table entry is
// made with one product: exp(2 pi i k / M) for 0 <= k <= M/8 is coarse(k / 64)
// times fine(k % 64). The coarse roots are themselves products of two
// rotations, so that only some 130 roots need a series.
constexpr int kCoarse = 4 * kFftMaxLength / 512 + 1;   // the most coarse roots, for M = 4 kFftMaxLength
static_assert(12L * kFftMaxThird / 512 + 1 <= kCoarse, "the circle of the thirds fits");
static_assert(20L * kFftMaxFifth / 512 + 1 <= kCoarse, "the circle of the fifths fits");

struct DdCircle {
    long M;
    DoubleDouble fine_c[64], fine_s[64];             // exp(2 pi i b / M), b < 64
    DoubleDouble coarse_c[kCoarse], coarse_s[kCoarse];   // exp(2 pi i 64 a / M), 64 a <= M / 8
};

DdCircle circle2;   // 4n points, n the longest power of two served
DdCircle circle3;   // 12q points, q the longest third served
DdCircle circle5;   // 20q points, q the longest fifth served

// z times w, complex, in double-double.
void dd_rotate(DoubleDouble zc, DoubleDouble zs, DoubleDouble wc, DoubleDouble ws, DoubleDouble* c, DoubleDouble* s)
{
    *c = dd_sub(dd_mul(zc, wc), dd_mul(zs, ws));
    *s = dd_add(dd_mul(zs, wc), dd_mul(zc, ws));
}

// The roots of k = 0, step, 2 step, .. below count: the first from its
// series, the others as powers of it (each product loses some 2^-104, far
// below what the doubles made from them keep).
void powers(long step, long M, int count, DoubleDouble* c, DoubleDouble* s)
{
    c[0] = {1, 0};
    s[0] = {0, 0};
    if (count > 1) dd_unit_root(step, M, &c[1], &s[1]);
    for (int k = 2; k < count; ++k) dd_rotate(c[k - 1], s[k - 1], c[1], s[1], &c[k], &s[k]);
}

void make_circle(DdCircle* o, long M)
{
    const long last = M / 8;
    DoubleDouble top_c[64], top_s[64], mid_c[64], mid_s[64];
    powers(1, M, 64, o->fine_c, o->fine_s);
    powers(64, M, static_cast<int>(last / 64 < 63 ? last / 64 + 1 : 64), mid_c, mid_s);
    powers(4096, M, static_cast<int>(last / 4096 + 1), top_c, top_s);
    for (long u = 0; 64 * u <= last; ++u) {
        const long a = u / 64, b = u % 64;   // 64 u = 4096 a + 64 b
        dd_rotate(top_c[a], top_s[a], mid_c[b], mid_s[b], &o->coarse_c[u], &o->coarse_s[u]);
    }
    o->M = M;
}

// exp(2 pi i k / M) for -M < k < M, rounded to doubles: the octant by the
// exact symmetries of the circle (the quadrant by comparisons, not
// divisions), then one double-double product.
void root(const DdCircle& o, long k, double* c, double* s)
{
    const long M = o.M;
    if (k < 0) k += M;
    const long quarter = M / 4;
    int q = 0;
    while (k >= quarter) {
        k -= quarter;
        ++q;
    }
    const bool mirrored = k > quarter / 2;
    const long e = mirrored ? quarter - k : k;
    const long a = e / 64, b = e % 64;
    const double oc = dd_to_double(dd_sub(dd_mul(o.coarse_c[a], o.fine_c[b]), dd_mul(o.coarse_s[a], o.fine_s[b])));
    const double os = dd_to_double(dd_add(dd_mul(o.coarse_s[a], o.fine_c[b]), dd_mul(o.coarse_c[a], o.fine_s[b])));
    const double x = mirrored ? os : oc, y = mirrored ? oc : os;
    switch (q) {
    case 0: *c = x; *s = y; break;
    case 1: *c = -y; *s = x; break;
    case 2: *c = -x; *s = -y; break;
    default: *c = y; *s = -x; break;
    }
}

// The circle *o with at least the given number of points, made again when
// it has fewer (the tables made from the smaller one stay).
const DdCircle& circle_of(DdCircle* o, long points)
{
    if (points > o->M) make_circle(o, points);
    return *o;
}

// The circle of 4n points for the powers of two up to n.
const DdCircle& circle_for(int n) { return circle_of(&circle2, 4L * n); }

// exp(2 pi i sign k step / M) for k < count into the two small tables.
void fill_roots(FftRoots* r, const DdCircle& o, long step, int sign, int count)
{
    for (int b = 0; b < 64; ++b) root(o, sign * b * step, &r->fine[16 * (b / 8) + b % 8], &r->fine[16 * (b / 8) + 8 + b % 8]);
    for (int a = 0; 64 * a < count; ++a) root(o, sign * 64L * a * step, &r->coarse[2 * a], &r->coarse[2 * a + 1]);
}

// The twiddles of every block length from 32 to s, and the constants.
void need_twiddles(int s)
{
    FftTables& t = g_fft_tables;
    const unsigned all = (2U * s - 1) & ~31U;   // bits 5 .. log2 s
    if ((t.twiddles_ready & all) == all) return;
    const DdCircle& o = circle_for(s);
    const long M = o.M;
    constexpr int L = 8;   // lanes per group
    for (int len = 32; len <= s; len *= 2) {
        if (t.twiddles_ready & len) continue;
        if (len > kFftBlock) {
            fill_roots(&t.twiddle_roots[log2_of(len)], o, M / len, -1, len / 4);
        } else {
            // exp(-2 pi i m j / len) at an even j is the entry of j / 2 at
            // half the length, made before it from the same circle: only the
            // odd j need roots of their own.
            double* tw = t.twiddle4 + 3 * (len - 32) / 2;
            const double* half = len > 32 ? t.twiddle4 + 3 * (len / 2 - 32) / 2 : nullptr;
            for (int j = 0; j < len / 4; ++j) {
                double* g = tw + 6 * L * (j / L) + j % L;
                if (half != nullptr && j % 2 == 0) {
                    const double* h = half + 6 * L * (j / 2 / L) + j / 2 % L;
                    for (int e = 0; e < 6; ++e) g[e * L] = h[e * L];
                    continue;
                }
                for (int m = 1; m <= 3; ++m)   // exp(-2 pi i m j / len)
                    root(o, -static_cast<long>(m) * j * (M / len), &g[(2 * m - 2) * L], &g[(2 * m - 1) * L]);
            }
        }
        t.twiddles_ready |= len;
    }
    for (int k = 0; k < 4; ++k) root(o, k * (M / 16), &t.quarter_turn[0][k], &t.quarter_turn[1][k]);
    for (int j = 0; j < 8; ++j) root(o, -static_cast<long>(j) * (M / 16), &t.twiddle16[j], &t.twiddle16[8 + j]);
}

// The tables of the length r q, r = 3 or 5, from a circle of 4 r q points:
// the radix-r twiddles exp(-2 pi i j / (r q)) and the weights
// exp(i pi j / (2 r q)) of the positions j < q, and the turns
// exp(i pi t / (2r)), t < r, into turn_re and turn_im; ready gets the bit q.
void need_odd_length(int r, int q, DdCircle* circle, FftRoots* twiddles, FftRoots* weights, double* turn_re,
                     double* turn_im, unsigned* ready)
{
    need_twiddles(q);
    if (*ready & static_cast<unsigned>(q)) return;
    const DdCircle& o = circle_of(circle, 4L * r * q);
    const long step = o.M / (static_cast<long>(r) * q);   // exp(2 pi i / (r q))
    fill_roots(&twiddles[log2_of(q)], o, step, -1, q);
    fill_roots(&weights[log2_of(q)], o, step / 4, +1, q);
    for (int k = 0; k < r; ++k) root(o, k * (o.M / (4L * r)), &turn_re[k], &turn_im[k]);
    *ready |= static_cast<unsigned>(q);
}

}  // namespace

void fft_tables_need(int n)
{
    FftTables& t = g_fft_tables;
    need_twiddles(n);
    if (t.weights_ready & n) return;
    const DdCircle& o = circle_for(n);
    fill_roots(&t.weight_roots[log2_of(n)], o, o.M / (4L * n), +1, n / 4);   // exp(i pi j / (2 n))
    t.weights_ready |= n;
}

void fft_tables_need3(int q)
{
    FftTables& t = g_fft_tables;
    need_odd_length(3, q, &circle3, t.twiddle3_roots, t.weight3_roots, t.sixth_turn[0], t.sixth_turn[1],
                    &t.thirds_ready);
}

void fft_tables_need5(int q)
{
    FftTables& t = g_fft_tables;
    need_odd_length(5, q, &circle5, t.twiddle5_roots, t.weight5_roots, t.tenth_turn[0], t.tenth_turn[1],
                    &t.fifths_ready);
}

void fft_tables_prepare(int m)
{
    assert(m >= 1 && m <= kFftMaxLength);
    int n = kFftMinLength;   // the longest power of two and third up to m
    while (2 * n <= m) n *= 2;
    const int q = m >= 3 * n / 2 && n / 2 >= kFftMinThird ? n / 2 : n / 4;
    const int q5 = m >= 5 * n / 4 && n / 4 >= kFftMinFifth ? n / 4 : n / 8;
    circle_for(n);
    if (q >= kFftMinThird) circle_of(&circle3, 12L * q);
    if (q5 >= kFftMinFifth) circle_of(&circle5, 20L * q5);
}

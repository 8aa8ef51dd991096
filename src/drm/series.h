// The three Ramanujan-type series, their closing constants, and the leaves of a
// DRM block. Sum S = sum_k s_k (B k + A) a_k with a_0 = 1, a_k = a_(k-1) p(k)/q(k),
// and Pi = c0 c1 sqrt(c2) / (c3 S).
// A series is one row of its defining numbers (p, q, B, A, the sign rule) in
// kSeriesFormulas and one of c0..c3 in kClosingConstants; the convergence, c4
// and c5 are computed from the row. (The dialogue's prompt names the IDs.)
#pragma once

#include "drm/integer_words.h"

struct LinearFactor {
    int m;   // the polynomial m x + c
    int c;
};

constexpr int kNumFactorCount = 3;   // factors of p
constexpr int kDenFactorCount = 6;   // factors of q

struct SeriesFormula {
    LinearFactor num_factors[kNumFactorCount];   // p(x) = product of these
    LinearFactor den_factors[kDenFactorCount];   // q(x) = product of these
    double slope;                  // B
    double intercept;              // A
    bool alternating;              // s_k = (-1)^k when set, else +1
    double convergence;            // lim q(k)/p(k): how fast the terms shrink
};

struct ClosingConstants {
    int num_factor;    // c0
    int sqrt_mul;      // c1
    int sqrt_arg;      // c2; 1 means no square root is formed
    int den_factor;    // c3
    int const_term;    // c4 = A, the term k = 0
    int tail_factor;   // c5 = p(1)
};

// The degree in x of the product of the factors.
constexpr int drm_degree(const LinearFactor* factors, int count)
{
    int degree = 0;
    for (int i = 0; i < count; ++i) degree += factors[i].m != 0;
    return degree;
}

// The leading coefficient of the product of the factors: m of each factor in
// x, c of each constant one.
constexpr double drm_leading_coefficient(const LinearFactor* factors, int count)
{
    double lead = 1;
    for (int i = 0; i < count; ++i) lead *= factors[i].m != 0 ? factors[i].m : factors[i].c;
    return lead;
}

// The product of the factors at x = 1.
constexpr int drm_value_at_one(const LinearFactor* factors, int count)
{
    int value = 1;
    for (int i = 0; i < count; ++i) value *= factors[i].m + factors[i].c;
    return value;
}

// A series from its defining numbers p, q, B, A and the sign rule; the
// convergence is derived (p and q of one degree, so the limit is the ratio of
// their leading coefficients).
constexpr SeriesFormula drm_series_row(const LinearFactor (&p)[kNumFactorCount],
                                       const LinearFactor (&q)[kDenFactorCount], double slope,
                                       double intercept, bool alternating)
{
    SeriesFormula f{};
    for (int i = 0; i < kNumFactorCount; ++i) f.num_factors[i] = p[i];
    for (int i = 0; i < kDenFactorCount; ++i) f.den_factors[i] = q[i];
    f.slope = slope;
    f.intercept = intercept;
    f.alternating = alternating;
    f.convergence = drm_leading_coefficient(q, kDenFactorCount) / drm_leading_coefficient(p, kNumFactorCount);
    return f;
}

// Pi = c0 c1 sqrt(c2) / (c3 S) for the series f: c4 and c5 are derived from it.
constexpr ClosingConstants drm_closing_row(const SeriesFormula& f, int c0, int c1, int c2, int c3)
{
    return {c0, c1, c2, c3, static_cast<int>(f.intercept), drm_value_at_one(f.num_factors, kNumFactorCount)};
}

constexpr int kFormulaCount = 3;
constexpr int kLeafWords = 8;

// Indexed by formula_index = ID - 1.
inline constexpr SeriesFormula kSeriesFormulas[kFormulaCount] = {
    // Chudnovsky
    drm_series_row({{2, -1}, {6, -5}, {6, -1}},
                   {{3, 0}, {3, 0}, {1, 0}, {0, 106720}, {0, 106720}, {0, 106720}}, 545140134, 13591409, true),
    // Fast-Ramanujan
    drm_series_row({{2, -1}, {4, -3}, {4, -1}}, {{2, 0}, {1, 0}, {1, 0}, {0, 39204}, {0, 198}, {0, 198}}, 26390,
                   1103, false),
    // Free-Sqrt
    drm_series_row({{2, -1}, {4, -3}, {4, -1}}, {{2, 0}, {1, 0}, {1, 0}, {0, 3528}, {0, 3528}, {0, 1}}, 21460,
                   1123, true),
};

inline constexpr ClosingConstants kClosingConstants[kFormulaCount] = {
    drm_closing_row(kSeriesFormulas[0], 128, 10005, 10005, 3),
    drm_closing_row(kSeriesFormulas[1], 1, 9801, 2, 4),
    drm_closing_row(kSeriesFormulas[2], 1, 3528, 1, 1),
};

// A row's terms shrink geometrically only if p and q have one degree and q
// leads p.
static_assert([] {
    for (const SeriesFormula& f : kSeriesFormulas) {
        if (drm_degree(f.num_factors, kNumFactorCount) != drm_degree(f.den_factors, kDenFactorCount)) return false;
        if (f.convergence <= 1) return false;
    }
    return true;
}());

// Index of the next term whose leaf is generated: drm_block and drm_leaves
// start from it and leave it past their terms. The steps below them take the
// first term index as an argument instead.
extern double drm_k;

struct DrmRuns;

// *v = the product of (m x + c) over the count factors at the whole number
// x, exact; false when it does not fit in 128 bits.
bool drm_leaf_value(double x, const LinearFactor* factors, int count, __int128* v);

// The residue (see check.h) of an exact value below 2^127 in magnitude.
double drm_leaf_residue(__int128 v);

// out (len words) = product of (m x + c) over the count factors, exact,
// normalized; returns its residue. Only out is written. A product within 128
// bits is formed there and put into words with div, the divisors of the
// radix (made for the call when not given); a longer one is scaled into the
// words factor by factor.
double drm_leaf_poly(double* out, double x, const LinearFactor* factors, int len, int count,
                     const RadixDivisors& div = drm_radix_divisors());

// The words that the leaves of the given number of terms from k0 on take at
// most in blk_p, blk_q and blk_t (their rooms, drm_append_run): the terms'
// leaves grow with k, so the last one's, times the terms, and never more than
// eight words a leaf.
void drm_leaf_rooms(int formula_index, double k0, int terms, long rooms[3]);

// Makes the leaves of the given number of terms k0, k0 + 1, ... the runs 0,
// 1, ... of b's arrays (p(k+1), q(k) and s_k (B k + A)), each of at most
// eight words, with their residues (drm_append_run).
void drm_make_leaves(const DrmRuns& b, int formula_index, double k0, int terms);

// The same for the terms from drm_k on, into blk_p, blk_q and blk_t, and
// advances drm_k past them.
void drm_leaves(int formula_index, int terms);

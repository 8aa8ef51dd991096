/*
 * Builds a block's leaves: for each term k, p(k+1), q(k) and s_k (B k + A) become balanced words
 * with their residues, and each term is appended as one run. A product that fits in 128 bits is
 * formed exactly and converted with the radix divisors. A wider one is scaled into the words
 * factor by factor. drm_leaf_rooms sizes the runs beforehand from the last term. drm_leaves starts
 * at drm_k and advances it past the terms it makes.
 */
#include "drm/series.h"

#include <algorithm>
#include <cstdint>

#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/linear.h"

// Starts at 1 because the term k = 0 enters the closing formula as c4 = A, not as a leaf.
double drm_k = 1;

double drm_leaf_residue(__int128 v)
{
    // 2^50 is 27 modulo the prime 2^50 - 27: two foldings and a subtraction
    // or two, no division.
    static_assert(kCheckPrime == 1125899906842597.0, "the folding below is for 2^50 - 27");
    const uint64_t prime = (uint64_t{1} << 50) - 27, low = (uint64_t{1} << 50) - 1;
    const bool negative = v < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    // Each fold replaces the high part u >> 50 by 27 times it, since 2^50 is 27 modulo the prime;
    // for example, u = 2^50 + 5 folds to 27 + 5 = 32.
    u = (u >> 50) * 27 + (u & low);   // below 2^84
    u = (u >> 50) * 27 + (u & low);   // below 2^51
    uint64_t y = static_cast<uint64_t>(u);
    while (y >= prime) y -= prime;
    // The residue of -v is prime - y, and zero stays zero, so the result always lies in [0,
    // prime).
    if (negative && y != 0) y = prime - y;
    return static_cast<double>(y);
}

// v into len words (drm_integer_words); returns its residue.
static double leaf_from_integer(__int128 v, const RadixDivisors& div, double* out, int len)
{
    Signed value;
    limbs_set_signed(&value, v);
    drm_integer_words(value, div, out, len);
    return drm_leaf_residue(v);
}

bool drm_leaf_value(double x, const LinearFactor* factors, int count, __int128* v)
{
    // x is a whole term index, so this conversion is exact.
    const int64_t xi = static_cast<int64_t>(x);
    *v = 1;
    for (int i = 0; i < count; ++i) {
        // On overflow this returns false at once, and *v is not used by the callers then.
        if (__builtin_mul_overflow(*v, static_cast<__int128>(factors[i].m) * xi + factors[i].c, v)) return false;
    }
    return true;
}

double drm_leaf_poly(double* out, double x, const LinearFactor* factors, int len, int count,
                     const RadixDivisors& div)
{
    __int128 v;
    if (drm_leaf_value(x, factors, count, &v)) return leaf_from_integer(v, div, out, len);
    // Fallback for products wider than 128 bits: the words start at 1 in the units word (the
    // last), then each factor scales them.
    words_fill(0, out, len);
    out[len - 1] = 1;
    for (int i = 0; i < count; ++i) words_scale(out, factors[i].m * x + factors[i].c, len);
    return check_residue(out, len);
}

// Words of v in the radix at most, balanced words included (one more).
static int words_bound(__int128 v)
{
    unsigned __int128 u = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    const auto r = static_cast<unsigned __int128>(g_radix);
    int words = 1;
    // Each division by the radix adds a word, on top of the one spare for the balanced form; zero
    // gives 1 word.
    for (; u != 0; u /= r) ++words;
    return words;
}

void drm_leaf_rooms(int formula_index, double k0, int terms, long rooms[3])
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const double k = k0 + terms - 1;
    __int128 p = 0, q = 0;
    int wp = kLeafWords, wq = kLeafWords;
    // A value that does not fit in 128 bits keeps the full kLeafWords room.
    if (drm_leaf_value(k + 1, f.num_factors, kNumFactorCount, &p)) wp = words_bound(p);
    if (drm_leaf_value(k, f.den_factors, kDenFactorCount, &q)) wq = words_bound(q);
    const int wt = words_bound(static_cast<__int128>(static_cast<int64_t>(f.slope)) * static_cast<int64_t>(k) +
                               static_cast<int64_t>(f.intercept));
    const int words[3] = {wp, wq, std::max({wp, wq, wt})};
    // Rooms are per-term bounds times the term count, and each term is capped at the eight words a
    // leaf array holds.
    for (int a = 0; a < 3; ++a) rooms[a] = static_cast<long>(terms) * std::min(words[a], kLeafWords);
}

void drm_make_leaves(const DrmRuns& b, int formula_index, double k0, int terms)
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const int64_t slope = static_cast<int64_t>(f.slope), intercept = static_cast<int64_t>(f.intercept);
    const RadixDivisors div = drm_radix_divisors();
    for (int j = 0; j < terms; ++j) {
        const double k = k0 + j;
        const int64_t ki = static_cast<int64_t>(k);
        double p[kLeafWords], q[kLeafWords], t[kLeafWords], residues[3];
        residues[0] = drm_leaf_poly(p, k + 1, f.num_factors, kLeafWords, kNumFactorCount, div);
        residues[1] = drm_leaf_poly(q, k, f.den_factors, kLeafWords, kDenFactorCount, div);
        const __int128 tk = static_cast<__int128>(slope) * ki + intercept;
        // The sign of an alternating series goes into T alone, on odd k; P and Q stay positive.
        residues[2] = leaf_from_integer(f.alternating && ki % 2 != 0 ? -tk : tk, div, t, kLeafWords);
        drm_append_run(b, j, p, q, t, kLeafWords, residues);
    }
}

void drm_leaves(int formula_index, int terms)
{
    drm_make_leaves(drm_block_runs(), formula_index, drm_k, terms);
    // Advanced only after the leaves are appended, so the next call continues from the first term
    // not yet made.
    drm_k += terms;
}

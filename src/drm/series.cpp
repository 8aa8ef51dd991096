#include "drm/series.h"

#include <algorithm>
#include <cstdint>

#include "drm/storage.h"
#include "drm/word_division.h"
#include "longarith/check.h"
#include "longarith/linear.h"

double drm_k = 1;

double drm_leaf_residue(__int128 v)
{
    // 2^50 is 27 modulo the prime 2^50 - 27: two foldings and a subtraction
    // or two, no division.
    static_assert(kCheckPrime == 1125899906842597.0, "the folding below is for 2^50 - 27");
    const uint64_t prime = (uint64_t{1} << 50) - 27, low = (uint64_t{1} << 50) - 1;
    const bool negative = v < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    u = (u >> 50) * 27 + (u & low);   // below 2^84
    u = (u >> 50) * 27 + (u & low);   // below 2^51
    uint64_t y = static_cast<uint64_t>(u);
    while (y >= prime) y -= prime;
    if (negative && y != 0) y = prime - y;
    return static_cast<double>(y);
}

// Writes v as len balanced words, units last: digits of |v| by division from
// the units up (a value past 64 bits is first split at R^3), balanced from
// the units up, the sign applied to every word (then put in the non-negative
// form if that is the carry mode). The first word keeps what is left.
// Returns the residue of v (see check.h).
static double leaf_from_integer(__int128 v, double* out, int len)
{
    const bool negative = v < 0;
    const unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    const uint64_t r = static_cast<uint64_t>(g_radix);
    const SmallDivisor radix{r, ~uint64_t{0} / r};
    const uint64_t hi = static_cast<uint64_t>(u >> 64), lo = static_cast<uint64_t>(u);
    const uint64_t r3 = r * r * r;
    int i = len - 1;
    uint64_t w = lo;
    if (hi >= r3) {
        // Past R^3 2^64 (no leaf of a run comes near): word by word in 128 bits.
        unsigned __int128 big = u;
        for (; i >= 1 && (big >> 64) != 0; --i) {
            out[i] = static_cast<double>(static_cast<uint64_t>(big % r));
            big /= r;
        }
        w = static_cast<uint64_t>(big);
    } else if (hi != 0) {
        // u = top R^3 + low: the three low words, then the rest in 64 bits.
        uint64_t low, digit;
        w = divide_128(hi, lo, r3, &low);
        for (int k = 0; k < 3; ++k, --i) {
            low = divide_small(low, radix, &digit);
            out[i] = static_cast<double>(digit);
        }
    }
    for (; i >= 1; --i) {
        uint64_t digit;
        w = divide_small(w, radix, &digit);
        out[i] = static_cast<double>(digit);
    }
    out[0] = static_cast<double>(w);

    const double R = g_radix, h = R / 2;
    for (int j = len - 1; j >= 1; --j) {
        if (out[j] > h) {
            out[j] -= R;
            out[j - 1] += 1;
        }
    }
    if (negative) {
        for (int j = 0; j < len; ++j) out[j] = -out[j];
    }
    if (g_carry_mode >= 0) ln_normalize(out, len);
    return drm_leaf_residue(v);
}

bool drm_leaf_value(double x, const LinearFactor* factors, int count, __int128* v)
{
    const int64_t xi = static_cast<int64_t>(x);
    *v = 1;
    for (int i = 0; i < count; ++i) {
        if (__builtin_mul_overflow(*v, static_cast<__int128>(factors[i].m) * xi + factors[i].c, v)) return false;
    }
    return true;
}

// The product of the factors at x scaled into the words factor by factor, for
// values past 128 bits.
static void leaf_by_scaling(double* out, double x, const LinearFactor* factors, int len, int count)
{
    words_fill(0, out, len);
    out[len - 1] = 1;
    for (int i = 0; i < count; ++i) words_scale(out, factors[i].m * x + factors[i].c, len);
}

// One leaf polynomial into out; returns its residue.
static double leaf_poly(double* out, double x, const LinearFactor* factors, int len, int count)
{
    __int128 v;
    if (drm_leaf_value(x, factors, count, &v)) return leaf_from_integer(v, out, len);
    leaf_by_scaling(out, x, factors, len, count);
    return check_residue(out, len);
}

void drm_leaf_poly(double* out, double x, const LinearFactor* factors, int len, int count)
{
    // The product is formed exactly in 128 bits; should it not fit there,
    // the words are scaled factor by factor instead.
    __int128 v;
    if (drm_leaf_value(x, factors, count, &v)) {
        leaf_from_integer(v, out, len);
    } else {
        leaf_by_scaling(out, x, factors, len, count);
    }
}

// Words of v in the radix at most, balanced words included (one more).
static int words_bound(__int128 v)
{
    unsigned __int128 u = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    const auto r = static_cast<unsigned __int128>(g_radix);
    int words = 1;
    for (; u != 0; u /= r) ++words;
    return words;
}

void drm_leaf_rooms(int formula_index, int terms, long rooms[3])
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const double k = drm_k + terms - 1;
    __int128 p = 0, q = 0;
    int wp = kLeafWords, wq = kLeafWords;
    if (drm_leaf_value(k + 1, f.num_factors, kNumFactorCount, &p)) wp = words_bound(p);
    if (drm_leaf_value(k, f.den_factors, kDenFactorCount, &q)) wq = words_bound(q);
    const int wt = words_bound(static_cast<__int128>(static_cast<int64_t>(f.slope)) * static_cast<int64_t>(k) +
                               static_cast<int64_t>(f.intercept));
    const int words[3] = {wp, wq, std::max({wp, wq, wt})};
    for (int a = 0; a < 3; ++a) rooms[a] = static_cast<long>(terms) * std::min(words[a], kLeafWords);
}

void drm_leaves(int formula_index, int terms)
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const int64_t slope = static_cast<int64_t>(f.slope), intercept = static_cast<int64_t>(f.intercept);
    for (int j = 0; j < terms; ++j) {
        const double k = drm_k;
        const int64_t ki = static_cast<int64_t>(k);
        double p[kLeafWords], q[kLeafWords], t[kLeafWords], residues[3];
        residues[0] = leaf_poly(p, k + 1, f.num_factors, kLeafWords, kNumFactorCount);
        residues[1] = leaf_poly(q, k, f.den_factors, kLeafWords, kDenFactorCount);
        const __int128 tk = static_cast<__int128>(slope) * ki + intercept;
        residues[2] = leaf_from_integer(f.alternating && ki % 2 != 0 ? -tk : tk, t, kLeafWords);
        drm_append_run(j, p, q, t, kLeafWords, residues);
        drm_k += 1;
    }
}

#include "drm/leaf_groups.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "drm/integer_words.h"
#include "drm/limbs.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/longnum.h"

// The leaves of a group cost as much to put into words as their merges cost
// to form, and the merges of a few words each are mostly overhead. On limbs,
// a group takes a few dozen 64-bit products and one conversion per integer.

namespace {

// Bits of the magnitude of v.
int bits_of(__int128 v)
{
    unsigned __int128 u = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    int bits = 0;
    while (u != 0) {
        u >>= 1;
        ++bits;
    }
    return bits;
}

}  // namespace

// Bits of P, Q and T of a group of the given terms at most (their
// magnitudes lie below 2^bits): p, q and |B k + A| grow with k, so the last
// term bounds them all. False when a leaf does not fit in 128 bits.
static bool group_bits(int formula_index, double k0, int terms, int bits[3])
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const double k = k0 + terms - 1;
    __int128 p, q;
    if (!drm_leaf_value(k + 1, f.num_factors, kNumFactorCount, &p)) return false;
    if (!drm_leaf_value(k, f.den_factors, kDenFactorCount, &q)) return false;
    const int bp = bits_of(p), bq = bits_of(q);
    const int bt = bits_of(static_cast<__int128>(static_cast<int64_t>(f.slope)) * static_cast<int64_t>(k) +
                           static_cast<int64_t>(f.intercept));
    // Four terms, the sums on the way included.
    const int b_pq = bp > bq ? bp : bq;
    bits[0] = 4 * bp;
    bits[1] = 4 * bq;
    bits[2] = bt + 3 * b_pq + 2;
    return true;
}

bool drm_leaf_groups_fit(int formula_index, double k0, int terms)
{
    int bits[3];
    if (!group_bits(formula_index, k0, terms, bits)) return false;
    // Their runs hold 32 words with the first left to spare.
    int most = bits[0];
    if (bits[1] > most) most = bits[1];
    if (bits[2] > most) most = bits[2];
    const int radix_bits = ilog2(static_cast<int>(g_radix));
    return most + 64 <= 64 * kMaxLimbs && most <= (kGroupWords - 1) * radix_bits;
}

void drm_leaf_group_rooms(int formula_index, double k0, int terms, long rooms[3])
{
    int bits[3];
    if (!group_bits(formula_index, k0, terms, bits)) return;
    // An integer below 2^b has at most floor(b / log2 R) + 1 words, and one
    // more balanced; log2 R is taken a little low, so that the bound holds
    // whatever the last bit of the logarithm.
    const double radix_bits = std::log2(g_radix) * (1 - 1e-12);
    int words[3];
    for (int a = 0; a < 3; ++a) {
        const int w = static_cast<int>(bits[a] / radix_bits) + 2;
        words[a] = w < kGroupWords ? w : kGroupWords;
    }
    // blk_t's room holds the largest of a group's three integers.
    if (words[0] > words[2]) words[2] = words[0];
    if (words[1] > words[2]) words[2] = words[1];
    const long groups = (terms + kGroupTerms - 1) / kGroupTerms;
    for (int a = 0; a < 3; ++a) {
        if (groups * words[a] < rooms[a]) rooms[a] = groups * words[a];
    }
}

void drm_leaf_groups(const DrmRuns& b, int formula_index, double k0, int terms)
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const int64_t slope = static_cast<int64_t>(f.slope), intercept = static_cast<int64_t>(f.intercept);
    const RadixDivisors div = drm_radix_divisors();
    for (int g = 0; kGroupTerms * g < terms; ++g) {
        const int count = terms - kGroupTerms * g < kGroupTerms ? terms - kGroupTerms * g : kGroupTerms;
        Limbs P{}, Q{};
        Signed T{};
        double res_p = 0, res_q = 0, res_t = 0;
        for (int j = 0; j < count; ++j) {
            const double k = k0 + kGroupTerms * g + j;
            const int64_t ki = static_cast<int64_t>(k);
            __int128 p = 0, q = 0;   // (the groups fit: drm_leaf_groups_fit)
            const bool fits = drm_leaf_value(k + 1, f.num_factors, kNumFactorCount, &p) &&
                              drm_leaf_value(k, f.den_factors, kDenFactorCount, &q);
            assert(fits && p > 0 && q > 0);
            (void)fits;
            const __int128 t0 = static_cast<__int128>(slope) * ki + intercept;
            const __int128 t = f.alternating && ki % 2 != 0 ? -t0 : t0;
            const double rp = drm_leaf_residue(p), rq = drm_leaf_residue(q), rt = drm_leaf_residue(t);
            // The merge of the group so far (left) with this leaf (right):
            // T = P_left t + q T_left, P = P_left p, Q = Q_left q.
            if (j == 0) {
                limbs_set(&P, static_cast<unsigned __int128>(p));
                limbs_set(&Q, static_cast<unsigned __int128>(q));
                limbs_set_signed(&T, t);
                res_p = rp;
                res_q = rq;
                res_t = rt;
            } else {
                limbs_mul_add(&T, static_cast<unsigned __int128>(q), P, t);
                limbs_mul(&P, static_cast<unsigned __int128>(p));
                limbs_mul(&Q, static_cast<unsigned __int128>(q));
                res_t = check_addmod(check_mulmod(res_p, rt), check_mulmod(rq, res_t));
                res_p = check_mulmod(res_p, rp);
                res_q = check_mulmod(res_q, rq);
            }
        }
        const Signed P_value{P, false}, Q_value{Q, false};
        double p_words[kGroupWords], q_words[kGroupWords], t_words[kGroupWords];
        drm_integer_words(P_value, div, p_words, kGroupWords);
        drm_integer_words(Q_value, div, q_words, kGroupWords);
        drm_integer_words(T, div, t_words, kGroupWords);
        const double residues[3] = {res_p, res_q, res_t};
        drm_append_run(b, g, p_words, q_words, t_words, kGroupWords, residues);
    }
}

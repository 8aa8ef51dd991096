#include "drm/leaf_groups.h"

#include <cassert>
#include <cstdint>

#include "drm/series.h"
#include "drm/storage.h"
#include "drm/word_division.h"
#include "longarith/check.h"
#include "longarith/linear.h"

// The leaves of a group cost as much to put into words as their merges cost
// to form, and the merges of a few words each are mostly overhead. On limbs,
// a group takes a few dozen 64-bit products and one conversion per integer.

namespace {

constexpr int kMaxLimbs = 10;   // 640 bits: a group's integers and the sums on the way

// A magnitude in 64-bit limbs, least significant first; n counts the limbs
// up to the highest nonzero one (0 for zero).
struct Limbs {
    uint64_t w[kMaxLimbs];
    int n;
};

void limbs_set(Limbs* a, unsigned __int128 v)
{
    a->w[0] = static_cast<uint64_t>(v);
    a->w[1] = static_cast<uint64_t>(v >> 64);
    a->n = a->w[1] != 0 ? 2 : a->w[0] != 0 ? 1 : 0;
}

void limbs_trim(Limbs* a)
{
    while (a->n > 0 && a->w[a->n - 1] == 0) --a->n;
}

// a *= m.
void limbs_mul(Limbs* a, unsigned __int128 m)
{
    const uint64_t b[2] = {static_cast<uint64_t>(m), static_cast<uint64_t>(m >> 64)};
    const int nb = b[1] != 0 ? 2 : 1;
    assert(a->n + nb <= kMaxLimbs);
    uint64_t r[kMaxLimbs] = {};
    for (int j = 0; j < nb; ++j) {
        uint64_t carry = 0;
        for (int i = 0; i < a->n; ++i) {
            const unsigned __int128 t = static_cast<unsigned __int128>(a->w[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        r[a->n + j] = carry;
    }
    const int n = a->n == 0 ? 0 : a->n + nb;
    for (int i = 0; i < n; ++i) a->w[i] = r[i];
    a->n = n;
    limbs_trim(a);
}

// -1, 0 or 1 as a < b, a = b or a > b.
int limbs_compare(const Limbs& a, const Limbs& b)
{
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// a = a + b.
void limbs_add(Limbs* a, const Limbs& b)
{
    const int n = a->n > b.n ? a->n : b.n;
    assert(n < kMaxLimbs);
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t x = i < a->n ? a->w[i] : 0, y = i < b.n ? b.w[i] : 0;
        const unsigned __int128 t = static_cast<unsigned __int128>(x) + y + carry;
        a->w[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    a->w[n] = carry;
    a->n = n + 1;
    limbs_trim(a);
}

// a = b - a, for b >= a.
void limbs_subtract_from(Limbs* a, const Limbs& b)
{
    uint64_t borrow = 0;
    for (int i = 0; i < b.n; ++i) {
        const uint64_t x = i < a->n ? a->w[i] : 0;
        const unsigned __int128 t = static_cast<unsigned __int128>(b.w[i]) - x - borrow;
        a->w[i] = static_cast<uint64_t>(t);
        borrow = static_cast<uint64_t>(t >> 64) != 0 ? 1 : 0;
    }
    a->n = b.n;
    limbs_trim(a);
}

// A signed value: its magnitude and its sign.
struct Signed {
    Limbs m;
    bool negative;
};

// t = t q + p s, with q > 0 and s of either sign.
void t_step(Signed* t, unsigned __int128 q, const Limbs& p, __int128 s)
{
    limbs_mul(&t->m, q);
    const bool s_negative = s < 0;
    Limbs ps = p;
    limbs_mul(&ps, s_negative ? -static_cast<unsigned __int128>(s) : static_cast<unsigned __int128>(s));
    if (t->negative == s_negative || t->m.n == 0) {
        if (t->m.n == 0) t->negative = s_negative;
        limbs_add(&t->m, ps);
    } else if (limbs_compare(t->m, ps) >= 0) {
        limbs_subtract_from(&ps, t->m);
        t->m = ps;
    } else {
        limbs_subtract_from(&t->m, ps);
        t->negative = s_negative;
    }
}

// Writes the value as len balanced words, units last, the first keeping what
// is left, as leaf words are written: digits of the magnitude three words at
// a time by R^3 while it is longer than a limb, then word by word, each
// balanced as it comes (a digit above R/2 less R, and a unit carried on),
// the sign applied to each; zeros once nothing is left.
// The divisors of the radix, made once for all the groups of a call.
struct RadixDivisors {
    SmallDivisor radix;   // R
    LimbDivisor cube;     // R^3
};

void limbs_to_words(const Signed& v, const RadixDivisors& div, double* out, int len)
{
    const SmallDivisor& radix = div.radix;
    const LimbDivisor& r3 = div.cube;
    const int64_t R = static_cast<int64_t>(radix.r), h = R / 2;
    const int64_t sign = v.negative ? -1 : 1;
    int64_t carry = 0;
    int i = len - 1;
    auto put = [&](uint64_t digit) {
        int64_t d = static_cast<int64_t>(digit) + carry;
        carry = d > h ? 1 : 0;
        d -= carry * R;
        out[i--] = static_cast<double>(sign * d);
    };
    Limbs x = v.m;
    while (x.n > 1) {
        assert(i >= 3);
        uint64_t rem = 0;
        for (int k = x.n - 1; k >= 0; --k) x.w[k] = divide_limb(&rem, x.w[k], r3);
        limbs_trim(&x);
        for (int c = 0; c < 3; ++c) {
            uint64_t digit;
            rem = divide_small(rem, radix, &digit);
            put(digit);
        }
    }
    uint64_t w = x.n != 0 ? x.w[0] : 0;
    while (i >= 1 && (w != 0 || carry != 0)) {
        uint64_t digit;
        w = divide_small(w, radix, &digit);
        put(digit);
    }
    if (i >= 1) {
        words_fill(0, out, i + 1);
    } else {
        out[0] = static_cast<double>(sign * (static_cast<int64_t>(w) + carry));
    }
    if (g_carry_mode >= 0) ln_normalize(out, len);
}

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

bool drm_leaf_groups_fit(int formula_index, int terms)
{
    // p, q and |B k + A| grow with k: the last term bounds them all.
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const double k = drm_k + terms - 1;
    __int128 p, q;
    if (!drm_leaf_value(k + 1, f.num_factors, kNumFactorCount, &p)) return false;
    if (!drm_leaf_value(k, f.den_factors, kDenFactorCount, &q)) return false;
    const int bp = bits_of(p), bq = bits_of(q);
    const int bt = bits_of(static_cast<__int128>(static_cast<int64_t>(f.slope)) * static_cast<int64_t>(k) +
                           static_cast<int64_t>(f.intercept));
    // P, Q and T of four terms, the sums on the way included; their runs hold
    // 32 words with the first left to spare.
    const int b_pq = bp > bq ? bp : bq;
    int most = 4 * bq;
    if (4 * bp > most) most = 4 * bp;
    if (bt + 3 * b_pq + 2 > most) most = bt + 3 * b_pq + 2;
    const int radix_bits = ilog2(static_cast<int>(g_radix));
    return most + 64 <= 64 * kMaxLimbs && most <= (kGroupWords - 1) * radix_bits;
}

void drm_leaf_groups(int formula_index, int terms)
{
    const SeriesFormula& f = kSeriesFormulas[formula_index];
    const int64_t slope = static_cast<int64_t>(f.slope), intercept = static_cast<int64_t>(f.intercept);
    const uint64_t r = static_cast<uint64_t>(g_radix);
    const RadixDivisors div{{r, ~uint64_t{0} / r}, limb_divisor(r * r * r)};
    for (int g = 0; kGroupTerms * g < terms; ++g) {
        const int count = terms - kGroupTerms * g < kGroupTerms ? terms - kGroupTerms * g : kGroupTerms;
        Limbs P{}, Q{};
        Signed T{};
        double res_p = 0, res_q = 0, res_t = 0;
        for (int j = 0; j < count; ++j) {
            const double k = drm_k;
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
                limbs_set(&T.m, static_cast<unsigned __int128>(t < 0 ? -t : t));
                T.negative = t < 0;
                res_p = rp;
                res_q = rq;
                res_t = rt;
            } else {
                t_step(&T, static_cast<unsigned __int128>(q), P, t);
                limbs_mul(&P, static_cast<unsigned __int128>(p));
                limbs_mul(&Q, static_cast<unsigned __int128>(q));
                res_t = check_addmod(check_mulmod(res_p, rt), check_mulmod(rq, res_t));
                res_p = check_mulmod(res_p, rp);
                res_q = check_mulmod(res_q, rq);
            }
            drm_k += 1;
        }
        const Signed P_value{P, false}, Q_value{Q, false};
        double p_words[kGroupWords], q_words[kGroupWords], t_words[kGroupWords];
        limbs_to_words(P_value, div, p_words, kGroupWords);
        limbs_to_words(Q_value, div, q_words, kGroupWords);
        limbs_to_words(T, div, t_words, kGroupWords);
        const double residues[3] = {res_p, res_q, res_t};
        drm_append_run(g, p_words, q_words, t_words, kGroupWords, residues);
    }
}

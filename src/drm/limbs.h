// Exact multi-limb integers of a few hundred bits: magnitudes in 64-bit
// limbs and signed values made of them, with the products and sums that the
// groups of terms form (leaf_groups.h). Inline, as they sit in the groups'
// innermost loops. Each function writes its first argument and only reads
// the others, which may not be the first.
#pragma once

#include <cassert>
#include <cstdint>

constexpr int kMaxLimbs = 10;   // 640 bits: a group's integers and the sums on the way

// A magnitude in 64-bit limbs, least significant first; n counts the limbs
// up to the highest nonzero one (0 for zero).
struct Limbs {
    uint64_t w[kMaxLimbs];
    int n;
};

// A signed value: its magnitude and its sign.
struct Signed {
    Limbs m;
    bool negative;
};

// a = v.
inline void limbs_set(Limbs* a, unsigned __int128 v)
{
    a->w[0] = static_cast<uint64_t>(v);
    a->w[1] = static_cast<uint64_t>(v >> 64);
    a->n = a->w[1] != 0 ? 2 : a->w[0] != 0 ? 1 : 0;
}

// a = v, of either sign.
inline void limbs_set_signed(Signed* a, __int128 v)
{
    a->negative = v < 0;
    limbs_set(&a->m, a->negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v));
}

// Lowers a->n past the high zero limbs.
inline void limbs_trim(Limbs* a)
{
    while (a->n > 0 && a->w[a->n - 1] == 0) --a->n;
}

// a *= m.
inline void limbs_mul(Limbs* a, unsigned __int128 m)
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
inline int limbs_compare(const Limbs& a, const Limbs& b)
{
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// a = a + b.
inline void limbs_add(Limbs* a, const Limbs& b)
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
inline void limbs_subtract_from(Limbs* a, const Limbs& b)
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

// t = t q + p s, with q > 0 and s of either sign.
inline void limbs_mul_add(Signed* t, unsigned __int128 q, const Limbs& p, __int128 s)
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

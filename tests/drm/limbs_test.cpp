// The groups' multi-limb arithmetic against GMP: products by 128-bit
// factors, sums, differences, comparisons and the signed step t q + p s, on
// random magnitudes of every length up to the most the limbs hold and on the
// edges (zero, one limb, carries through every limb).
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drm/limbs.h"
#include "longarith/mpz_words.h"

namespace {

Mpz value_of(const Limbs& a)
{
    Mpz v;
    mpz_import(v.get(), static_cast<size_t>(a.n), -1, sizeof(uint64_t), 0, 0, a.w);
    return v;
}

Mpz value_of(const Signed& a)
{
    Mpz v = value_of(a.m);
    if (a.negative) mpz_neg(v.get(), v.get());
    return v;
}

Mpz value_of(unsigned __int128 m)
{
    Mpz v;
    const uint64_t parts[2] = {static_cast<uint64_t>(m), static_cast<uint64_t>(m >> 64)};
    mpz_import(v.get(), 2, -1, sizeof(uint64_t), 0, 0, parts);
    return v;
}

// n counts the limbs up to the highest nonzero one, and no limb past it is
// read as part of the value.
testing::AssertionResult well_formed(const Limbs& a)
{
    if (a.n < 0 || a.n > kMaxLimbs) return testing::AssertionFailure() << "n = " << a.n;
    if (a.n > 0 && a.w[a.n - 1] == 0) return testing::AssertionFailure() << "top limb " << a.n - 1 << " is 0";
    return testing::AssertionSuccess();
}

// Random limbs: n of them, each all ones, zero or random, so that carries run
// through several limbs.
Limbs random_limbs(std::mt19937_64& rng, int n)
{
    Limbs a{};
    for (int i = 0; i < n; ++i) {
        const int kind = static_cast<int>(rng() % 4);
        a.w[i] = kind == 0 ? ~uint64_t{0} : kind == 1 ? 0 : rng();
    }
    if (n > 0 && a.w[n - 1] == 0) a.w[n - 1] = 1 + rng() % 1000;
    a.n = n;
    return a;
}

unsigned __int128 random_factor(std::mt19937_64& rng)
{
    switch (rng() % 4) {
    case 0: return rng() % 3;   // 0, 1, 2
    case 1: return rng();       // one limb
    case 2: return ~static_cast<unsigned __int128>(0);
    default: return (static_cast<unsigned __int128>(rng()) << 64) | rng();
    }
}

TEST(Limbs, SetAndSetSignedHoldTheValue)
{
    const __int128 values[] = {0, 1, -1, static_cast<__int128>(~uint64_t{0}), -static_cast<__int128>(~uint64_t{0}),
                               static_cast<__int128>(1) << 64, (static_cast<__int128>(1) << 126) - 7,
                               -(static_cast<__int128>(1) << 126)};
    for (const __int128 v : values) {
        Signed s;
        limbs_set_signed(&s, v);
        EXPECT_TRUE(well_formed(s.m));
        EXPECT_EQ(s.negative, v < 0);
        Mpz want = value_of(static_cast<unsigned __int128>(v < 0 ? -v : v));
        if (v < 0) mpz_neg(want.get(), want.get());
        EXPECT_TRUE(value_of(s) == want) << value_of(s).str() << " against " << want.str();
    }
}

TEST(Limbs, ProductsSumsAndDifferencesAgainstGmp)
{
    std::mt19937_64 rng(42);
    for (int round = 0; round < 4000; ++round) {
        const int na = static_cast<int>(rng() % (kMaxLimbs - 1));
        const int nb = static_cast<int>(rng() % (kMaxLimbs - 1));
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << na << " and " << nb << " limbs");
        const Limbs a = random_limbs(rng, na), b = random_limbs(rng, nb);
        const Mpz va = value_of(a), vb = value_of(b);

        Limbs product = a;
        const unsigned __int128 m = na + 2 <= kMaxLimbs ? random_factor(rng) : rng();
        limbs_mul(&product, m);
        Mpz want;
        mpz_mul(want.get(), va.get(), value_of(m).get());
        ASSERT_TRUE(well_formed(product));
        ASSERT_TRUE(value_of(product) == want) << "a m";

        Limbs sum = a;
        limbs_add(&sum, b);
        mpz_add(want.get(), va.get(), vb.get());
        ASSERT_TRUE(well_formed(sum));
        ASSERT_TRUE(value_of(sum) == want) << "a + b";

        const int order = limbs_compare(a, b);
        const int gmp_order = mpz_cmp(va.get(), vb.get());
        ASSERT_EQ(order, gmp_order > 0 ? 1 : gmp_order < 0 ? -1 : 0);
        ASSERT_EQ(limbs_compare(a, a), 0);

        // The smaller from the larger.
        Limbs smaller = order <= 0 ? a : b;
        const Limbs& larger = order <= 0 ? b : a;
        limbs_subtract_from(&smaller, larger);
        mpz_sub(want.get(), value_of(larger).get(), (order <= 0 ? va : vb).get());
        ASSERT_TRUE(well_formed(smaller));
        ASSERT_TRUE(value_of(smaller) == want) << "larger - smaller";
    }
}

// Equal values of different limbs compare by value, and a difference that
// borrows through every limb comes out right.
TEST(Limbs, EdgesOfCompareAndSubtract)
{
    Limbs one{}, top{};
    limbs_set(&one, 1);
    top.n = 6;
    top.w[5] = 1;   // 2^320
    Limbs d = one;
    limbs_subtract_from(&d, top);
    EXPECT_TRUE(well_formed(d));
    EXPECT_EQ(d.n, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.w[i], ~uint64_t{0}) << "limb " << i;
    EXPECT_EQ(limbs_compare(d, top), -1);
    EXPECT_EQ(limbs_compare(top, d), 1);
    limbs_add(&d, one);
    EXPECT_EQ(limbs_compare(d, top), 0);
    Limbs zero{};
    limbs_set(&zero, 0);
    EXPECT_EQ(zero.n, 0);
    limbs_mul(&zero, 12345);
    EXPECT_EQ(zero.n, 0);
    EXPECT_EQ(limbs_compare(zero, one), -1);
}

// t = t q + p s for t and s of either sign, t zero included: the sign of the
// result follows the value, and zero is held without a limb.
TEST(Limbs, SignedStepAgainstGmp)
{
    std::mt19937_64 rng(7);
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Signed t{random_limbs(rng, static_cast<int>(rng() % 5)), rng() % 2 == 0};
        if (t.m.n == 0) t.negative = false;
        const Limbs p = random_limbs(rng, static_cast<int>(rng() % 5));
        const unsigned __int128 q = 1 + random_factor(rng) % (static_cast<unsigned __int128>(1) << 100);
        __int128 s = static_cast<__int128>(random_factor(rng) >> 1);
        if (rng() % 2 == 0) s = -s;
        if (round % 50 == 0 && t.m.n > 0 && p.n > 0) {
            // t q = -p s exactly: the result is zero.
            t.m = p;
            t.negative = false;
            limbs_mul_add(&t, q, p, -static_cast<__int128>(q));
            EXPECT_EQ(t.m.n, 0);
            continue;
        }
        Mpz want = value_of(t), ps = value_of(p), sv = value_of(static_cast<unsigned __int128>(s < 0 ? -s : s));
        if (s < 0) mpz_neg(sv.get(), sv.get());
        mpz_mul(want.get(), want.get(), value_of(q).get());
        mpz_mul(ps.get(), ps.get(), sv.get());
        mpz_add(want.get(), want.get(), ps.get());
        limbs_mul_add(&t, q, p, s);
        ASSERT_TRUE(well_formed(t.m));
        ASSERT_TRUE(value_of(t) == want) << value_of(t).str() << " against " << want.str();
        if (t.m.n > 0) {
            ASSERT_EQ(t.negative, mpz_sgn(want.get()) < 0);
        }
    }
}

}  // namespace

// The transform tables (fft_tables.h) against MPFR: every entry of every
// table, for every length the transforms take, is its root of unity rounded
// once to the nearest double, in the place the layout gives it. The tables
// are made from the shortest lengths to the longest, so that the circles they
// come from are made again as the lengths grow, and are all checked at the
// end: the tables made first from the smaller circles included.
#include <gtest/gtest.h>

#include <string>

#include "longarith/fft.h"
#include "longarith/fft_tables.h"
#include "longarith/mpfr_dd.h"

namespace {

// An entry is its root rounded once. The double-double it is rounded from
// lies within 2^-96 of the root (the circles' powers lose some 2^-104 a
// product), so a root that close to halfway between two doubles may have
// either.
constexpr int kSlack = -96;

// Whether re and im are cos and sin of 2 pi k / M rounded once.
testing::AssertionResult is_root(double re, double im, long k, long M)
{
    Mpfr c, s;
    unit_root(c.get(), s.get(), k, M);
    if (rounded_once(re, c.get(), kSlack, false) && rounded_once(im, s.get(), kSlack, false))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exp(2 pi i " << k << " / " << M << ") is " << mpfr_get_d(c.get(), MPFR_RNDN)
                                       << " + " << mpfr_get_d(s.get(), MPFR_RNDN) << " i, the table has " << re
                                       << " + " << im << " i";
}

// The two small tables of the roots exp(2 pi i sign j / M), j = 64 a + b <
// count: fine(b) for every b < 64 (eight groups of eight lanes, eight Re then
// eight Im) and coarse(a) for 64 a < count (Re, Im pairs).
void expect_roots(const FftRoots& r, long M, int sign, int count, const std::string& table)
{
    SCOPED_TRACE(table);
    for (int b = 0; b < 64; ++b)
        ASSERT_TRUE(is_root(r.fine[16 * (b / 8) + b % 8], r.fine[16 * (b / 8) + 8 + b % 8], sign * b, M)) << "fine " << b;
    for (int a = 0; 64 * a < count; ++a)
        ASSERT_TRUE(is_root(r.coarse[2 * a], r.coarse[2 * a + 1], sign * 64L * a, M)) << "coarse " << a;
}

class FftTablesTest : public testing::Test {
protected:
    // Every length's tables, the shortest first.
    static void SetUpTestSuite()
    {
        for (int n = kFftMinLength; n <= kFftMaxLength; n *= 2) fft_tables_need(n);
        for (int q = kFftMinThird; q <= kFftMaxThird; q *= 2) fft_tables_need3(q);
        for (int q = kFftMinFifth; q <= kFftMaxFifth; q *= 2) fft_tables_need5(q);
    }

    const FftTables& t = g_fft_tables;
};

TEST_F(FftTablesTest, EveryLengthIsReady)
{
    for (int n = kFftMinLength; n <= kFftMaxLength; n *= 2) {
        EXPECT_TRUE(t.weights_ready & n) << n;
        for (int s = 32; s <= n; s *= 2) EXPECT_TRUE(t.twiddles_ready & s) << s;
    }
    for (int q = kFftMinThird; q <= kFftMaxThird; q *= 2) EXPECT_TRUE(t.thirds_ready & q) << q;
    for (int q = kFftMinFifth; q <= kFftMaxFifth; q *= 2) EXPECT_TRUE(t.fifths_ready & q) << q;
}

// Block lengths 32 to kFftBlock: Re w^j, Im w^j, Re w^2j, Im w^2j, Re w^3j,
// Im w^3j for each group of eight j < s / 4, w = exp(-2 pi i / s).
TEST_F(FftTablesTest, WholeTwiddlesOfTheBlocks)
{
    for (int s = 32; s <= kFftBlock; s *= 2) {
        SCOPED_TRACE(testing::Message() << "block length " << s);
        const double* tw = fft_twiddles_of(t, s);
        ASSERT_EQ(tw, t.twiddle4 + 3 * (s - 32) / 2);
        for (int j = 0; j < s / 4; ++j) {
            const double* g = tw + 6 * 8 * (j / 8) + j % 8;
            for (int m = 1; m <= 3; ++m)
                ASSERT_TRUE(is_root(g[(2 * m - 2) * 8], g[(2 * m - 1) * 8], -static_cast<long>(m) * j, s)) << "j = " << j;
        }
    }
}

TEST_F(FftTablesTest, RootsOfTheLongerBlocksAndTheWeights)
{
    for (int s = 2 * kFftBlock; s <= kFftMaxLength; s *= 2)
        expect_roots(t.twiddle_roots[log2_of(s)], s, -1, s / 4, "twiddles of block length " + std::to_string(s));
    for (int n = kFftMinLength; n <= kFftMaxLength; n *= 2)   // exp(i pi j / (2n))
        expect_roots(t.weight_roots[log2_of(n)], 4L * n, +1, n / 4, "weights of length " + std::to_string(n));
}

// The lengths r q: the radix-r twiddles exp(-2 pi i j / (r q)) and the
// weights exp(i pi j / (2 r q)), j < q.
TEST_F(FftTablesTest, RootsOfTheLengthsThreeAndFiveTimesAPowerOfTwo)
{
    for (int q = kFftMinThird; q <= kFftMaxThird; q *= 2) {
        expect_roots(t.twiddle3_roots[log2_of(q)], 3L * q, -1, q, "radix-3 twiddles of q = " + std::to_string(q));
        expect_roots(t.weight3_roots[log2_of(q)], 12L * q, +1, q, "weights of 3q, q = " + std::to_string(q));
    }
    for (int q = kFftMinFifth; q <= kFftMaxFifth; q *= 2) {
        expect_roots(t.twiddle5_roots[log2_of(q)], 5L * q, -1, q, "radix-5 twiddles of q = " + std::to_string(q));
        expect_roots(t.weight5_roots[log2_of(q)], 20L * q, +1, q, "weights of 5q, q = " + std::to_string(q));
    }
}

// exp(-2 pi i j / 16), j < 8; and the turns exp(i pi t / 8), t < 4,
// exp(i pi t / 6), t < 3, exp(i pi t / 10), t < 5.
TEST_F(FftTablesTest, TheTurns)
{
    for (int j = 0; j < 8; ++j) EXPECT_TRUE(is_root(t.twiddle16[j], t.twiddle16[8 + j], -j, 16));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(is_root(t.quarter_turn[0][k], t.quarter_turn[1][k], k, 16));
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(is_root(t.sixth_turn[0][k], t.sixth_turn[1][k], k, 12));
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(is_root(t.tenth_turn[0][k], t.tenth_turn[1][k], k, 20));
}

}  // namespace

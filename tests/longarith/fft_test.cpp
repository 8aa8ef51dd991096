// The transform engine under the FMT products: forward and inverse transforms
// of every length, spectra that combine, operands longer than the transform,
// the choice of length, the inverse in the spectrum's place; and the contract
// assertions that stop bad calls in debug builds.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "longarith/fft.h"
#include "longarith/kernels.h"
#include "longarith/linear.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "support/fixtures.h"

namespace {

constexpr double kLargestRadix = 456976.0;   // 26^4
constexpr int kLargestDefaultLog = 17;       // 2^18 is in fmt_large_test

// ------------------------------------------------------- transforms

using FmtTransforms = RadixTest;

// A spectrum inverted without a product is the vector times 1: the words come
// back in the lower half, the upper half is zero.
TEST_F(FmtTransforms, InverseOfAForwardTransformGivesBackTheWords)
{
    std::mt19937_64 rng(1618);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double radix : {kLargestRadix, 100000.0, 19683.0}) {
        g_radix = radix;
        std::uniform_real_distribution<double> dist(-radix / 2, radix / 2);
        for (int lg = 7; lg <= kLargestDefaultLog; ++lg) {
            const int n = 1 << lg;
            SCOPED_TRACE(testing::Message() << "R = " << radix << ", n = " << n);
            std::vector<double> a(n), spectrum(2 * n, nan), out(2 * n, nan);
            for (double& v : a) v = std::round(dist(rng));
            fft_forward(a.data(), n, spectrum.data(), n);
            const double err = fft_inverse(spectrum.data(), out.data(), 2 * n, n);
            EXPECT_LT(err, 1e-6);
            for (int k = 0; k < n; ++k) ASSERT_EQ(out[k], 0) << "word " << k;
            for (int k = 0; k < n; ++k) ASSERT_EQ(out[n + k], a[k]) << "word " << n + k;
        }
    }
}

// Spectra combine linearly: the sum of two products formed before one inverse
// equals the two products added word by word.
TEST_F(FmtTransforms, PointwiseSumIsTheSumOfTheProducts)
{
    std::mt19937_64 rng(2718);
    for (double radix : {kLargestRadix, 238328.0}) {
        g_radix = radix;
        for (int lg = 7; lg <= 12; ++lg) {
            const int n = 1 << lg;
            SCOPED_TRACE(testing::Message() << "R = " << radix << ", n = " << n);
            const std::vector<double> a = random_balanced(rng, n, radix), b = random_balanced(rng, n, radix);
            const std::vector<double> c = random_balanced(rng, n, radix), d = random_balanced(rng, n, radix);
            std::vector<double> sa(2 * n), sb(2 * n), sc(2 * n), sd(2 * n), out(2 * n);
            fft_forward(a.data(), n, sa.data(), n);
            fft_forward(b.data(), n, sb.data(), n);
            fft_forward(c.data(), n, sc.data(), n);
            fft_forward(d.data(), n, sd.data(), n);
            fft_pointwise(sa.data(), sb.data(), sa.data(), n);
            fft_pointwise_add(sc.data(), sd.data(), sa.data(), n);
            EXPECT_LT(fft_inverse(sa.data(), out.data(), 2 * n, n), 0.5);
            ln_normalize(out.data(), 2 * n);
            Mpz ab, cd, sum;
            mpz_mul(ab.get(), words_value(a, radix).get(), words_value(b, radix).get());
            mpz_mul(cd.get(), words_value(c, radix).get(), words_value(d, radix).get());
            mpz_add(sum.get(), ab.get(), cd.get());
            EXPECT_TRUE(words_value(out, radix) == sum);
            EXPECT_TRUE(balanced_words(out.data(), out.size(), radix));
        }
    }
}

// ------------------------------------------------------- the transform engine

// Operands of up to 2m words are read modulo x^(2m) + 1, at powers of two and
// at three times powers of two: the inverse gives
// the coefficients of the product with the top 2m wrapped onto the bottom,
// sign changed; and an inverse asked for fewer coefficients leaves the rest
// out, counting their distance from zero as error.
TEST(FftEngine, OperandsLongerThanTheTransformWrapAround)
{
    std::mt19937_64 rng(2025);
    std::uniform_int_distribution<long> word(-999, 999);
    struct Case {
        int m, la;
    };
    std::vector<Case> cases;
    for (int m : {kFftMinLength, 192, 256, 768, 3072})
        for (int la : {m + 1, 3 * m / 2, 2 * m}) cases.push_back({m, la});
    cases.push_back({5120, 5121});   // the shortest length 5q, once (a product of 5121 by 10235 words)
    for (const auto [m, la] : cases) {
        SCOPED_TRACE(testing::Message() << "m = " << m << ", " << la << " words");
        const int lb = 2 * m - 5;
        std::vector<double> a(la), b(lb), sa(2 * m), sb(2 * m), out(2 * m);
        for (double& v : a) v = static_cast<double>(word(rng));
        for (double& v : b) v = static_cast<double>(word(rng));
        fft_forward(a.data(), la, sa.data(), m);
        fft_forward(b.data(), lb, sb.data(), m);
        fft_pointwise(sa.data(), sb.data(), sa.data(), m);
        EXPECT_LT(fft_inverse(sa.data(), out.data(), 2 * m, m), 0.1);
        // c'_j = sum over i + l = j of a_i b_l, minus that over i + l = j + 2m;
        // a_i is the word of weight R^i, at a[la - 1 - i].
        std::vector<long long> want(2 * m, 0);
        for (int i = 0; i < la; ++i) {
            for (int l = 0; l < lb; ++l) {
                const long long t = static_cast<long long>(a[la - 1 - i]) * static_cast<long long>(b[lb - 1 - l]);
                if (i + l < 2 * m) want[i + l] += t;
                else want[i + l - 2 * m] -= t;
            }
        }
        for (int j = 0; j < 2 * m; ++j) ASSERT_EQ(out[2 * m - 1 - j], static_cast<double>(want[j])) << j;
    }
}

TEST(FftEngine, CoefficientsLeftOutCountByTheirDistanceFromZero)
{
    const int m = kFftMinLength;
    std::vector<double> a(m, 0.0), sa(2 * m), out(2 * m, -1.0);
    a[0] = 3;   // weight R^(m-1): the square has its only coefficient at 2m - 2
    fft_forward(a.data(), m, sa.data(), m);
    fft_pointwise(sa.data(), sa.data(), sa.data(), m);
    std::vector<double> all(2 * m);
    std::vector<double> copy = sa;
    EXPECT_LT(fft_inverse(copy.data(), all.data(), 2 * m, m), 1e-9);
    EXPECT_EQ(all[1], 9);
    // With room for 2m - 2 coefficients the 9 is left out: an error of 9.
    EXPECT_NEAR(fft_inverse(sa.data(), out.data(), 2 * m - 2, m), 9.0, 1e-9);
    for (int j = 0; j < 2 * m - 2; ++j) ASSERT_EQ(out[j], 0) << j;
    EXPECT_EQ(out[2 * m - 2], -1) << "nothing is written past count";
}

// The transform lengths: powers of two, and five eighths or three quarters of
// one where that is a length and long enough (five eighths from 5120 on).
TEST(FftEngine, ShortestLengthThatHoldsTheProduct)
{
    struct Case {
        int count, m;
    } const cases[] = {{1, kFftMinLength}, {2 * kFftMinLength, kFftMinLength},
                       {257, 192},       {384, 192},       {385, 256},       {512, 256},
                       {513, 384},       {6144, 3072},     {6145, 4096},     {8193, 5120},
                       {10240, 5120},    {10241, 6144},    {163840, 81920},  {163841, 98304},
                       {196608, 98304},  {196609, 131072}, {327680, 163840}, {327681, 196608},
                       {393216, 196608}, {393217, 262144}, {524288, 262144}};
    for (const Case& c : cases) EXPECT_EQ(fft_length(c.count), c.m) << c.count;
}

// A forward and an inverse transform of every length give the words back.
TEST(FftEngine, RoundTripAtEveryLength)
{
    std::mt19937_64 rng(77);
    std::uniform_int_distribution<long> word(-228488, 228488);
    for (int m = kFftMinLength; m <= (1 << 16); m *= 2) {
        for (int len : {m, 3 * m / 4, 5 * m / 8}) {
            if (len < 192 && len != m) continue;
            if (len == 5 * m / 8 && len < 5 * 1024) continue;
            SCOPED_TRACE(len);
            std::vector<double> a(len), spectrum(2 * len), out(2 * len);
            for (double& v : a) v = static_cast<double>(word(rng));
            fft_forward(a.data(), len, spectrum.data(), len);
            EXPECT_LT(fft_inverse(spectrum.data(), out.data(), 2 * len, len), 1e-6);
            for (int k = 0; k < len; ++k) ASSERT_EQ(out[k], 0) << k;
            for (int k = 0; k < len; ++k) ASSERT_EQ(out[len + k], a[k]) << len + k;
        }
    }
}

// The inverse in place, its count words ending where the spectrum ends, gives
// what it gives apart, bit for bit: the words, the rounding error and the
// largest, with every kernel variant of this CPU, at lengths of every kind
// (those above 8192 make their twiddles) and counts from 1 to 2m. The
// product fills all 2m coefficients, so every shorter count leaves some out,
// and the words kept are the product modulo R^count (GMP). Apart, nothing
// around out is written; in place, nothing in front of it: the spectrum there
// holds what the transform left, as the spectrum of the call apart does.
class FftInPlace : public RadixTest {
protected:
    void TearDown() override
    {
        kernels_use(kernels_variant(0));
        RadixTest::TearDown();
    }
};

bool same_bits(const double* a, const double* b, int n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

TEST_F(FftInPlace, InverseInTheSpectrumsPlaceGivesWhatItGivesApart)
{
    std::mt19937_64 rng(4242);
    const double radix = kLargestRadix;
    use_radix(radix);
    const double guard = -0.25;   // no word is a fraction
    const int guards = 8;
    for (int m : {kFftMinLength, 256, 1024, 8192, 16384, 1 << 16, 192, 384, 3072, 49152, 5120, 40960}) {
        const int la = m, lb = m + 1;   // 2m coefficients
        const std::vector<double> a = random_balanced(rng, la, radix), b = random_balanced(rng, lb, radix);
        Mpz product;
        mpz_mul(product.get(), words_value(a, radix).get(), words_value(b, radix).get());
        std::vector<std::vector<double>> spectra;   // the product's, by variant
        for (int variant = 0; variant < kernels_count(); ++variant) {
            kernels_use(kernels_variant(variant));
            std::vector<double> sa(2 * m), sb(2 * m);
            fft_forward(a.data(), la, sa.data(), m);
            fft_forward(b.data(), lb, sb.data(), m);
            fft_pointwise(sa.data(), sb.data(), sa.data(), m);
            spectra.push_back(sa);
        }
        for (int count :
             {1, 2, 7, 8, 9, 61, m / 2 + 3, m - 1, m, m + 1, m + 13, 2 * m - 9, 2 * m - 8, 2 * m - 1, 2 * m}) {
            std::vector<double> first_words;
            double first_err = 0;
            for (int variant = 0; variant < kernels_count(); ++variant) {
                SCOPED_TRACE(testing::Message() << kernels_variant(variant)->name << ", m = " << m
                                                << ", count = " << count);
                kernels_use(kernels_variant(variant));
                std::vector<double> apart_spectrum = spectra[variant], in_place = spectra[variant];
                std::vector<double> apart(count + 2 * guards, guard);
                double* out = apart.data() + guards;
                double apart_largest = -1, in_place_largest = -1;
                const double apart_err = fft_inverse(apart_spectrum.data(), out, count, m, &apart_largest);
                double* words = in_place.data() + 2 * m - count;
                const double in_place_err = fft_inverse(in_place.data(), words, count, m, &in_place_largest);

                ASSERT_TRUE(same_bits(words, out, count)) << "the words";
                EXPECT_TRUE(same_bits(&in_place_err, &apart_err, 1)) << in_place_err << " against " << apart_err;
                EXPECT_TRUE(same_bits(&in_place_largest, &apart_largest, 1))
                    << in_place_largest << " against " << apart_largest;
                ASSERT_TRUE(same_bits(in_place.data(), apart_spectrum.data(), 2 * m - count))
                    << "in place, the spectrum in front of the words";
                for (int k = 0; k < guards; ++k) {
                    ASSERT_EQ(apart[k], guard) << "apart, in front of out";
                    ASSERT_EQ(apart[guards + count + k], guard) << "apart, behind out";
                }
                double biggest = 0;
                for (int k = 0; k < count; ++k) biggest = std::max(biggest, std::fabs(words[k]));
                EXPECT_GE(in_place_largest, biggest);
                if (variant == 0) {
                    first_words.assign(words, words + count);
                    first_err = in_place_err;
                } else {
                    ASSERT_TRUE(same_bits(words, first_words.data(), count)) << "the words of the first variant";
                    EXPECT_TRUE(same_bits(&in_place_err, &first_err, 1)) << "the rounding error of the first variant";
                }
            }
            // The values, once for all variants.
            SCOPED_TRACE(testing::Message() << "m = " << m << ", count = " << count);
            Mpz rest, power;
            mpz_sub(rest.get(), product.get(), words_value(first_words, radix).get());
            if (count == 2 * m) {
                EXPECT_LT(first_err, 0.5);
                EXPECT_EQ(mpz_sgn(rest.get()), 0) << "the whole product";
            } else {
                mpz_ui_pow_ui(power.get(), static_cast<unsigned long>(radix), count);
                EXPECT_TRUE(mpz_divisible_p(rest.get(), power.get())) << "the product modulo R^count";
            }
        }
    }
}

// ------------------------------------------------------- contracts

// The contract assertions are compiled into builds without NDEBUG, where a
// call that breaks one stops the program before it touches memory. A release
// build leaves them out, and the same calls would write out of bounds there,
// so they are not made.
TEST(FftContractsDeathTest, BadCallsStopInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "a build with NDEBUG has no contract assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 100 is not a transform length.
    std::vector<double> a(100, 1.0), spectrum(200);
    EXPECT_DEATH(fft_forward(a.data(), 100, spectrum.data(), 100), "fft_forward.*Assertion.*failed");
    // An inverse asked for more than the 2m coefficients a spectrum holds.
    const int m = kFftMinLength;
    std::vector<double> product(2 * m), out(2 * m + 1);
    EXPECT_DEATH(fft_inverse(product.data(), out.data(), 2 * m + 1, m), "fft_inverse.*Assertion.*failed");
    // The words in the spectrum's place, but not ending where it ends; and
    // added to words there.
    EXPECT_DEATH(fft_inverse(product.data(), product.data() + m, m - 1, m), "fft_inverse.*Assertion.*failed");
    EXPECT_DEATH(fft_inverse_add(product.data(), product.data() + m, m, m), "fft_inverse_add.*Assertion.*failed");
    // ln_mul_int wants z and x distinct.
    std::vector<double> x{1, 3, 0, 0};
    EXPECT_DEATH(ln_mul_int(x.data(), 7, x.data(), 3), "ln_mul_int.*Assertion.*failed");
#endif
}

}  // namespace

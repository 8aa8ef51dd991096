// The product operands of fmt.h against exact GMP products: operands of any
// two lengths, sums of two products, wrapped products, an operand that
// serves several products, and the products cut to their leading words.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "longarith/fft.h"
#include "longarith/fmt.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "longarith/pool.h"
#include "support/fixtures.h"

namespace {

constexpr double kLargestRadix = 456976.0;   // 26^4

// Operands of any two lengths: the product has la + lb words and is exact.
// The pairs cross the schoolbook limit, the transform lengths, and operands
// longer than the transform (a product of 100 and 3 words uses length 64).
using FmtOperands = RadixTest;

TEST_F(FmtOperands, ProductsOfAnyTwoLengthsAreExact)
{
    const int lengths[] = {1, 2, 7, 32, 33, 63, 64, 65, 95, 96, 97, 100, 127, 128, 129, 500, 1024, 3000};
    std::mt19937_64 rng(4242);
    for (double radix : {kLargestRadix, 100000.0, 19683.0}) {
        use_radix(radix);
        for (int la : lengths) {
            for (int lb : lengths) {
                SCOPED_TRACE(testing::Message() << "R = " << radix << ", " << la << " x " << lb << " words");
                const std::vector<double> a = random_balanced(rng, la, radix), b = random_balanced(rng, lb, radix);
                std::vector<double> out(la + lb, std::numeric_limits<double>::quiet_NaN());
                FmtOperand x, y;
                fmt_operand(&x, a.data(), la);
                fmt_operand(&y, b.data(), lb);
                EXPECT_LT(fmt_mul(&x, &y, out.data()), 0.1);
                ASSERT_TRUE(words_value(out, radix) == exact_product(a, b, radix));
                ASSERT_TRUE(balanced_words(out.data(), out.size(), radix));
            }
        }
    }
}

// a b + c d with four different lengths, the sum as long as the longer product.
TEST_F(FmtOperands, SumOfTwoProductsOfDifferentLengths)
{
    struct Case {
        int la, lb, lc, ld;
    } const cases[] = {{3, 5, 2, 2}, {40, 10, 20, 30}, {100, 300, 250, 100}, {1000, 1000, 999, 7}, {64, 64, 64, 64}};
    std::mt19937_64 rng(99);
    use_radix(238328.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.la << " " << c.lb << " " << c.lc << " " << c.ld);
        const std::vector<double> a = random_balanced(rng, c.la, g_radix), b = random_balanced(rng, c.lb, g_radix);
        const std::vector<double> d = random_balanced(rng, c.ld, g_radix), e = random_balanced(rng, c.lc, g_radix);
        const int count = std::max(c.la + c.lb, c.lc + c.ld);
        std::vector<double> out(count);
        FmtOperand x, y, z, w;
        fmt_operand(&x, a.data(), c.la);
        fmt_operand(&y, b.data(), c.lb);
        fmt_operand(&z, e.data(), c.lc);
        fmt_operand(&w, d.data(), c.ld);
        EXPECT_LT(fmt_mul_add(&x, &y, &z, &w, out.data()), 0.1);
        Mpz want = exact_product(a, b, g_radix), cd = exact_product(e, d, g_radix);
        mpz_add(want.get(), want.get(), cd.get());
        EXPECT_TRUE(words_value(out, g_radix) == want);
        EXPECT_TRUE(balanced_words(out.data(), out.size(), g_radix));
    }
}

// Products a few words longer than twice a transform length take that length,
// their top words wrapped and formed apart: by the schoolbook (up to 96 of
// them) or a short transform beyond. Each case is a b + c d (c d absent, too
// short to wrap, or wrapping less than a b), a square, or a lean sum; every
// case is checked to wrap before it is formed. (In its operands' place:
// AProductVerifiedLaterInItsOperandsPlace.)
TEST_F(FmtOperands, WrappedProductsAreExact)
{
    enum Kind { kMul, kMulAdd, kLean, kSquare };
    struct Case {
        Kind kind;
        int la, lb, lc, ld;
    } const cases[] = {
        {kMul, 780, 780, 0, 0},          // 24 words over 2 x 768
        {kMul, 1530, 20, 0, 0},          // one short operand
        {kMul, 24900, 24900, 0, 0},      // 648 words over 2 x 24576
        {kMulAdd, 780, 780, 700, 700},   // c d within the length
        {kMulAdd, 780, 780, 775, 770},   // both wrap, c d by fewer words
        {kLean, 780, 780, 779, 778},
        {kLean, 24900, 24900, 24800, 24700},
        {kSquare, 790, 790, 0, 0},
    };
    std::mt19937_64 rng(2027);
    for (double radix : {kLargestRadix, 100000.0}) {
        use_radix(radix);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "R = " << radix << ", kind " << c.kind << ": " << c.la << " " << c.lb
                                            << " " << c.lc << " " << c.ld);
            const int count = std::max(c.la + c.lb, c.lc + c.ld);
            ASSERT_LT(fft_length(count - count / kFmtWrapShare), fft_length(count)) << "the case does not wrap";
            const std::vector<double> a = random_balanced(rng, c.la, radix), b = random_balanced(rng, c.lb, radix);
            const std::vector<double> e = random_balanced(rng, c.lc, radix), d = random_balanced(rng, c.ld, radix);
            std::vector<double> out(count, std::numeric_limits<double>::quiet_NaN());
            FmtOperand x, y, z, w;
            fmt_operand(&x, a.data(), c.la);
            fmt_operand(&y, b.data(), c.lb);
            Mpz want = exact_product(a, c.kind == kSquare ? a : b, radix);
            double err;
            if (c.kind == kMul || c.kind == kSquare) {
                err = fmt_mul(&x, c.kind == kSquare ? &x : &y, out.data());
            } else {
                fmt_operand(&z, e.data(), c.lc);
                fmt_operand(&w, d.data(), c.ld);
                err = c.kind == kLean ? fmt_mul_add_lean(&x, &y, &z, &w, out.data())
                                      : fmt_mul_add(&x, &y, &z, &w, out.data());
                const Mpz cd = exact_product(e, d, radix);
                mpz_add(want.get(), want.get(), cd.get());
            }
            EXPECT_LT(err, 0.1);
            EXPECT_TRUE(words_value(out, radix) == want);
            EXPECT_TRUE(balanced_words(out.data(), out.size(), radix));
        }
    }
}

// An operand serves several products with its spectrum kept, also at
// different transform lengths one after another, and squares itself.
TEST_F(FmtOperands, AnOperandServesSeveralProducts)
{
    std::mt19937_64 rng(7);
    use_radix(100000.0);
    const std::vector<double> a = random_balanced(rng, 700, g_radix);
    FmtOperand x;
    fmt_operand(&x, a.data(), 700);
    for (int lb : {700, 100, 2000, 700, 5}) {
        SCOPED_TRACE(lb);
        const std::vector<double> b = random_balanced(rng, lb, g_radix);
        std::vector<double> out(700 + lb);
        FmtOperand y;
        fmt_operand(&y, b.data(), lb);
        fmt_mul(&x, &y, out.data());
        EXPECT_TRUE(words_value(out, g_radix) == exact_product(a, b, g_radix));
    }
    std::vector<double> square(1400);
    fmt_mul(&x, &x, square.data());
    EXPECT_TRUE(words_value(square, g_radix) == exact_product(a, a, g_radix));
}

// ln_mul_cut keeps the leading words of the product: exact where the
// product is short enough, cut toward zero by less than a unit of the last
// word kept otherwise; out may be an operand.
TEST_F(FmtOperands, CutProductKeepsTheLeadingWords)
{
    std::mt19937_64 rng(31);
    use_radix(177147.0);
    const double R = g_radix;
    for (int n : {3, 40, 129, 1000}) {
        for (int keep : {n, 2 * n, n / 2 + 1}) {
            SCOPED_TRACE(testing::Message() << n << " words, " << keep << " kept");
            std::vector<double> x(2 * n + 2), y(2 * n + 2), z(2 * n + 2);
            const std::vector<double> a = random_balanced(rng, n, R), b = random_balanced(rng, n, R);
            x[0] = 2;
            y[0] = -1;
            std::copy(a.begin(), a.end(), x.begin() + 1);
            std::copy(b.begin(), b.end(), y.begin() + 1);
            if (x[1] == 0) x[1] = 1;
            if (y[1] == 0) y[1] = -1;
            ln_mul_cut(x.data(), n, y.data(), n, z.data(), keep);
            // z = x y as words: z[1..keep] times R^(z[0] - keep) against the
            // product x y = X Y R^(x0 + y0 - 2n).
            Mpz X = words_value(x.data() + 1, n, R), Y = words_value(y.data() + 1, n, R), XY, Z, scale, diff;
            mpz_mul(XY.get(), X.get(), Y.get());
            Z = words_value(z.data() + 1, keep, R);
            const long shift = static_cast<long>(z[0]) - keep - (static_cast<long>(x[0] + y[0]) - 2 * n);
            ASSERT_GE(shift, 0);
            mpz_ui_pow_ui(scale.get(), static_cast<unsigned long>(R), static_cast<unsigned long>(shift));
            mpz_mul(Z.get(), Z.get(), scale.get());
            mpz_sub(diff.get(), XY.get(), Z.get());
            mpz_abs(diff.get(), diff.get());
            EXPECT_LT(mpz_cmp(diff.get(), scale.get()), 0) << "off by a unit of the last word or more";
            EXPECT_NE(z[1], 0);
            if (keep == 2 * n) {
                EXPECT_EQ(mpz_sgn(diff.get()), 0);
            }
            ln_mul_cut(x.data(), n, y.data(), n, x.data(), keep);   // out is x
            for (int j = 0; j <= keep; ++j) ASSERT_EQ(x[j], z[j]) << "word " << j;
        }
    }
}

// ln_mul_cut_pooled is ln_mul_cut in a block of the pool: the same words
// and rounding error, whether the product has more words than are kept or
// fewer (zeros after them), a zero double past the n words, and one block
// held, which the caller gives back.
TEST_F(FmtOperands, PooledCutProductIsTheCutProduct)
{
    std::mt19937_64 rng(37);
    use_radix(100000.0);
    for (int n : {3, 40, 129, 1000}) {
        for (int keep : {n / 2 + 1, n, 2 * n, 2 * n + 3}) {
            SCOPED_TRACE(testing::Message() << n << " words, " << keep << " kept");
            std::vector<double> x = random_balanced(rng, n + 1, g_radix), y = random_balanced(rng, n + 1, g_radix);
            x[0] = 1;
            y[0] = 4;
            if (x[1] == 0) x[1] = 1;
            if (y[1] == 0) y[1] = 1;
            for (const bool square : {false, true}) {
                const double* second = square ? x.data() : y.data();
                std::vector<double> z(keep + 1);
                const double err = ln_mul_cut(x.data(), n, second, n, z.data(), keep);
                const int blocks = pool_blocks();
                double pooled_err = -1;
                LongNum* pooled = ln_mul_cut_pooled(x.data(), n, second, n, keep, &pooled_err);
                EXPECT_EQ(pool_blocks(), blocks + 1);
                EXPECT_EQ(pooled_err, err);
                for (int j = 0; j <= keep; ++j) ASSERT_EQ(pooled[j], z[j]) << "word " << j << (square ? ", square" : "");
                EXPECT_EQ(pooled[keep + 1], 0);
                pool_give(pooled);
                EXPECT_EQ(pool_blocks(), blocks);
            }
        }
    }
}

}  // namespace

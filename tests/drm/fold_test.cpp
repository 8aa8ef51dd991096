// The tail of the series and the closing formula: blocks made exactly with
// GMP (the block oracle, not the block tree) folded into N / D from the last
// to the first, N / D after each fold against the exact tail, and Pi from the
// closing formula against MPFR's, for the three formulas in several radices;
// and what the fold and the closing formula give back to the pool and keep.
#include <gmp.h>
#include <mpfr.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "drm/block_oracle.h"
#include "drm/fold.h"
#include "drm/series.h"
#include "longarith/check.h"
#include "longarith/newton_oracle.h"
#include "longarith/pool.h"
#include "support/fixtures.h"

namespace {

using newton_check::longnum_value;
using newton_check::precision_for;

// The integer v as a stripped LongNum in a block of the pool (exponent its
// words, balanced words, the top one nonzero), as a block leaves P, Q and T.
double* pooled_integer(const Mpz& v, double radix)
{
    std::vector<double> words;   // units first
    Mpz rest = v, digit;
    const long r = static_cast<long>(radix);
    while (mpz_sgn(rest.get()) != 0) {
        mpz_fdiv_qr_ui(rest.get(), digit.get(), rest.get(), static_cast<unsigned long>(r));
        long d = static_cast<long>(mpz_get_ui(digit.get()));
        if (d > r / 2) {
            d -= r;
            mpz_add_ui(rest.get(), rest.get(), 1);
        }
        words.push_back(static_cast<double>(d));
    }
    const int n = static_cast<int>(words.size());
    double* z = pool_take(n + 2L);
    z[0] = n;
    for (int i = 0; i < n; ++i) z[1 + i] = words[n - 1 - i];
    z[n + 1] = 0;
    return z;
}

// Words of precision and terms a block: products by the schoolbook alone,
// and by transforms.
struct Size {
    int prec;
    int terms;
};

class FoldAndClose : public RadixTestWithParam<std::tuple<int, double, Size>> {};

TEST_P(FoldAndClose, TailsAreTheSeriesAndPiIsPi)
{
    const auto [formula, radix, size] = GetParam();
    use_radix(radix);
    const int kPrec = size.prec, kTerms = size.terms;
    constexpr int kSteps = 4;
    const mpfr_prec_t bits = precision_for(4 * kPrec, radix);
    mpfr_t got, want, d, tol;
    mpfr_inits2(bits, got, want, d, tol, static_cast<mpfr_ptr>(nullptr));
    DrmNumbers x{};
    int d_words = 0;
    for (int i = 1; i <= kSteps; ++i) {
        const long k0 = static_cast<long>(kSteps - i) * kTerms + 1;
        SCOPED_TRACE(testing::Message() << "step " << i << ", terms from " << k0);
        const Block b = exact_block(formula, k0, kTerms);
        double** numbers[] = {&x.p, &x.q, &x.t};
        const Mpz* values[] = {&b.p, &b.q, &b.t};
        for (int k = 0; k < 3; ++k) {
            *numbers[k] = pooled_integer(*values[k], radix);
            x.residue[k] = check_residue(*numbers[k] + 1, static_cast<int>((*numbers[k])[0]));
        }
        const double err = drm_fold(&x, kPrec, d_words, i == 1);
        d_words = kPrec;
        EXPECT_LT(err, 0.5);
        EXPECT_TRUE(x.p == nullptr && x.q == nullptr && x.t == nullptr) << "P, Q and T not given back";
        ASSERT_EQ(pool_blocks(), 2) << "the fold keeps N and D alone";

        // N / D against the exact tail from k0 on, T / Q of all its terms,
        // to a word of the precision (the cut products lose less than one).
        const Block tail = exact_block(formula, k0, i * kTerms);
        longnum_value(got, x.n, kPrec, radix);
        longnum_value(d, x.d, kPrec, radix);
        mpfr_div(got, got, d, MPFR_RNDN);
        mpfr_set_z(want, tail.t.get(), MPFR_RNDN);
        mpfr_set_z(d, tail.q.get(), MPFR_RNDN);
        mpfr_div(want, want, d, MPFR_RNDN);
        mpfr_sub(d, got, want, MPFR_RNDN);
        mpfr_div(d, d, want, MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        mpfr_set_d(tol, radix, MPFR_RNDN);
        mpfr_pow_si(tol, tol, -(kPrec - 2), MPFR_RNDN);
        EXPECT_LT(mpfr_cmp(d, tol), 0) << "N / D off by more than R^(2 - prec) relative";
    }

    const double err = drm_closing_formula(&x, kClosingConstants[formula], kPrec);
    EXPECT_LT(err, 0.5);
    EXPECT_EQ(x.d, nullptr);
    ASSERT_EQ(pool_blocks(), 1) << "the closing formula keeps Pi alone";
    EXPECT_EQ(x.n[0], 1);
    EXPECT_EQ(x.n[1], 3);
    longnum_value(got, x.n, kPrec, radix);
    mpfr_const_pi(want, MPFR_RNDN);
    mpfr_sub(d, got, want, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_set_d(tol, radix, MPFR_RNDN);
    mpfr_pow_si(tol, tol, -(kPrec - 2), MPFR_RNDN);   // a unit of the last word is R^(1 - prec)
    EXPECT_LT(mpfr_cmp(d, tol), 0) << "Pi off by more than R^(2 - prec)";
    pool_give(x.n);
    mpfr_clears(got, want, d, tol, static_cast<mpfr_ptr>(nullptr));
}

INSTANTIATE_TEST_SUITE_P(FormulasAndRadices, FoldAndClose,
                         testing::Combine(testing::Values(0, 1, 2), testing::Values(100000.0, 19683.0, 456976.0),
                                          testing::Values(Size{24, 8}, Size{200, 48})),
                         [](const testing::TestParamInfo<std::tuple<int, double, Size>>& info) {
                             return std::string(kSeries[std::get<0>(info.param)].name) + "_R" +
                                    std::to_string(static_cast<long>(std::get<1>(info.param))) + "_" +
                                    std::to_string(std::get<2>(info.param).prec) + "Words";
                         });

}  // namespace

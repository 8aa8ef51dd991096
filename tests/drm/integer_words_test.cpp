// Exact integers into words of the radix, the one conversion of the leaves
// and the groups: against GMP in the radix of every base, in both carry
// modes, for values from zero to the most the limbs hold, with as many words
// as they need and more, and on values whose balancing carries run through
// every word.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "drm/integer_words.h"
#include "longarith/mpz_words.h"
#include "support/fixtures.h"

namespace {

Mpz value_of(const Signed& a)
{
    Mpz v;
    mpz_import(v.get(), static_cast<size_t>(a.m.n), -1, sizeof(uint64_t), 0, 0, a.m.w);
    if (a.negative) mpz_neg(v.get(), v.get());
    return v;
}

// The magnitude of v in limbs; v must fit.
Signed signed_of(const Mpz& v)
{
    Signed s{};
    size_t count = 0;
    mpz_export(s.m.w, &count, -1, sizeof(uint64_t), 0, 0, v.get());
    s.m.n = static_cast<int>(count);
    s.negative = mpz_sgn(v.get()) < 0;
    return s;
}

// The words of |v| in the radix.
int digits_of(const Mpz& v, int64_t r)
{
    Mpz a;
    mpz_abs(a.get(), v.get());
    int n = 0;
    for (; mpz_sgn(a.get()) != 0; ++n) mpz_tdiv_q_ui(a.get(), a.get(), static_cast<unsigned long>(r));
    return n;
}

// Whole words in the range of the carry mode, the first word apart (it keeps
// what is left), and the value v.
testing::AssertionResult words_hold(const std::vector<double>& out, const Mpz& v, int64_t r)
{
    if (!(words_value(out.data(), out.size(), static_cast<double>(r)) == v))
        return testing::AssertionFailure() << "value " << words_value(out.data(), out.size(), static_cast<double>(r)).str()
                                           << ", want " << v.str();
    if (g_carry_mode < 0) return balanced_words(out.data(), out.size(), static_cast<double>(r));
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] < 0 || out[i] >= static_cast<double>(r))
            return testing::AssertionFailure() << "word " << i << " = " << out[i] << " outside [0, R)";
    return testing::AssertionSuccess();
}

class IntegerWords : public RadixTestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(CarryModes, IntegerWords, testing::Values(-1, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? "Balanced" : "NonNegative";
                         });

TEST_P(IntegerWords, AreTheIntegerInEveryRadix)
{
    std::mt19937_64 rng(GetParam() < 0 ? 5 : 6);
    for (const Radix& rx : all_radices()) {
        use_radix(static_cast<double>(rx.r), GetParam());
        SCOPED_TRACE(testing::Message() << "base " << rx.base);
        const RadixDivisors div = drm_radix_divisors();
        for (int round = 0; round < 300; ++round) {
            // Up to 600 bits, the most a group's integers take.
            const int bits = static_cast<int>(rng() % 601);
            Mpz v;
            for (int b = 0; b < bits; b += 64) {
                mpz_mul_2exp(v.get(), v.get(), 64);
                mpz_add_ui(v.get(), v.get(), rng() >> (b + 64 > bits ? b + 64 - bits : 0));
            }
            if (rng() % 2 == 0) mpz_neg(v.get(), v.get());
            const int len = digits_of(v, rx.r) + 1 + static_cast<int>(rng() % 3);
            std::vector<double> out(len + 1, 777.0);
            drm_integer_words(signed_of(v), div, out.data(), len);
            ASSERT_EQ(out[len], 777.0) << "a word past len written";
            out.pop_back();
            ASSERT_TRUE(words_hold(out, v, rx.r)) << "round " << round << ", " << bits << " bits, " << len << " words";
        }
    }
}

// Zero; every digit R/2 + 1 or R - 1, so that each balances with a carry
// that reaches the first word; R^k itself; and the same negated. With as
// many words as the digits (the first takes the last carry) and one more.
TEST_P(IntegerWords, CarriesThroughEveryWord)
{
    for (const int64_t r : {int64_t{100000}, int64_t{19683}, int64_t{456976}, int64_t{177147}}) {
        use_radix(static_cast<double>(r), GetParam());
        const RadixDivisors div = drm_radix_divisors();
        for (const int digits : {1, 3, 4, 7, 12, 30}) {
            for (const int64_t digit : {int64_t{0}, r / 2 + 1, r - 1, int64_t{-1}}) {
                Mpz v;
                if (digit < 0) {
                    mpz_ui_pow_ui(v.get(), static_cast<unsigned long>(r), static_cast<unsigned long>(digits));
                } else {
                    for (int i = 0; i < digits; ++i) {
                        mpz_mul_ui(v.get(), v.get(), static_cast<unsigned long>(r));
                        mpz_add_ui(v.get(), v.get(), static_cast<unsigned long>(digit));
                    }
                }
                for (const int sign : {1, -1}) {
                    Mpz sv = v;
                    if (sign < 0) mpz_neg(sv.get(), sv.get());
                    const Signed s = signed_of(sv);
                    if (s.m.n > kMaxLimbs - 1) continue;
                    for (const int extra : {0, 1}) {
                        const int len = digits_of(sv, r) + extra + (digits_of(sv, r) == 0);
                        SCOPED_TRACE(testing::Message() << "R = " << r << ", " << sv.str() << ", " << len << " words");
                        std::vector<double> out(len);
                        drm_integer_words(s, div, out.data(), len);
                        EXPECT_TRUE(words_hold(out, sv, r));
                        EXPECT_TRUE(value_of(s) == sv);
                    }
                }
            }
        }
    }
}

}  // namespace

// Double-double arithmetic (dd.h) against MPFR at 400 bits. Errors are in
// units of u^2 = 2^-106 (u = 2^-53, a double's unit roundoff), relative to
// the exact result unless said otherwise, and each operation is held to the
// bound stated here for it:
//
//   dd_add, dd_sub      3 u^2   (the accurate sum of two double-doubles)
//   dd_mul              5 u^2   (the high parts' exact product, the crossed ones rounded)
//   dd_mul_d            2 u^2
//   dd_div              4 u^2   (three quotient digits)
//   dd_div_d            3 u^2   (two digits, the remainder exact)
//   dd_sqrt             2 u^2   (one Newton step from the double root), x from 2^-900 on
//   dd_cos_sin          4 u^2 absolute, |angle| <= pi / 4
//   dd_unit_root        8 u^2 absolute (the angle 2 pi k / M has errors of its own)
//
// The sums and products are double-word algorithms as Joldes, Muller and
// Popescu bound them ("Tight and rigorous error bounds for basic building
// blocks of double-word arithmetic", 2017); every bound here lies above the
// largest error this test sees, which each test prints.
// dd_floor is exact; kDdTwoPi is 2 pi rounded to a double-double; dd_log is
// the logarithm rounded once to the nearest double. Every result is
// normalized: |lo| <= ulp(hi) / 2, that is, hi + lo == hi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "longarith/dd.h"
#include "longarith/mpfr_dd.h"

namespace {

bool normalized(DoubleDouble r) { return r.hi + r.lo == r.hi; }

// A double-double near 2^e for e in [emin, emax], either sign, its low part
// anywhere within half an ulp of the high one (or zero).
DoubleDouble random_dd(std::mt19937_64& rng, int emin, int emax)
{
    std::uniform_real_distribution<double> mantissa(1.0, 2.0), low(-1.0, 1.0);
    const double hi = std::ldexp(mantissa(rng), std::uniform_int_distribution<int>(emin, emax)(rng));
    const double lo = rng() % 16 == 0 ? 0.0 : hi * 0x1p-54 * low(rng);
    const DoubleDouble r = dd_add({rng() % 2 ? hi : -hi, 0}, {rng() % 2 ? lo : -lo, 0});
    return r;
}

// The largest error seen and where, for the message of a failed bound.
struct Worst {
    double error = 0;
    std::string where;
    void see(double e, const std::string& at)
    {
        if (e > error) error = e, where = at;
    }
};

std::string show(DoubleDouble a)
{
    char text[80];
    std::snprintf(text, sizeof text, "{%.17g, %.17g}", a.hi, a.lo);
    return text;
}

// ------------------------------------------------------- the four operations

struct BinaryCase {
    const char* name;
    DoubleDouble (*dd)(DoubleDouble, DoubleDouble);
    int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
    bool double_operand;   // the second operand is a double (its low part zero)
    double bound;          // relative, in u^2
};

DoubleDouble mul_d(DoubleDouble a, DoubleDouble b) { return dd_mul_d(a, b.hi); }
DoubleDouble div_d(DoubleDouble a, DoubleDouble b) { return dd_div_d(a, b.hi); }

const BinaryCase kBinaryCases[] = {
    {"dd_add", dd_add, mpfr_add, false, 3},  {"dd_sub", dd_sub, mpfr_sub, false, 3},
    {"dd_mul", dd_mul, mpfr_mul, false, 5},  {"dd_mul_d", mul_d, mpfr_mul, true, 2},
    {"dd_div", dd_div, mpfr_div, false, 4},  {"dd_div_d", div_d, mpfr_div, true, 3},
};

class DdBinary : public testing::TestWithParam<BinaryCase> {};

// Operands of every size from 2^-60 to 2^60 against each other, and, for the
// sums, operands that nearly cancel (the bound holds relative to what is left).
TEST_P(DdBinary, StaysWithinItsBound)
{
    const BinaryCase& c = GetParam();
    std::mt19937_64 rng(106);
    Worst worst;
    for (int i = 0; i < 20000; ++i) {
        const DoubleDouble a = random_dd(rng, -60, 60);
        DoubleDouble b = random_dd(rng, -60, 60);
        if (c.double_operand) b.lo = 0;
        if (i % 4 == 0 && !c.double_operand) {
            // -a, or a moved by some ulps of its high or low part.
            const double shift[] = {0, std::ldexp(a.hi, -50), std::ldexp(a.lo, -20), std::ldexp(a.hi, -80)};
            b = dd_add({-a.hi, -a.lo}, {shift[i / 4 % 4] * static_cast<double>(i % 7 - 3), 0});
        }
        const DoubleDouble r = c.dd(a, b);
        Mpfr x, y, want;
        set_dd(x.get(), a);
        set_dd(y.get(), b);
        c.reference(want.get(), x.get(), y.get(), MPFR_RNDN);
        const std::string at = show(a) + ", " + show(b) + " gave " + show(r);
        ASSERT_TRUE(normalized(r)) << at;
        if (mpfr_zero_p(want.get())) {
            ASSERT_EQ(r.hi, 0) << at;
            continue;
        }
        worst.see(error_in_u2(r, want.get()), at);
    }
    std::printf("%s: largest error %.3f u^2\n", c.name, worst.error);
    EXPECT_LE(worst.error, c.bound) << worst.where;
}

INSTANTIATE_TEST_SUITE_P(Operations, DdBinary, testing::ValuesIn(kBinaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- roots, floor, constants

TEST(DdSqrt, StaysWithinItsBound)
{
    std::mt19937_64 rng(2);
    Worst worst;
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = i < 64 ? static_cast<double>(i + 1) : std::ldexp(mantissa(rng), static_cast<int>(rng() % 1900) - 900);
        const DoubleDouble r = dd_sqrt(x);
        Mpfr want;
        mpfr_set_d(want.get(), x, MPFR_RNDN);
        mpfr_sqrt(want.get(), want.get(), MPFR_RNDN);
        const std::string at = std::to_string(x) + " gave " + show(r);
        ASSERT_TRUE(normalized(r)) << at;
        worst.see(error_in_u2(r, want.get()), at);
    }
    const DoubleDouble zero = dd_sqrt(0.0);
    EXPECT_EQ(zero.hi, 0);
    EXPECT_EQ(zero.lo, 0);
    std::printf("dd_sqrt: largest error %.3f u^2\n", worst.error);
    EXPECT_LE(worst.error, 2) << worst.where;
}

// The largest whole number not above a, exactly, for |a| < 2^104: high parts
// whole or not, low parts that take it below or keep it above a whole number.
TEST(DdFloor, IsExact)
{
    std::mt19937_64 rng(3);
    for (int i = 0; i < 20000; ++i) {
        DoubleDouble a = random_dd(rng, -4, 102);
        if (i % 2 == 0) a = dd_add({std::floor(a.hi), 0}, {a.lo * static_cast<double>(i % 3), 0});
        const DoubleDouble r = dd_floor(a);
        Mpfr x, want;
        set_dd(x.get(), a);
        mpfr_floor(want.get(), x.get());
        const std::string at = show(a) + " gave " + show(r);
        ASSERT_TRUE(normalized(r)) << at;
        ASSERT_EQ(error_in_u2(r, want.get(), false), 0) << at;
    }
}

TEST(DdConstants, TwoPiIsRoundedToADoubleDouble)
{
    Mpfr two_pi, rest;
    mpfr_const_pi(two_pi.get(), MPFR_RNDN);
    mpfr_mul_2ui(two_pi.get(), two_pi.get(), 1, MPFR_RNDN);
    EXPECT_EQ(kDdTwoPi.hi, mpfr_get_d(two_pi.get(), MPFR_RNDN));
    mpfr_sub_d(rest.get(), two_pi.get(), kDdTwoPi.hi, MPFR_RNDN);
    EXPECT_EQ(kDdTwoPi.lo, mpfr_get_d(rest.get(), MPFR_RNDN));
}

// ------------------------------------------------------- cos, sin, roots of unity

// The larger of the absolute errors of c and s against want_c and want_s.
double cos_sin_error(DoubleDouble c, DoubleDouble s, mpfr_srcptr want_c, mpfr_srcptr want_s, std::string* at)
{
    *at += " gave cos " + show(c) + ", sin " + show(s);
    EXPECT_TRUE(normalized(c) && normalized(s)) << *at;
    return std::max(error_in_u2(c, want_c, false), error_in_u2(s, want_s, false));
}

TEST(DdCosSin, StaysWithinItsBound)
{
    std::mt19937_64 rng(4);
    Worst worst;
    Mpfr quarter_pi;
    mpfr_const_pi(quarter_pi.get(), MPFR_RNDN);
    mpfr_div_2ui(quarter_pi.get(), quarter_pi.get(), 2, MPFR_RNDN);
    const double edge = mpfr_get_d(quarter_pi.get(), MPFR_RNDZ);
    std::uniform_real_distribution<double> within(-edge, edge);
    for (int i = 0; i < 20000; ++i) {
        DoubleDouble angle = {within(rng), 0};
        if (i < 4) angle.hi = i == 0 ? 0.0 : i == 1 ? edge : i == 2 ? -edge : 1e-300;
        else if (i % 3 == 0) angle = dd_mul_d(random_dd(rng, -40, -1), 0.75);   // |angle| < 3/4 < pi / 4
        else angle.lo = std::ldexp(within(rng), std::ilogb(angle.hi) - 55);
        DoubleDouble c, s;
        dd_cos_sin(angle, &c, &s);
        Mpfr x, want_c, want_s;
        set_dd(x.get(), angle);
        mpfr_sin_cos(want_s.get(), want_c.get(), x.get(), MPFR_RNDN);
        std::string at = "angle " + show(angle);
        worst.see(cos_sin_error(c, s, want_c.get(), want_s.get(), &at), at);
    }
    std::printf("dd_cos_sin: largest error %.3f u^2\n", worst.error);
    EXPECT_LE(worst.error, 4) << worst.where;
}

// The circles the transform tables are made from: M = 4n, 12q and 20q for
// their lengths, and a few others, every k from 0 to M / 8 where M is small,
// a sample where it is not.
TEST(DdUnitRoot, StaysWithinItsBound)
{
    std::mt19937_64 rng(5);
    Worst worst;
    for (long M : {8L, 16L, 24L, 40L, 96L, 512L, 768L, 1000L, 1280L, 4096L, 3L << 14, 5L << 14, 1L << 20, 12L << 16,
                   20L << 15, 1L << 21}) {
        const long last = M / 8;
        for (int i = 0; i <= 4000; ++i) {
            const long k = last <= 4000 ? i : i < 2 ? i * last : std::uniform_int_distribution<long>(0, last)(rng);
            if (k > last) break;
            DoubleDouble c, s;
            dd_unit_root(k, M, &c, &s);
            Mpfr want_c, want_s;
            unit_root(want_c.get(), want_s.get(), k, M);
            std::string at = "k = " + std::to_string(k) + ", M = " + std::to_string(M);
            worst.see(cos_sin_error(c, s, want_c.get(), want_s.get(), &at), at);
        }
    }
    std::printf("dd_unit_root: largest error %.3f u^2\n", worst.error);
    EXPECT_LE(worst.error, 8) << worst.where;
}

// ------------------------------------------------------- the logarithm

// Every x is a double > 0: the bases and the 10 that size a run, powers of
// two (whose logarithm is k ln 2), numbers next to 1, subnormal ones, and
// numbers of every exponent.
TEST(DdLog, IsTheLogarithmRoundedOnce)
{
    std::mt19937_64 rng(6);
    std::vector<double> xs;
    for (int b = 2; b <= 64; ++b) xs.push_back(b);
    for (int e = -1074; e <= 1023; e += 7) xs.push_back(std::ldexp(1.0, e));
    for (int k = 1; k <= 60; ++k) {
        xs.push_back(1 + std::ldexp(1.0, -k));
        xs.push_back(1 - std::ldexp(1.0, -k - 1));
        xs.push_back(std::sqrt(0.5) * (1 + std::ldexp(1.0, -k)));   // both sides of the reduction's split
        xs.push_back(std::sqrt(0.5) * (1 - std::ldexp(1.0, -k)));
    }
    xs.push_back(std::numeric_limits<double>::denorm_min());
    xs.push_back(std::numeric_limits<double>::max());
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int i = 0; i < 20000; ++i) xs.push_back(std::ldexp(mantissa(rng), static_cast<int>(rng() % 2098) - 1074));
    for (double x : xs) {
        Mpfr want;
        mpfr_set_d(want.get(), x, MPFR_RNDN);
        mpfr_log(want.get(), want.get(), MPFR_RNDN);
        const double got = dd_log(x);
        ASSERT_TRUE(rounded_once(got, want.get(), -98, true))
            << "log " << x << " gave " << got << ", not " << mpfr_get_d(want.get(), MPFR_RNDN);
    }
    EXPECT_EQ(dd_log(1.0), 0.0);
}

}  // namespace

// Test helpers shared by the tests of double-double arithmetic and of the
// tables made from it: MPFR numbers that free themselves, double-double
// values read exactly, errors measured in units of 2^-106 (u^2, u = 2^-53),
// and whether a double is an exact value rounded once to the nearest.
#pragma once

#include <mpfr.h>

#include <cmath>

#include "longarith/dd.h"

// Precision of the reference values: far beyond the 106 bits of a double-double.
constexpr mpfr_prec_t kReferenceBits = 400;

// An mpfr_t that frees itself; kReferenceBits unless told otherwise.
class Mpfr {
public:
    explicit Mpfr(mpfr_prec_t bits = kReferenceBits) { mpfr_init2(v, bits); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    ~Mpfr() { mpfr_clear(v); }
    mpfr_ptr get() { return v; }
    mpfr_srcptr get() const { return v; }

    mpfr_t v;
};

// hi + lo exactly: the two doubles' exponents may lie up to 2100 bits apart.
inline void set_dd(mpfr_ptr x, DoubleDouble a)
{
    Mpfr exact(2200);
    mpfr_set_d(exact.get(), a.hi, MPFR_RNDN);
    mpfr_add_d(exact.get(), exact.get(), a.lo, MPFR_RNDN);
    mpfr_set(x, exact.get(), MPFR_RNDN);
}

// |got - want| in units of 2^-106, relative to |want| (absolute where
// relative is false, or where want is zero).
inline double error_in_u2(DoubleDouble got, mpfr_srcptr want, bool relative = true)
{
    Mpfr g(2200), diff;
    set_dd(g.get(), got);
    mpfr_sub(diff.get(), g.get(), want, MPFR_RNDN);
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    if (relative && mpfr_zero_p(want) == 0) mpfr_div(diff.get(), diff.get(), want, MPFR_RNDN);
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    mpfr_mul_2si(diff.get(), diff.get(), 106, MPFR_RNDN);
    return mpfr_get_d(diff.get(), MPFR_RNDU);
}

// cos and sin of 2 pi k / M, correctly rounded (exact where they are 0 or 1).
inline void unit_root(mpfr_ptr c, mpfr_ptr s, long k, long M)
{
    Mpfr x;
    mpfr_set_si(x.get(), k, MPFR_RNDN);
    mpfr_cosu(c, x.get(), static_cast<unsigned long>(M), MPFR_RNDN);
    mpfr_sinu(s, x.get(), static_cast<unsigned long>(M), MPFR_RNDN);
}

// Whether got is want rounded to the nearest double; where want lies within
// 2^slack_exp (times |want| where relative) of halfway between two doubles,
// either of the two passes: a double-double rounded once is only that close
// to its value.
inline bool rounded_once(double got, mpfr_srcptr want, int slack_exp, bool relative)
{
    const double nearest = mpfr_get_d(want, MPFR_RNDN);
    if (got == nearest) return true;   // a zero of either sign for a zero
    if (got != mpfr_get_d(want, MPFR_RNDD) && got != mpfr_get_d(want, MPFR_RNDU)) return false;
    Mpfr halfway, gap, slack;
    mpfr_set_d(halfway.get(), got, MPFR_RNDN);
    mpfr_add_d(halfway.get(), halfway.get(), nearest, MPFR_RNDN);
    mpfr_div_2ui(halfway.get(), halfway.get(), 1, MPFR_RNDN);
    mpfr_sub(gap.get(), want, halfway.get(), MPFR_RNDN);
    mpfr_abs(gap.get(), gap.get(), MPFR_RNDN);
    if (relative) mpfr_abs(slack.get(), want, MPFR_RNDN);
    else mpfr_set_ui(slack.get(), 1, MPFR_RNDN);
    mpfr_mul_2si(slack.get(), slack.get(), slack_exp, MPFR_RNDN);
    return mpfr_lessequal_p(gap.get(), slack.get()) != 0;
}

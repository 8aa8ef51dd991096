#include "longarith/dd.h"

#include <cmath>

// The error-free transformations: s + e = a + b and p + e = a b exactly.
static inline DoubleDouble two_sum(double a, double b)
{
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

static inline DoubleDouble quick_two_sum(double a, double b)   // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker: a = ah + al with halves of 26 bits, whose products are exact.
static inline void split(double a, double* hi, double* lo)
{
    const double t = 134217729.0 * a;   // 2^27 + 1
    *hi = t - (t - a);
    *lo = a - *hi;
}

static inline DoubleDouble two_product(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, &ah, &al);
    split(b, &bh, &bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble dd_add(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble s = two_sum(a.hi, b.hi);
    const DoubleDouble t = two_sum(a.lo, b.lo);
    DoubleDouble r = quick_two_sum(s.hi, s.lo + t.hi);
    return quick_two_sum(r.hi, r.lo + t.lo);
}

DoubleDouble dd_sub(DoubleDouble a, DoubleDouble b) { return dd_add(a, {-b.hi, -b.lo}); }

DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble p = two_product(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble dd_mul_d(DoubleDouble a, double b)
{
    const DoubleDouble p = two_product(a.hi, b);
    return quick_two_sum(p.hi, p.lo + a.lo * b);
}

// Long division: a quotient digit, the remainder, a second digit, a third.
DoubleDouble dd_div(DoubleDouble a, DoubleDouble b)
{
    const double q1 = a.hi / b.hi;
    DoubleDouble r = dd_sub(a, dd_mul_d(b, q1));
    const double q2 = r.hi / b.hi;
    r = dd_sub(r, dd_mul_d(b, q2));
    const double q3 = r.hi / b.hi;
    return dd_add(quick_two_sum(q1, q2), {q3, 0});
}

// A quotient digit, the exact remainder, a second digit.
DoubleDouble dd_div_d(DoubleDouble a, double b)
{
    const double q1 = a.hi / b;
    const DoubleDouble p = two_product(q1, b);
    const DoubleDouble d = two_sum(a.hi, -p.hi);
    const double q2 = (d.hi + ((d.lo - p.lo) + a.lo)) / b;
    return quick_two_sum(q1, q2);
}

// One Newton step from the double square root (exactly rounded by IEEE):
// s + (x - s^2) / (2 s).
DoubleDouble dd_sqrt(double x)
{
    if (x <= 0) return {0, 0};
    const double s = std::sqrt(x);
    const DoubleDouble r = dd_sub({x, 0}, two_product(s, s));
    return quick_two_sum(s, r.hi / (2 * s));
}

DoubleDouble dd_floor(DoubleDouble a)
{
    const double hi = std::floor(a.hi);
    if (hi != a.hi) return {hi, 0};
    return quick_two_sum(hi, std::floor(a.lo));
}

// Taylor series, to terms below 2^-110 of the sum: |angle| <= pi/4 takes
// fewer than 15 terms of each.
void dd_cos_sin(DoubleDouble angle, DoubleDouble* c, DoubleDouble* s)
{
    const DoubleDouble x2 = dd_mul(angle, angle);
    DoubleDouble term = angle;   // x^(2k+1) / (2k+1)!, signed
    DoubleDouble sine = angle;
    for (int k = 1; k < 30; ++k) {
        term = dd_div_d(dd_mul(term, x2), -(2.0 * k) * (2.0 * k + 1));
        sine = dd_add(sine, term);
        if (std::fabs(term.hi) < 0x1p-110) break;
    }
    term = {1, 0};   // x^(2k) / (2k)!, signed
    DoubleDouble cosine = term;
    for (int k = 1; k < 30; ++k) {
        term = dd_div_d(dd_mul(term, x2), -(2.0 * k - 1) * (2.0 * k));
        cosine = dd_add(cosine, term);
        if (std::fabs(term.hi) < 0x1p-110) break;
    }
    *c = cosine;
    *s = sine;
}

void dd_unit_root(long k, long M, DoubleDouble* c, DoubleDouble* s)
{
    const DoubleDouble angle = dd_div_d(dd_mul_d(kDdTwoPi, static_cast<double>(k)), static_cast<double>(M));
    dd_cos_sin(angle, c, s);
}

// x = 2^e m with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh(t), t = (m - 1) /
// (m + 1), |t| < 0.172, by its series in double-double.
double dd_log(double x)
{
    int e = 0;
    double m = std::frexp(x, &e);   // exact: m in [1/2, 1)
    if (m < 0.70710678118654752440) {
        m *= 2;
        --e;
    }
    // m - 1 is exact; m + 1 may need one bit more than a double has.
    const DoubleDouble t = dd_div({m - 1, 0}, two_sum(m, 1));
    const DoubleDouble t2 = dd_mul(t, t);
    DoubleDouble power = t, sum = t;
    for (int k = 1; k < 40; ++k) {
        power = dd_mul(power, t2);
        const DoubleDouble term = dd_div_d(power, 2.0 * k + 1);
        sum = dd_add(sum, term);
        if (std::fabs(term.hi) < 0x1p-110) break;
    }
    const DoubleDouble kLn2 = {0.69314718055994528623, 2.3190468138462996154e-17};
    return dd_to_double(dd_add(dd_mul_d(kLn2, e), dd_mul_d(sum, 2)));
}

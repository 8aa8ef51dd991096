// Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2, about
// 106 bits. Made only of additions, subtractions, multiplications and
// divisions of doubles, each rounded to nearest (products split by Dekker's
// method, no fused operations, no library functions), so that every IEEE
// machine and compiler gets the same bits. The transform's roots of unity,
// the start values of the Newton iterations and the logarithms that size a
// run come from here, which is why the program prints the same on every
// machine.
#pragma once

struct DoubleDouble {
    double hi;
    double lo;
};

constexpr DoubleDouble kDdTwoPi = {6.283185307179586232, 2.4492935982947063545e-16};

DoubleDouble dd_add(DoubleDouble a, DoubleDouble b);
DoubleDouble dd_sub(DoubleDouble a, DoubleDouble b);
DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b);
DoubleDouble dd_mul_d(DoubleDouble a, double b);
DoubleDouble dd_div(DoubleDouble a, DoubleDouble b);
DoubleDouble dd_div_d(DoubleDouble a, double b);

// sqrt(x) for x >= 0.
DoubleDouble dd_sqrt(double x);

// The largest whole number not above a (|a| < 2^104).
DoubleDouble dd_floor(DoubleDouble a);

// cos and sin of an angle within pi/4 of zero.
void dd_cos_sin(DoubleDouble angle, DoubleDouble* c, DoubleDouble* s);

// cos and sin of 2 pi k / M, for 0 <= k <= M / 8 (an angle of at most pi / 4).
void dd_unit_root(long k, long M, DoubleDouble* c, DoubleDouble* s);

// The natural logarithm of x > 0, rounded to a double.
double dd_log(double x);

// a rounded to a double.
inline double dd_to_double(DoubleDouble a) { return a.hi + a.lo; }

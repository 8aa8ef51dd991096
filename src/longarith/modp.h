// Arithmetic modulo the check prime p = 2^50 - 27 in doubles, for the
// product checks (check.h): scalar and vector forms, every result exact.
// A product a b (|a| < 2p, |b| < p) is split exactly into its rounded value h
// and the part l that the rounding lost; q = round(h / p) is off by less
// than one, so h - q p (formed exactly, as it fits in 53 bits) plus l lies
// in (-p, 2p), and one correction brings it into [0, p). (With |b| up to 2p,
// h / p would reach 2^52, beyond what round_even rounds.) Internal linkage
// throughout: the residue kernel is compiled once per target.
#pragma once

#include <cmath>

#include "longarith/simd.h"

namespace modp {

constexpr double kP = 1125899906842597.0;   // 2^50 - 27
constexpr double kPinv = 1.0 / kP;

SIMD_INLINE double into_range(double r)
{
    if (r < 0) return r + kP;
    if (r >= kP) return r - kP;
    return r;
}

SIMD_INLINE simd::vd into_range(simd::vd r)
{
    const simd::vd p = simd::broadcast(kP);
    r = simd::select(r < 0.0, r + p, r);
    return simd::select(r >= p, r - p, r);
}

// The exact a b - h for h = a b rounded.
SIMD_INLINE double product_error(double a, double b, double h)
{
#if defined(__FMA__) || defined(__aarch64__)
    return std::fma(a, b, -h);
#else
    const double split = 134217729.0;   // Dekker: halves of 26 bits, exact products
    const double ta = a * split, tb = b * split;
    const double ah = ta - (ta - a), bh = tb - (tb - b);
    const double al = a - ah, bl = b - bh;
    return ((ah * bh - h) + ah * bl + al * bh) + al * bl;
#endif
}

SIMD_INLINE double mulmod(double a, double b)
{
    const double h = a * b;
    const double l = product_error(a, b, h);
    const double q = simd::round_even(h * kPinv);
    const double qh = q * kP;
    // h - q p exactly: h - qh is exact (the two are close), and so is
    // removing what q p lost in qh.
    return into_range((h - qh) - product_error(q, kP, qh) + l);
}

// h - q p exactly, where the result fits in 53 bits.
SIMD_INLINE simd::vd sub_multiple(simd::vd h, simd::vd q)
{
    const simd::vd p = simd::broadcast(kP);
#ifdef SIMD_HAS_FMA
    return simd::fnmadd(q, p, h);
#else
    simd::vd qh, ql;
    simd::two_product(q, p, &qh, &ql);
    return (h - qh) - ql;
#endif
}

// a b - q p for |a| < 2p and b in [0, p), without the correction: q is off
// by less than 3/4, so the result stays within 1.25 p, and a sum of it and a
// word below 2^40 can go into the next product as it is.
SIMD_INLINE simd::vd mulmod_loose(simd::vd a, simd::vd b)
{
    simd::vd h, l;
    simd::two_product(a, b, &h, &l);
    const simd::vd q = simd::round_even(h * kPinv);
    return sub_multiple(h, q) + l;
}

SIMD_INLINE simd::vd mulmod(simd::vd a, simd::vd b) { return into_range(mulmod_loose(a, b)); }

// x modulo p for any whole |x| < 2^53: q p stays below 2^53 and is exact.
SIMD_INLINE double reduce(double x) { return into_range(x - simd::round_even(x * kPinv) * kP); }

SIMD_INLINE simd::vd reduce(simd::vd x) { return into_range(x - simd::round_even(x * kPinv) * kP); }

}  // namespace modp

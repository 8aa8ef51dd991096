// Divisions of unsigned integers by one 64-bit divisor, for turning exact
// integers into words of the radix: inline, as they sit in the leaves'
// innermost loops.
#pragma once

#include <cassert>
#include <cstdint>

// (hi 2^64 + lo) / d, and the remainder, for hi < d: one hardware division
// where there is one, instead of the library's general 128-bit division.
inline uint64_t divide_128(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* remainder)
{
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *remainder = r;
    return q;
#else
    const unsigned __int128 u = (static_cast<unsigned __int128>(hi) << 64) | lo;
    *remainder = static_cast<uint64_t>(u % d);
    return static_cast<uint64_t>(u / d);
#endif
}

// w / r and the remainder for r < 2^32, by a product with floor(2^64 / r),
// which gives the quotient or one less (a hardware division takes several
// times as long, and a leaf needs eight).
struct SmallDivisor {
    uint64_t r;
    uint64_t inverse;
};

inline uint64_t divide_small(uint64_t w, const SmallDivisor& d, uint64_t* remainder)
{
    uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(w) * d.inverse) >> 64);
    uint64_t rem = w - q * d.r;
    if (rem >= d.r) {
        rem -= d.r;
        ++q;
    }
    *remainder = rem;
    return q;
}

// A divisor 2 <= d < 2^63 prepared for dividing many-limb numbers limb by
// limb (Moller and Granlund, "Improved division by invariant integers"): d
// shifted up until its top bit is set, and the reciprocal of that.
struct LimbDivisor {
    uint64_t d;          // the divisor
    int shift;           // d << shift has its top bit set; at least 1
    uint64_t normal;     // d << shift
    uint64_t inverse;    // floor((2^128 - 1) / normal) - 2^64
};

inline LimbDivisor limb_divisor(uint64_t d)
{
    assert(d >= 2 && d < (uint64_t{1} << 63));
    const int shift = __builtin_clzll(d);
    const uint64_t normal = d << shift;
    const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
    const uint64_t inverse = static_cast<uint64_t>(all / normal - (static_cast<unsigned __int128>(1) << 64));
    return {d, shift, normal, inverse};
}

// (r 2^64 + limb) / d and the remainder (into r), for r < d: two products
// and a correction or two instead of a hardware division.
inline uint64_t divide_limb(uint64_t* r, uint64_t limb, const LimbDivisor& dv)
{
    // The dividend shifted as the divisor is: u1 < normal since r < d.
    const uint64_t u1 = (*r << dv.shift) | (limb >> (64 - dv.shift));
    const uint64_t u0 = limb << dv.shift;
    const unsigned __int128 p = static_cast<unsigned __int128>(dv.inverse) * u1 +
                                ((static_cast<unsigned __int128>(u1) << 64) | u0);
    uint64_t q = static_cast<uint64_t>(p >> 64) + 1;
    uint64_t rem = u0 - q * dv.normal;
    if (rem > static_cast<uint64_t>(p)) {
        --q;
        rem += dv.normal;
    }
    if (rem >= dv.normal) {
        ++q;
        rem -= dv.normal;
    }
    *r = rem >> dv.shift;
    return q;
}

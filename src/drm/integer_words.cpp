#include "drm/integer_words.h"

#include <cassert>
#include <cstdint>

#include "longarith/longnum.h"

RadixDivisors drm_radix_divisors()
{
    const uint64_t r = static_cast<uint64_t>(g_radix);
    return {{r, ~uint64_t{0} / r}, limb_divisor(r * r * r)};
}

// Digits of the magnitude three words at a time by R^3 while it is longer
// than a limb (R^3 < 2^64 whatever the radix), then word by word by R, which
// a product with R's inverse does faster than a division; each balanced as
// it comes, the sign applied to each, and zeros once nothing is left.
void drm_integer_words(const Signed& v, const RadixDivisors& div, double* out, int len)
{
    const SmallDivisor& radix = div.radix;
    const LimbDivisor& r3 = div.cube;
    const int64_t R = static_cast<int64_t>(radix.r), h = R / 2;
    const int64_t sign = v.negative ? -1 : 1;
    int64_t carry = 0;
    int i = len - 1;
    auto put = [&](uint64_t digit) {
        int64_t d = static_cast<int64_t>(digit) + carry;
        carry = d > h ? 1 : 0;
        d -= carry * R;
        out[i--] = static_cast<double>(sign * d);
    };
    Limbs x = v.m;
    while (x.n > 1) {
        // Room for v's words: three at least while it is longer than a limb
        // (R^3 < 2^64).
        assert(i >= 3);
        uint64_t rem = 0;
        for (int k = x.n - 1; k >= 0; --k) x.w[k] = divide_limb(&rem, x.w[k], r3);
        limbs_trim(&x);
        for (int c = 0; c < 3; ++c) {
            uint64_t digit;
            rem = divide_small(rem, radix, &digit);
            put(digit);
        }
    }
    uint64_t w = x.n != 0 ? x.w[0] : 0;
    while (i >= 1 && (w != 0 || carry != 0)) {
        uint64_t digit;
        w = divide_small(w, radix, &digit);
        put(digit);
    }
    if (i >= 1) {
        words_fill(0, out, i + 1);
    } else {
        out[0] = static_cast<double>(sign * (static_cast<int64_t>(w) + carry));
    }
    if (g_carry_mode >= 0) ln_normalize(out, len);
}

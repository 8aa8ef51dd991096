// Exact integers into words of the radix, the form of the leaves and of the
// groups of terms: balanced words, units last, as normalization leaves them.
#pragma once

#include "drm/limbs.h"
#include "drm/word_division.h"

// The divisors of the radix, made once for the many integers of a block.
struct RadixDivisors {
    SmallDivisor radix;   // R
    LimbDivisor cube;     // R^3
};

// The divisors of g_radix.
RadixDivisors drm_radix_divisors();

// out[0..len-1] = v in words of the radix, units last, the first word
// keeping what is left (which must stay below 2^53, as it does when len is
// at least v's words in the radix): balanced words, each digit above R/2
// less R and a unit carried on, in the non-negative form if that is the
// carry mode. Only out is written.
void drm_integer_words(const Signed& v, const RadixDivisors& div, double* out, int len);

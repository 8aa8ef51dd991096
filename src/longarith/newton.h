// Newton reciprocal, division and square root of a small integer. Each
// computes its result with about half the words first (recursively), then
// takes one Newton step that doubles them; the quotient comes from a
// reciprocal of half the length (Karp and Markstein). t is a scratch area of
// the operation's _itch(n) doubles, which it overwrites; it overlaps no
// operand or result. Each returns the largest rounding error of its products.
// Results are cut to n words, and the last word may be off by a few units.
#pragma once

#include "longarith/longnum.h"

// The doubles of scratch t that each operation needs for n words.
constexpr int ln_reciprocal_itch(int n) { return 2 * n + 4; }
constexpr int ln_divide_itch(int n) { return 4 * n + 8; }
constexpr int ln_sqrt_int_itch(int n) { return 2 * n + 4; }
constexpr int ln_divide_spending_itch(int n) { return n + (n + 1) / 2 + 12; }
constexpr int ln_mul_sqrt_int_itch(int n) { return n + (n + 1) / 2 + 12; }

// y = 1/x with n words (n >= 2), x read with n words,
// nonzero top word. x is only read and differs from y.
double ln_reciprocal(const LongNum* x, LongNum* y, int n, double* t);

// out = a/b with n words (n >= 2), a and b read with n words; both are only
// read and differ from out.
double ln_divide(const LongNum* a, const LongNum* b, LongNum* out, int n, double* t);

// The same with less scratch: a is overwritten, and has room for n + 2
// doubles.
double ln_divide_spending(LongNum* a, const LongNum* b, LongNum* out, int n, double* t);

// y = sqrt(m) x with n words (n >= 2), for an integer m >= 2: x read with n
// words, only read, and distinct from y, which has room for n + 2 doubles.
// Costs less than the root to n words and a product of n by n words.
double ln_mul_sqrt_int(int m, const LongNum* x, LongNum* y, int n, double* t);

// y = 1/sqrt(m) (flag < 0) or sqrt(m) (flag >= 0) with n words (n >= 2), for
// an integer m >= 2.
double ln_sqrt_int(int m, LongNum* y, int n, int flag, double* t);

// Newton reciprocal, division and square root of a small integer. Each
// computes its result with about half the words first (recursively), then
// takes one Newton step that doubles them; the quotient comes from a
// reciprocal of half the length (Karp and Markstein). Their temporaries are
// blocks of the pool (pool.h), each taken when it is first needed and given
// back as soon as it is spent, so that the long products of a step reuse the
// pages of the half-length steps before it; every block goes back before
// they return. Each returns the largest rounding error of its products.
// Results are cut to n words, and the last word may be off by a few units.
#pragma once

#include "longarith/longnum.h"

// y = 1/x with n words (n >= 2), x read with n words,
// nonzero top word. x is only read and differs from y.
double ln_reciprocal(const LongNum* x, LongNum* y, int n);

// out = a/b with n words (n >= 2), a and b read with n words; both are only
// read and differ from out.
double ln_divide(const LongNum* a, const LongNum* b, LongNum* out, int n);

// The same with a block less: a is overwritten, and has room for n + 2
// doubles.
double ln_divide_spending(LongNum* a, const LongNum* b, LongNum* out, int n);

// The same with the quotient (n + 2 doubles) in a block of the pool (pool.h)
// that the caller gives back, taken once the longest products are done: a
// block less at the busiest moment. a (n + 2 doubles) and b are blocks of the
// pool, which it gives back, b as soon as it is spent, in time for the
// quotient to take its place. *err gets the rounding error.
LongNum* ln_divide_pooled(LongNum* a, LongNum* b, int n, double* err);

// y = sqrt(m) x with n words (n >= 2), for an integer m >= 2: x read with n
// words, only read, and distinct from y, which has room for n + 2 doubles.
// Costs less than the root to n words and a product of n by n words.
double ln_mul_sqrt_int(int m, const LongNum* x, LongNum* y, int n);

// y = 1/sqrt(m) (flag < 0) or sqrt(m) (flag >= 0) with n words (n >= 2), for
// an integer m >= 2; y has room for n + 1 doubles.
double ln_sqrt_int(int m, LongNum* y, int n, int flag);

// P, Q and T of the blocks of the three series, computed exactly with GMP:
// the oracle of the block and leaf-group tests.
#pragma once

#include <gmp.h>

#include <vector>

#include "drm/series.h"
#include "longarith/mpz_words.h"

// Term ratio a_k / a_(k-1) = p(k) / q(k) and linear term s_k (B k + A), from
// the series themselves rather than from the program's factor table:
//   Chudnovsky:      (6k)! / ((3k)! (k!)^3 (-640320^3)^k): p = (2k-1)(6k-5)(6k-1), q = k^3 640320^3 / 24
//   Fast-Ramanujan:  (4k)! / ((k!)^4 396^(4k)):            p = (2k-1)(4k-3)(4k-1), q = k^3 396^4 / 8
//   Free-Sqrt:       (4k)! / ((k!)^4 4^(4k) 882^(2k)):     p = (2k-1)(4k-3)(4k-1), q = k^3 4^4 882^2 / 8

struct Series {
    const char* name;
    long slope;        // B
    long intercept;    // A
    bool alternating;  // s_k = (-1)^k
};

inline const Series kSeries[kFormulaCount] = {
    {"Chudnovsky", 545140134, 13591409, true},
    {"FastRamanujan", 26390, 1103, false},
    {"FreeSqrt", 21460, 1123, true},
};

inline Mpz p_of(int formula, long x)
{
    Mpz r(2 * x - 1);
    if (formula == 0) {
        mpz_mul_si(r.get(), r.get(), 6 * x - 5);
        mpz_mul_si(r.get(), r.get(), 6 * x - 1);
    } else {
        mpz_mul_si(r.get(), r.get(), 4 * x - 3);
        mpz_mul_si(r.get(), r.get(), 4 * x - 1);
    }
    return r;
}

inline Mpz q_of(int formula, long x)
{
    Mpz c;
    if (formula == 0) {
        mpz_ui_pow_ui(c.get(), 640320, 3);
        mpz_divexact_ui(c.get(), c.get(), 24);
    } else if (formula == 1) {
        mpz_ui_pow_ui(c.get(), 396, 4);
        mpz_divexact_ui(c.get(), c.get(), 8);
    } else {
        mpz_ui_pow_ui(c.get(), 882, 2);
        mpz_mul_ui(c.get(), c.get(), 256 / 8);
    }
    for (int i = 0; i < 3; ++i) mpz_mul_si(c.get(), c.get(), x);
    return c;
}

inline Mpz t_of(int formula, long k)
{
    const Series& s = kSeries[formula];
    Mpz r(k);
    mpz_mul_si(r.get(), r.get(), s.slope);
    mpz_add_ui(r.get(), r.get(), s.intercept);
    if (s.alternating && k % 2 != 0) mpz_neg(r.get(), r.get());
    return r;
}

struct Block {
    Mpz p, q, t;
};

// P = prod p(k+1), Q = prod q(k) and
// T = sum_k [prod_(j<k) p(j+1)] t_k [prod_(j>k) q(j)] over the terms k0 .. k0 + terms - 1.
inline Block exact_block(int formula, long k0, int terms)
{
    std::vector<Mpz> before(terms + 1, Mpz(1)), after(terms + 1, Mpz(1));
    for (int i = 0; i < terms; ++i) mpz_mul(before[i + 1].get(), before[i].get(), p_of(formula, k0 + i + 1).get());
    for (int i = terms - 1; i >= 0; --i) mpz_mul(after[i].get(), after[i + 1].get(), q_of(formula, k0 + i).get());
    Block b;
    b.p = before[terms];
    b.q = after[0];
    Mpz term;
    for (int i = 0; i < terms; ++i) {
        mpz_mul(term.get(), before[i].get(), t_of(formula, k0 + i).get());
        mpz_mul(term.get(), term.get(), after[i + 1].get());
        mpz_add(b.t.get(), b.t.get(), term.get());
    }
    return b;
}

// The running tail of the series, kept as the fraction N / D: the blocks
// folded into it from the last to the first, and the closing formula that
// turns it into Pi.
#pragma once

#include "drm/series.h"
#include "longarith/longnum.h"

// The numbers a run holds from one step to the next, each a block of the
// pool, null when not held: a block's P, Q and T as stripped LongNums (their
// exponents are their words; the driver's blk_p, blk_q and blk_t) with their
// residues, and the tail's N and D (tail and acc_sum). The steps below give
// back the numbers they spend and put the ones they make in their places.
struct DrmNumbers {
    double* p;
    double* q;
    double* t;
    double residue[3];   // of P, Q and T (check.h)
    LongNum* n;
    LongNum* d;
};

// Folds the block P, Q, T of x into its tail: N / D = (T D + P N) / (Q D),
// N and D of prec words; the first fold (first: no tail yet) makes
// N / D = T / Q. P, Q and T and the old N and D go back to the pool (null
// then), and the new N and D are new blocks of it. The old N and D hold
// d_words words, the precision of the fold before. Returns the rounding
// error, kCheckFailed when a product failed its checks.
double drm_fold(DrmNumbers* x, int prec, int d_words, bool first);

// x's N = Pi = c0 c1 sqrt(c2) / (c3 (c4 + c5 N / D)) with prec words, from the
// tail of the whole series, in a new block of the pool; the old N and D go
// back to it (D null then). Returns the rounding error.
double drm_closing_formula(DrmNumbers* x, const ClosingConstants& c, int prec);

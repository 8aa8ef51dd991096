// The program's working storage: static arrays of doubles, zero at start, sized
// once by the capacity ND and handed by address to the operations. (The
// products keep their spectra in storage of their own, see fmt.h.)
#pragma once

#include <algorithm>
#include <bit>

#include "drm/block_tree.h"
#include "drm/driver.h"
#include "longarith/fft.h"
#include "longarith/newton.h"

constexpr int ND = 270001;   // capacity in words

// The largest FMT size: the dialogue takes powers of two up to ND. A product
// of two numbers of that size is the longest transform, and the transform
// tables are sized by it.
constexpr int kMaxFmtSize = static_cast<int>(std::bit_floor(static_cast<unsigned>(ND)));
static_assert(kMaxFmtSize == kFftMaxLength, "the longest transform is the one a product of the largest FMT size needs");

// The words of scratch that a run of FMT size n uses: one user at a time,
// the block tree, the folds and the Newton operations of the closing formula,
// these at a precision of at most n words.
constexpr int drm_scratch_itch(int n)
{
    return std::max({drm_block_itch(n), drm_fold_itch(n, n), ln_mul_sqrt_int_itch(n),
                     ln_divide_spending_itch(n)});
}
constexpr int kScratchWords = 4 * ND;
static_assert(drm_scratch_itch(kMaxFmtSize) <= kScratchWords, "scratch serves a run of the largest FMT size");

extern double blk_p[ND];          // leaves, then P of a block; the closing formula's work
extern double blk_q[ND];          // leaves, then Q; the closing formula's numerator
extern double blk_t[ND];          // leaves, then T; the closing formula's denominator
extern double acc_sum[ND];        // D of the tail N / D
extern double scratch[kScratchWords];   // product slots of the tree; the folds' products; Newton scratch
extern double tail[ND];           // N of the tail N / D; at the end Pi

// Residues (see check.h) of the runs of a block, by run index, for blk_p,
// blk_q and blk_t: set for the leaves (or groups of leaves), then for each
// merged run; and their significant words (all but the leading zero words, at
// least one), by which the merges read the runs: no merge scans or writes the
// words in front of a run.
extern double run_residue[3][ND / 8 + 1];
extern int run_words[3][ND / 8 + 1];

// The significant words of the n words at v: all but the leading zero words,
// and at least one.
inline int drm_significant_words(const double* v, int n)
{
    int lead = 0;
    while (lead < n - 1 && v[lead] == 0) ++lead;
    return n - lead;
}

// Prepares the pages behind the parts of the arrays above that a run of FMT
// size n uses (see pages.h); called once before the computation.
void drm_storage_prepare(int n);

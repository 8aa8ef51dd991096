// The program's working storage. Every number a run holds is a block of the
// pool (longarith/pool.h), taken by the stage that makes it and given back
// when it is spent, so that later stages reuse the pages of earlier ones:
// the leaves and runs of a block in blk_p, blk_q and blk_t, the tail in tail
// and acc_sum, and the products' spectra and scratch, which their users take
// themselves.
#pragma once

#include <bit>

#include "longarith/fft.h"

constexpr int ND = 270001;   // capacity in words

// The largest FMT size: the dialogue takes powers of two up to ND. A product
// of two numbers of that size is the longest transform, and the transform
// tables are sized by it.
constexpr int kMaxFmtSize = static_cast<int>(std::bit_floor(static_cast<unsigned>(ND)));
static_assert(kMaxFmtSize == kFftMaxLength, "the longest transform is the one a product of the largest FMT size needs");

// A block's leaves, then its runs, then P, Q and T (block_tree.h): word 0 the
// exponent, the runs from word 1 on. Null while no block is held.
extern double* blk_p;
extern double* blk_q;
extern double* blk_t;

// The tail N / D of the run (driver.h): N in tail, which holds Pi at the end,
// and D in acc_sum. Null outside a run.
extern double* tail;
extern double* acc_sum;

// Takes blk_p, blk_q and blk_t with room for the leaves of the given number
// of terms, eight words each, and everything the tree makes of them, and the
// run tables for as many runs (giving back those held before), and makes the
// run tables empty; or with the rooms given, in words, for the leaves of
// each array, and the tables for the given number of runs.
void drm_block_storage(int terms);
void drm_block_storage(const long rooms[3], int runs);

// Gives back the run tables (their pointers null then), which a block needs
// only until its P, Q and T are made.
void drm_block_tables_give();

// Gives back blk_p, blk_q and blk_t, and the run tables.
void drm_block_storage_give();

// The run tables of a block, by index i, for blk_p (k = 0), blk_q (1) and
// blk_t (2), one block of the pool taken with the arrays (drm_block_storage),
// so that the folds and the closing formula reuse its pages.
// Run i owns the words from run_start[k][i] to run_start[k][i + 1] (counted
// from word 1); its integer is the run_words[k][i] words from run_at[k][i] on,
// the first of them not zero (unless the integer is 0), and run_residue[k][i]
// is its residue (longarith/check.h). The runs lie one after the other
// without gaps, so that a block touches no more of its arrays than its
// integers take: a run owns the words of its integer, and in blk_t those of
// the largest of the run's three integers.
extern double* run_residue[3];
extern int* run_words[3];
extern int* run_at[3];
extern int* run_start[3];   // one more than the runs

// The residues of P, Q and T of the block held (blk_p, blk_q and blk_t), as
// drm_block leaves them: its run 0's.
extern double blk_residue[3];

// A block's arrays as the steps of the block take them: the three numbers
// and the tables of their runs, by k = 0 (P), 1 (Q) and 2 (T), as above.
// A step reads and writes what its description says, and nothing else.
struct DrmRuns {
    double* array[3];     // blk_p, blk_q, blk_t: word 0 the exponent, the runs from word 1 on
    double* residue[3];   // run_residue[k]
    int* words[3];        // run_words[k]
    int* at[3];           // run_at[k]
    int* start[3];        // run_start[k]
};

// The block's arrays blk_p, blk_q and blk_t (as they are now) with the run
// tables above.
DrmRuns drm_block_runs();

// Makes run i of b, after runs 0..i-1, from the integers p, q and t of len
// words each (leading zero words allowed) and their residues: their
// significant words are copied to the start of the run's room. Run 0 starts
// at word 1.
void drm_append_run(const DrmRuns& b, int i, const double* p, const double* q, const double* t, int len,
                    const double residues[3]);

// The significant words of the n words at v: all but the leading zero words,
// and at least one.
inline int drm_significant_words(const double* v, int n)
{
    int lead = 0;
    while (lead < n - 1 && v[lead] == 0) ++lead;
    return n - lead;
}

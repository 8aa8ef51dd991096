#include "drm/storage.h"

#include "longarith/longnum.h"
#include "longarith/pool.h"

double* blk_p = nullptr;
double* blk_q = nullptr;
double* blk_t = nullptr;
double* tail = nullptr;
double* acc_sum = nullptr;
double* run_residue[3];
int* run_words[3];
int* run_at[3];
int* run_start[3];
double blk_residue[3];

void drm_block_tables_give()
{
    pool_give(run_residue[0]);
    for (int k = 0; k < 3; ++k) {
        run_residue[k] = nullptr;
        run_words[k] = run_at[k] = run_start[k] = nullptr;
    }
}

void drm_block_storage_give()
{
    drm_block_tables_give();
    pool_give(blk_t);
    pool_give(blk_q);
    pool_give(blk_p);
    blk_p = blk_q = blk_t = nullptr;
}

// A leaf has at most 8 words, and so has the room it owns in each array;
// what merges make of runs fits in their rooms together.
void drm_block_storage(const long rooms[3], int runs)
{
    drm_block_storage_give();
    // T lowest and Q highest: the fold lifts Q above room for a spectrum.
    blk_t = pool_take(rooms[2] + 1);
    blk_p = pool_take(rooms[0] + 1);
    blk_q = pool_take(rooms[1] + 1);
    // The tables above the arrays, whose pages the tree's spectra take
    // again once they are given back: the residues, then words, at and
    // start of each array.
    const long count = runs > 0 ? runs : 1;
    const long ints = 3 * (3 * count + 1);
    double* const tables = pool_take(3 * count + (ints + 1) / 2);
    int* const next = reinterpret_cast<int*>(tables + 3 * count);
    for (int k = 0; k < 3; ++k) {
        run_residue[k] = tables + k * count;
        run_words[k] = next + k * (3 * count + 1);
        run_at[k] = run_words[k] + count;
        run_start[k] = run_at[k] + count;
        run_start[k][0] = 0;
    }
}

void drm_block_storage(int terms)
{
    const long words = 8L * (terms > 0 ? terms : 1);
    const long rooms[3] = {words, words, words};
    drm_block_storage(rooms, terms);
}

DrmRuns drm_block_runs()
{
    DrmRuns b;
    double* const arrays[] = {blk_p, blk_q, blk_t};
    for (int k = 0; k < 3; ++k) {
        b.array[k] = arrays[k];
        b.residue[k] = run_residue[k];
        b.words[k] = run_words[k];
        b.at[k] = run_at[k];
        b.start[k] = run_start[k];
    }
    return b;
}

void drm_append_run(const DrmRuns& b, int i, const double* p, const double* q, const double* t, int len,
                    const double residues[3])
{
    const double* values[] = {p, q, t};
    int words[3];
    for (int k = 0; k < 3; ++k) words[k] = drm_significant_words(values[k], len);
    for (int k = 0; k < 3; ++k) {
        if (i == 0) b.start[k][0] = 0;
        const int start = b.start[k][i];
        words_copy(values[k] + len - words[k], b.array[k] + 1 + start, words[k]);
        b.at[k][i] = start;
        b.words[k][i] = words[k];
        b.residue[k][i] = residues[k];
        // blk_t's room holds the largest of the three: a merged T is no
        // longer than the rooms of its two runs (block_tree.cpp).
        const int room = k < 2 ? words[k] : words[0] > words[1] ? (words[0] > words[2] ? words[0] : words[2])
                                                                 : (words[1] > words[2] ? words[1] : words[2]);
        b.start[k][i + 1] = start + room;
    }
}

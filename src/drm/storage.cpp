#include "drm/storage.h"

#include "longarith/pages.h"

alignas(64) double blk_p[ND];
alignas(64) double blk_q[ND];
alignas(64) double blk_t[ND];
alignas(64) double acc_sum[ND];
alignas(64) double scratch[kScratchWords];
alignas(64) double tail[ND];
double run_residue[3][ND / 8 + 1];
int run_words[3][ND / 8 + 1];

// Bytes of the first words of an array, within the array.
static unsigned long used(unsigned long array_bytes, int words)
{
    const unsigned long bytes = static_cast<unsigned long>(words) * sizeof(double);
    return bytes < array_bytes ? bytes : array_bytes;
}

// A run of FMT size n uses LongNums of n words (and the word past them) in
// the arrays, and drm_scratch_itch(n) words of scratch.
void drm_storage_prepare(int n)
{
    pages_prepare(blk_p, used(sizeof blk_p, n + 2));
    pages_prepare(blk_q, used(sizeof blk_q, n + 2));
    pages_prepare(blk_t, used(sizeof blk_t, n + 2));
    pages_prepare(acc_sum, used(sizeof acc_sum, n + 2));
    pages_prepare(scratch, used(sizeof scratch, drm_scratch_itch(n)));
    pages_prepare(tail, used(sizeof tail, n + 2));
}

// The block computation: leaves, then a product tree merging them into the
// exact integers P, Q and T of one DRM block.
#pragma once

struct DrmRuns;

// Merges the given number of adjacent runs of b's arrays (the run tables of
// storage.h), pair by pair, in place: P = Pl Pr, Q = Ql Qr,
// T = Pl Tr + Qr Tl, each in the room of its two runs; an odd last run stays
// as it is. The residues
// of the runs are merged the same way. Careful, every product is checked
// (and formed again if needed) before it replaces its operands; otherwise
// only a product that came too close to a rounding mistake is formed again,
// and the caller checks what it builds from them. Returns the rounding
// error. Without P, the products P are not formed and the runs of blk_p stay
// as they were. Reads and writes b's arrays and run tables alone (and the
// pool, for the products' spectra).
double drm_merge_runs(const DrmRuns& b, int runs, bool with_p = true, bool careful = true);

// The same on blk_p, blk_q and blk_t and their run tables; the runs are at
// most n words long (the level's leaves of eight words, merged), and so are
// the merged runs' rooms twice that.
double drm_merge_level(int n, int runs, bool with_p = true, bool careful = true);

// P, Q and T of the given number of terms (1 to fmt_size / 8) starting at
// drm_k, as stripped LongNums in blk_p, blk_q and blk_t, which it takes
// (drm_block_storage): their exponents are their words, which fill words 1
// on; nothing after them is part of them. Their residues go to blk_residue,
// and the run tables back to the pool. Verified against the residues of
// the leaves (computed once more if they fail). Advances drm_k past the
// block. Returns the largest rounding error of its products, or kCheckFailed
// when the block failed twice. Without P (for the block folded first, whose P
// nothing reads), the last product of P is not formed and blk_p holds no
// integer of the block.
double drm_block(int formula_index, int fmt_size, int terms, bool with_p = true);

// The block computation: leaves, then a product tree merging them into the
// exact integers P, Q and T of one DRM block.
#pragma once

// Merges the given number of adjacent n-word runs, starting at word 1 of
// blk_p, blk_q and blk_t, pair by pair into runs of 2n words in place:
// P = Pl Pr, Q = Ql Qr, T = Pl Tr + Qr Tl; an odd last run moves into the
// place of its merged run. A run is read and written by its significant
// words, those run_words counts, at its end; the words in front of them are
// left as they are. The residues of the runs in run_residue are merged the
// same way. Careful, every product is checked (and formed again if needed)
// before it replaces its operands; otherwise only a product that came too
// close to a rounding mistake is formed again, and the caller checks what it
// builds from them. Uses drm_merge_level_itch(n) words of scratch. Returns
// the rounding error. Without P, the products P are not formed and the runs
// of blk_p stay as they were.
double drm_merge_level(int n, int runs, bool with_p = true, bool careful = true);

// The words of scratch that drm_merge_level uses for runs of n words (a
// merged product at a time), and that drm_block uses at an FMT size (its last
// level merges runs of half that size).
constexpr int drm_merge_level_itch(int n) { return 2 * n; }
constexpr int drm_block_itch(int fmt_size) { return drm_merge_level_itch(fmt_size / 2); }

// P, Q and T of the given number of terms (1 to fmt_size / 8) starting at
// drm_k, as LongNums of fmt_size words in blk_p, blk_q and blk_t, verified
// against the residues of the leaves (computed once more if they fail).
// Uses drm_block_itch(fmt_size) words of scratch. Advances drm_k past the
// block. Returns the largest rounding error of its products, or kCheckFailed
// when the block failed twice. Without P (for the block folded first, whose P
// nothing reads), the last product of P is not formed and blk_p holds no
// integer of the block.
double drm_block(int formula_index, int fmt_size, int terms, bool with_p = true);

// The lowest levels of a block's product tree in integer arithmetic: P, Q
// and T of a few consecutive terms formed exactly on 64-bit limbs and only
// then put into words, instead of leaves of words merged pair by pair.
#pragma once

constexpr int kGroupTerms = 4;    // terms of a group: two levels of the tree
constexpr int kGroupWords = 32;   // words of a group's run: those of its four leaves

struct DrmRuns;

// Whether the given number of terms from k0 on can be grouped: their p(k+1),
// q(k) and B k + A fit in 128 bits and the groups' P, Q and T in their runs,
// for the formula and the radix.
bool drm_leaf_groups_fit(int formula_index, double k0, int terms);

// Lowers rooms[0..2], the words that blk_p, blk_q and blk_t take for the
// runs of the given terms (drm_leaf_rooms), to what the groups' runs take at
// most where that is less: a group's P, Q and T have fewer words than its
// four leaves' rooms together. For terms that can be grouped.
void drm_leaf_group_rooms(int formula_index, double k0, int terms, long rooms[3]);

// Makes P, Q and T of each group of kGroupTerms terms k0, k0 + 1, ... (the
// last may have fewer) the runs 0, 1, ... of b's arrays (drm_append_run):
// the same integers, in the same words, as merging the group's leaves would
// give. Their residues are those the merges predict from the leaves' (so
// that the check of the block covers the groups).
void drm_leaf_groups(const DrmRuns& b, int formula_index, double k0, int terms);

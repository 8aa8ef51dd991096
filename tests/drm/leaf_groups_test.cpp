// The groups of four terms formed on limbs: against the block oracle, and
// word for word against the leaves merged two levels up; where they fit.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drm/block_oracle.h"
#include "drm/block_tree.h"
#include "drm/leaf_groups.h"
#include "drm/series.h"
#include "drm/test_runs.h"
#include "longarith/check.h"
#include "longarith/mpz_words.h"
#include "support/fixtures.h"
#include "support/term_index.h"

namespace {

constexpr double kRadices[] = {100000.0, 456976.0, 19683.0, 238328.0, 177147.0};

// Puts back the radix and drm_k after the test.
class LeafGroups : public RadixTest {
    TermIndexScope term_index_;
};

// Each group of up to four terms is the exact P, Q and T of its terms, in
// the very words that merging its leaves two levels up gives, with the
// residues the merges predict; the groups' runs lie one after the other,
// within the rooms a block takes for them (drm_leaf_group_rooms). Leaves and
// groups go to arrays of the test's own, side by side, and leave drm_k as it
// was: they take the first term's index.
TEST_F(LeafGroups, AreTheMergedLeavesWordForWord)
{
    drm_k = 7;
    for (double radix : kRadices) {
        use_radix(radix);
        for (int formula = 0; formula < kFormulaCount; ++formula) {
            // (The last k0 near the largest where the groups fit, for the
            // radices where they do.)
            for (long k0 : {1L, 2L, 301L, 99999L, 350000L}) {
                for (int terms : {1, 2, 3, 4, 5, 8, 9, 31}) {
                    SCOPED_TRACE(testing::Message() << kSeries[formula].name << ", R = " << radix << ", k0 = " << k0
                                                    << ", " << terms << " terms");
                    const bool fit = drm_leaf_groups_fit(formula, static_cast<double>(k0), terms);
                    if (k0 == 350000L && !fit) continue;
                    ASSERT_TRUE(fit);
                    // The leaves merged two levels up, as the tree does without groups.
                    TestRuns leaves(kLeafWords * terms, terms);
                    drm_make_leaves(leaves.runs(), formula, static_cast<double>(k0), terms);
                    int runs = terms;
                    for (int n = kLeafWords; n < kGroupWords; n *= 2, runs = (runs + 1) / 2)
                        drm_merge_runs(leaves.runs(), runs);
                    const int groups = (terms + kGroupTerms - 1) / kGroupTerms;
                    ASSERT_EQ(runs, groups);

                    TestRuns grouped(kLeafWords * terms, groups);
                    const DrmRuns& g_runs = grouped.runs();
                    const DrmRuns& l_runs = leaves.runs();
                    drm_leaf_groups(g_runs, formula, static_cast<double>(k0), terms);
                    EXPECT_EQ(drm_k, 7);
                    long rooms[3];
                    drm_leaf_rooms(formula, static_cast<double>(k0), terms, rooms);
                    drm_leaf_group_rooms(formula, static_cast<double>(k0), terms, rooms);
                    for (int k = 0; k < 3; ++k) EXPECT_LE(g_runs.start[k][groups], rooms[k]) << "array " << k;
                    for (int g = 0; g < groups; ++g) {
                        const long first = k0 + kGroupTerms * g;
                        const int count = std::min(kGroupTerms, terms - kGroupTerms * g);
                        const Block want = exact_block(formula, first, count);
                        const Mpz* values[] = {&want.p, &want.q, &want.t};
                        for (int k = 0; k < 3; ++k) {
                            SCOPED_TRACE(testing::Message() << "group " << g << ", array " << k);
                            const double* run = g_runs.array[k] + 1 + g_runs.at[k][g];
                            const int words = g_runs.words[k][g];
                            const double* merged = l_runs.array[k] + 1 + l_runs.at[k][g];
                            EXPECT_EQ(g_runs.at[k][g], g_runs.start[k][g]);
                            EXPECT_TRUE(balanced_words(run, words, radix));
                            EXPECT_TRUE(words_value(run, words, radix) == *values[k]);
                            EXPECT_EQ(std::vector<double>(run, run + words),
                                      std::vector<double>(merged, merged + l_runs.words[k][g]));
                            EXPECT_EQ(g_runs.residue[k][g], l_runs.residue[k][g]);
                            EXPECT_EQ(g_runs.residue[k][g], check_residue(run, words));
                        }
                    }
                }
            }
        }
    }
}

// Terms whose groups would not fit their runs (or 128 bits) are left to the
// leaves: the bound follows the radix.
TEST_F(LeafGroups, FitWhileTheRunsHoldThem)
{
    use_radix(100000.0);
    EXPECT_TRUE(drm_leaf_groups_fit(0, 400000, 4));
    use_radix(19683.0);
    EXPECT_FALSE(drm_leaf_groups_fit(0, 400000, 4));
    EXPECT_TRUE(drm_leaf_groups_fit(0, 1, 4));
    EXPECT_FALSE(drm_leaf_groups_fit(2, 1e12, 4));   // q(k) past 128 bits
}

}  // namespace

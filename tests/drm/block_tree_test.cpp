// The block computation: drm_block's P, Q and T against the series summed
// exactly with GMP, for the three formulas, FMT sizes from 8 to 4096, several
// radices and starting terms; worked blocks word by word; one merge level alone.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drm/block_tree.h"
#include "drm/leaf_groups.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "support/fixtures.h"

namespace {

// ------------------------------------------------------------- the series
//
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

const Series kSeries[kFormulaCount] = {
    {"Chudnovsky", 545140134, 13591409, true},
    {"FastRamanujan", 26390, 1103, false},
    {"FreeSqrt", 21460, 1123, true},
};

Mpz p_of(int formula, long x)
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

Mpz q_of(int formula, long x)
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

Mpz t_of(int formula, long k)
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
Block exact_block(int formula, long k0, int terms)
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

// z (exponent word, then size words) holds the integer v as a stripped LongNum:
// a nonzero top word, balanced words, units word at the exponent, zeros after.
testing::AssertionResult holds_integer(const double* z, int size, const Mpz& v, double radix)
{
    const int e = static_cast<int>(z[0]);
    if (z[0] != e || e < 1 || e > size) return testing::AssertionFailure() << "exponent " << z[0];
    if (z[1] == 0) return testing::AssertionFailure() << "not stripped: top word 0, exponent " << e;
    for (int j = e + 1; j <= size; ++j)
        if (z[j] != 0) return testing::AssertionFailure() << "word " << j << " = " << z[j] << " below the units";
    testing::AssertionResult balanced = balanced_words(z + 1, e, radix);
    if (!balanced) return balanced;
    if (std::fabs(z[1]) > std::floor(radix / 2)) return testing::AssertionFailure() << "top word " << z[1];
    const Mpz got = words_value(z + 1, e, radix);
    if (!(got == v)) return testing::AssertionFailure() << "value " << got.str() << ", expected " << v.str();
    return testing::AssertionSuccess();
}

// Saves the globals the block reads and writes, and restores them after.
class BlockFixture : public RadixTest {
protected:
    void TearDown() override { drm_k = k_; }

private:
    double k_ = drm_k;
};

// ------------------------------------------- blocks against the exact series

constexpr double kRadices[] = {100000.0, 456976.0, 19683.0, 238328.0, 177147.0};
// 400000: past what the groups take in R = 19683 (the leaves then), within
// it in the others.
constexpr long kStarts[] = {1, 2, 301, 99999, 400000};

class BlockAgainstSeries : public BlockFixture, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(BlockAgainstSeries, PQTAreTheExactBlockProducts)
{
    const auto [formula, fmt_size] = GetParam();
    const int terms = fmt_size / 8;
    for (double radix : kRadices) {
        use_radix(radix);
        for (long k0 : kStarts) {
            SCOPED_TRACE(testing::Message() << kSeries[formula].name << ", FMT size " << fmt_size << ", R = " << radix
                                            << ", k0 = " << k0);
            drm_k = static_cast<double>(k0);
            const double err = drm_block(formula, fmt_size, fmt_size / 8);
            const Block want = exact_block(formula, k0, terms);
            EXPECT_TRUE(holds_integer(blk_p, fmt_size, want.p, radix)) << "P";
            EXPECT_TRUE(holds_integer(blk_q, fmt_size, want.q, radix)) << "Q";
            EXPECT_TRUE(holds_integer(blk_t, fmt_size, want.t, radix)) << "T";
            EXPECT_EQ(drm_k, static_cast<double>(k0 + terms));
            EXPECT_LT(err, 0.5);
            if (fmt_size == 8) {
                EXPECT_EQ(err, 0) << "a single leaf needs no product";
            }
        }
    }
}

// A block without P (the one folded first) has the same exact Q and T, and
// does not form its last product of P: where the tree has a level (from 64
// words on, whether it starts from leaves or from groups), blk_p then holds
// no integer of the block.
TEST_P(BlockAgainstSeries, WithoutPTheSameQAndTWithoutTheLastP)
{
    const auto [formula, fmt_size] = GetParam();
    const int terms = fmt_size / 8;
    use_radix(456976.0);
    drm_k = 301;
    const double err = drm_block(formula, fmt_size, terms, false);
    const Block want = exact_block(formula, 301, terms);
    EXPECT_TRUE(holds_integer(blk_q, fmt_size, want.q, 456976.0)) << "Q";
    EXPECT_TRUE(holds_integer(blk_t, fmt_size, want.t, 456976.0)) << "T";
    EXPECT_EQ(drm_k, static_cast<double>(301 + terms));
    EXPECT_LT(err, 0.5);
    if (fmt_size >= 64) {
        EXPECT_FALSE(holds_integer(blk_p, fmt_size, want.p, 456976.0)) << "the last P is not formed";
    }
    drm_k = 301;
    drm_block(formula, fmt_size, terms, true);
    EXPECT_TRUE(holds_integer(blk_p, fmt_size, want.p, 456976.0)) << "P";
}

INSTANTIATE_TEST_SUITE_P(AllFormulas, BlockAgainstSeries,
                         testing::Combine(testing::Values(0, 1, 2), testing::Values(8, 16, 32, 64, 2048, 4096)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             std::string name = kSeries[std::get<0>(info.param)].name;
                             name += "_FmtSize";
                             name += std::to_string(std::get<1>(info.param));
                             return name;
                         });

// ------------------------------------------------------------ worked blocks

using BlockWorked = BlockFixture;

TEST_F(BlockWorked, ChudnovskyTwoTermsFromOne)
{
    use_radix(100000.0);
    drm_k = 1;
    const double err = drm_block(0, 16, 2);
    EXPECT_LT(err, 0.5);
    EXPECT_EQ(drm_k, 3);

    auto words = [](const double* z) { return std::vector<double>(z, z + 17); };
    EXPECT_EQ(words(blk_p), (std::vector<double>{2, 3, -44745, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(words(blk_q),
              (std::vector<double>{7, 957, 30407, -540, -43205, -6367, -18080, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(words(blk_t),
              (std::vector<double>{6, -5, 11040, 22113, 33225, 18793, 49387, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    Mpz q, t;
    mpz_set_str(q.get(), "957304069945956794936328192000000", 10);
    mpz_set_str(t.get(), "-48895977886667748120650613", 10);
    EXPECT_TRUE(holds_integer(blk_p, 16, Mpz(255255), 100000.0));
    EXPECT_TRUE(holds_integer(blk_q, 16, q, 100000.0));
    EXPECT_TRUE(holds_integer(blk_t, 16, t, 100000.0));
}

// FMT size 8: one leaf, no level, P, Q and T are p(2), q(1) and t_1.
TEST_F(BlockWorked, ChudnovskySingleLeaf)
{
    use_radix(100000.0);
    drm_k = 1;
    EXPECT_EQ(drm_block(0, 8, 1), 0);
    EXPECT_EQ(drm_k, 2);
    auto words = [](const double* z) { return std::vector<double>(z, z + 9); };
    EXPECT_EQ(words(blk_p), (std::vector<double>{1, 231, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(words(blk_q), (std::vector<double>{4, 11, -6094, -11400, 32000, 0, 0, 0, 0}));
    EXPECT_EQ(words(blk_t), (std::vector<double>{2, -5587, -31543, 0, 0, 0, 0, 0, 0}));
}

// The sign of a term follows k alone: one-leaf blocks at k0 = 2 and then 1.
TEST_F(BlockWorked, SignFollowsTheTermAcrossBlocks)
{
    use_radix(100000.0);
    for (int formula = 0; formula < kFormulaCount; ++formula) {
        SCOPED_TRACE(kSeries[formula].name);
        drm_k = 2;
        drm_block(formula, 8, 1);
        EXPECT_GT(blk_t[1], 0);
        drm_k = 1;
        drm_block(formula, 8, 1);
        if (kSeries[formula].alternating) {
            EXPECT_LT(blk_t[1], 0);
        } else {
            EXPECT_GT(blk_t[1], 0);
        }
    }
}

// Blocks one after another: each continues where drm_k was left, and nothing
// a longer earlier block left in the arrays reaches a shorter later one.
TEST_F(BlockWorked, ConsecutiveBlocksReadNothingOfEarlierOnes)
{
    const double radix = 238328.0;
    use_radix(radix);
    drm_k = 5;
    drm_block(1, 4096, 512);
    ASSERT_EQ(drm_k, 5 + 512);
    for (int fmt_size : {64, 16, 8}) {
        SCOPED_TRACE(testing::Message() << "FMT size " << fmt_size);
        const long k0 = static_cast<long>(drm_k);
        drm_block(1, fmt_size, fmt_size / 8);
        const Block want = exact_block(1, k0, fmt_size / 8);
        EXPECT_TRUE(holds_integer(blk_p, fmt_size, want.p, radix));
        EXPECT_TRUE(holds_integer(blk_q, fmt_size, want.q, radix));
        EXPECT_TRUE(holds_integer(blk_t, fmt_size, want.t, radix));
    }
}

// A block of fewer terms than the FMT size allows: the tree over any number
// of leaves, a last run without a partner moving up a level. The words of
// the arrays past the block's own, left over from a longer block before, must
// not reach P, Q or T; scratch is used up to drm_block_itch and no further.
TEST_F(BlockWorked, BlocksOfAnyNumberOfTerms)
{
    const int fmt_size = 4096;
    for (double radix : {100000.0, 19683.0}) {
        use_radix(radix);
        for (int formula = 0; formula < kFormulaCount; ++formula) {
            drm_k = 1000;
            drm_block(formula, fmt_size, fmt_size / 8);   // fills the arrays
            for (int terms : {1, 2, 3, 5, 7, 23, 100, 255, 257, 300, 511}) {
                SCOPED_TRACE(testing::Message() << kSeries[formula].name << ", R = " << radix << ", " << terms << " terms");
                const long k0 = 17;
                drm_k = static_cast<double>(k0);
                const int guard = 40;
                words_fill(12345, scratch + drm_block_itch(fmt_size), guard);
                const double err = drm_block(formula, fmt_size, terms);
                EXPECT_LT(err, 0.5);
                for (int j = drm_block_itch(fmt_size); j < drm_block_itch(fmt_size) + guard; ++j)
                    ASSERT_EQ(scratch[j], 12345) << "word " << j << " of scratch, past drm_block_itch";
                EXPECT_EQ(drm_k, static_cast<double>(k0 + terms));
                const Block want = exact_block(formula, k0, terms);
                EXPECT_TRUE(holds_integer(blk_p, fmt_size, want.p, radix)) << "P";
                EXPECT_TRUE(holds_integer(blk_q, fmt_size, want.q, radix)) << "Q";
                EXPECT_TRUE(holds_integer(blk_t, fmt_size, want.t, radix)) << "T";
            }
        }
    }
}

// --------------------------------------------------------- one merge level

using MergeLevel = BlockFixture;

// Careful or not (products checked one by one through scratch, or written
// in their operands' place), the same merged runs.
TEST_F(MergeLevel, MergesEachPairInPlaceAndNothingElse)
{
    struct Case {
        double radix;
        int n;
        int pairs;
    };
    std::mt19937_64 rng(8128);
    for (const bool careful : {true, false})
    for (const Case c : {Case{100000.0, 8, 1}, Case{456976.0, 16, 3}, Case{19683.0, 64, 2}, Case{177147.0, 512, 4}}) {
        SCOPED_TRACE(testing::Message() << "R = " << c.radix << ", n = " << c.n << ", pairs = " << c.pairs
                                        << (careful ? ", careful" : ""));
        use_radix(c.radix);
        const int used = 2 * c.n * c.pairs;
        const int guard = 40;
        double* arrays[] = {blk_p, blk_q, blk_t};
        for (int k = 0; k < 3; ++k) {
            double* a = arrays[k];
            a[0] = -77;
            const std::vector<double> runs = random_balanced(rng, used, c.radix);
            words_copy(runs.data(), a + 1, used);
            words_fill(12345, a + 1 + used, guard);
            // Each run's residue and significant words, as the level before
            // would have left them.
            for (int j = 0; j < 2 * c.pairs; ++j) {
                run_residue[k][j] = check_residue(a + 1 + c.n * j, c.n);
                run_words[k][j] = drm_significant_words(a + 1 + c.n * j, c.n);
            }
        }
        // The runs before merging, as integers: left and right of each pair.
        std::vector<Mpz> left[3], right[3];
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < c.pairs; ++i) {
                const double* pair = arrays[k] + 1 + 2 * c.n * i;
                left[k].push_back(words_value(pair, c.n, c.radix));
                right[k].push_back(words_value(pair + c.n, c.n, c.radix));
            }

        words_fill(12345, scratch + drm_merge_level_itch(c.n), guard);
        const double err = drm_merge_level(c.n, 2 * c.pairs, true, careful);
        EXPECT_LT(err, 0.5);
        for (int j = drm_merge_level_itch(c.n); j < drm_merge_level_itch(c.n) + guard; ++j)
            ASSERT_EQ(scratch[j], 12345) << "word " << j << " of scratch, past drm_merge_level_itch";

        for (int i = 0; i < c.pairs; ++i) {
            SCOPED_TRACE(testing::Message() << "pair " << i);
            Mpz p, q, t, qt;
            mpz_mul(p.get(), left[0][i].get(), right[0][i].get());
            mpz_mul(q.get(), left[1][i].get(), right[1][i].get());
            mpz_mul(t.get(), left[0][i].get(), right[2][i].get());   // P_left T_right
            mpz_mul(qt.get(), right[1][i].get(), left[2][i].get());  // Q_right T_left
            mpz_add(t.get(), t.get(), qt.get());
            const Mpz* want[] = {&p, &q, &t};
            const char* names[] = {"P", "Q", "T"};
            for (int k = 0; k < 3; ++k) {
                // The merged run's significant words, at its end.
                const int words = run_words[k][i];
                ASSERT_GE(words, 1);
                ASSERT_LE(words, 2 * c.n);
                const double* merged = arrays[k] + 1 + 2 * c.n * (i + 1) - words;
                EXPECT_TRUE(words_value(merged, words, c.radix) == *want[k]) << names[k];
                EXPECT_TRUE(balanced_words(merged, words, c.radix)) << names[k];
                EXPECT_EQ(words, drm_significant_words(merged, words)) << names[k] << ": its first word is not 0";
                EXPECT_EQ(run_residue[k][i], check_residue(merged, words)) << names[k];
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(arrays[k][0], -77) << "word 0 of array " << k;
            for (int j = 1 + used; j < 1 + used + guard; ++j)
                ASSERT_EQ(arrays[k][j], 12345) << "word " << j << " of array " << k << " beyond the pairs";
        }
    }
}

// An odd number of runs: the pairs merge as ever, and the last run moves into
// the place of a merged run, its significant words at the end of the 2n
// words, value unchanged.
TEST_F(MergeLevel, ALastRunWithoutPartnerMovesUp)
{
    std::mt19937_64 rng(496);
    for (int n : {8, 64}) {
        use_radix(100000.0);
        const int runs = 5;
        double* arrays[] = {blk_p, blk_q, blk_t};
        std::vector<Mpz> last(3);
        for (int k = 0; k < 3; ++k) {
            const std::vector<double> words = random_balanced(rng, runs * n, 100000.0);
            words_copy(words.data(), arrays[k] + 1, runs * n);
            for (int j = 0; j < runs; ++j) run_words[k][j] = drm_significant_words(arrays[k] + 1 + n * j, n);
            last[k] = words_value(arrays[k] + 1 + (runs - 1) * n, n, 100000.0);
        }
        drm_merge_level(n, runs);
        for (int k = 0; k < 3; ++k) {
            // The moved run's significant words, at the end of its 2n words.
            const int words = run_words[k][runs / 2];
            const double* moved = arrays[k] + 1 + 2 * n * (runs / 2 + 1) - words;
            EXPECT_TRUE(words_value(moved, words, 100000.0) == last[k]) << "n = " << n << ", array " << k;
        }
    }
}


// ------------------------------------------------------------ leaf groups

using LeafGroups = BlockFixture;

// Each group of up to four terms is the exact P, Q and T of its terms, in
// the very words that merging its leaves two levels up gives (zeros in
// front), with the residues the merges predict and the significant words of
// its run.
TEST_F(LeafGroups, AreTheMergedLeavesWordForWord)
{
    double* const arrays[] = {blk_p, blk_q, blk_t};
    for (double radix : kRadices) {
        use_radix(radix);
        for (int formula = 0; formula < kFormulaCount; ++formula) {
            for (long k0 : {1L, 2L, 301L, 99999L}) {
                for (int terms : {1, 2, 3, 4, 5, 8, 9, 31}) {
                    SCOPED_TRACE(testing::Message() << kSeries[formula].name << ", R = " << radix << ", k0 = " << k0
                                                    << ", " << terms << " terms");
                    drm_k = static_cast<double>(k0);
                    ASSERT_TRUE(drm_leaf_groups_fit(formula, terms));
                    // The leaves merged two levels up, as the tree does without groups.
                    drm_leaves(formula, terms);
                    int runs = terms;
                    for (int n = kLeafWords; n < kGroupWords; n *= 2, runs = (runs + 1) / 2) drm_merge_level(n, runs);
                    const int groups = (terms + kGroupTerms - 1) / kGroupTerms;
                    std::vector<std::vector<double>> merged(3);
                    std::vector<std::vector<double>> merged_residues(3);
                    std::vector<std::vector<int>> merged_words(3);
                    for (int k = 0; k < 3; ++k) {
                        merged[k].assign(arrays[k] + 1, arrays[k] + 1 + groups * kGroupWords);
                        merged_residues[k].assign(run_residue[k], run_residue[k] + groups);
                        merged_words[k].assign(run_words[k], run_words[k] + groups);
                    }
                    for (double* a : arrays) words_fill(777, a + 1, groups * kGroupWords);

                    drm_k = static_cast<double>(k0);
                    drm_leaf_groups(formula, terms);
                    EXPECT_EQ(drm_k, static_cast<double>(k0 + terms));
                    for (int g = 0; g < groups; ++g) {
                        const long first = k0 + kGroupTerms * g;
                        const int count = std::min(kGroupTerms, terms - kGroupTerms * g);
                        const Block want = exact_block(formula, first, count);
                        const Mpz* values[] = {&want.p, &want.q, &want.t};
                        for (int k = 0; k < 3; ++k) {
                            const double* run = arrays[k] + 1 + g * kGroupWords;
                            SCOPED_TRACE(testing::Message() << "group " << g << ", array " << k);
                            EXPECT_TRUE(balanced_words(run, kGroupWords, radix));
                            EXPECT_TRUE(words_value(run, kGroupWords, radix) == *values[k]);
                            // The merges leave the words in front of a run as
                            // they were; the groups write zeros there.
                            const int words = merged_words[k][g];
                            EXPECT_EQ(run_words[k][g], words);
                            EXPECT_EQ(std::vector<double>(run + kGroupWords - words, run + kGroupWords),
                                      std::vector<double>(merged[k].begin() + (g + 1) * kGroupWords - words,
                                                          merged[k].begin() + (g + 1) * kGroupWords));
                            for (int j = 0; j < kGroupWords - words; ++j) ASSERT_EQ(run[j], 0) << "word " << j;
                            EXPECT_EQ(run_residue[k][g], merged_residues[k][g]);
                            EXPECT_EQ(run_residue[k][g], check_residue(run, kGroupWords));
                            EXPECT_EQ(run_words[k][g], drm_significant_words(run, kGroupWords));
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
    drm_k = 400000;
    EXPECT_TRUE(drm_leaf_groups_fit(0, 4));
    use_radix(19683.0);
    EXPECT_FALSE(drm_leaf_groups_fit(0, 4));
    drm_k = 1;
    EXPECT_TRUE(drm_leaf_groups_fit(0, 4));
    drm_k = 1e12;   // q(k) past 128 bits
    EXPECT_FALSE(drm_leaf_groups_fit(2, 4));
}

}  // namespace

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

#include "drm/block_oracle.h"
#include "drm/block_tree.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "drm/test_runs.h"
#include "longarith/check.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "longarith/pool.h"
#include "support/fixtures.h"
#include "support/term_index.h"

namespace {

// z holds the integer v as a stripped LongNum of at most size words: a
// nonzero top word, balanced words, the units word at the exponent (what
// lies past it is not part of it).
testing::AssertionResult holds_integer(const double* z, int size, const Mpz& v, double radix)
{
    const int e = static_cast<int>(z[0]);
    if (z[0] != e || e < 1 || e > size) return testing::AssertionFailure() << "exponent " << z[0];
    if (z[1] == 0) return testing::AssertionFailure() << "not stripped: top word 0, exponent " << e;
    testing::AssertionResult balanced = balanced_words(z + 1, e, radix);
    if (!balanced) return balanced;
    if (std::fabs(z[1]) > std::floor(radix / 2)) return testing::AssertionFailure() << "top word " << z[1];
    const Mpz got = words_value(z + 1, e, radix);
    if (!(got == v)) return testing::AssertionFailure() << "value " << got.str() << ", expected " << v.str();
    return testing::AssertionSuccess();
}

// Puts back the radix and drm_k after the test, and gives back the block's
// arrays.
class BlockFixture : public RadixTest {
protected:
    void TearDown() override
    {
        drm_block_storage_give();
        EXPECT_EQ(pool_blocks(), 0) << "blocks of the pool still lent out";
    }

private:
    TermIndexScope term_index_;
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
            const long redone = g_check_counts.redone;
            const double err = drm_block(formula, fmt_size, fmt_size / 8);
            EXPECT_EQ(g_check_counts.redone, redone) << "the block passed its check only when computed again";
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

    // The exponent and the words up to the units.
    auto words = [](const double* z) { return std::vector<double>(z, z + 1 + static_cast<int>(z[0])); };
    EXPECT_EQ(words(blk_p), (std::vector<double>{2, 3, -44745}));
    EXPECT_EQ(words(blk_q), (std::vector<double>{7, 957, 30407, -540, -43205, -6367, -18080, 0}));
    EXPECT_EQ(words(blk_t), (std::vector<double>{6, -5, 11040, 22113, 33225, 18793, 49387}));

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
    auto words = [](const double* z) { return std::vector<double>(z, z + 1 + static_cast<int>(z[0])); };
    EXPECT_EQ(words(blk_p), (std::vector<double>{1, 231}));
    EXPECT_EQ(words(blk_q), (std::vector<double>{4, 11, -6094, -11400, 32000}));
    EXPECT_EQ(words(blk_t), (std::vector<double>{2, -5587, -31543}));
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
// of leaves, a last run without a partner staying as it is. What a longer
// block before left in the pool must not reach P, Q or T; the block holds
// its three arrays from the pool and nothing else.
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
                const double err = drm_block(formula, fmt_size, terms);
                EXPECT_LT(err, 0.5);
                EXPECT_EQ(pool_blocks(), 3);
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

// Runs of random balanced words of the given lengths made runs 0, 1, ... of
// the arrays (drm_append_run), which have room for them; returns their
// integers, by array.
std::vector<std::vector<Mpz>> make_runs(std::mt19937_64& rng, const std::vector<int>& lengths, double radix,
                                        const DrmRuns& arrays)
{
    std::vector<std::vector<Mpz>> values(3);
    for (size_t i = 0; i < lengths.size(); ++i) {
        std::vector<double> words[3];
        double residues[3];
        for (int k = 0; k < 3; ++k) {
            words[k] = random_balanced(rng, lengths[i], radix);
            if (words[k][0] == 0) words[k][0] = 1;
            residues[k] = check_residue(words[k].data(), lengths[i]);
            values[k].push_back(words_value(words[k].data(), lengths[i], radix));
        }
        drm_append_run(arrays, static_cast<int>(i), words[0].data(), words[1].data(), words[2].data(), lengths[i],
                       residues);
    }
    return values;
}

// The words the runs of the given lengths take, and 64 to spare.
int room_for(const std::vector<int>& lengths)
{
    int total = 64;
    for (int len : lengths) total += len;
    return total;
}

// The integer of run i of array k, checked for its form: balanced words, the
// first not zero, the residue its run records.
testing::AssertionResult run_holds(const DrmRuns& arrays, int k, int i, const Mpz& want, double radix)
{
    const int words = arrays.words[k][i];
    const int at = arrays.at[k][i];
    const double* run = arrays.array[k] + 1 + at;
    if (words < 1) return testing::AssertionFailure() << words << " words";
    if (at < arrays.start[k][i] || at + words > arrays.start[k][i + 1])
        return testing::AssertionFailure() << "words " << at << " + " << words << " outside the room "
                                           << arrays.start[k][i] << ".." << arrays.start[k][i + 1];
    if (!(words_value(run, words, radix) == want)) return testing::AssertionFailure() << "value";
    if (!balanced_words(run, words, radix)) return testing::AssertionFailure() << "not balanced";
    if (words > 1 && run[0] == 0) return testing::AssertionFailure() << "its first word is 0";
    if (arrays.residue[k][i] != check_residue(run, words)) return testing::AssertionFailure() << "residue";
    return testing::AssertionSuccess();
}

// Careful or not (products checked one by one, or written in their operands'
// place), the same merged runs, each in the room of its two runs; the words
// past the last run's room are not written, and the merge reads and writes
// the arrays it is given (here the test's own): it holds no block of the
// pool when it is done.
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
        std::vector<int> lengths;
        for (int j = 0; j < 2 * c.pairs; ++j) lengths.push_back(c.n - j % 3);
        TestRuns own(room_for(lengths), 2 * c.pairs);
        const DrmRuns& arrays = own.runs();
        const std::vector<std::vector<Mpz>> runs = make_runs(rng, lengths, c.radix, arrays);
        const int guard = 40;
        int end[3];
        for (int k = 0; k < 3; ++k) {
            arrays.array[k][0] = -77;
            end[k] = arrays.start[k][2 * c.pairs];
            words_fill(12345, arrays.array[k] + 1 + end[k], guard);
        }

        const double err = drm_merge_runs(arrays, 2 * c.pairs, true, careful);
        EXPECT_LT(err, 0.5);
        EXPECT_EQ(pool_blocks(), 0) << "blocks of the pool still lent out";

        for (int i = 0; i < c.pairs; ++i) {
            SCOPED_TRACE(testing::Message() << "pair " << i);
            const Mpz* l[3] = {&runs[0][2 * i], &runs[1][2 * i], &runs[2][2 * i]};
            const Mpz* r[3] = {&runs[0][2 * i + 1], &runs[1][2 * i + 1], &runs[2][2 * i + 1]};
            Mpz p, q, t, qt;
            mpz_mul(p.get(), l[0]->get(), r[0]->get());
            mpz_mul(q.get(), l[1]->get(), r[1]->get());
            mpz_mul(t.get(), l[0]->get(), r[2]->get());   // P_left T_right
            mpz_mul(qt.get(), r[1]->get(), l[2]->get());  // Q_right T_left
            mpz_add(t.get(), t.get(), qt.get());
            const Mpz* want[] = {&p, &q, &t};
            const char* names[] = {"P", "Q", "T"};
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(run_holds(arrays, k, i, *want[k], c.radix)) << names[k];
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(arrays.array[k][0], -77) << "word 0 of array " << k;
            EXPECT_EQ(arrays.start[k][0], 0);
            EXPECT_EQ(arrays.start[k][c.pairs], end[k]) << "array " << k << ": the rooms end where they did";
            for (int j = 1 + end[k]; j < 1 + end[k] + guard; ++j)
                ASSERT_EQ(arrays.array[k][j], 12345) << "word " << j << " of array " << k << " beyond the runs";
        }
    }
}

// drm_merge_level on the program's arrays, with an odd number of runs: the
// pairs merge as ever, and the last run stays as it was, in its room.
TEST_F(MergeLevel, ALastRunWithoutPartnerStays)
{
    std::mt19937_64 rng(496);
    for (int n : {8, 64}) {
        SCOPED_TRACE(testing::Message() << "n = " << n);
        use_radix(100000.0);
        const std::vector<int> lengths = {n, n - 1, n, n - 2, n};
        drm_block_storage(room_for(lengths) / 8);
        const std::vector<std::vector<Mpz>> runs = make_runs(rng, lengths, 100000.0, drm_block_runs());
        int start[3], end[3];
        for (int k = 0; k < 3; ++k) {
            start[k] = run_start[k][4];
            end[k] = run_start[k][5];
        }
        drm_merge_level(n, 5);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(run_start[k][2], start[k]) << "array " << k;
            EXPECT_EQ(run_start[k][3], end[k]) << "array " << k;
            EXPECT_TRUE(run_holds(drm_block_runs(), k, 2, runs[k][4], 100000.0)) << "array " << k;
        }
        // The merged pairs too.
        for (int i = 0; i < 2; ++i) {
            Mpz p;
            mpz_mul(p.get(), runs[0][2 * i].get(), runs[0][2 * i + 1].get());
            EXPECT_TRUE(run_holds(drm_block_runs(), 0, i, p, 100000.0)) << "P of pair " << i;
        }
    }
}


}  // namespace

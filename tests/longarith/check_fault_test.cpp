// Product checks against products corrupted on purpose (this program is built
// on the library with fault injection): a fault that does not come back is
// caught and mended, one that stays is caught and reported.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "drm/block_tree.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/fmt.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "support/fault_hook.h"
#include "support/fixtures.h"
#include "support/term_index.h"

namespace {

// Changes one word of the products the test selects: of at least min_len
// words, the first only or all of them.
struct Fault {
    static inline int min_len = 0;
    static inline bool always = false;
    static inline int hits = 0;
    static void corrupt(double* product, int len)
    {
        if (len < min_len || (hits > 0 && !always)) return;
        product[len / 3] += 7;
        ++hits;
    }
};

class ProductFault : public testing::Test {
protected:
    void SetUp() override
    {
        Fault::hits = 0;
        g_fault_hook = nullptr;
    }
    void TearDown() override { g_fault_hook = nullptr; }
    static void inject(int min_len, bool always)
    {
        Fault::min_len = min_len;
        Fault::always = always;
        g_fault_hook = Fault::corrupt;
    }

private:
    TermIndexScope term_index_;   // the blocks' drm_k
};

TEST_F(ProductFault, ACorruptedProductIsFormedAgainAndExact)
{
    RadixScope scope(100000.0);
    std::mt19937_64 rng(1);
    for (int n : {16, 4096}) {   // an exact schoolbook product and a transform product
        SCOPED_TRACE(testing::Message() << "n = " << n);
        SetUp();
        const std::vector<double> a = random_balanced(rng, n, 100000.0), b = random_balanced(rng, n, 100000.0);
        std::vector<double> out(2 * n);
        inject(0, false);
        const CheckCounts before = g_check_counts;
        const double err = fmt_convolve(a.data(), b.data(), out.data(), n);
        EXPECT_EQ(Fault::hits, 1);
        EXPECT_EQ(g_check_counts.redone, before.redone + 1);
        EXPECT_NE(err, kCheckFailed);
        Mpz x = words_value(a, 100000.0), y = words_value(b, 100000.0), z;
        mpz_mul(z.get(), x.get(), y.get());
        EXPECT_TRUE(words_value(out, 100000.0) == z);
    }
}

TEST_F(ProductFault, AFaultThatStaysIsReported)
{
    RadixScope scope(100000.0);
    std::mt19937_64 rng(2);
    for (int n : {16, 4096}) {
        SCOPED_TRACE(testing::Message() << "n = " << n);
        SetUp();
        const std::vector<double> a = random_balanced(rng, n, 100000.0), b = random_balanced(rng, n, 100000.0);
        std::vector<double> out(2 * n);
        inject(0, true);
        const double err = fmt_convolve(a.data(), b.data(), out.data(), n);
        EXPECT_EQ(Fault::hits, 2);   // the product and its second forming
        EXPECT_EQ(err, kCheckFailed);
    }
}

// A product verified later is left to its caller: a corrupted transform
// product comes back as it was formed, neither checked nor formed again.
TEST_F(ProductFault, AProductVerifiedLaterIsLeftToItsCaller)
{
    RadixScope scope(100000.0);
    std::mt19937_64 rng(3);
    for (int n : {16, 4096}) {
        SCOPED_TRACE(testing::Message() << "n = " << n);
        SetUp();
        const std::vector<double> a = random_balanced(rng, n, 100000.0), b = random_balanced(rng, n, 100000.0);
        std::vector<double> out(2 * n);
        FmtOperand x, y;
        fmt_operand(&x, a.data(), n);
        fmt_operand(&y, b.data(), n);
        inject(0, false);
        const CheckCounts before = g_check_counts;
        const double err = fmt_mul_add_verified_later(&x, &y, nullptr, nullptr, out.data());
        EXPECT_EQ(Fault::hits, 1);
        EXPECT_EQ(g_check_counts.redone, before.redone);
        EXPECT_EQ(g_check_counts.checked, before.checked);
        EXPECT_LT(err, kCheckRedoError);
        Mpz u = words_value(a, 100000.0), v = words_value(b, 100000.0), z;
        mpz_mul(z.get(), u.get(), v.get());
        EXPECT_FALSE(words_value(out, 100000.0) == z) << "the fault stays for the caller to find";
    }
}

// P, Q and T of one block, as their exponents and words, and the block's
// rounding error.
struct Block {
    std::vector<double> words;
    double err;
};

Block block(int formula_index, int fmt_size, double k0)
{
    drm_k = k0;
    Block b{{}, drm_block(formula_index, fmt_size, fmt_size / 8)};
    for (const double* a : {blk_p, blk_q, blk_t}) b.words.insert(b.words.end(), a, a + 1 + static_cast<int>(a[0]));
    return b;
}

// Faults in the block computation, in an exact product of the lower levels
// or in a transform product: the block's own check catches either, and the
// block is computed once more (counted as formed again once), each product
// then checked on its own. Either way the block comes out as without the
// fault.
TEST_F(ProductFault, ABlockMendsAFaultThatDoesNotComeBack)
{
    RadixScope scope(100000.0);
    const int fmt_size = 4096;
    const std::vector<double> clean = block(0, fmt_size, 301).words;
    for (int min_len : {16, 256}) {
        SCOPED_TRACE(testing::Message() << "first product of at least " << min_len << " words");
        SetUp();
        inject(min_len, false);
        const CheckCounts before = g_check_counts;
        const Block b = block(0, fmt_size, 301);
        EXPECT_EQ(b.words, clean);
        EXPECT_EQ(Fault::hits, 1);
        EXPECT_EQ(g_check_counts.redone, before.redone + 1);
        EXPECT_NE(b.err, kCheckFailed);
    }
}

TEST_F(ProductFault, ABlockReportsAFaultThatStays)
{
    RadixScope scope(100000.0);
    for (int min_len : {16, 256}) {
        SCOPED_TRACE(testing::Message() << "every product of at least " << min_len << " words");
        SetUp();
        inject(min_len, true);
        drm_k = 301;
        EXPECT_EQ(drm_block(0, 4096, 512), kCheckFailed);
    }
}

}  // namespace

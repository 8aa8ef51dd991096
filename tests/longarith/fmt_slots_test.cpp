// The spectrum slots of the products: an operand gives its slot back when it
// is done with it, a product that finds none free stops the program, and the
// order of a product's operands, which decides the slot that holds its sum
// and which slots are free first.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "longarith/fmt.h"
#include "longarith/fmt_internal.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "support/fixtures.h"

namespace {

using FmtSlots = RadixTest;

// An operand gives its spectrum slot back when it goes out of scope, when it
// is described anew, and with the product of its last use: each way, many
// more transform products than there are slots run one after another, with
// the operands of the last way all still in scope (a slot kept would stop the
// program once all are taken), and each product is exact.
// No two operands hold one slot: an operand is neither copied nor moved.
static_assert(!std::is_copy_constructible_v<FmtOperand> && !std::is_copy_assignable_v<FmtOperand> &&
              !std::is_move_constructible_v<FmtOperand> && !std::is_move_assignable_v<FmtOperand>);

TEST_F(FmtSlots, ComeBackAtScopeEndOnNewWordsAndAtLastUse)
{
    enum Way { kScopeEnd, kDescribedAnew, kLastUse };
    constexpr int kProducts = 4 * kFmtSlots;
    std::mt19937_64 rng(12);
    use_radix(100000.0);
    const std::vector<double> a = random_balanced(rng, 200, g_radix);
    const Mpz square = exact_product(a, a, g_radix);
    std::vector<double> out(400);
    for (Way way : {kScopeEnd, kDescribedAnew, kLastUse}) {
        FmtOperand anew;
        FmtOperand at_last_use[kProducts];
        for (int i = 0; i < kProducts; ++i) {
            SCOPED_TRACE(testing::Message() << "way " << way << ", product " << i);
            FmtOperand scoped;
            FmtOperand* x = way == kScopeEnd ? &scoped : way == kDescribedAnew ? &anew : &at_last_use[i];
            fmt_operand(x, a.data(), 200);
            if (way == kLastUse) fmt_last_use(x);
            std::fill(out.begin(), out.end(), 0.0);
            fmt_mul(x, x, out.data());
            ASSERT_TRUE(words_value(out, g_radix) == square);
        }
    }
}

// Operands that keep their spectra take every slot; the product that then
// finds none free stops the program with a line on standard error, in every
// build.
TEST(FmtSlotsDeathTest, AProductWithNoFreeSlotStopsTheProgram)
{
    RadixScope radix(100000.0);
    std::mt19937_64 rng(5);
    const std::vector<double> a = random_balanced(rng, 200, g_radix);
    std::vector<double> out(400);
    EXPECT_EXIT(
        {
            FmtOperand held[kFmtSlots + 1];
            for (FmtOperand& op : held) {
                fmt_operand(&op, a.data(), 200);
                fmt_mul(&op, &op, out.data());   // its spectrum stays in its slot
            }
        },
        testing::KilledBySignal(SIGABRT), "take_slot: all [0-9]+ spectrum slots of the products are taken");
}

// ------------------------------------------------------ the operands' order

// The operands of a b + c d after fmt_order_for_slots, as letters: "ba" for
// b a alone, "dc+ab" for d c summed first and then a b. Upper case marks
// an operand at its last use, in the case's input as in its result.
std::string order(const std::string& operands, bool lean)
{
    FmtOperand ops[4];
    FmtOperand* p[4] = {nullptr, nullptr, nullptr, nullptr};
    std::string letters;
    for (char ch : operands) {
        if (ch == '+') continue;
        letters += ch;
    }
    for (size_t i = 0; i < letters.size(); ++i) {
        p[i] = &ops[i];
        if (letters[i] >= 'A' && letters[i] <= 'Z') fmt_last_use(p[i]);
    }
    FmtOperand* x[4] = {p[0], p[1], p[2], p[3]};
    fmt_order_for_slots(&x[0], &x[1], &x[2], &x[3], lean);
    std::string out;
    for (int i = 0; i < 4 && x[i] != nullptr; ++i) {
        if (i == 2) out += '+';
        out += letters[static_cast<size_t>(x[i] - ops)];
    }
    return out;
}

// The decisions, case by case: which pair goes first, and which operand of
// each pair.
TEST(FmtOperandOrder, DecisionsCaseByCase)
{
    struct Case {
        const char* operands;
        bool lean;
        const char* order;
        const char* why;
    } const cases[] = {
        {"ab", false, "ab", "nothing at its last use: a b as given, the sum in a slot of its own"},
        {"aB", false, "Ba", "b's slot holds the sum"},
        {"Ab", false, "Ab", "a's slot holds the sum"},
        {"AB", false, "AB", "either may: a's"},
        {"ab+cd", false, "ab+cd", "nothing at its last use"},
        {"ab+cD", false, "Dc+ab", "the pair with an operand at its last use first, that operand first"},
        {"aB+cD", false, "Ba+Dc", "a merge's T = Pl Tr + Qr Tl: Tr's slot holds the sum, Tl's is free after"},
        {"aB+cD", true, "Ba+Dc", "the same lean (a block's last level): no pair has both at their last use"},
        {"Ab+CD", false, "Ab+CD", "not lean: a pair with one at its last use is enough"},
        {"Ab+CD", true, "CD+Ab", "lean: the pair whose slots both come free goes first"},
        {"AB+CD", true, "AB+CD", "lean, both pairs free their slots: as given"},
        {"ab+Cd", true, "Cd+ab", "lean, but no pair frees both: the one with an operand at its last use"},
        {"aB+cd", true, "Ba+cd", "lean, one at its last use in a b: a b stays first"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order(c.operands, c.lean), c.order) << c.operands << (c.lean ? " lean" : "") << ": " << c.why;
    }
}

// Over every combination of last uses, alone and in pairs, lean or not: the
// pairs stay pairs; the first operand is at its last use when any is, and
// the second pair's first when either of that pair is; lean, the first
// pair's operands are both at their last use when either pair's are.
TEST(FmtOperandOrder, HoldsItsRulesForEveryCombination)
{
    for (int pairs = 1; pairs <= 2; ++pairs) {
        for (int mask = 0; mask < (1 << (2 * pairs)); ++mask) {
            for (const bool lean : {false, true}) {
                std::string in = pairs == 1 ? "ab" : "ab+cd";
                for (int i = 0, j = 0; i < static_cast<int>(in.size()); ++i) {
                    if (in[i] == '+') continue;
                    if (mask & (1 << j++)) in[i] = static_cast<char>(in[i] - 'a' + 'A');
                }
                const std::string out = order(in, lean);
                SCOPED_TRACE(in + (lean ? " lean -> " : " -> ") + out);
                ASSERT_EQ(out.size(), in.size());
                auto last = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
                auto same_pair = [](std::string x, std::string y) {
                    std::sort(x.begin(), x.end());
                    std::sort(y.begin(), y.end());
                    return x == y;
                };
                const bool any = mask != 0;
                EXPECT_EQ(last(out[0]), any);
                if (pairs == 1) {
                    EXPECT_TRUE(same_pair(out, in));
                    continue;
                }
                const std::string first = out.substr(0, 2), second = out.substr(3, 2);
                EXPECT_TRUE((same_pair(first, in.substr(0, 2)) && same_pair(second, in.substr(3, 2))) ||
                            (same_pair(first, in.substr(3, 2)) && same_pair(second, in.substr(0, 2))));
                EXPECT_EQ(last(second[0]), last(second[0]) || last(second[1]));
                const bool both_in_a_pair = (last(in[0]) && last(in[1])) || (last(in[3]) && last(in[4]));
                if (lean) {
                    EXPECT_EQ(last(first[0]) && last(first[1]), both_in_a_pair);
                }
            }
        }
    }
}

}  // namespace

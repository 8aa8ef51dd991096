// The arithmetic modulo the check prime p = 2^50 - 27 of modp.h, against
// GMP, in its scalar and its vector forms as every kernel variant this CPU
// runs compiles them (with a fused multiply-add and without): residues in
// [0, p) where a function promises one, exact products' low parts and
// differences where it promises those, and the loose product's bound.
// Inputs cover each function's whole range, its ends included.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "longarith/kernels/lanes.h"
#include "longarith/mpz_words.h"

namespace {

constexpr int64_t kP = (int64_t{1} << 50) - 27;
constexpr int kCount = 8 * 1024;

// Whole numbers in [lo, hi], the ends and their neighbours among them.
struct WholeRange {
    int64_t lo, hi;
    double draw(std::mt19937_64& rng) const
    {
        const int64_t ends[] = {lo, lo + 1, hi - 1, hi, 0, -1, 1, kP - 1, kP, -kP + 1, 2 * kP - 1};
        if (rng() % 8 == 0) {
            const int64_t e = ends[rng() % std::size(ends)];
            if (e >= lo && e <= hi) return static_cast<double>(e);
        }
        return static_cast<double>(std::uniform_int_distribution<int64_t>(lo, hi)(rng));
    }
};

const WholeRange kBelowTwoP = {-2 * kP + 1, 2 * kP - 1};   // |x| < 2p
const WholeRange kBelowP = {-kP + 1, kP - 1};              // |x| < p
const WholeRange kResidues = {0, kP - 1};                  // [0, p)
const WholeRange kIntoRange = {-kP + 1, 2 * kP - 1};       // (-p, 2p)
const WholeRange kBelow2To53 = {-(int64_t{1} << 53) + 1, (int64_t{1} << 53) - 1};

// What a result must be, given the exact value x it stands for.
enum class Promise {
    kResidue,   // x mod p, in [0, p)
    kExact,     // x itself
    kLoose,     // x mod p up to a multiple of p, within 1.25 p of zero
};

struct ModpCase {
    const char* name;
    ModpOp op;
    WholeRange a_range, b_range;
    Promise promise;
    // The exact value of the result from the operands (in exact), a and b.
    void (*exact)(mpz_ptr exact, mpz_srcptr a, mpz_srcptr b, double da, double db);
};

void value_of_a(mpz_ptr x, mpz_srcptr a, mpz_srcptr, double, double) { mpz_set(x, a); }
void product(mpz_ptr x, mpz_srcptr a, mpz_srcptr b, double, double) { mpz_mul(x, a, b); }

// a b less the product rounded to a double: what the rounding lost.
void product_error(mpz_ptr x, mpz_srcptr a, mpz_srcptr b, double da, double db)
{
    Mpz rounded;
    mpz_set_d(rounded.get(), da * db);
    mpz_mul(x, a, b);
    mpz_sub(x, x, rounded.get());
}

// a - b p.
void less_multiple(mpz_ptr x, mpz_srcptr a, mpz_srcptr b, double, double)
{
    mpz_mul_si(x, b, kP);
    mpz_sub(x, a, x);
}

const ModpCase kCases[] = {
    {"IntoRange", ModpOp::kIntoRange, kIntoRange, kIntoRange, Promise::kResidue, value_of_a},
    {"IntoRangeVector", ModpOp::kIntoRangeVec, kIntoRange, kIntoRange, Promise::kResidue, value_of_a},
    {"ProductError", ModpOp::kProductError, kBelowTwoP, kBelowTwoP, Promise::kExact, product_error},
    {"ProductErrorOfAQuotient", ModpOp::kProductError, {0, int64_t{1} << 52}, {kP, kP}, Promise::kExact, product_error},
    {"Mulmod", ModpOp::kMulmod, kBelowTwoP, kBelowP, Promise::kResidue, product},
    {"MulmodVector", ModpOp::kMulmodVec, kBelowTwoP, kResidues, Promise::kResidue, product},
    {"MulmodLooseVector", ModpOp::kMulmodLooseVec, kBelowTwoP, kResidues, Promise::kLoose, product},
    {"Reduce", ModpOp::kReduce, kBelow2To53, kBelow2To53, Promise::kResidue, value_of_a},
    {"ReduceVector", ModpOp::kReduceVec, kBelow2To53, kBelow2To53, Promise::kResidue, value_of_a},
};

// Whether r keeps the promise for the exact value x; says how it fails in *why.
bool keeps(Promise promise, double r, mpz_srcptr x, std::string* why)
{
    Mpz result, p(kP), want;
    if (r != std::floor(r)) {
        *why = "not a whole number";
        return false;
    }
    mpz_set_d(result.get(), r);
    switch (promise) {
    case Promise::kResidue:
        mpz_mod(want.get(), x, p.get());
        *why = "the residue is " + want.str();
        return mpz_cmp(result.get(), want.get()) == 0;
    case Promise::kExact:
        mpz_set(want.get(), x);
        *why = "the exact value is " + want.str();
        return mpz_cmp(result.get(), want.get()) == 0;
    case Promise::kLoose: {
        mpz_sub(want.get(), result.get(), x);
        *why = "not congruent to the product, or beyond 1.25 p";
        return mpz_divisible_p(want.get(), p.get()) != 0 && std::fabs(r) <= 1.25 * static_cast<double>(kP);
    }
    }
    return false;
}

class ModpLanes : public testing::TestWithParam<ModpCase> {};

TEST_P(ModpLanes, KeepsItsPromiseAgainstGmp)
{
    const ModpCase& c = GetParam();
    std::mt19937_64 rng(2050 + static_cast<uint64_t>(c.op));
    std::vector<double> a(kCount), b(kCount);
    for (int i = 0; i < kCount; ++i) a[i] = c.a_range.draw(rng), b[i] = c.b_range.draw(rng);
    std::vector<Mpz> exact(kCount);
    for (int i = 0; i < kCount; ++i) {
        Mpz ma, mb;
        mpz_set_d(ma.get(), a[i]);
        mpz_set_d(mb.get(), b[i]);
        c.exact(exact[i].get(), ma.get(), mb.get(), a[i], b[i]);
    }
    for (const TargetLanes* lanes : runnable_target_lanes()) {
        ASSERT_NE(lanes, nullptr);
        SCOPED_TRACE(lanes->name);
        std::vector<double> out(kCount);
        lanes->modp(c.op, a.data(), b.data(), out.data(), kCount);
        int wrong = 0;
        for (int i = 0; i < kCount && wrong < 5; ++i) {
            std::string why;
            if (keeps(c.promise, out[i], exact[i].get(), &why)) continue;
            ++wrong;
            ADD_FAILURE() << c.name << " of " << static_cast<int64_t>(a[i]) << " and " << static_cast<int64_t>(b[i])
                          << ": " << out[i] << ", but " << why;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ModpLanes, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// h - q p exactly for the h and q of the products: h a product of the
// ranges above rounded to a double, q the nearest whole number to h / p
// moved by up to 3, so that the difference fits in 53 bits.
TEST(ModpSubMultiple, IsExactForEveryQuotientNearTheProducts)
{
    std::mt19937_64 rng(53);
    std::vector<double> h(kCount), q(kCount);
    std::vector<Mpz> exact(kCount);
    for (int i = 0; i < kCount; ++i) {
        h[i] = kBelowTwoP.draw(rng) * kBelowTwoP.draw(rng);
        Mpz mh, mq, p(kP);
        mpz_set_d(mh.get(), h[i]);
        mpz_fdiv_q(mq.get(), mh.get(), p.get());
        q[i] = mpz_get_d(mq.get()) + static_cast<double>(static_cast<int>(rng() % 7) - 3);
        mpz_set_d(mq.get(), q[i]);
        less_multiple(exact[i].get(), mh.get(), mq.get(), h[i], q[i]);
    }
    for (const TargetLanes* lanes : runnable_target_lanes()) {
        ASSERT_NE(lanes, nullptr);
        SCOPED_TRACE(lanes->name);
        std::vector<double> out(kCount);
        lanes->modp(ModpOp::kSubMultipleVec, h.data(), q.data(), out.data(), kCount);
        for (int i = 0; i < kCount; ++i) {
            std::string why;
            ASSERT_TRUE(keeps(Promise::kExact, out[i], exact[i].get(), &why))
                << h[i] << " - " << q[i] << " p: " << out[i] << ", but " << why;
        }
    }
}

}  // namespace

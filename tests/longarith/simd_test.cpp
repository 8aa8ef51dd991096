// The eight-lane vectors of simd.h at every register width this CPU runs
// (one per kernel variant: AVX-512, AVX2, the baseline): every lane of every
// operation gives the bits of the operation's scalar form, computed here on
// plain doubles, so that no result depends on the width; transpose_square
// trades each square's rows for its columns at the width of its registers.
// Inputs take in zeros of both signs, subnormals, infinities, NaNs, ties of
// the rounding and numbers near the ends of each operation's range; loads and
// stores are at addresses of no register's alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "longarith/kernels.h"
#include "longarith/kernels/lanes.h"

namespace {

constexpr int kLanes = 8;
constexpr int kVectors = 512;
constexpr int kCount = kLanes * kVectors;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bits_of(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double from_bits(uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// A lane mask as the vectors hold it: every bit set where it holds.
double mask_of(bool holds) { return from_bits(holds ? ~uint64_t{0} : 0); }

// ------------------------------------------------------- inputs

// What an operation's inputs may be.
enum class Domain {
    kAny,         // any double
    kRounding,    // |x| < 2^51, ties of the rounding among them (round_even)
    kProducts,    // |a|, |b| within 2^-300 .. 2^300, or zero (exact products and their low parts)
    kWhole,       // whole |a|, |b| < 2^26, |c| < 2^51 (exact_madd: every product and sum exact)
    kAbsBounds,   // b = |a| in most lanes, b a step below |a| in one lane of some vectors (any_abs_greater)
};

struct Inputs {
    // One double in front of each array: no load or store is aligned to a register.
    std::vector<double> a, b, c;
    const double* pa() const { return a.data() + 1; }
    const double* pb() const { return b.data() + 1; }
    const double* pc() const { return c.data() + 1; }
};

double any_double(std::mt19937_64& rng)
{
    static const double kUnusual[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.5, -2.5, kInf, -kInf, kNaN, -kNaN,
                                      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                                      -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::max(), 0x1p51, -0x1p51, 0x1p52 - 0.5, 0x1p52,
                                      -0x1p52 + 0.5, 0x1p51 + 1, -0x1p51 - 3, 0x1p53 + 2};
    std::uniform_int_distribution<int> pick(0, 3);
    if (pick(rng) == 0) return kUnusual[std::uniform_int_distribution<size_t>(0, std::size(kUnusual) - 1)(rng)];
    // Random bits: every exponent and every fraction, NaNs and subnormals included.
    return from_bits(rng());
}

double rounding_input(std::mt19937_64& rng)
{
    static const double kEdges[] = {0x1p51 - 0.5, -0x1p51 + 0.5, 0x1p51 - 1.5, 0x1p50 + 0.5, -0.0, 0.0, -0.5, 0.5};
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int64_t> whole(-(int64_t{1} << 51) + 1, (int64_t{1} << 51) - 1);
    std::uniform_real_distribution<double> small(-1000.0, 1000.0);
    switch (kind(rng)) {
    case 0: return static_cast<double>(whole(rng) / 2) + 0.5;              // a tie
    case 1: return static_cast<double>(whole(rng) >> 20) + 0.5;            // a tie of a small number
    case 2: return small(rng);                                            // fractions
    case 3: return std::ldexp(small(rng), -std::uniform_int_distribution<int>(0, 1070)(rng));   // near zero
    case 4: return static_cast<double>(whole(rng)) * (kind(rng) % 2 ? 0.25 : 1.0);
    default: return kEdges[std::uniform_int_distribution<size_t>(0, std::size(kEdges) - 1)(rng)];
    }
}

double product_input(std::mt19937_64& rng)
{
    if (std::uniform_int_distribution<int>(0, 31)(rng) == 0) return 0.0;
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    const double x = std::ldexp(mantissa(rng), std::uniform_int_distribution<int>(-300, 300)(rng));
    return rng() % 2 ? x : -x;
}

Inputs make_inputs(Domain domain, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    Inputs in{std::vector<double>(kCount + 1), std::vector<double>(kCount + 1), std::vector<double>(kCount + 1)};
    double* a = in.a.data() + 1;
    double* b = in.b.data() + 1;
    double* c = in.c.data() + 1;
    std::uniform_int_distribution<int64_t> word(-(int64_t{1} << 26) + 1, (int64_t{1} << 26) - 1);
    std::uniform_int_distribution<int64_t> sum(-(int64_t{1} << 51) + 1, (int64_t{1} << 51) - 1);
    for (int i = 0; i < kCount; ++i) {
        switch (domain) {
        case Domain::kAny:
        case Domain::kAbsBounds:
            a[i] = any_double(rng), b[i] = any_double(rng), c[i] = any_double(rng);
            break;
        case Domain::kRounding:
            a[i] = rounding_input(rng), b[i] = rounding_input(rng), c[i] = rounding_input(rng);
            break;
        case Domain::kProducts:
            a[i] = product_input(rng), b[i] = product_input(rng), c[i] = product_input(rng);
            break;
        case Domain::kWhole:
            a[i] = static_cast<double>(word(rng)), b[i] = static_cast<double>(word(rng));
            c[i] = static_cast<double>(sum(rng) / 4);
            break;
        }
    }
    if (domain == Domain::kAbsBounds) {
        // b >= 0 in every lane; some vectors have one lane, at every position
        // in turn, where |a| exceeds it, and none other.
        for (int i = 0; i < kCount; ++i) b[i] = std::isnan(a[i]) ? 1.0 : std::fabs(a[i]);
        for (int v = 0; v < kVectors; v += 2) {
            const int lane = v / 2 % kLanes;
            double& x = a[v * kLanes + lane];
            if (std::isnan(x) || x == 0) x = 3.0;
            b[v * kLanes + lane] = std::nextafter(std::fabs(x), 0.0);
        }
    }
    return in;
}

// ------------------------------------------------------- scalar forms

// The scalar form of an operation over one vector's lanes: out (and out2)
// from a, b and c, or one double in out for a reduction.
using ScalarForm = void (*)(const double* a, const double* b, const double* c, double* out, double* out2);

// Two results agree when their bits do; with kValues, two NaNs agree whatever
// their bits (which NaN an operation of two NaNs passes on is the compiler's
// choice of operand order).
enum class Compare { kBits, kValues };

struct OpCase {
    const char* name;
    SimdOp op;
    Domain domain;
    Compare compare;
    bool reduction;
    ScalarForm scalar;
};

// The lanes of a then b, for the shuffles.
double both(const double* a, const double* b, int i) { return i < kLanes ? a[i] : b[i - kLanes]; }

template <int... I>
void shuffled(const double* a, const double* b, const double*, double* out, double*)
{
    const int lanes[kLanes] = {I...};
    for (int i = 0; i < kLanes; ++i) out[i] = both(a, b, lanes[i]);
}

#define EACH_LANE(expr)                                                                       \
    [](const double* a, const double* b, const double* c, double* out, double*) {            \
        const double s = b[0];                                                                \
        (void)a, (void)b, (void)c, (void)s;                                                   \
        for (int i = 0; i < kLanes; ++i) out[i] = (expr);                                     \
    }

const OpCase kCases[] = {
    {"Add", SimdOp::kAdd, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] + b[i])},
    {"Sub", SimdOp::kSub, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] - b[i])},
    {"Mul", SimdOp::kMul, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] * b[i])},
    {"Neg", SimdOp::kNeg, Domain::kAny, Compare::kBits, false, EACH_LANE(-a[i])},
    {"AddDouble", SimdOp::kAddScalar, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] + s)},
    {"SubDouble", SimdOp::kSubScalar, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] - s)},
    {"MulDouble", SimdOp::kMulScalar, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] * s)},
    {"AddAssign", SimdOp::kAddAssign, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] + b[i])},
    {"SubAssign", SimdOp::kSubAssign, Domain::kAny, Compare::kValues, false, EACH_LANE(a[i] - b[i])},
    {"Less", SimdOp::kLess, Domain::kAny, Compare::kBits, false, EACH_LANE(mask_of(a[i] < b[i]))},
    {"Greater", SimdOp::kGreater, Domain::kAny, Compare::kBits, false, EACH_LANE(mask_of(a[i] > b[i]))},
    {"GreaterEq", SimdOp::kGreaterEq, Domain::kAny, Compare::kBits, false, EACH_LANE(mask_of(a[i] >= b[i]))},
    {"LessDouble", SimdOp::kLessScalar, Domain::kAny, Compare::kBits, false, EACH_LANE(mask_of(a[i] < s))},
    {"GreaterEqDouble", SimdOp::kGreaterEqScalar, Domain::kAny, Compare::kBits, false, EACH_LANE(mask_of(a[i] >= s))},
    {"Select", SimdOp::kSelect, Domain::kAny, Compare::kBits, false, EACH_LANE(c[i] < 0.0 ? a[i] : b[i])},
    {"Vabs", SimdOp::kAbs, Domain::kAny, Compare::kBits, false,
     EACH_LANE(from_bits(bits_of(a[i]) & ~(uint64_t{1} << 63)))},
    {"Vmax", SimdOp::kMax, Domain::kAny, Compare::kBits, false, EACH_LANE(b[i] > a[i] ? b[i] : a[i])},
    // The nearest whole number, ties to even; a zero is +0 whatever the sign of x.
    {"RoundEven", SimdOp::kRoundEven, Domain::kRounding, Compare::kBits, false, EACH_LANE(std::nearbyint(a[i]) + 0.0)},
    {"RoundEvenOfADouble", SimdOp::kRoundEvenScalar, Domain::kRounding, Compare::kBits, false,
     EACH_LANE(std::nearbyint(a[i]) + 0.0)},
    {"Floor", SimdOp::kFloor, Domain::kAny, Compare::kValues, false, EACH_LANE(std::floor(a[i]))},
    {"TwoProduct", SimdOp::kTwoProduct, Domain::kProducts, Compare::kBits, false,
     [](const double* a, const double* b, const double*, double* out, double* out2) {
         for (int i = 0; i < kLanes; ++i) {
             out[i] = a[i] * b[i];
             out2[i] = std::fma(a[i], b[i], -out[i]);
         }
     }},
    {"Fnmadd", SimdOp::kFnmadd, Domain::kProducts, Compare::kBits, false, EACH_LANE(std::fma(-a[i], b[i], c[i]))},
    {"ExactMadd", SimdOp::kExactMadd, Domain::kWhole, Compare::kBits, false,
     EACH_LANE(static_cast<double>(static_cast<int64_t>(c[i]) +
                                   static_cast<int64_t>(a[i]) * static_cast<int64_t>(b[i])))},
    {"Broadcast", SimdOp::kBroadcast, Domain::kAny, Compare::kBits, false, EACH_LANE(a[0])},
    {"Lane", SimdOp::kLane, Domain::kAny, Compare::kBits, false, EACH_LANE(a[i])},
    {"SetLane", SimdOp::kSetLane, Domain::kAny, Compare::kBits, false, EACH_LANE(a[i])},
    {"LoadAndStore", SimdOp::kLoadStore, Domain::kAny, Compare::kBits, false, EACH_LANE(a[i])},
    {"Shuffle1To8", SimdOp::kNext1, Domain::kAny, Compare::kBits, false, shuffled<1, 2, 3, 4, 5, 6, 7, 8>},
    {"Shuffle2To9", SimdOp::kNext2, Domain::kAny, Compare::kBits, false, shuffled<2, 3, 4, 5, 6, 7, 8, 9>},
    {"Shuffle3To10", SimdOp::kNext3, Domain::kAny, Compare::kBits, false, shuffled<3, 4, 5, 6, 7, 8, 9, 10>},
    {"Reverse", SimdOp::kReverse, Domain::kAny, Compare::kBits, false, shuffled<7, 6, 5, 4, 3, 2, 1, 0>},
    {"ShuffleLowHalves", SimdOp::kInterleaveLow, Domain::kAny, Compare::kBits, false,
     shuffled<0, 8, 1, 9, 2, 10, 3, 11>},
    {"ShuffleHighHalves", SimdOp::kInterleaveHigh, Domain::kAny, Compare::kBits, false,
     shuffled<4, 12, 5, 13, 6, 14, 7, 15>},
    {"ShuffleHalves", SimdOp::kHalves, Domain::kAny, Compare::kBits, false, shuffled<8, 9, 10, 11, 0, 1, 2, 3>},
    {"AnyAbsGreater", SimdOp::kAnyAbsGreater, Domain::kAbsBounds, Compare::kBits, true,
     [](const double* a, const double* b, const double*, double* out, double*) {
         bool any = false;
         for (int i = 0; i < kLanes; ++i) any = any || std::fabs(a[i]) > b[i];
         out[0] = any ? 1.0 : 0.0;
     }},
    {"Hmax", SimdOp::kHmax, Domain::kAny, Compare::kBits, true,
     [](const double* a, const double*, const double*, double* out, double*) {
         double m = a[0];
         for (int i = 1; i < kLanes; ++i) m = a[i] > m ? a[i] : m;
         out[0] = m;
     }},
};

#undef EACH_LANE

bool agree(double x, double y, Compare compare)
{
    if (compare == Compare::kValues && std::isnan(x) && std::isnan(y)) return true;
    return bits_of(x) == bits_of(y);
}

// ------------------------------------------------------- tests

TEST(SimdWidths, EveryRunnableVariantHasItsLanes)
{
    const std::vector<const TargetLanes*> all = runnable_target_lanes();
    ASSERT_FALSE(all.empty());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_NE(all[i], nullptr) << kernels_variant(static_cast<int>(i))->name;
        EXPECT_EQ(kLanes % all[i]->width, 0) << all[i]->name;
        std::printf("variant %s: %d lanes per register, fused multiply-add %s\n", all[i]->name, all[i]->width,
                    all[i]->has_fma ? "yes" : "no");
    }
    EXPECT_STREQ(all.back()->name, "baseline");
}

class SimdLanes : public testing::TestWithParam<OpCase> {};

TEST_P(SimdLanes, EveryLaneGivesTheBitsOfTheScalarForm)
{
    const OpCase& op = GetParam();
    const Inputs in = make_inputs(op.domain, 20261213 + static_cast<uint64_t>(op.op));
    std::vector<double> want(kCount), want2(kCount);
    const int per_vector = op.reduction ? 1 : kLanes;
    for (int v = 0; v < kVectors; ++v) {
        const int at = v * kLanes;
        op.scalar(in.pa() + at, in.pb() + at, in.pc() + at, want.data() + v * per_vector, want2.data() + at);
    }
    const int results = op.reduction ? kVectors : kCount;
    for (const TargetLanes* lanes : runnable_target_lanes()) {
        ASSERT_NE(lanes, nullptr);
        SCOPED_TRACE(lanes->name);
        std::vector<double> out(kCount + 1), out2(kCount + 1);
        if (!lanes->simd(op.op, in.pa(), in.pb(), in.pc(), out.data() + 1, out2.data() + 1, kCount)) {
            EXPECT_EQ(op.op, SimdOp::kFnmadd) << "only fnmadd may be missing";
            EXPECT_FALSE(lanes->has_fma);
            continue;
        }
        int wrong = 0;
        for (int i = 0; i < results && wrong < 5; ++i) {
            const bool two = op.op == SimdOp::kTwoProduct;
            if (agree(out[i + 1], want[i], op.compare) && (!two || agree(out2[i + 1], want2[i], op.compare))) continue;
            ++wrong;
            const int lane = op.reduction ? i * kLanes : i;   // a reduction's first lane
            ADD_FAILURE() << op.name << ", " << (op.reduction ? "vector " : "lane ") << i << ": " << out[i + 1]
                          << (two ? " + " + std::to_string(out2[i + 1]) : "") << " where the scalar form gives "
                          << want[i] << " (a = " << in.pa()[lane] << ", b = " << in.pb()[lane]
                          << ", c = " << in.pc()[lane] << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, SimdLanes, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// transpose_square, the one operation on registers rather than vectors: in
// every square of width x width doubles, lane l of row j becomes lane j of
// row l, every bit kept (NaNs and their signs included).
TEST(SimdSquares, TransposeTradesRowsForColumnsAtEveryWidth)
{
    const Inputs in = make_inputs(Domain::kAny, 20261214);
    for (const TargetLanes* lanes : runnable_target_lanes()) {
        ASSERT_NE(lanes, nullptr);
        SCOPED_TRACE(lanes->name);
        const int w = lanes->width;
        std::vector<double> out(kCount + 1);
        lanes->transpose(in.pa(), out.data() + 1, kCount);
        int wrong = 0;
        for (int at = 0; at < kCount; at += w * w) {
            for (int row = 0; row < w; ++row) {
                for (int l = 0; l < w && wrong < 5; ++l) {
                    const double got = out[1 + at + row * w + l], want = in.pa()[at + l * w + row];
                    if (bits_of(got) == bits_of(want)) continue;
                    ++wrong;
                    ADD_FAILURE() << "square at " << at << ", row " << row << " lane " << l << ": " << got
                                  << " where row " << l << " lane " << row << " holds " << want;
                }
            }
        }
    }
}

}  // namespace

// The operations of simd.h over arrays as this target compiles them (see
// lanes.h), vector by vector.
#include <cstring>

#include "longarith/simd.h"
#include "longarith/kernels/lanes.h"

namespace DRMPI_TARGET {
namespace {

using simd::vd;
using simd::vm;

// Writes the mask's raw bits, part k at out + k * kWidth, so a test compares each lane's bit
// pattern rather than a value.
void store_mask(double* out, vm m)
{
    for (int k = 0; k < simd::kParts; ++k) std::memcpy(out + k * simd::kWidth, &m.p[k], sizeof m.p[k]);
}

// One vector of the element-wise operations; false for one the target lacks.
bool apply_one(SimdOp op, const double* a, const double* b, const double* c, double* out, double* out2)
{
    // Every operation loads all three of a, b and c, so each must hold a whole vector even where
    // the operation ignores it.
    const vd x = simd::load(a), y = simd::load(b), z = simd::load(c);
    const double s = b[0];
    // Starting r from x lets kAddAssign and kSubAssign go through the compound operators, and
    // makes kLoadStore store a unchanged.
    vd r = x;
    switch (op) {
    case SimdOp::kAdd: r = x + y; break;
    case SimdOp::kSub: r = x - y; break;
    case SimdOp::kMul: r = x * y; break;
    case SimdOp::kNeg: r = -x; break;
    case SimdOp::kAddScalar: r = x + s; break;
    case SimdOp::kSubScalar: r = x - s; break;
    case SimdOp::kMulScalar: r = x * s; break;
    case SimdOp::kAddAssign: r += y; break;
    case SimdOp::kSubAssign: r -= y; break;
    // The mask operations store their own result and return early, skipping the store of r below.
    case SimdOp::kLess: store_mask(out, x < y); return true;
    case SimdOp::kGreater: store_mask(out, x > y); return true;
    case SimdOp::kGreaterEq: store_mask(out, x >= y); return true;
    case SimdOp::kLessScalar: store_mask(out, x < s); return true;
    case SimdOp::kGreaterEqScalar: store_mask(out, x >= s); return true;
    case SimdOp::kSelect: r = simd::select(z < 0.0, x, y); break;
    case SimdOp::kAbs: r = simd::vabs(x); break;
    case SimdOp::kMax: r = simd::vmax(x, y); break;
    case SimdOp::kRoundEven: r = simd::round_even(x); break;
    // Rounds each double with the scalar form, for comparison against kRoundEven's vector form.
    case SimdOp::kRoundEvenScalar:
        for (int i = 0; i < simd::kLanes; ++i) out[i] = simd::round_even(a[i]);
        return true;
    case SimdOp::kFloor: r = simd::floor(x); break;
    case SimdOp::kTwoProduct: {
        vd lo;
        // The high part goes to out through r and the low part to out2, so a b equals out + out2
        // lane by lane.
        simd::two_product(x, y, &r, &lo);
        simd::store(out2, lo);
        break;
    }
    case SimdOp::kFnmadd:
#ifdef SIMD_HAS_FMA
        r = simd::fnmadd(x, y, z);
        break;
#else
        return false;
#endif
    case SimdOp::kExactMadd: r = simd::exact_madd(x, y, z); break;
    case SimdOp::kBroadcast: r = simd::broadcast(a[0]); break;
    case SimdOp::kLane:
        for (int i = 0; i < simd::kLanes; ++i) out[i] = simd::lane(x, i);
        return true;
    case SimdOp::kSetLane:
        // Starts from zeros and sets the lanes from the last down, so out equals a only if
        // set_lane changes lane i alone.
        r = simd::broadcast(0.0);
        for (int i = simd::kLanes - 1; i >= 0; --i) simd::set_lane(&r, i, a[i]);
        break;
    case SimdOp::kLoadStore: break;
    // Indices 0 to 7 pick x's lanes and 8 to 15 pick y's: kNext1 gives x1 to x7, then y0.
    case SimdOp::kNext1: r = simd::shuffle<1, 2, 3, 4, 5, 6, 7, 8>(x, y); break;
    case SimdOp::kNext2: r = simd::shuffle<2, 3, 4, 5, 6, 7, 8, 9>(x, y); break;
    case SimdOp::kNext3: r = simd::shuffle<3, 4, 5, 6, 7, 8, 9, 10>(x, y); break;
    case SimdOp::kReverse: r = simd::reverse(x); break;
    case SimdOp::kInterleaveLow: r = simd::shuffle<0, 8, 1, 9, 2, 10, 3, 11>(x, y); break;
    case SimdOp::kInterleaveHigh: r = simd::shuffle<4, 12, 5, 13, 6, 14, 7, 15>(x, y); break;
    case SimdOp::kHalves: r = simd::shuffle<8, 9, 10, 11, 0, 1, 2, 3>(x, y); break;
    case SimdOp::kAnyAbsGreater: out[0] = simd::any_abs_greater(x, y) ? 1.0 : 0.0; return true;
    case SimdOp::kHmax: out[0] = simd::hmax(x); return true;
    }
    simd::store(out, r);
    return true;
}

}  // namespace

// n / kLanes rounds down: for n = 20 with eight lanes, two vectors run and lanes 16 to 19 are
// untouched; kHmax then writes out[0] and out[1].
bool simd_apply(SimdOp op, const double* a, const double* b, const double* c, double* out, double* out2, int n)
{
    // The reductions give one double per vector.
    const int step = op == SimdOp::kAnyAbsGreater || op == SimdOp::kHmax ? 1 : simd::kLanes;
    bool done = true;
    for (int v = 0; v < n / simd::kLanes && done; ++v) {
        const int at = v * simd::kLanes;
        done = apply_one(op, a + at, b + at, c + at, out + v * step, out2 + at);
    }
    simd::leave();
    return done;
}

void transpose_apply(const double* a, double* out, int n)
{
    // With a width of 4, each square is 16 doubles; doubles past the last whole square are neither
    // read nor written.
    constexpr int kSquare = simd::kWidth * simd::kWidth;
    for (int at = 0; at + kSquare <= n; at += kSquare) {
        simd::reg x[simd::kWidth];
        for (int row = 0; row < simd::kWidth; ++row) std::memcpy(&x[row], a + at + row * simd::kWidth, sizeof x[row]);
        simd::transpose_square(x);
        for (int row = 0; row < simd::kWidth; ++row) std::memcpy(out + at + row * simd::kWidth, &x[row], sizeof x[row]);
    }
    simd::leave();
}

#ifdef SIMD_HAS_FMA
constexpr bool kHasFma = true;
#else
constexpr bool kHasFma = false;
#endif

// The second macro expands DRMPI_TARGET before # stringizes it, giving the variant's own name
// rather than the macro's name.
#define DRMPI_STRING(x) #x
#define DRMPI_NAME(x) DRMPI_STRING(x)

// extern gives this const external linkage, which lanes.cpp needs to refer to it from outside this
// file.
extern const TargetLanes kTargetLanes = {DRMPI_NAME(DRMPI_TARGET), simd::kWidth, kHasFma, simd_apply, transpose_apply,
                                         modp_apply};

}  // namespace DRMPI_TARGET

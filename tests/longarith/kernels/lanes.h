// The lane operations of simd.h and modp.h as one target compiles them, over
// arrays, for the tests that hold each to its scalar form (simd_test,
// modp_test). simd_lanes.cpp and modp_lanes.cpp are compiled once per kernel
// variant, with the kernels' options (kernels.h); target_lanes() gives a
// variant's by its name. Every operation reads a, b and c and writes out
// (and out2); none of them may overlap.
#pragma once

// The operations of simd.h, vector by vector over n lanes (a multiple of
// eight). s is the vector's first lane of b, where an operation takes a double.
enum class SimdOp {
    kAdd, kSub, kMul, kNeg,                     // a + b, a - b, a * b, -a
    kAddScalar, kSubScalar, kMulScalar,         // a + s, a - s, a * s
    kAddAssign, kSubAssign,                     // a += b, a -= b
    kLess, kGreater, kGreaterEq,                // the masks of a < b, a > b, a >= b (a lane's bits, in out)
    kLessScalar, kGreaterEqScalar,              // the masks of a < s, a >= s
    kSelect,                                    // c < 0 ? a : b
    kAbs, kMax,                                 // vabs(a), vmax(a, b)
    kRoundEven, kRoundEvenScalar, kFloor,       // round_even(a) of the vector and of each double, floor(a)
    kTwoProduct,                                // a b = out + out2
    kFnmadd, kExactMadd,                        // c - a b (where the target fuses it), c + a b
    kBroadcast, kLane, kSetLane, kLoadStore,    // broadcast(a's first lane); lane(a, i); set_lane; load and store
    kNext1, kNext2, kNext3,                     // shuffles: lanes 1..8, 2..9, 3..10 of a then b
    kReverse,                                   // a's lanes in the opposite order
    kInterleaveLow, kInterleaveHigh, kHalves,   // lanes 0 8 1 9 2 10 3 11; 4 12 5 13 6 14 7 15; 8..11 0..3
    kAnyAbsGreater,                             // one double per vector: 1 where some |a| lane > its b lane, else 0
    kHmax,                                      // one double per vector: the largest lane of a
};

// The operations of modp.h over n doubles: the scalar ones double by double,
// the vector ones (Vec) vector by vector (n a multiple of eight).
enum class ModpOp {
    kIntoRange, kIntoRangeVec,        // into_range(a)
    kProductError,                    // product_error(a, b, a * b)
    kMulmod, kMulmodVec,              // mulmod(a, b)
    kMulmodLooseVec,                  // mulmod_loose(a, b)
    kReduce, kReduceVec,              // reduce(a)
    kSubMultipleVec,                  // sub_multiple(a, b): a - b p
};

struct TargetLanes {
    const char* name;   // the kernel variant: "avx512", "avx2", "baseline"
    int width;          // doubles per register (simd::kWidth)
    bool has_fma;       // whether simd.h has fnmadd there (SIMD_HAS_FMA)
    // Returns false, writing nothing, for an operation the target lacks.
    bool (*simd)(SimdOp op, const double* a, const double* b, const double* c, double* out, double* out2, int n);
    // transpose_square of simd.h over n doubles (a multiple of 64): each
    // square of width x width doubles of a, a register a row, into out.
    void (*transpose)(const double* a, double* out, int n);
    void (*modp)(ModpOp op, const double* a, const double* b, double* out, int n);
};

// The lane operations of the kernel variant so named, null where the build
// has not compiled that variant.
const TargetLanes* target_lanes(const char* variant);

#ifdef DRMPI_TARGET
namespace DRMPI_TARGET {
bool simd_apply(SimdOp op, const double* a, const double* b, const double* c, double* out, double* out2, int n);
void transpose_apply(const double* a, double* out, int n);
void modp_apply(ModpOp op, const double* a, const double* b, double* out, int n);
extern const TargetLanes kTargetLanes;
}  // namespace DRMPI_TARGET
#else
#include <vector>

// The lane operations of every variant this CPU runs (kernels.h), best
// first; null for one the build has not compiled.
std::vector<const TargetLanes*> runnable_target_lanes();
#endif

// The operations of modp.h over arrays as this target compiles them (see
// lanes.h): the scalar ones double by double, the vector ones vector by vector.
#include "longarith/modp.h"
#include "longarith/kernels/lanes.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {
namespace {

double scalar_op(ModpOp op, double a, double b)
{
    switch (op) {
    case ModpOp::kIntoRange: return modp::into_range(a);
    case ModpOp::kProductError: return modp::product_error(a, b, a * b);
    case ModpOp::kMulmod: return modp::mulmod(a, b);
    default: return modp::reduce(a);
    }
}

simd::vd vector_op(ModpOp op, simd::vd a, simd::vd b)
{
    switch (op) {
    case ModpOp::kIntoRangeVec: return modp::into_range(a);
    case ModpOp::kMulmodVec: return modp::mulmod(a, b);
    case ModpOp::kMulmodLooseVec: return modp::mulmod_loose(a, b);
    case ModpOp::kSubMultipleVec: return modp::sub_multiple(a, b);
    default: return modp::reduce(a);
    }
}

bool is_vector(ModpOp op)
{
    return op == ModpOp::kIntoRangeVec || op == ModpOp::kMulmodVec || op == ModpOp::kMulmodLooseVec ||
           op == ModpOp::kReduceVec || op == ModpOp::kSubMultipleVec;
}

}  // namespace

void modp_apply(ModpOp op, const double* a, const double* b, double* out, int n)
{
    if (is_vector(op)) {
        for (int i = 0; i + simd::kLanes <= n; i += simd::kLanes)
            simd::store(out + i, vector_op(op, simd::load(a + i), simd::load(b + i)));
    } else {
        for (int i = 0; i < n; ++i) out[i] = scalar_op(op, a[i], b[i]);
    }
    simd::leave();
}

}  // namespace DRMPI_TARGET

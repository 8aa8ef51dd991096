// Exact short products by the schoolbook method (see fmt.cpp), compiled once
// per target (see kernels.h).
#include "longarith/kernels/entries.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {

// Each group of eight product words is summed in a register, a[i] times the
// eight words of b that meet it, b read from a zero-padded copy so that the
// sums at both ends need no special case. All sums are exact integers.
void schoolbook_add_kernel(const double* a, int la, const double* b, int lb, double* sum)
{
    constexpr int L = simd::kLanes;
    double padded[3 * kSchoolbookMaxWords + L];
    for (int i = 0; i < la; ++i) padded[i] = 0;
    for (int i = 0; i < lb; ++i) padded[la + i] = b[i];
    for (int i = la + lb; i < 2 * la + lb + L; ++i) padded[i] = 0;
    const double* pb = padded + la;   // b, with la zeros in front and la + L after
    for (int m0 = 0; m0 < la + lb; m0 += L) {
        const int lo = m0 - lb > 0 ? m0 - lb : 0, hi = m0 + L - 1 < la ? m0 + L - 1 : la;
        simd::vd acc = simd::load(sum + m0);
        for (int i = lo; i < hi; ++i) acc += simd::broadcast(a[i]) * simd::load(pb + m0 - 1 - i);
        simd::store(sum + m0, acc);
    }
    simd::leave();
}

}  // namespace DRMPI_TARGET

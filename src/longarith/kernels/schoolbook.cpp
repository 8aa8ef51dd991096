// Exact short products by the schoolbook method (see fmt.cpp), compiled once
// per target (see kernels.h).
#include "longarith/kernels/entries.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {
namespace {

// Sums G groups of eight product words from m0 on: a[i] times the eight
// words of b that meet each group, for the i that meet any of them (the
// others meet the zeros around b). Even and odd i go to sums of their own,
// so that 2 G sums side by side keep the multiply-adds from waiting on one
// another.
template <int G>
SIMD_INLINE void sum_groups(const double* a, int la, const double* pb, int lb, double* sum, int m0)
{
    constexpr int L = simd::kLanes;
    const int lo = m0 - lb > 0 ? m0 - lb : 0, hi = m0 + G * L - 1 < la ? m0 + G * L - 1 : la;
    simd::vd even[G], odd[G];
    for (int g = 0; g < G; ++g) {
        even[g] = simd::load(sum + m0 + g * L);
        odd[g] = simd::broadcast(0.0);
    }
    int i = lo;
    for (; i + 1 < hi; i += 2) {
        const simd::vd a0 = simd::broadcast(a[i]), a1 = simd::broadcast(a[i + 1]);
        for (int g = 0; g < G; ++g) {
            even[g] = simd::exact_madd(a0, simd::load(pb + m0 + g * L - 1 - i), even[g]);
            odd[g] = simd::exact_madd(a1, simd::load(pb + m0 + g * L - 2 - i), odd[g]);
        }
    }
    if (i < hi) {
        const simd::vd a0 = simd::broadcast(a[i]);
        for (int g = 0; g < G; ++g) even[g] = simd::exact_madd(a0, simd::load(pb + m0 + g * L - 1 - i), even[g]);
    }
    for (int g = 0; g < G; ++g) simd::store(sum + m0 + g * L, even[g] + odd[g]);
}

}  // namespace

// Every sum is an exact integer, so the order in which the products are
// added changes no bit. b is read from a zero-padded copy, so that the sums
// at both ends need no special case; groups of product words are summed side
// by side, as many as keep eight registers of sums busy.
void schoolbook_add_kernel(const double* a, int la, const double* b, int lb, double* sum)
{
    constexpr int L = simd::kLanes;
    constexpr int G = simd::kParts >= 4 ? 1 : 4 / simd::kParts;
    double padded[3 * kSchoolbookMaxWords + L];
    for (int i = 0; i < la; ++i) padded[i] = 0;
    for (int i = 0; i < lb; ++i) padded[la + i] = b[i];
    for (int i = la + lb; i < 2 * la + lb + L; ++i) padded[i] = 0;
    const double* pb = padded + la;   // b, with la zeros in front and la + L after
    int m0 = 0;
    for (; m0 + G * L <= la + lb; m0 += G * L) sum_groups<G>(a, la, pb, lb, sum, m0);
    for (; m0 < la + lb; m0 += L) sum_groups<1>(a, la, pb, lb, sum, m0);
    simd::leave();
}

}  // namespace DRMPI_TARGET

// The pointwise products of two spectra (fft_pointwise and
// fft_pointwise_add of fft.h), compiled once per target (see kernels.h).
#include "longarith/kernels/entries.h"
#include "longarith/kernels/twiddles.h"

namespace DRMPI_TARGET {
namespace {

// Each spectrum keeps its m real parts at [0, m) and its m imaginary parts at [m, 2m). z gets the
// complex product of x and y at each index, kLanes indices per step with full-width loads, so m is
// taken to be a multiple of kLanes.
void pointwise(const double* x, const double* y, double* z, int m)
{
    for (int k = 0; k < m; k += kLanes) {
        vd zr, zi;
        complex_mul(load(x + k), load(x + m + k), load(y + k), load(y + m + k), &zr, &zi);
        store(z + k, zr);
        store(z + m + k, zi);
    }
}

// The same products, but added to the spectrum z already holds instead of replacing it.
void pointwise_add(const double* x, const double* y, double* z, int m)
{
    for (int k = 0; k < m; k += kLanes) {
        vd zr, zi;
        complex_mul(load(x + k), load(x + m + k), load(y + k), load(y + m + k), &zr, &zi);
        store(z + k, load(z + k) + zr);
        store(z + m + k, load(z + m + k) + zi);
    }
}

}  // namespace

// Runs the loop, then simd::leave, as the other kernel entries shown here do.
void fft_pointwise_kernel(const double* x, const double* y, double* z, int m)
{
    pointwise(x, y, z, m);
    simd::leave();
}

void fft_pointwise_add_kernel(const double* x, const double* y, double* z, int m)
{
    pointwise_add(x, y, z, m);
    simd::leave();
}

}  // namespace DRMPI_TARGET

// The forward and inverse transforms of fft.h, compiled once per target (see
// kernels.h): for each kind of length, its passes (fft_passes.h) in order,
// and the kernel entry points that run them.
#include "longarith/kernels/fft_passes.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {
namespace {

// The forward transform of a length m = r q: the first pass, then the
// transforms of the r parts.
template <int kRadix>
void forward_odd(const FftTables& t, const double* a, int len, double* re, double* im, int q)
{
    dif_odd_first<kRadix>(t, a, len, re, im, q);
    for (int k = 0; k < kRadix; ++k) dif_block(t, re + k * q, im + k * q, q);
}

void forward(const FftTables& t, const double* a, int len, double* spectrum, int m)
{
    double* re = spectrum;
    double* im = spectrum + m;
    if (m % 5 == 0) return forward_odd<5>(t, a, len, re, im, m / 5);
    if (!is_power_of_two(m)) return forward_odd<3>(t, a, len, re, im, m / 3);
    dif4_first(t, a, len, re, im, m);
    if (m <= kFftBlock) {
        dif_passes(t, re, im, m, m / 4);
    } else {
        for (int k = 0; k < 4; ++k) dif_block(t, re + k * (m / 4), im + k * (m / 4), m / 4);
    }
}

// The inverse of a length m = r q: the transforms of the parts, then the
// last pass.
template <int kRadix>
double inverse_odd(const FftTables& t, double* re, double* im, double* out, int count, int q, Store store,
                   double* largest)
{
    for (int k = 0; k < kRadix; ++k) dit_block(t, re + k * q, im + k * q, q);
    return dit_odd_last<kRadix>(t, re, im, out, count, q, store, largest);
}

double inverse(const FftTables& t, double* spectrum, double* out, int count, int m, Store store, double* largest)
{
    double* re = spectrum;
    double* im = spectrum + m;
    if (m % 5 == 0) return inverse_odd<5>(t, re, im, out, count, m / 5, store, largest);
    if (!is_power_of_two(m)) return inverse_odd<3>(t, re, im, out, count, m / 3, store, largest);
    if (m <= kFftBlock) {
        dit_passes(t, re, im, m, m / 4);
    } else {
        for (int k = 0; k < 4; ++k) dit_block(t, re + k * (m / 4), im + k * (m / 4), m / 4);
    }
    return dit4_last(t, re, im, out, count, m, store, largest);
}

}  // namespace

void fft_forward_kernel(const FftTables& t, const double* a, int len, double* spectrum, int m)
{
    forward(t, a, len, spectrum, m);
    simd::leave();
}

double fft_inverse_kernel(const FftTables& t, double* spectrum, double* out, int count, int m, bool add,
                          double* largest)
{
    // The words in the top of the spectrum's place (fft.h) are stored in place.
    Store store = Store::kApart;
    if (add) {
        store = Store::kAdd;
    } else if (out == spectrum + 2L * m - count) {
        store = Store::kInPlace;
    }
    double big = 0;
    const double err = inverse(t, spectrum, out, count, m, store, &big);
    if (largest != nullptr) *largest = big;
    simd::leave();
    return err;
}

}  // namespace DRMPI_TARGET

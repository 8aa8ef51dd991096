// The transform engine's entry points: the choice of length, the tables made
// ready, and the transforms themselves by the kernels of this CPU
// (kernels.h, kernels/transforms.cpp).
#include "longarith/fft.h"

#include <cassert>

#include "longarith/fft_tables.h"
#include "longarith/kernels.h"
#include "longarith/longnum.h"

namespace {

// Whether m is one of the transform lengths.
[[maybe_unused]] bool is_length(int m)
{
    if (m >= kFftMinLength && m <= kFftMaxLength && is_power_of_two(m)) return true;
    if (m % 5 == 0) return m / 5 >= kFftMinFifth && m / 5 <= kFftMaxFifth && is_power_of_two(m / 5);
    return m % 3 == 0 && m / 3 >= kFftMinThird && m / 3 <= kFftMaxThird && is_power_of_two(m / 3);
}

// The tables of length m, made if this is its first use.
void need_tables(int m)
{
    if (is_power_of_two(m)) {
        fft_tables_need(m);
    } else if (m % 5 == 0) {
        fft_tables_need5(m / 5);
    } else {
        fft_tables_need3(m / 3);
    }
}

}  // namespace

int fft_length(int count)
{
    assert(count >= 1 && count <= 2 * kFftMaxLength);
    int m = kFftMinLength;
    while (2 * m < count) m *= 2;
    // Five eighths of it, or else three quarters, where that is a length and
    // holds the product.
    const int five = m / 8 * 5;
    if (five / 5 >= kFftMinFifth && 2 * five >= count) return five;
    const int three = m / 4 * 3;
    if (three / 3 >= kFftMinThird && 2 * three >= count) return three;
    return m;
}

void fft_prepare(int m) { fft_tables_prepare(m); }

void fft_forward(const double* a, int len, double* spectrum, int m)
{
    assert(is_length(m) && len >= 1 && len <= 2 * m);
    assert(words_apart(a, len, spectrum, 2L * m));
    need_tables(m);
    g_kernels->fft_forward(g_fft_tables, a, len, spectrum, m);
}

void fft_pointwise(const double* x, const double* y, double* z, int m)
{
    assert(is_length(m));
    g_kernels->fft_pointwise(x, y, z, m);
}

void fft_pointwise_add(const double* x, const double* y, double* z, int m)
{
    assert(is_length(m));
    g_kernels->fft_pointwise_add(x, y, z, m);
}

double fft_inverse(double* spectrum, double* out, int count, int m, double* largest)
{
    assert(is_length(m) && count >= 1 && count <= 2 * m);
    assert(words_apart(spectrum, 2L * m, out, count) || out == spectrum + 2L * m - count);
    need_tables(m);
    return g_kernels->fft_inverse(g_fft_tables, spectrum, out, count, m, false, largest);
}

double fft_inverse_add(double* spectrum, double* out, int count, int m, double* largest)
{
    assert(is_length(m) && count >= 1 && count <= 2 * m);
    assert(words_apart(spectrum, 2L * m, out, count));
    need_tables(m);
    return g_kernels->fft_inverse(g_fft_tables, spectrum, out, count, m, true, largest);
}

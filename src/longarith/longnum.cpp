/*
 * Builds long numbers (exponent word, then words) from integers, word vectors or one int, and
 * hands carry normalization to the selected target's kernel with the current radix and carry mode.
 */
#include "longarith/longnum.h"

#include <bit>

#include "longarith/kernels.h"

double g_radix = 100000.0;
int g_carry_mode = -1;

void ln_normalize(double* v, int n) { g_kernels->normalize(v, n, g_radix, g_carry_mode, -1); }

void ln_normalize_bounded(double* v, int n, double largest)
{
    g_kernels->normalize(v, n, g_radix, g_carry_mode, largest);
}

void ln_strip(LongNum* z, int n)
{
    int k = 0;
    while (k < n && z[k + 1] == 0) ++k;
    if (k == 0) return;
    std::memmove(z + 1, z + 1 + k, static_cast<std::size_t>(n - k) * sizeof(double));
    words_fill(0, z + 1 + n - k, k);
    z[0] -= k;
}

void ln_from_integer_words(LongNum* z, int n)
{
    z[0] = n;
    ln_strip(z, n);
}

void ln_from_words(const double* v, int count, double exponent, LongNum* z, int n)
{
    int lead = 0;
    while (lead < count && v[lead] == 0) ++lead;
    // Input of only zero words leaves keep at 0, so every word of z is zero-filled.
    const int keep = imin2(n, count - lead);
    z[0] = exponent - lead;
    words_copy(v + lead, z + 1, keep);
    words_fill(0, z + 1 + keep, n - keep);
}

void ln_set_int(int a, LongNum* z, int n)
{
    z[0] = 1;
    z[1] = a;
    words_fill(0, z + 2, n - 1);
}


int ipow(int a, int n)
{
    int p = 1;
    for (int i = 0; i < n; ++i) p *= a;
    return p;
}


int ilog2(int n) { return std::bit_width(static_cast<unsigned>(n)) - 1; }

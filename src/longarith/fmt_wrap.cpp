// Wrapped products. The transform lengths step by a fifth to a third, and a
// product a few words longer than twice a length would take the next one, a
// fifth to a third more work. It takes the shorter length instead when the
// words over it are few (fmt.h): the transform gives the product modulo
// x^(2m) + 1, its top coefficients c_(2m+k) subtracted from c_k, and those
// top coefficients, which come from the operands' top words alone, are
// formed apart, exactly (raw coefficients, not carried), added back to c_k
// and put in front.
#include <cmath>

#include "longarith/fmt_internal.h"
#include "longarith/kernels.h"
#include "longarith/linear.h"
#include "longarith/pool.h"

namespace {

constexpr int kWrapMost = 2 * kFftMaxLength / kFmtWrapShare;   // the most words over
alignas(64) double wrap_top[kWrapMost];   // c_(count-1) .. c_(2m), most significant first
// The coefficients of a top product by the schoolbook; a longer one takes
// them and its spectra from the pool (pool.h), whose pages the products'
// spectra take again.
alignas(64) double top_sum[2 * kFmtSchoolbookMax + kFmtSumSlack];

// Adds the coefficients of x y of index 2m and up to wrap_top, for a product
// of count words (count - 2m of them in wrap_top); they are sums of products
// of x's and y's top words. Returns the rounding error of forming them.
double add_top(const FmtOperand* x, const FmtOperand* y, int m, int count)
{
    const int t = x->len + y->len - 2 * m;   // the coefficients of index 2m and up, and one more
    if (t < 2) return 0;
    const int tx = imin2(t, x->len), ty = imin2(t, y->len);
    double err = 0;
    // The product of those top words, most significant first: sum[e] is the
    // coefficient of index x.len + y.len - 1 - e of x y.
    double* sum = top_sum;
    if (tx <= kFmtSchoolbookMax && ty <= kFmtSchoolbookMax) {
        words_fill(0, sum, tx + ty + kFmtSumSlack);
        g_kernels->schoolbook_add(x->words, tx, y->words, ty, sum);
    } else {
        const int mt = fft_length(tx + ty);
        sum = pool_take(tx + ty);
        const bool square = x->words == y->words && tx == ty;
        double* const sx = pool_take(2L * mt);
        double* const sy = square ? sx : pool_take(2L * mt);
        fft_forward(x->words, tx, sx, mt);
        if (!square) fft_forward(y->words, ty, sy, mt);
        fft_pointwise(sx, sy, sx, mt);
        err = fft_inverse(sx, sum, tx + ty, mt);
        if (!square) pool_give(sy);
        pool_give(sx);
    }
    const int shift = count - x->len - y->len;
    for (int e = 1; e < t; ++e) wrap_top[shift + e] += sum[e];
    if (sum != top_sum) pool_give(sum);
    return err;
}

}  // namespace

int fmt_product_length(int count, int longest, int* wrap)
{
    const int m = fft_length(count);
    const int shorter = fft_length(count - count / kFmtWrapShare);
    *wrap = 0;
    if (shorter == m || longest > 2 * shorter) return m;
    *wrap = count - 2 * shorter;
    return shorter;
}

double fmt_wrapped_top(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d, int m,
                       int count, int wrap)
{
    words_fill(0, wrap_top, wrap);
    double err = add_top(a, b, m, count);
    if (c != nullptr) err = dmax2(err, add_top(c, d, m, count));
    return err;
}

double fmt_unwrap(double* out, int count, int wrap)
{
    double big = 0;
    for (int i = 0; i < wrap; ++i) {
        out[i] = wrap_top[i];
        out[count - wrap + i] += wrap_top[i];
        big = dmax2(big, std::fabs(wrap_top[i]));
    }
    return big;
}

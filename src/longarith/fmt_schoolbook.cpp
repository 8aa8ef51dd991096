// Short products exactly, by the schoolbook method (the kernels'
// schoolbook_add): uncarried coefficients summed exactly, then carried.
#include "longarith/fmt_internal.h"
#include "longarith/kernels.h"
#include "longarith/linear.h"

static_assert(kFmtSchoolbookMax <= kSchoolbookMaxWords, "the kernel takes the schoolbook operands");

double fmt_small_product(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d,
                         double* out, int count)
{
    double sum[2 * kFmtSchoolbookMax + kFmtSumSlack];
    words_fill(0, sum, count + kFmtSumSlack);
    g_kernels->schoolbook_add(a->words, a->len, b->words, b->len, sum + count - a->len - b->len);
    if (c != nullptr) g_kernels->schoolbook_add(c->words, c->len, d->words, d->len, sum + count - c->len - d->len);
    ln_normalize(sum, count);
    words_copy(sum, out, count);
    return 0;
}

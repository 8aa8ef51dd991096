// The check policy of the FMT products (check.h) and the exact route that
// forms a product again when the policy asks for it.
#include <algorithm>
#include <cmath>

#include "longarith/check.h"
#include "longarith/fmt_internal.h"
#include "longarith/linear.h"
#include "longarith/pool.h"
#include "longarith/simd.h"

// The exact route for a product that failed its check or came too close to
// a rounding mistake: the words of b (and d) are split into halves of about
// the square root of the radix, and each half's product is formed on its own;
// their coefficients are some 2^10 times smaller than the whole product's,
// which leaves the rounding far from any half. The partial products are
// carried and then combined exactly: a b = S (a b_hi) + a b_lo.
double fmt_redo_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, int count)
{
    const double S = std::ldexp(1.0, (ilog2(static_cast<int>(g_radix)) + 2) / 2);
    double err = 0;
    bool first = true;
    // The halves of b (or d) and a partial product, in blocks of the pool.
    const int longest = std::max(b->len, d != nullptr ? d->len : 0);
    double* const split_high = pool_take(longest);
    double* const split_low = pool_take(longest);
    double* const part_product = pool_take(count);
    for (int pair = 0; pair < 2; ++pair) {
        FmtOperand* x = pair == 0 ? a : c;
        const FmtOperand* y = pair == 0 ? b : d;
        if (x == nullptr) break;
        for (int i = 0; i < y->len; ++i) {
            split_high[i] = simd::round_even(y->words[i] / S);
            split_low[i] = y->words[i] - split_high[i] * S;
        }
        for (int part = 0; part < 2; ++part) {
            FmtOperand half;
            fmt_operand_known(&half, part == 0 ? split_high : split_low, y->len, 0);
            double* target = first ? out : part_product;
            ProductOut part_out{target, -1};
            err = dmax2(err, fmt_transform_product(x, &half, nullptr, nullptr, &part_out, count, false));
            if (part == 0) words_scale(target, S, count);
            if (!first) words_addsub(out, part_product, out, count, +1);
            first = false;
        }
    }
    pool_give(part_product);
    pool_give(split_low);
    pool_give(split_high);
    return err;
}

double fmt_check_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, int count,
                         bool small, double err)
{
    double expected = check_mulmod(a->residue, b->residue);
    if (c != nullptr) expected = check_addmod(expected, check_mulmod(c->residue, d->residue));
    if (check_keep(out, count, expected, err)) return err;
    err = small ? fmt_small_product(a, b, c, d, out, count) : fmt_redo_product(a, b, c, d, out, count);
    return check_again(out, count, expected, err);
}

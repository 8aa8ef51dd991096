#include "drm/fold.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "longarith/fmt.h"
#include "longarith/linear.h"
#include "longarith/newton.h"
#include "longarith/pool.h"

// A block with P, Q and T folds into N / D as
// (T + P N / D) / Q = (T D + P N) / (Q D), so that no step divides.

// The significant words of an integer held as a stripped LongNum: its exponent.
static int integer_words(const LongNum* z) { return static_cast<int>(z[0]); }

// The product at words, in a block of the pool (fmt_mul_add_pooled), made a
// LongNum of its leading prec words: the double in front of its words takes
// the exponent, given that the product's count words have the units weight
// R^units; its words move up over a leading zero word, and what lies in
// front of it and past prec words goes back to the pool.
static LongNum* product_to_longnum(double* words, int count, double units, int prec)
{
    LongNum* z = words - 1;
    z[0] = units + count;
    ln_strip(z, count);
    z = pool_keep(z, (count > prec ? prec : count) + 2L);
    return z;
}

// Moves the numbers x holds down in the pool, the lowest first, so that the
// room above them is one piece for the products to come.
static void settle_numbers(DrmNumbers* x)
{
    double** numbers[] = {&x->n, &x->d, &x->p, &x->q, &x->t};
    std::sort(std::begin(numbers), std::end(numbers), [](double** a, double** b) {
        return std::less<const double*>()(*a, *b);
    });
    for (double** number : numbers)
        if (*number != nullptr) *number = pool_settle(*number);
}

// The three products are formed one after the other, each checked on its
// own, and an operand goes back to the pool as soon as the products that
// read it are checked: Q D first, which becomes the new D; then T D, which
// becomes the new N; then P N, added to it. So only D's spectrum, one
// product and the numbers not yet spent are held at a time.
double drm_fold(DrmNumbers* x, int prec, int d_words, bool first)
{
    settle_numbers(x);
    LongNum* N = x->n;
    LongNum* D = x->d;
    if (first) {
        // The last block alone: N / D = T / Q, in blocks of their own.
        x->n = pool_take(prec + 2);
        x->d = pool_take(prec + 2);
        ln_from_words(x->t + 1, integer_words(x->t), x->t[0], x->n, prec);
        ln_from_words(x->q + 1, integer_words(x->q), x->q[0], x->d, prec);
        for (double** spent : {&x->p, &x->q, &x->t}) {
            pool_give(*spent);
            *spent = nullptr;
        }
        // Down with them, N below D, out of the way of the next block's
        // arrays and spectra.
        x->n = pool_settle(x->n);
        x->d = pool_settle(x->d);
        return 0;
    }
    // P N must be added at the scale of T D: as integers, T D has the units
    // weight R^(eD - d_words), and so has P times N's first d_words - s
    // words, where s is how far N lies below D. Words of N below that are
    // past the precision.
    const int s = static_cast<int>(D[0] - N[0]);
    const int n_words = d_words - s;
    const double units = D[0] - d_words;
    FmtOperand d_op;
    fmt_operand(&d_op, D + 1, d_words);
    double* words;
    double err;
    {
        // Q, the highest of the numbers, moves up to leave room below it for
        // D's spectrum, which is formed first: Q and its spectrum above it
        // are then one piece, from which the new D and T's spectrum are
        // taken once Q is spent.
        FmtOperand q_op;
        fmt_operand_known(&q_op, x->q + 1, integer_words(x->q), x->residue[1]);
        x->q = pool_lift(x->q, fmt_spectrum_doubles(&q_op, &d_op));
        fmt_operand_known(&q_op, x->q + 1, integer_words(x->q), x->residue[1]);
        fmt_transform_for(&d_op, &q_op, &d_op);
        fmt_last_use(&q_op);
        const int count = fmt_product_words(&q_op, &d_op, nullptr, nullptr);
        err = fmt_mul_add_pooled(&q_op, &d_op, nullptr, nullptr, false, &words);
        x->d = product_to_longnum(words, count, units, prec);
    }
    pool_give(x->q);
    x->q = nullptr;
    x->d = pool_settle(x->d);
    LongNum* sum;
    int sum_words;
    {
        FmtOperand t_op;
        fmt_operand_known(&t_op, x->t + 1, integer_words(x->t), x->residue[2]);
        fmt_last_use(&t_op);
        fmt_last_use(&d_op);
        sum_words = fmt_product_words(&t_op, &d_op, nullptr, nullptr);
        err = dmax2(err, fmt_mul_add_pooled(&t_op, &d_op, nullptr, nullptr, false, &words));
        sum = words - 1;
        sum[0] = units + sum_words;
    }
    pool_give(x->t);
    x->t = nullptr;
    pool_give(D);
    // With no word of N at that scale, the sum is T D alone.
    if (n_words >= 1) {
        FmtOperand p_op, n_op;
        fmt_operand_known(&p_op, x->p + 1, integer_words(x->p), x->residue[0]);
        fmt_operand(&n_op, N + 1, n_words);
        fmt_last_use(&p_op);
        fmt_last_use(&n_op);
        int count = fmt_product_words(&p_op, &n_op, nullptr, nullptr);
        err = dmax2(err, fmt_mul_add_pooled(&p_op, &n_op, nullptr, nullptr, false, &words));
        // P N as a LongNum of its words, added in the place of the longer of
        // the two (P is shorter than T, so that is T D's, but for a block of
        // a handful of terms).
        LongNum* pn = words - 1;
        if (count > sum_words) {
            std::swap(sum, pn);
            std::swap(sum_words, count);
        }
        // Added at the units: into the sum's last count words, then carried
        // over all of them.
        double* const low = sum + 1 + (sum_words - count);
        for (int i = 0; i < count; ++i) low[i] += pn[1 + i];
        ln_normalize(sum + 1, sum_words);
        ln_strip(sum, sum_words);
        pool_give(pn);
    }
    pool_give(x->p);
    x->p = nullptr;
    pool_give(N);
    // The sum of sum_words words, stripped, cut to prec words. N and D stay
    // until the next fold: down with them, out of the way of the spectra to
    // come.
    sum = pool_keep(sum, (sum_words > prec ? prec : sum_words) + 2L);
    x->n = pool_settle(sum);
    x->d = pool_settle(x->d);
    return err;
}

// Pi = c0 c1 sqrt(c2) / (c3 (c4 + c5 N / D))
//    = sqrt(c2) (c0 c1 D) / (c3 (c4 D + c5 N)), over prec words: the quotient
// first, then its multiple by the root, which costs less than the root alone
// and a product of two prec-word numbers. The numerator and the denominator
// are formed in three blocks, N's and D's and one more, N and D going back as
// soon as they are spent, and end one after the other at the bottom of the
// pool, below the long products of the quotient; Pi comes in a block of its
// own, which becomes N.
double drm_closing_formula(DrmNumbers* x, const ClosingConstants& c, int prec)
{
    settle_numbers(x);
    LongNum* work = pool_take(prec + 2);
    ln_mul_int(x->n, c.tail_factor, work, prec);
    pool_give(x->n);
    x->n = nullptr;
    LongNum* den = pool_take(prec + 2);
    ln_mul_int(x->d, c.const_term, den, prec);
    // c4 D + c5 N in the place of the higher of the two.
    LongNum* sum = work;
    LongNum* other = den;
    if (other[0] > sum[0]) std::swap(sum, other);
    ln_addsub(sum, other, sum, prec, +1);
    ln_mul_int(sum, c.den_factor, other, prec);   // the denominator
    den = other;
    work = sum;
    ln_mul_int(x->d, c.num_factor, work, prec);
    pool_give(x->d);
    x->d = nullptr;
    LongNum* num = pool_take(prec + 2);
    ln_mul_int(work, c.sqrt_mul, num, prec);      // the numerator
    pool_give(work);
    // The higher first: it takes the room below the other if that room
    // holds it, and moves alone.
    if (den > num) {
        den = pool_settle(den);
        num = pool_settle(num);
    } else {
        num = pool_settle(num);
        den = pool_settle(den);
    }
    double err;
    LongNum* const quotient = ln_divide_pooled(num, den, prec, &err);
    if (c.sqrt_arg == 1) {
        x->n = quotient;
        return err;
    }
    x->n = pool_take(prec + 2);
    err = dmax2(err, ln_mul_sqrt_int(c.sqrt_arg, quotient, x->n, prec));
    pool_give(quotient);
    return err;
}

#include "longarith/newton.h"

#include <cassert>

#include "longarith/dd.h"
#include "longarith/fmt.h"
#include "longarith/linear.h"
#include "longarith/pool.h"

// Each operation computes its result with about half the words first, then
// takes one Newton step that doubles them; only the step at full length works
// at full length, and each product of a step is cut to the words that count.
// The recursion ends at three words from a double-double.

// The words a step needs to start from to deliver n words. A step squares
// the relative error; n words carry a relative precision of R^-(n-1) (the
// top word may be 1), and a word more absorbs what the cut products lose.
static int half_words(int n) { return (n + 1) / 2 + 1; }

// y = v / R with the given exponent, cut to n words (at most three, the rest
// zero), normalized and stripped: v in double-double, more than three words
// need.
static void start_value(DoubleDouble v, double exponent, LongNum* y, int n)
{
    y[0] = exponent;
    for (int j = 1; j <= n; ++j) {
        if (j > 3) {
            y[j] = 0;
            continue;
        }
        // The whole part, truncated toward zero.
        const DoubleDouble whole = v.hi >= 0 ? dd_floor(v) : dd_sub({0, 0}, dd_floor(dd_sub({0, 0}, v)));
        y[j] = dd_to_double(whole);
        v = dd_mul_d(dd_sub(v, whole), g_radix);
    }
    ln_normalize(y + 1, n);
    ln_strip(y, n);
}

// y = 1/x with n words, x read with up to nx words: the reciprocal with
// about half the words, then one step y = y + y (1 - x y) that doubles them.
// y has room for n + 1 doubles.
static double reciprocal(const LongNum* x, int nx, LongNum* y, int n)
{
    if (n <= 3) {
        // R / (x1 + x2 / R + x3 / R^2)
        const double R = g_radix, x2 = nx >= 2 ? x[2] : 0, x3 = nx >= 3 ? x[3] : 0;
        const DoubleDouble top = dd_add({x[1], 0}, dd_div_d(dd_add({x2, 0}, dd_div_d({x3, 0}, R)), R));
        start_value(dd_div({R, 0}, top), 1 - x[0], y, n);
        return 0;
    }
    const int h = half_words(n);
    double err = reciprocal(x, nx, y, h);
    words_fill(0, y + h + 1, n - h);
    // x y to a word past n, then 1 - x y, about h words below 1. The
    // correction y (1 - x y) lies about h words below y: its first k words
    // reach a word past y's n.
    const int k = n - h + 2;
    double e;
    LongNum* xy = ln_mul_cut_pooled(x, imin2(nx, n), y, h, n + 1, &e);
    err = dmax2(err, e);
    LongNum* one_less = pool_take(n + 3L);
    ln_int_addsub(1, xy, one_less, n + 1, -1);
    pool_give(xy);
    LongNum* c = pool_take(n + 2L);
    err = dmax2(err, ln_mul_cut(y, h, one_less, k, c, k));
    pool_give(one_less);
    words_fill(0, c + k + 1, n - k);
    ln_addsub(y, c, y, n, +1);
    pool_give(c);
    return err;
}

// a/b into out, or, out null, into a block of the pool (n + 2 doubles) that
// it returns, b then a block of the pool too, given back once b q0 is formed;
// r (n + 2 doubles) holds a copy of a for the remainder, or is a itself,
// which is then spent. q0, with half the words, stays in a block of its own
// through the long product b q0, and the quotient's n words are taken only
// after it, once its spectra are given back (in b's place): what the
// division holds at its busiest moment is a and b, 1/b and q0 with half the
// words, and the two spectra of b q0.
static LongNum* divide(const LongNum* a, LongNum* b, LongNum* out, int n, LongNum* r, double* err)
{
    const int h = n <= 3 ? n : half_words(n);
    LongNum* y = pool_take(h + 3L);   // 1/b with h words
    *err = reciprocal(b, n, y, h);
    // q0 = a y with h words, then q = q0 + y (a - b q0). The remainder is
    // formed with a word more than a has, so that b q0, which may come out a
    // word longer than a, loses nothing of a's precision.
    double e;
    LongNum* q0 = ln_mul_cut_pooled(a, h, y, h, h, &e);
    *err = dmax2(*err, e);
    LongNum* bq = ln_mul_cut_pooled(b, n, q0, h, n + 1, &e);   // b q0, cut to n + 1 words
    *err = dmax2(*err, e);
    if (out == nullptr) pool_give(b);
    if (r != a) words_copy(a, r, n + 1);
    r[n + 1] = 0;
    // In place, the higher of the two is the one overwritten: r = a - b q0,
    // or b q0 - a, which then is subtracted.
    const bool a_higher = bq[0] <= r[0];
    LongNum* rem = a_higher ? r : bq;
    LongNum* c = a_higher ? bq : r;
    ln_addsub(rem, a_higher ? bq : r, rem, n + 1, -1);
    *err = dmax2(*err, ln_mul_cut(y, h, rem, n - h + 2, c, n));
    if (out == nullptr) out = pool_take(n + 2L);
    words_copy(q0, out, h + 1);
    words_fill(0, out + h + 1, n - h);
    ln_addsub(out, c, out, n, a_higher ? +1 : -1);
    pool_give(q0);
    pool_give(bq);
    pool_give(y);
    return out;
}

double ln_divide(const LongNum* a, const LongNum* b, LongNum* out, int n)
{
    assert(n >= 2 && words_apart(out, n + 1L, a, n + 1L) && words_apart(out, n + 1L, b, n + 1L));
    LongNum* r = pool_take(n + 2L);
    double err;
    divide(a, const_cast<LongNum*>(b), out, n, r, &err);
    pool_give(r);
    return err;
}

double ln_divide_spending(LongNum* a, const LongNum* b, LongNum* out, int n)
{
    assert(n >= 2 && words_apart(out, n + 1L, a, n + 2L) && words_apart(out, n + 1L, b, n + 1L) &&
           words_apart(a, n + 2L, b, n + 1L));
    // The remainder is formed in a's place: a is read up to then, and q0's
    // words come from its first h.
    double err;
    divide(a, const_cast<LongNum*>(b), out, n, a, &err);
    return err;
}

LongNum* ln_divide_pooled(LongNum* a, LongNum* b, int n, double* err)
{
    assert(n >= 2 && words_apart(a, n + 2L, b, n + 1L));
    LongNum* const out = divide(a, b, nullptr, n, a, err);
    pool_give(a);
    return out;
}

// z = x / 2 with n words, the half of the last word dropped; z and x are
// distinct. In an even radix it is a product with R/2 a word lower, which,
// unlike a division, carries no remainder from word to word.
static void halve(const LongNum* x, LongNum* z, int n)
{
    const int R = static_cast<int>(g_radix);
    if (R % 2 != 0) {
        ln_div_int(x, 2, z, n);
        return;
    }
    ln_mul_int(x, R / 2, z, n);
    z[0] -= 1;
}

// y = 1/sqrt(m) with n words: about half the words, then one step
// y = y + y (1 - m y^2) / 2. y has room for n + 1 doubles.
static double inv_sqrt(int m, LongNum* y, int n)
{
    if (n <= 3) {
        start_value(dd_div({g_radix, 0}, dd_sqrt(m)), 0, y, n);
        return 0;
    }
    const int h = half_words(n);
    double err = inv_sqrt(m, y, h);
    words_fill(0, y + h + 1, n - h);
    double e;
    LongNum* s = ln_mul_cut_pooled(y, h, y, h, n + 1, &e);   // y^2, then 1 - m y^2
    err = dmax2(err, e);
    LongNum* u = pool_take(n + 3L);                            // m y^2, then the correction
    ln_mul_int(s, m, u, n + 1);
    ln_int_addsub(1, u, s, n + 1, -1);
    // The correction lies about h words below y: its first k words reach a
    // word past y's n, and only those are halved.
    const int k = n - h + 2;
    err = dmax2(err, ln_mul_cut(y, h, s, k, u, k));
    halve(u, s, k);   // in s, spent
    words_fill(0, s + k + 1, n - k);
    ln_addsub(y, s, y, n, +1);
    pool_give(u);
    pool_give(s);
    return err;
}

double ln_reciprocal(const LongNum* x, LongNum* y, int n)
{
    assert(n >= 2 && words_apart(y, n + 1L, x, n + 1L));
    return reciprocal(x, n, y, n);
}

double ln_mul_sqrt_int(int m, const LongNum* x, LongNum* y, int n)
{
    assert(n >= 2 && m >= 2 && words_apart(x, n + 1L, y, n + 2L));
    // sqrt(m) x = m s x for s = 1/sqrt(m). s is computed with about half the
    // words, and the step that would double them is taken on s x instead:
    // s x (1 + (1 - m s^2) / 2), so that no product has n words on both
    // sides.
    const int h = half_words(n);
    const int k = n - h + 2;
    LongNum* s = pool_take(h + 3L);   // s with h words
    double err = inv_sqrt(m, s, h);
    // e = 1 - m s^2 in y, about h words below 1 (with n + 1 words, as in
    // inv_sqrt).
    double e;
    LongNum* square = ln_mul_cut_pooled(s, h, s, h, n + 1, &e);
    err = dmax2(err, e);
    LongNum* v = pool_take(n + 3L);   // m s^2
    ln_mul_int(square, m, v, n + 1);
    pool_give(square);
    ln_int_addsub(1, v, y, n + 1, -1);
    pool_give(v);
    LongNum* sx = ln_mul_cut_pooled(s, h, x, n, n + 1, &e);   // s x
    err = dmax2(err, e);
    // The correction s x e / 2 lies about h words below s x: its first k
    // words reach a word past n. It takes e's place in y.
    err = dmax2(err, ln_mul_cut(sx, h, y, k, y, k));
    halve(y, s, k);   // by way of s, spent (k + 1 <= h + 2)
    words_copy(s, y, k + 1);
    words_fill(0, y + k + 1, n + 1 - k);
    ln_addsub(sx, y, sx, n + 1, +1);
    // m times all n + 1 words: cut to n before, the last word would carry m
    // times the cut.
    ln_mul_int(sx, m, y, n + 1);
    pool_give(sx);
    pool_give(s);
    return err;
}

double ln_sqrt_int(int m, LongNum* y, int n, int flag)
{
    assert(n >= 2 && m >= 2);
    const double err = inv_sqrt(m, y, n);
    if (flag >= 0) {
        // sqrt(m) = m / sqrt(m): the multiple moves a word down.
        LongNum* t = pool_take(n + 2L);
        ln_mul_int(y, m, t, n);
        words_copy(t, y, n + 1);
        pool_give(t);
    }
    return err;
}

// The FMT product itself: the operands, the transform product (pointwise
// products, the inverse transform, the carries), the choice between it and
// the schoolbook, the checks, and the public entry points of fmt.h.
#include "longarith/fmt.h"

#include <algorithm>
#include <cassert>

#include "longarith/check.h"
#include "longarith/fmt_internal.h"
#include "longarith/linear.h"
#include "longarith/pool.h"

bool fmt_same_operand(const FmtOperand* x, const FmtOperand* y)
{
    return x == y || (x->words == y->words && x->len == y->len);
}

int fmt_longest_operand(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d)
{
    const int ab = std::max(a->len, b->len);
    return c == nullptr ? ab : std::max({ab, c->len, d->len});
}

namespace {

// The words of out, taking a slot for them when the product has none yet.
double* words_of(ProductOut* out, int count)
{
    if (out->words == nullptr) {
        // A double in front of the words, for the exponent of a LongNum, and
        // one past them.
        out->slot = fmt_take_slot(count + 2L, 1);
        out->words = fmt_slot_at(out->slot);
    }
    return out->words;
}

// Gives back the slot of an operand at its last use, now that its product
// has read its spectrum, unless it is one of the others still to be read.
void spent(FmtOperand* op, const FmtOperand* x, const FmtOperand* y, const FmtOperand* z)
{
    if (op == nullptr || !op->last_use || op == x || op == y || op == z) return;
    fmt_release(op);
    op->last_use = false;
}

// The spectrum of x y at length m: summed in x's slot when x is at its last
// use and its slot has margin doubles in front of the spectrum, otherwise in
// a slot of its own (*own, given back by the caller, -1 for none) with that
// margin. Operands still to be read (c, d) keep their slots.
double* pointwise_product(FmtOperand* x, FmtOperand* y, int m, long margin, int* own, const FmtOperand* c,
                          const FmtOperand* d)
{
    const double* sx = fmt_spectrum_of(x, m, x->last_use ? margin : 0);
    const double* sy = fmt_same_operand(x, y) ? sx : fmt_spectrum_of(y, m, 0);
    *own = x->last_use && fmt_slot_margin(x->slot) >= margin ? -1 : fmt_take_spectrum_slot(m, margin);
    double* z = *own < 0 ? fmt_slot_at(x->slot) : fmt_slot_at(*own);
    fft_pointwise(sx, sy, z, m);
    spent(y, x, c, d);
    return z;
}

// Whether fft_inverse may write a product in the place of its spectrum.
constexpr bool kInPlaceInverse = true;

}  // namespace

double fmt_transform_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, ProductOut* out,
                             int count, bool lean)
{
    int wrap;
    const int m = fmt_product_length(count, fmt_longest_operand(a, b, c, d), &wrap);
    // The top coefficients of a wrapped product, from the operands' words,
    // which out may take the place of.
    const double top_err = wrap > 0 ? fmt_wrapped_top(a, b, c, d, m, count, wrap) : 0;
    fmt_order_for_slots(&a, &b, &c, &d, lean);
    // The slot that holds the sum needs a margin when the product stays in
    // it (fmt_product_margin); the others none.
    const long margin = kInPlaceInverse && out->words == nullptr ? fmt_product_margin(wrap) : 0;
    int own = -1;
    double* z = pointwise_product(a, b, m, margin, &own, c, d);
    if (kInPlaceInverse && out->words == nullptr) {
        // The product stays where its spectrum is: the slot that holds it,
        // a's or its own, passes to the product, and its words end where the
        // spectrum ends.
        if (own >= 0) {
            out->slot = own;
            own = -1;
        } else {
            out->slot = a->slot;
            a->slot = -1;
            a->m = 0;
        }
        out->words = z + 2L * m - count;
    }
    double err, largest;
    if (c == nullptr || !lean) {
        if (c != nullptr) {
            const double* sc = fmt_spectrum_of(c, m, 0);
            fft_pointwise_add(sc, fmt_same_operand(c, d) ? sc : fmt_spectrum_of(d, m, 0), z, m);
        }
        err = fft_inverse(z, words_of(out, count) + wrap, count - wrap, m, &largest);
        if (own >= 0) fmt_give_slot(own);
    } else {
        err = fft_inverse(z, words_of(out, count) + wrap, count - wrap, m, &largest);
        if (own >= 0) fmt_give_slot(own);
        spent(a, c, d, nullptr);
        z = pointwise_product(c, d, m, 0, &own, nullptr, nullptr);
        double more;
        err = dmax2(err, fft_inverse_add(z, out->words + wrap, count - wrap, m, &more));
        largest += more;
        if (own >= 0) fmt_give_slot(own);
    }
    // The operands at their last use give their slots back (a's held the sum).
    for (FmtOperand* op : {a, b, c, d}) spent(op, nullptr, nullptr, nullptr);
    if (wrap > 0) largest += fmt_unwrap(out->words, count, wrap);
    ln_normalize_bounded(out->words, count, largest);
    return dmax2(err, top_err);
}

void fmt_prepare(int count)
{
    fft_prepare(fft_length(count));
}

void fmt_operand_known(FmtOperand* op, const double* words, int len, double residue)
{
    assert(words != nullptr && len >= 1);
    fmt_release(op);   // a spectrum of the words it had before
    op->words = words;
    op->len = len;
    op->residue = residue;
    op->last_use = false;
}

void fmt_last_use(FmtOperand* op) { op->last_use = true; }

// The transform length of the product a b, 0 for the schoolbook.
static int product_length(const FmtOperand* a, const FmtOperand* b)
{
    const int longest = fmt_longest_operand(a, b, nullptr, nullptr);
    if (longest <= kFmtSchoolbookMax) return 0;
    int wrap;
    return fmt_product_length(fmt_product_words(a, b, nullptr, nullptr), longest, &wrap);
}

long fmt_spectrum_doubles(const FmtOperand* a, const FmtOperand* b)
{
    const int m = product_length(a, b);
    return m == 0 ? 0 : fmt_spectrum_slot_doubles(m, 0);
}

void fmt_transform_for(FmtOperand* op, const FmtOperand* a, const FmtOperand* b)
{
    const int m = product_length(a, b);
    if (m > 0) fmt_spectrum_of(op, m, 0);
}

void fmt_operand(FmtOperand* op, const double* words, int len)
{
    fmt_operand_known(op, words, len, check_residue(words, len));
}

void fmt_release(FmtOperand* op)
{
    if (op->slot >= 0) fmt_give_slot(op->slot);
    op->slot = -1;
    op->m = 0;
}

int fmt_product_words(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d)
{
    const int ab = a->len + b->len;
    if (c == nullptr) return ab;
    const int cd = c->len + d->len;
    return ab > cd ? ab : cd;
}

// Whether out (count words) lies apart from the words of every operand.
static bool apart_from_operands(const double* out, int count, const FmtOperand* a, const FmtOperand* b,
                                const FmtOperand* c, const FmtOperand* d)
{
    for (const FmtOperand* op : {a, b, c, d}) {
        if (op != nullptr && !words_apart(out, count, op->words, op->len)) return false;
    }
    return true;
}

// The product's length and whether it is short enough to form exactly; then
// formed, and checked unless its caller checks it later. A transform product
// that came too close to a rounding mistake is formed again by the exact
// route either way (its caller's check could not mend that), which needs the
// operands' words: where out has taken their place, it is reported failed.
static double product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, ProductOut* out, bool later,
                      bool lean)
{
    const int count = fmt_product_words(a, b, c, d);
    assert(count <= 2 * kFftMaxLength);
    const bool apart = out->words == nullptr || apart_from_operands(out->words, count, a, b, c, d);
    assert(later || apart);
    if (fmt_longest_operand(a, b, c, d) <= kFmtSchoolbookMax) {
        double* words = words_of(out, count);
        const double err = fmt_small_product(a, b, c, d, words, count);
        if (later) {
            check_formed(words, count);
            return err;
        }
        return fmt_check_product(a, b, c, d, words, count, true, err);
    }
    const double err = fmt_transform_product(a, b, c, d, out, count, lean);
    if (!later) return fmt_check_product(a, b, c, d, out->words, count, false, err);
    check_formed(out->words, count);
    if (err < kCheckRedoError) return err;
    if (!apart) return kCheckFailed;
    ++g_check_counts.redone;
    return fmt_redo_product(a, b, c, d, out->words, count);
}

double fmt_mul_add(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out)
{
    ProductOut to{out, -1};
    return product(a, b, c, d, &to, false, false);
}

double fmt_mul_add_lean(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out)
{
    ProductOut to{out, -1};
    return product(a, b, c, d, &to, false, true);
}

double fmt_mul_add_verified_later(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, bool lean)
{
    ProductOut to{out, -1};
    return product(a, b, c, d, &to, true, lean);
}

double fmt_mul_add_pooled(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, bool lean, double** words,
                          bool checked)
{
    ProductOut whole{nullptr, -1};
    const double err = product(a, b, c, d, &whole, !checked, lean);
    // The slot's block passes to the caller.
    *words = whole.words;
    fmt_hand_over_slot(whole.slot);
    return err;
}

double fmt_mul(FmtOperand* a, FmtOperand* b, double* out) { return fmt_mul_add(a, b, nullptr, nullptr, out); }

double fmt_convolve(const double* a, const double* b, double* out, int n)
{
    FmtOperand x, y;
    fmt_operand(&x, a, n);
    if (b != a) fmt_operand(&y, b, n);
    return fmt_mul(&x, b == a ? &x : &y, out);
}

// x's first nx words times y's first ny words, each operand at its last use
// (one operand for a square), in a block of the pool: *words points at its
// nx + ny words, as with fmt_mul_add_pooled. Returns the rounding error.
static double cut_product(const LongNum* x, int nx, const LongNum* y, int ny, double** words)
{
    assert(nx >= 1 && ny >= 1);
    FmtOperand a, b;
    const bool square = x == y && nx == ny;
    fmt_operand(&a, x + 1, nx);
    fmt_last_use(&a);
    if (!square) {
        fmt_operand(&b, y + 1, ny);
        fmt_last_use(&b);
    }
    return fmt_mul_add_pooled(&a, square ? &a : &b, nullptr, nullptr, false, words);
}

double ln_mul_cut(const LongNum* x, int nx, const LongNum* y, int ny, LongNum* out, int n)
{
    assert(n >= 1);
    // The whole product goes to a spectrum slot, taken once the operands'
    // spectra are spent, and is cut from there: its nx + ny words have the
    // exponent x[0] + y[0].
    double* words;
    const double err = cut_product(x, nx, y, ny, &words);
    ln_from_words(words, nx + ny, x[0] + y[0], out, n);
    pool_give(words);
    return err;
}

LongNum* ln_mul_cut_pooled(const LongNum* x, int nx, const LongNum* y, int ny, int n, double* err)
{
    assert(n >= 1);
    double* words;
    *err = cut_product(x, nx, y, ny, &words);
    const int count = nx + ny;
    if (count < n) {
        // Too short to hold n words: into a block of its own.
        LongNum* z = pool_take(n + 2L);
        ln_from_words(words, count, x[0] + y[0], z, n);
        z[n + 1] = 0;
        pool_give(words);
        return z;
    }
    // The double in front of the words takes the exponent; the words move up
    // over their leading zeros, and what lies in front of them and past n
    // goes back to the pool.
    LongNum* z = words - 1;
    z[0] = x[0] + y[0];
    ln_strip(z, count);
    z[n + 1] = 0;
    z = pool_keep(z, n + 2L);
    return z;
}

double ln_mul(const LongNum* p, const LongNum* q, LongNum* out, int n)
{
    return ln_mul_cut(p, n, q, n, out, 2 * n);
}

#include "longarith/fmt.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "longarith/check.h"
#include "longarith/linear.h"
#include "longarith/kernels.h"
#include "longarith/pool.h"
#include "longarith/simd.h"

namespace {

// Spectra and products in flight: a few slots, each a block of the pool
// (pool.h) of the size its spectrum or product needs, taken when an operand
// is transformed and given back after its last use. The products of a run
// hold kBusySlots at once at most (a merge's four operands, the sum in one
// of theirs; a fold holds three); a product formed again takes two more.
constexpr int kBusySlots = 4;
static_assert(kBusySlots + 2 <= kFmtSlots, "a product formed again finds its two slots");
double* slot_block[kFmtSlots];   // null: the slot is free
long slot_size[kFmtSlots];       // doubles of its block
long slot_margin[kFmtSlots];     // doubles in front of its spectrum or words

// The spectrum (or the words) of slot s.
double* slot_at(int s) { return slot_block[s] + slot_margin[s]; }

// A spectrum of length m takes a block of a margin, its 2m doubles and one
// more: a product transformed back in its place ends where the spectrum
// ends, and what it needs in front of that (the top words of a wrapped
// product, and the double before its words that a LongNum takes for its
// exponent) and after it lies in the block too.
long spectrum_margin(int m) { return 2L * m / 32 + 8; }

// No slot is free: going on would overwrite a spectrum in use.
[[noreturn, gnu::cold, gnu::noinline]] void stop_no_free_slot()
{
    std::fprintf(stderr, "take_slot: all %d spectrum slots of the products are taken: operands hold more at once "
                 "than there are\n", kFmtSlots);
    std::abort();
}

// A free slot with a block of the given doubles, margin of them in front.
int take_slot(long doubles, long margin)
{
    for (int s = 0; s < kFmtSlots; ++s) {
        if (slot_block[s] == nullptr) {
            slot_block[s] = pool_take(doubles);
            slot_size[s] = doubles;
            slot_margin[s] = margin;
            return s;
        }
    }
    stop_no_free_slot();
}

// A free slot for a spectrum of length m.
int take_spectrum_slot(int m) { return take_slot(spectrum_margin(m) + 2L * m + 1, spectrum_margin(m)); }

void give_slot(int s)
{
    pool_give(slot_block[s]);
    slot_block[s] = nullptr;
}

// The operand's spectrum at length m, transformed unless it has it already.
const double* spectrum_of(FmtOperand* op, int m)
{
    if (op->slot >= 0 && op->m != m &&
        (slot_margin[op->slot] < spectrum_margin(m) || slot_size[op->slot] - slot_margin[op->slot] < 2L * m + 1))
        fmt_release(op);
    if (op->slot < 0) op->slot = take_spectrum_slot(m);
    if (op->m != m) {
        fft_forward(op->words, op->len, slot_at(op->slot), m);
        op->m = m;
    }
    return slot_at(op->slot);
}

bool same_operand(const FmtOperand* x, const FmtOperand* y)
{
    return x == y || (x->words == y->words && x->len == y->len);
}

// Where a product goes: words of the caller's, or, words null, a spectrum
// slot taken once the operands' spectra are spent (so that a product and its
// operands' spectra need a slot less), given back by the caller.
struct ProductOut {
    double* words;
    int slot;
};

double* words_of(ProductOut* out, int count)
{
    if (out->words == nullptr) {
        // A double in front of the words, for the exponent of a LongNum, and
        // one past them.
        out->slot = take_slot(count + 2L, 1);
        out->words = slot_at(out->slot);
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
// use, otherwise in a slot of its own (*own, given back by the caller, -1
// for none). Operands still to be read (c, d) keep their slots.
double* pointwise_product(FmtOperand* x, FmtOperand* y, int m, int* own, const FmtOperand* c, const FmtOperand* d)
{
    const double* sx = spectrum_of(x, m);
    const double* sy = same_operand(x, y) ? sx : spectrum_of(y, m);
    *own = x->last_use ? -1 : take_spectrum_slot(m);
    double* z = *own < 0 ? slot_at(x->slot) : slot_at(*own);
    fft_pointwise(sx, sy, z, m);
    spent(y, x, c, d);
    return z;
}

// The words of the longest of the operands (c and d may be null).
int longest_operand(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d)
{
    const int ab = std::max(a->len, b->len);
    return c == nullptr ? ab : std::max({ab, c->len, d->len});
}

// Whether fft_inverse may write a product in the place of its spectrum.
constexpr bool kInPlaceInverse = true;

// The schoolbook kernel writes whole groups of eight: the sums have room for
// them.
constexpr int kSumSlack = 8;

// Wrapped products. The transform lengths step by a fifth to a third, and a
// product a few words longer than twice a length would take the next one, a
// fifth to a third more work. It takes the shorter length instead when the
// words over it are few (fmt.h): the transform gives the product modulo
// x^(2m) + 1, its top coefficients c_(2m+k) subtracted from c_k, and those
// top coefficients, which come from the operands' top words alone, are
// formed apart, exactly (raw coefficients, not carried), added back to c_k
// and put in front.
constexpr int kWrapMost = 2 * kFftMaxLength / kFmtWrapShare;   // the most words over
constexpr int kTopLength = 1 << 14;   // the longest top product's length, fft_length(2 kWrapMost)
static_assert(2 * kTopLength >= 2 * kWrapMost, "the top products have a transform length");
alignas(64) double wrap_top[kWrapMost];                   // c_(count-1) .. c_(2m), most significant first
alignas(64) double top_sum[2 * kTopLength + kSumSlack];   // one top product's coefficients
alignas(64) double top_spectra[2][2 * kTopLength];

// The transform length of a product of count words whose longest operand
// has longest words, and in *wrap the words of it beyond twice that length.
int product_length(int count, int longest, int* wrap)
{
    const int m = fft_length(count);
    const int shorter = fft_length(count - count / kFmtWrapShare);
    *wrap = 0;
    if (shorter == m || longest > 2 * shorter) return m;
    *wrap = count - 2 * shorter;
    return shorter;
}

// Adds the coefficients of x y of index 2m and up to wrap_top, for a product
// of count words (count - 2m of them in wrap_top); they are sums of products
// of x's and y's top words. Returns the rounding error of forming them.
double add_top(const FmtOperand* x, const FmtOperand* y, int m, int count)
{
    const int t = x->len + y->len - 2 * m;   // the coefficients of index 2m and up, and one more
    if (t < 2) return 0;
    const int tx = imin2(t, x->len), ty = imin2(t, y->len);
    double err = 0;
    // The product of those top words, most significant first: top_sum[e] is
    // the coefficient of index x.len + y.len - 1 - e of x y.
    if (tx <= kFmtSchoolbookMax && ty <= kFmtSchoolbookMax) {
        words_fill(0, top_sum, tx + ty + kSumSlack);
        g_kernels->schoolbook_add(x->words, tx, y->words, ty, top_sum);
    } else {
        const int mt = fft_length(tx + ty);
        fft_forward(x->words, tx, top_spectra[0], mt);
        const bool square = x->words == y->words && tx == ty;
        if (!square) fft_forward(y->words, ty, top_spectra[1], mt);
        fft_pointwise(top_spectra[0], top_spectra[square ? 0 : 1], top_spectra[0], mt);
        err = fft_inverse(top_spectra[0], top_sum, tx + ty, mt);
    }
    const int shift = count - x->len - y->len;
    for (int e = 1; e < t; ++e) wrap_top[shift + e] += top_sum[e];
    return err;
}

// Puts the top coefficients in front of the 2m that the transform left at
// out + wrap, and adds them to the coefficients they were subtracted from.
// Returns the largest magnitude among them.
double unwrap(double* out, int count, int wrap)
{
    double big = 0;
    for (int i = 0; i < wrap; ++i) {
        out[i] = wrap_top[i];
        out[count - wrap + i] += wrap_top[i];
        big = dmax2(big, std::fabs(wrap_top[i]));
    }
    return big;
}

// The product a b (+ c d) by the transform, rounded and carried, unchecked.
// It is summed in the slot of an operand at its last use when there is one,
// otherwise in a slot of its own, taken and given back here. With lean, c d
// is transformed back on its own and added to a b's words: one inverse
// transform more, one spectrum less at a time.
double transform_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, ProductOut* out, int count,
                         bool lean)
{
    int wrap;
    const int m = product_length(count, longest_operand(a, b, c, d), &wrap);
    // The top coefficients of a wrapped product, from the operands' words,
    // which out may take the place of.
    double top_err = 0;
    if (wrap > 0) {
        words_fill(0, wrap_top, wrap);
        top_err = add_top(a, b, m, count);
        if (c != nullptr) top_err = dmax2(top_err, add_top(c, d, m, count));
    }
    // The pair summed first is the one with an operand at its last use, to
    // hold its sum; lean, it is one whose operands are both at their last
    // use, so that their slots are free again before the other pair's
    // spectra are formed (two spectra at a time instead of three).
    if (c != nullptr && !a->last_use && !b->last_use && (c->last_use || d->last_use)) {
        std::swap(a, c);
        std::swap(b, d);
    } else if (c != nullptr && lean && !(a->last_use && b->last_use) && c->last_use && d->last_use) {
        std::swap(a, c);
        std::swap(b, d);
    }
    if (b->last_use && !a->last_use) std::swap(a, b);
    if (c != nullptr && d->last_use && !c->last_use) std::swap(c, d);
    int own = -1;
    double* z = pointwise_product(a, b, m, &own, c, d);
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
            const double* sc = spectrum_of(c, m);
            fft_pointwise_add(sc, same_operand(c, d) ? sc : spectrum_of(d, m), z, m);
        }
        err = fft_inverse(z, words_of(out, count) + wrap, count - wrap, m, &largest);
        if (own >= 0) give_slot(own);
    } else {
        err = fft_inverse(z, words_of(out, count) + wrap, count - wrap, m, &largest);
        if (own >= 0) give_slot(own);
        spent(a, c, d, nullptr);
        z = pointwise_product(c, d, m, &own, nullptr, nullptr);
        double more;
        err = dmax2(err, fft_inverse_add(z, out->words + wrap, count - wrap, m, &more));
        largest += more;
        if (own >= 0) give_slot(own);
    }
    // The operands at their last use give their slots back (a's held the sum).
    for (FmtOperand* op : {a, b, c, d}) spent(op, nullptr, nullptr, nullptr);
    if (wrap > 0) largest += unwrap(out->words, count, wrap);
    ln_normalize_bounded(out->words, count, largest);
    return dmax2(err, top_err);
}

// Short products exactly, by the schoolbook method (the kernels'
// schoolbook_add): uncarried coefficients summed exactly, then carried.
static_assert(kFmtSchoolbookMax <= kSchoolbookMaxWords, "the kernel takes the schoolbook operands");

// out[0..count-1] = a b (+ c d) exactly and normalized, each product
// right-aligned in the count words; out[0] keeps the final carry.
double small_product(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d,
                     double* out, int count)
{
    double sum[2 * kFmtSchoolbookMax + kSumSlack];
    words_fill(0, sum, count + kSumSlack);
    g_kernels->schoolbook_add(a->words, a->len, b->words, b->len, sum + count - a->len - b->len);
    if (c != nullptr) g_kernels->schoolbook_add(c->words, c->len, d->words, d->len, sum + count - c->len - d->len);
    ln_normalize(sum, count);
    words_copy(sum, out, count);
    return 0;
}

// The exact route for a product that failed its check or came too close to
// a rounding mistake: the words of b (and d) are split into halves of about
// the square root of the radix, and each half's product is formed on its own;
// their coefficients are some 2^10 times smaller than the whole product's,
// which leaves the rounding far from any half. The partial products are
// carried and then combined exactly: a b = S (a b_hi) + a b_lo.
double redo_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, int count)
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
            err = dmax2(err, transform_product(x, &half, nullptr, nullptr, &part_out, count, false));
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

// Checks out[0..count-1], just formed with rounding error err, and forms it
// again by the exact route when check.h's policy asks for it. Returns the
// rounding error of the product finally in out, or kCheckFailed.
double check_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, int count,
                     bool small, double err)
{
    double expected = check_mulmod(a->residue, b->residue);
    if (c != nullptr) expected = check_addmod(expected, check_mulmod(c->residue, d->residue));
    if (check_keep(out, count, expected, err)) return err;
    err = small ? small_product(a, b, c, d, out, count) : redo_product(a, b, c, d, out, count);
    return check_again(out, count, expected, err);
}

}  // namespace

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

void fmt_operand(FmtOperand* op, const double* words, int len)
{
    fmt_operand_known(op, words, len, check_residue(words, len));
}

void fmt_release(FmtOperand* op)
{
    if (op->slot >= 0) give_slot(op->slot);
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
    if (longest_operand(a, b, c, d) <= kFmtSchoolbookMax) {
        double* words = words_of(out, count);
        const double err = small_product(a, b, c, d, words, count);
        if (later) {
            check_formed(words, count);
            return err;
        }
        return check_product(a, b, c, d, words, count, true, err);
    }
    const double err = transform_product(a, b, c, d, out, count, lean);
    if (!later) return check_product(a, b, c, d, out->words, count, false, err);
    check_formed(out->words, count);
    if (err < kCheckRedoError) return err;
    if (!apart) return kCheckFailed;
    ++g_check_counts.redone;
    return redo_product(a, b, c, d, out->words, count);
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
    slot_block[whole.slot] = nullptr;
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


double ln_mul_cut(const LongNum* x, int nx, const LongNum* y, int ny, LongNum* out, int n)
{
    assert(nx >= 1 && ny >= 1 && n >= 1);
    // The whole product goes to a spectrum slot, taken once the operands'
    // spectra are spent, and is cut from there.
    FmtOperand a, b;
    const bool square = x == y && nx == ny;
    fmt_operand(&a, x + 1, nx);
    fmt_last_use(&a);
    if (!square) {
        fmt_operand(&b, y + 1, ny);
        fmt_last_use(&b);
    }
    ProductOut whole{nullptr, -1};
    const double err = product(&a, square ? &a : &b, nullptr, nullptr, &whole, false, false);
    // The product's nx + ny words have the exponent x[0] + y[0].
    ln_from_words(whole.words, nx + ny, x[0] + y[0], out, n);
    give_slot(whole.slot);
    return err;
}

LongNum* ln_mul_cut_pooled(const LongNum* x, int nx, const LongNum* y, int ny, int n, double* err)
{
    assert(nx >= 1 && ny >= 1 && n >= 1);
    FmtOperand a, b;
    const bool square = x == y && nx == ny;
    fmt_operand(&a, x + 1, nx);
    fmt_last_use(&a);
    if (!square) {
        fmt_operand(&b, y + 1, ny);
        fmt_last_use(&b);
    }
    double* words;
    *err = fmt_mul_add_pooled(&a, square ? &a : &b, nullptr, nullptr, false, &words);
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

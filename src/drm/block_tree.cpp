#include "drm/block_tree.h"

#include <cassert>

#include "drm/leaf_groups.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/fmt.h"
#include "longarith/linear.h"

// Each run holds its integer right-aligned under leading zero words, and only
// its significant words enter the products, which are sized by them: exact
// schoolbook products for the short runs of the lower levels (checked with the
// whole block, see drm_block), transforms once each for the longer ones.
// A product operand over the significant words of the n-word run at v, of
// which run_words knows the count.
static void run_operand(FmtOperand* op, const double* v, int n, int words, double residue)
{
    fmt_operand_known(op, v + n - words, words, residue);
}

// Writes the significant words of the product of count words at product at
// the end of the 2n-word run at run, and returns their count; the words in
// front of them are left as they are (the runs are read by their
// significant words).
static int place_run(const double* product, int count, double* run, int n)
{
    assert(count <= drm_merge_level_itch(n));
    const int words = drm_significant_words(product, count);
    words_copy(product + count - words, run + 2 * n - words, words);
    return words;
}

static double merge_pair(int n, int i, int pos, bool with_p, bool careful)
{
    double* res_p = run_residue[0];
    double* res_q = run_residue[1];
    double* res_t = run_residue[2];
    int* len_p = run_words[0];
    int* len_q = run_words[1];
    int* len_t = run_words[2];
    const int r = pos + n;
    // The residues the merged runs must have; they become the runs' own.
    const double want_t = check_addmod(check_mulmod(res_p[2 * i], res_t[2 * i + 1]),
                                       check_mulmod(res_q[2 * i + 1], res_t[2 * i]));
    const double want_p = check_mulmod(res_p[2 * i], res_p[2 * i + 1]);
    const double want_q = check_mulmod(res_q[2 * i], res_q[2 * i + 1]);

    // Each product replaces two of its operands: T those of T, P those of P,
    // Q those of Q, none of which a later one reads. Careful, it goes to
    // scratch first, to be checked there against its operands while they are
    // still in place, and is copied; otherwise it is written in their place
    // at once (every operand is read before a product is written).
    FmtOperand pl, pr, ql, qr, tl, tr;
    run_operand(&pl, blk_p + pos, n, len_p[2 * i], res_p[2 * i]);
    run_operand(&pr, blk_p + r, n, len_p[2 * i + 1], res_p[2 * i + 1]);
    run_operand(&ql, blk_q + pos, n, len_q[2 * i], res_q[2 * i]);
    run_operand(&qr, blk_q + r, n, len_q[2 * i + 1], res_q[2 * i + 1]);
    run_operand(&tl, blk_t + pos, n, len_t[2 * i], res_t[2 * i]);
    run_operand(&tr, blk_t + r, n, len_t[2 * i + 1], res_t[2 * i + 1]);
    // Tr, Pr and Ql enter one product each: it is summed where their spectra
    // were, and their slots go with it. The others keep theirs until the end.
    fmt_last_use(&tr);
    fmt_last_use(&pr);
    fmt_last_use(&ql);
    const auto form = [&](FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* run, int* words) {
        const int count = fmt_product_words(a, b, c, d);
        if (careful) {
            const double e = fmt_mul_add(a, b, c, d, scratch);
            *words = place_run(scratch, count, run, n);
            return e;
        }
        double* const at = run + 2 * n - count;
        const double e = fmt_mul_add_verified_later(a, b, c, d, at);
        *words = drm_significant_words(at, count);
        return e;
    };
    int words_t = 0;
    const double e_t = form(&pl, &tr, &qr, &tl, blk_t + pos, &words_t);
    const double e_p = with_p ? form(&pl, &pr, nullptr, nullptr, blk_p + pos, &len_p[i]) : 0;
    const double e_q = form(&ql, &qr, nullptr, nullptr, blk_q + pos, &len_q[i]);
    len_t[i] = words_t;
    res_t[i] = want_t;
    res_p[i] = want_p;
    res_q[i] = want_q;
    return dmax3(e_t, e_p, e_q);
}

// A last run without a partner moves into the place of the merged run: its
// significant words, to the end of it.
static void move_run(int n, int i, int pos)
{
    double* arrays[] = {blk_p, blk_q, blk_t};
    for (int k = 0; k < 3; ++k) {
        double* a = arrays[k] + pos;
        const int words = run_words[k][2 * i];
        for (int j = n - 1; j >= n - words; --j) a[n + j] = a[j];
        run_residue[k][i] = run_residue[k][2 * i];
        run_words[k][i] = run_words[k][2 * i];
    }
}

double drm_merge_level(int n, int runs, bool with_p, bool careful)
{
    assert(drm_merge_level_itch(n) <= kScratchWords);
    double err = 0;
    for (int i = 0, pos = 1; 2 * i < runs; ++i, pos += 2 * n) {
        if (2 * i + 1 < runs) {
            err = dmax2(err, merge_pair(n, i, pos, with_p, careful));
        } else {
            move_run(n, i, pos);
        }
    }
    return err;
}

// The leaves (or the groups of four terms, which stand for the two levels
// above them, where the runs of the block have room for them) and the levels
// of the tree, leaving P, Q and T as integers in words 1..n of a run of n
// words, returned, and their residues, as the merges predicted them, in
// run_residue[][0]. Without P, its last product is not formed (P's words are
// then no integer of the block). Careful, every product is checked on its own.
static double drm_block_tree(int formula_index, int fmt_size, int terms, bool with_p, bool careful, int* run_words)
{
    int n = kLeafWords, runs = terms;
    if (fmt_size >= kGroupWords && drm_leaf_groups_fit(formula_index, terms)) {
        drm_leaf_groups(formula_index, terms);
        n = kGroupWords;
        runs = (terms + kGroupTerms - 1) / kGroupTerms;
    } else {
        drm_leaves(formula_index, terms);
    }
    double err = 0;
    for (; runs > 1; runs = (runs + 1) / 2, n *= 2)
        err = dmax2(err, drm_merge_level(n, runs, with_p || runs > 2, careful));
    *run_words = n;
    return err;
}

// The products of the merges are checked together here, by comparing the
// residues of P, Q and T with those predicted from the leaves: a wrong
// product anywhere in the tree makes them differ. (A product that came too
// close to a rounding mistake is formed again on the spot.) A block that
// fails is computed once more, each product then checked on its own and
// formed again where it fails, so that a fault that does not come back is
// mended; a second failure is reported as the rounding error kCheckFailed.
double drm_block(int formula_index, int fmt_size, int terms, bool with_p)
{
    const double k0 = drm_k;
    double err = 0;
    int n = 0;
    for (int attempt = 1;; ++attempt) {
        drm_k = k0;
        err = drm_block_tree(formula_index, fmt_size, terms, with_p, attempt == 2, &n);
#ifdef DRMPI_UNCHECKED
        break;
#endif
        // The integers are their significant words at the end of the n-word
        // runs (leading zeros add nothing to a residue).
        const auto holds = [&](const double* a, int k) {
            return check_residue(a + 1 + n - run_words[k][0], run_words[k][0]) == run_residue[k][0];
        };
        ++g_check_counts.checked;
        if (err != kCheckFailed && (!with_p || terms == 1 || holds(blk_p, 0)) && holds(blk_q, 1) && holds(blk_t, 2))
            break;
        if (attempt == 2) {
            err = kCheckFailed;
            break;
        }
        ++g_check_counts.redone;
    }
    // The integers become stripped LongNums of fmt_size words. The words in
    // front of an integer's significant words are whatever the merges left
    // there: they are cleared first.
    double* const arrays[] = {blk_p, blk_q, blk_t};
    for (int k = 0; k < 3; ++k) {
        double* const a = arrays[k];
        words_fill(0, a + 1, n - run_words[k][0]);
        ln_from_integer_words(a, n);
        words_fill(0, a + 1 + n, fmt_size - n);
    }
    return err;
}

#include "drm/block_tree.h"

#include <cassert>

#include "drm/leaf_groups.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/fmt.h"
#include "longarith/linear.h"
#include "longarith/pool.h"

// Each run holds its integer at the start of its room, and only its
// significant words enter the products, which are sized by them: exact
// schoolbook products for the short runs of the lower levels (checked with
// the whole block, see drm_block), transforms once each for the longer ones.
//
// A merged run takes the rooms of its two runs, and its integers fit there:
// P = Pl Pr and Q = Ql Qr have no more words than their factors together,
// and T = Pl Tr + Qr Tl no more than max(Pl + Tr, Qr + Tl), which the room
// of blk_t holds, as it holds the largest of each run's three integers
// (drm_append_run) and so the largest of the merged run's.

namespace {

// blk_p, blk_q or blk_t, by the index of run tables.
double* array_of(int k) { return k == 0 ? blk_p : k == 1 ? blk_q : blk_t; }

// A product operand over the integer of run i of array k.
void run_operand(FmtOperand* op, int k, int i)
{
    fmt_operand_known(op, array_of(k) + 1 + run_at[k][i], run_words[k][i], run_residue[k][i]);
}

// Lean, T's two products are transformed back one after the other, so that
// three spectra are held at a time instead of four (the last level of a
// block, the largest, at the cost of one inverse transform more).
double merge_pair(int i, bool with_p, bool careful, bool lean)
{
    double* res_p = run_residue[0];
    double* res_q = run_residue[1];
    double* res_t = run_residue[2];
    const int l = 2 * i, r = 2 * i + 1;
    // The residues the merged runs must have; they become the runs' own.
    const double want_t = check_addmod(check_mulmod(res_p[l], res_t[r]), check_mulmod(res_q[r], res_t[l]));
    const double want_p = check_mulmod(res_p[l], res_p[r]);
    const double want_q = check_mulmod(res_q[l], res_q[r]);

    // Each product replaces two of its operands: T those of T, P those of P,
    // Q those of Q, none of which a later one reads. Careful, it goes to a
    // block of the pool first, to be checked there against its operands
    // while they are still in place, and is copied; otherwise it is written
    // in their place at once (every operand is read before a product is
    // written), but for a lean one, which goes by the pool too.
    FmtOperand pl, pr, ql, qr, tl, tr;
    run_operand(&pl, 0, l);
    run_operand(&pr, 0, r);
    run_operand(&ql, 1, l);
    run_operand(&qr, 1, r);
    run_operand(&tl, 2, l);
    run_operand(&tr, 2, r);
    // Tr, Tl, Pr and Ql enter one product each: it is summed where their
    // spectra were, and their slots go with it. The others keep theirs until
    // the end.
    fmt_last_use(&tr);
    fmt_last_use(&tl);
    fmt_last_use(&pr);
    fmt_last_use(&ql);
    int start[3];
    [[maybe_unused]] int end[3];
    for (int k = 0; k < 3; ++k) {
        start[k] = run_start[k][l];
        end[k] = run_start[k][r + 1];
    }
    int at[3] = {start[0], start[1], start[2]}, words[3] = {run_words[0][l], 0, 0};
    const auto form = [&](FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, int k) {
        const int count = fmt_product_words(a, b, c, d);
        assert(count <= end[k] - start[k]);
        double* const room = array_of(k) + 1 + start[k];
        if (careful || lean) {
            // In a block of the pool, checked there when careful, then
            // copied. (Lean, the second pair's spectra are formed after the
            // first pair's product is written: it cannot go to the room of
            // operands still to be read.)
            double* product;
            const double e = fmt_mul_add_pooled(a, b, c, d, lean, &product, careful);
            words[k] = drm_significant_words(product, count);
            words_copy(product + count - words[k], room, words[k]);
            pool_give(product);
            return e;
        }
        const double e = fmt_mul_add_verified_later(a, b, c, d, room, lean);
        words[k] = drm_significant_words(room, count);
        at[k] = start[k] + count - words[k];
        return e;
    };
    const double e_t = form(&pl, &tr, &qr, &tl, 2);
    const double e_p = with_p ? form(&pl, &pr, nullptr, nullptr, 0) : 0;
    const double e_q = form(&ql, &qr, nullptr, nullptr, 1);
    for (int k = 0; k < 3; ++k) {
        run_start[k][i] = start[k];
        run_at[k][i] = at[k];
        run_words[k][i] = words[k];
    }
    res_t[i] = want_t;
    res_p[i] = want_p;
    res_q[i] = want_q;
    return dmax3(e_t, e_p, e_q);
}

}  // namespace

double drm_merge_level([[maybe_unused]] int n, int runs, bool with_p, bool careful)
{
    // The end of the last run's room: the end of the last merged run's.
    int end[3];
    for (int k = 0; k < 3; ++k) end[k] = run_start[k][runs];
    double err = 0;
    for (int i = 0; 2 * i < runs; ++i) {
        if (2 * i + 1 < runs) {
            err = dmax2(err, merge_pair(i, with_p, careful, runs == 2));
        } else {
            // A last run without a partner stays where it is.
            for (int k = 0; k < 3; ++k) {
                run_start[k][i] = run_start[k][2 * i];
                run_at[k][i] = run_at[k][2 * i];
                run_words[k][i] = run_words[k][2 * i];
                run_residue[k][i] = run_residue[k][2 * i];
            }
        }
    }
    for (int k = 0; k < 3; ++k) run_start[k][(runs + 1) / 2] = end[k];
    return err;
}

// The leaves (or the groups of four terms, which stand for the two levels
// above them, where the runs of the block have room for them) and the levels
// of the tree, leaving P, Q and T in run 0 with their residues, as the
// merges predicted them. Without P, its last product is not formed (P's
// words are then no integer of the block). Careful, every product is checked
// on its own.
static double drm_block_tree(int formula_index, int fmt_size, int terms, bool with_p, bool careful)
{
    int n = kLeafWords, runs = terms;
    if (fmt_size >= kGroupWords && drm_leaf_groups_fit(formula_index, terms)) {
        drm_leaf_groups(formula_index, terms);
        n = kGroupWords;
        runs = (terms + kGroupTerms - 1) / kGroupTerms;
    } else {
        drm_leaves(formula_index, terms);
    }
    // What the leaves take is all the tree takes: the rest of the arrays goes
    // back to the pool.
    pool_keep(blk_p, 1L + run_start[0][runs]);
    pool_keep(blk_q, 1L + run_start[1][runs]);
    pool_keep(blk_t, 1L + run_start[2][runs]);
    double err = 0;
    for (; runs > 1; runs = (runs + 1) / 2, n *= 2)
        err = dmax2(err, drm_merge_level(n, runs, with_p || runs > 2, careful));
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
    long rooms[3];
    drm_leaf_rooms(formula_index, terms, rooms);
    drm_block_storage(rooms);
    double* const arrays[] = {blk_p, blk_q, blk_t};
    for (int attempt = 1;; ++attempt) {
        drm_k = k0;
        err = drm_block_tree(formula_index, fmt_size, terms, with_p, attempt == 2);
#ifdef DRMPI_UNCHECKED
        break;
#endif
        const auto holds = [&](int k) {
            return check_residue(arrays[k] + 1 + run_at[k][0], run_words[k][0]) == run_residue[k][0];
        };
        ++g_check_counts.checked;
        if (err != kCheckFailed && (!with_p || terms == 1 || holds(0)) && holds(1) && holds(2)) break;
        if (attempt == 2) {
            err = kCheckFailed;
            break;
        }
        ++g_check_counts.redone;
    }
    // Stripped LongNums: the integers start at word 1 (behind the zero words
    // a product may have put in front of them), and their exponents are their
    // words.
    for (int k = 0; k < 3; ++k) ln_from_integer_words(arrays[k], run_at[k][0] + run_words[k][0]);
    return err;
}

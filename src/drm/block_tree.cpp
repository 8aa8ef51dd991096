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

// A product operand over the integer of run i of array k.
void run_operand(FmtOperand* op, const DrmRuns& arrays, int k, int i)
{
    fmt_operand_known(op, arrays.array[k] + 1 + arrays.at[k][i], arrays.words[k][i], arrays.residue[k][i]);
}

// Lean, T's two products are transformed back one after the other, so that
// three spectra are held at a time instead of four (the last level of a
// block, the largest, at the cost of one inverse transform more).
double merge_pair(const DrmRuns& arrays, int i, bool with_p, bool careful, bool lean)
{
    double* res_p = arrays.residue[0];
    double* res_q = arrays.residue[1];
    double* res_t = arrays.residue[2];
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
    run_operand(&pl, arrays, 0, l);
    run_operand(&pr, arrays, 0, r);
    run_operand(&ql, arrays, 1, l);
    run_operand(&qr, arrays, 1, r);
    run_operand(&tl, arrays, 2, l);
    run_operand(&tr, arrays, 2, r);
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
        start[k] = arrays.start[k][l];
        end[k] = arrays.start[k][r + 1];
    }
    int at[3] = {start[0], start[1], start[2]}, words[3] = {arrays.words[0][l], 0, 0};
    const auto form = [&](FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, int k) {
        const int count = fmt_product_words(a, b, c, d);
        assert(count <= end[k] - start[k]);
        double* const room = arrays.array[k] + 1 + start[k];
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
        arrays.start[k][i] = start[k];
        arrays.at[k][i] = at[k];
        arrays.words[k][i] = words[k];
    }
    res_t[i] = want_t;
    res_p[i] = want_p;
    res_q[i] = want_q;
    return dmax3(e_t, e_p, e_q);
}

}  // namespace

double drm_merge_runs(const DrmRuns& arrays, int runs, bool with_p, bool careful)
{
    // The end of the last run's room: the end of the last merged run's.
    int end[3];
    for (int k = 0; k < 3; ++k) end[k] = arrays.start[k][runs];
    double err = 0;
    for (int i = 0; 2 * i < runs; ++i) {
        if (2 * i + 1 < runs) {
            err = dmax2(err, merge_pair(arrays, i, with_p, careful, runs == 2));
        } else {
            // A last run without a partner stays where it is.
            for (int k = 0; k < 3; ++k) {
                arrays.start[k][i] = arrays.start[k][2 * i];
                arrays.at[k][i] = arrays.at[k][2 * i];
                arrays.words[k][i] = arrays.words[k][2 * i];
                arrays.residue[k][i] = arrays.residue[k][2 * i];
            }
        }
    }
    for (int k = 0; k < 3; ++k) arrays.start[k][(runs + 1) / 2] = end[k];
    return err;
}

double drm_merge_level([[maybe_unused]] int n, int runs, bool with_p, bool careful)
{
    return drm_merge_runs(drm_block_runs(), runs, with_p, careful);
}

// Whether the block's terms are grouped (leaf_groups.h) rather than made
// leaves one by one.
static bool groups_used(int formula_index, int fmt_size, double k0, int terms)
{
    return fmt_size >= kGroupWords && drm_leaf_groups_fit(formula_index, k0, terms);
}

// The leaves (or the groups of four terms, which stand for the two levels
// above them, where the runs of the block have room for them) of the terms
// from k0 on and the levels of the tree, leaving P, Q and T in run 0
// with their residues, as the merges predicted them. Without P, its last
// product is not formed (P's words are then no integer of the block).
// Careful, every product is checked on its own.
static double drm_block_tree(const DrmRuns& arrays, int formula_index, int fmt_size, double k0, int terms, bool with_p,
                             bool careful)
{
    int runs = terms;
    if (groups_used(formula_index, fmt_size, k0, terms)) {
        drm_leaf_groups(arrays, formula_index, k0, terms);
        runs = (terms + kGroupTerms - 1) / kGroupTerms;
    } else {
        drm_make_leaves(arrays, formula_index, k0, terms);
    }
    // What the leaves take is all the tree takes: the rest of the arrays goes
    // back to the pool.
    for (int k = 0; k < 3; ++k) pool_keep(arrays.array[k], 1L + arrays.start[k][runs]);
    double err = 0;
    for (; runs > 1; runs = (runs + 1) / 2) err = dmax2(err, drm_merge_runs(arrays, runs, with_p || runs > 2, careful));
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
    long rooms[3];
    drm_leaf_rooms(formula_index, k0, terms, rooms);
    const bool grouped = groups_used(formula_index, fmt_size, k0, terms);
    if (grouped) drm_leaf_group_rooms(formula_index, k0, terms, rooms);
    drm_block_storage(rooms, grouped ? (terms + kGroupTerms - 1) / kGroupTerms : terms);
    const DrmRuns arrays = drm_block_runs();
    double err = 0;
    for (int attempt = 1;; ++attempt) {
        err = drm_block_tree(arrays, formula_index, fmt_size, k0, terms, with_p, attempt == 2);
#ifdef DRMPI_UNCHECKED
        break;
#endif
        const auto holds = [&](int k) {
            return check_residue(arrays.array[k] + 1 + arrays.at[k][0], arrays.words[k][0]) == arrays.residue[k][0];
        };
        ++g_check_counts.checked;
        if (err != kCheckFailed && (!with_p || terms == 1 || holds(0)) && holds(1) && holds(2)) break;
        if (attempt == 2) {
            err = kCheckFailed;
            break;
        }
        ++g_check_counts.redone;
    }
    drm_k = k0 + terms;
    // Stripped LongNums: the integers start at word 1 (behind the zero words
    // a product may have put in front of them), and their exponents are their
    // words.
    for (int k = 0; k < 3; ++k) {
        ln_from_integer_words(arrays.array[k], arrays.at[k][0] + arrays.words[k][0]);
        blk_residue[k] = arrays.residue[k][0];
    }
    drm_block_tables_give();
    return err;
}

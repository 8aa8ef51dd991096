#include "drm/driver.h"

#include <cassert>
#include <cmath>

#include "console/clock.h"
#include "console/dialogue.h"
#include "console/outfile.h"
#include "console/report.h"
#include "drm/block_tree.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/dd.h"
#include "longarith/fmt.h"
#include "longarith/linear.h"
#include "longarith/newton.h"

DrmStageTimes g_stage_times;

int drm_step_count(int ne, int d, int b, double convergence, int fmt_size)
{
    return static_cast<int>(((d * 8.0) * ne) * (dd_log(static_cast<double>(b)) / dd_log(convergence)) /
                                fmt_size +
                            1.0);
}

// Words of precision of the run: the ne printed words, the integer part and
// guard words, within the FMT size.
static int drm_precision(int ne, int fmt_size) { return imin2(ne + 8, fmt_size); }

// Terms the run sums: enough for p words of the radix at the series'
// convergence, and a few more, but not past the terms that the steps can take.
static int drm_term_count(int p, double convergence, int steps, int block_terms)
{
    const double needed = p * dd_log(g_radix) / dd_log(convergence);
    const long terms = static_cast<long>(std::ceil(needed)) + 4;
    const long most = static_cast<long>(steps) * block_terms;
    return static_cast<int>(terms < most ? terms : most);
}

// The words of precision that folding the block of the given step needs.
// The tail after it is scaled by the ratio P / Q of all the blocks before it
// in the series, each term's factor p(k) / q(k) below 1 / convergence (every
// factor of p is at most its leading term), so that it lies that many words
// below Pi's first: its words past p less those are lost in the sum. Three
// words more cover the terms' growing factor B k + A and the products' last
// words.
static int drm_fold_precision(int p, int steps, int step, int block_terms, double convergence)
{
    const double below = static_cast<double>(steps - step) * block_terms * dd_log(convergence) / dd_log(g_radix);
    const double words = p - std::floor(below) + 3;
    return words >= p ? p : words <= 8 ? imin2(p, 8) : static_cast<int>(words);
}

// The running tail is kept as the fraction N / D: N in tail, D in acc_sum,
// p words each. A block with P, Q and T folds into it as
// (T + P N / D) / Q = (T D + P N) / (Q D), so that no step divides.

// The significant words of an integer held as a stripped LongNum: its exponent.
static int integer_words(const LongNum* z) { return static_cast<int>(z[0]); }

// Folds the block of FMT size n in blk_p, blk_q and blk_t into N / D, both
// of p words (the words past them up to whole, zero); its products go
// through drm_fold_itch(n, p) words of scratch.
static double drm_fold([[maybe_unused]] int n, int p, int whole, bool first)
{
    LongNum* N = tail;
    LongNum* D = acc_sum;
    if (first) {
        // The last block alone: N / D = T / Q.
        ln_from_words(blk_t + 1, integer_words(blk_t), blk_t[0], N, p);
        ln_from_words(blk_q + 1, integer_words(blk_q), blk_q[0], D, p);
        words_fill(0, N + p + 1, whole - p);
        words_fill(0, D + p + 1, whole - p);
        return 0;
    }
    // D's words past the precision of the fold before are zero: they enter
    // no product. P N must be added at the scale of T D: as integers, T D has
    // the units weight R^(eD - d_words), and so has P times N's first
    // d_words - s words, where s is how far N lies below D. Words of N below
    // that are past the precision.
    int d_words = p;
    while (d_words > 1 && D[d_words] == 0) --d_words;
    const int s = static_cast<int>(D[0] - N[0]);
    const int n_words = d_words - s;
    FmtOperand t_op, d_op, p_op, n_op, q_op;
    fmt_operand_known(&t_op, blk_t + 1, integer_words(blk_t), run_residue[2][0]);
    fmt_operand_known(&p_op, blk_p + 1, integer_words(blk_p), run_residue[0][0]);
    fmt_operand_known(&q_op, blk_q + 1, integer_words(blk_q), run_residue[1][0]);
    fmt_operand(&d_op, D + 1, d_words);
    // Every operand but D enters one product. T D and P N are transformed
    // back one after the other, so that only three spectra (D's, then P's
    // and N's) are held at a time: these are the run's longest products.
    fmt_last_use(&t_op);
    fmt_last_use(&q_op);
    fmt_last_use(&p_op);
    // With no word of N at that scale, the sum is T D alone.
    FmtOperand* pn = n_words >= 1 ? &p_op : nullptr;
    FmtOperand* nn = n_words >= 1 ? &n_op : nullptr;
    if (nn != nullptr) {
        fmt_operand(nn, N + 1, n_words);
        fmt_last_use(nn);
    }
    int count = fmt_product_words(&t_op, &d_op, pn, nn);
    assert(count <= drm_fold_itch(n, p));
    double err = fmt_mul_add_lean(&t_op, &d_op, pn, nn, scratch);
    ln_from_words(scratch, count, count + D[0] - d_words, N, p);
    count = fmt_product_words(&q_op, &d_op, nullptr, nullptr);
    assert(count <= drm_fold_itch(n, p));
    fmt_last_use(&d_op);
    err = dmax2(err, fmt_mul(&q_op, &d_op, scratch));
    ln_from_words(scratch, count, count + D[0] - d_words, D, p);
    return err;
}

// tail = Pi = c0 c1 sqrt(c2) / (c3 (c4 + c5 N / D))
//           = sqrt(c2) (c0 c1 D) / (c3 (c4 D + c5 N)), over p words: the
// quotient first, then its multiple by the root, which costs less than the
// root alone and a product of two p-word numbers.
static double drm_closing_formula(const ClosingConstants& c, int p)
{
    LongNum* N = tail;
    LongNum* D = acc_sum;
    ln_mul_int(D, c.const_term, blk_p, p);
    ln_mul_int(N, c.tail_factor, blk_t, p);
    ln_addsub(blk_p, blk_t, blk_q, p, +1);
    ln_mul_int(blk_q, c.den_factor, blk_t, p);   // the denominator, in blk_t
    ln_mul_int(D, c.num_factor, blk_p, p);
    ln_mul_int(blk_p, c.sqrt_mul, blk_q, p);     // the numerator, in blk_q
    if (c.sqrt_arg == 1) return ln_divide_spending(blk_q, blk_t, tail, p, scratch);
    const double err = ln_divide_spending(blk_q, blk_t, blk_p, p, scratch);
    return dmax2(err, ln_mul_sqrt_int(c.sqrt_arg, blk_p, tail, p, scratch));
}

// A product stayed wrong after it was formed again: nothing computed from it
// can be trusted, so the run stops and its file goes.
static int drm_stop_on_failed_check(FILE* con)
{
    g_check_failed = true;
    out_file_discard();
    fprintf(con, " ** Error Stop ** Product check failed \n");
    fflush(con);
    return 1;
}

// Times the stages for the benchmark: each lap adds the time since the last
// one to a stage of g_stage_times.
struct Stopwatch {
    double mark;
};

static void lap(Stopwatch* watch, double* stage)
{
    const double now = clock_seconds();
    *stage += now - watch->mark;
    watch->mark = now;
}

int drm_run(FILE* in, FILE* con, FILE* hints)
{
    RunParams rp;
    const int status = run_dialogue(kRamanujanRow, ND, in, con, hints, &rp);
    if (status != 0) return status;

    const int n = rp.fmt_size;
    const SeriesFormula& formula = kSeriesFormulas[rp.formula_index];
    const int steps = drm_step_count(rp.element_count, rp.digits_per_element, rp.base, formula.convergence, n);
    out_line(con, "  DRM Steps= %d,  FMT Size= %d \n", steps, n);
    drm_storage_prepare(n);
    fmt_prepare(2 * n);

    // The blocks from the last to the first, each folded into the tail:
    // N / D = (T D + P N) / (Q D). The series needs p words and this many
    // terms, shared evenly by the steps.
    const int p = drm_precision(rp.element_count, n);
    const int block_terms = (drm_term_count(p, formula.convergence, steps, n / 8) + steps - 1) / steps;
    const long t0 = clock_ms();
    g_stage_times = DrmStageTimes{};
    Stopwatch watch{clock_seconds()};
    double err = 0;
    for (int i = 1; i <= steps; ++i) {
        const long step_start = clock_ms();
        drm_k = static_cast<double>(steps - i) * block_terms + 1;
        // The block folded first (the last one) needs no P.
        err = dmax2(err, drm_block(rp.formula_index, n, block_terms, i > 1));
        lap(&watch, &g_stage_times.block_trees);
        if (err != kCheckFailed) {
            const int fold_words = drm_fold_precision(p, steps, i, block_terms, formula.convergence);
            err = dmax2(err, drm_fold(n, fold_words, p, i == 1));
        }
        lap(&watch, &g_stage_times.folds);
        if (err == kCheckFailed) return drm_stop_on_failed_check(con);
        fprintf(con, "  DRM Step=%3d,  Time=%8.2f (s)\n", i, (clock_ms() - step_start) / 1000.0);
        fflush(con);
    }
    err = dmax2(err, drm_closing_formula(kClosingConstants[rp.formula_index], p));
    lap(&watch, &g_stage_times.closing);
    if (err == kCheckFailed) return drm_stop_on_failed_check(con);

    // The file takes the place of the earlier one only when all of it is written.
    bool written =
        report_result(tail, rp.element_count, rp.digits_per_element, rp.base, rp.digit_offset, t0, err, con);
    if (written) {
        written = out_file_commit();
    } else {
        out_file_discard();
    }
    lap(&watch, &g_stage_times.report);
    if (!written) {
        out_file_stop_line(con, "write");
        return 1;
    }
    // The file is complete, but a console that could not be written (closed,
    // reader gone, disk full) has lost lines: no success then. There is no
    // console left to say so on.
    if (fflush(con) != 0 || ferror(con)) return 1;
    return 0;
}

#include "drm/driver.h"

#include <cassert>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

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
#include "longarith/pool.h"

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

// The product at words, in a block of the pool (fmt_mul_add_pooled), made a
// LongNum of its leading p words: the double in front of its words takes the
// exponent, given that the product's count words have the units weight
// R^units; its words move up over a leading zero word, and what lies in
// front of it and past p words goes back to the pool.
static LongNum* product_to_longnum(double* words, int count, double units, int p)
{
    LongNum* z = words - 1;
    z[0] = units + count;
    ln_strip(z, count);
    z = pool_keep(z, (count > p ? p : count) + 2L);
    return z;
}

// Folds the block in blk_p, blk_q and blk_t into N / D, both of p words; N
// and D become new blocks of the pool, and the old ones go back, as do the
// block's arrays. N and D hold d_words words, the precision of the fold
// before.
//
// The three products are formed one after the other, each checked on its
// own, and an operand goes back to the pool as soon as the products that
// read it are checked: Q D first, which becomes the new D; then T D, which
// becomes the new N; then P N, added to it. So only D's spectrum, one
// product and the numbers not yet spent are held at a time.
// Moves the numbers the run holds (the tail, the block's arrays) down in the
// pool, the lowest first, so that the room above them is one piece for the
// products to come.
static void settle_numbers()
{
    double** numbers[] = {&tail, &acc_sum, &blk_p, &blk_q, &blk_t};
    std::sort(std::begin(numbers), std::end(numbers), [](double** a, double** b) {
        return std::less<const double*>()(*a, *b);
    });
    for (double** number : numbers)
        if (*number != nullptr) *number = pool_settle(*number);
}

static double drm_fold(int p, int d_words, bool first)
{
    settle_numbers();
    LongNum* N = tail;
    LongNum* D = acc_sum;
    if (first) {
        // The last block alone: N / D = T / Q, in blocks of their own.
        tail = pool_take(p + 2);
        acc_sum = pool_take(p + 2);
        ln_from_words(blk_t + 1, integer_words(blk_t), blk_t[0], tail, p);
        ln_from_words(blk_q + 1, integer_words(blk_q), blk_q[0], acc_sum, p);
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
        FmtOperand q_op;
        fmt_operand_known(&q_op, blk_q + 1, integer_words(blk_q), run_residue[1][0]);
        fmt_last_use(&q_op);
        const int count = fmt_product_words(&q_op, &d_op, nullptr, nullptr);
        err = fmt_mul_add_pooled(&q_op, &d_op, nullptr, nullptr, false, &words);
        acc_sum = product_to_longnum(words, count, units, p);
    }
    pool_give(blk_q);
    blk_q = nullptr;
    acc_sum = pool_settle(acc_sum);
    LongNum* sum;
    int sum_words;
    {
        FmtOperand t_op;
        fmt_operand_known(&t_op, blk_t + 1, integer_words(blk_t), run_residue[2][0]);
        fmt_last_use(&t_op);
        fmt_last_use(&d_op);
        sum_words = fmt_product_words(&t_op, &d_op, nullptr, nullptr);
        err = dmax2(err, fmt_mul_add_pooled(&t_op, &d_op, nullptr, nullptr, false, &words));
        sum = words - 1;
        sum[0] = units + sum_words;
    }
    pool_give(blk_t);
    blk_t = nullptr;
    pool_give(D);
    // With no word of N at that scale, the sum is T D alone.
    if (n_words >= 1) {
        FmtOperand p_op, n_op;
        fmt_operand_known(&p_op, blk_p + 1, integer_words(blk_p), run_residue[0][0]);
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
    pool_give(blk_p);
    blk_p = nullptr;
    pool_give(N);
    // The sum of sum_words words, stripped by ln_addsub, cut to p words. N
    // and D stay until the next fold: down with them, out of the way of the
    // spectra to come.
    sum = pool_keep(sum, (sum_words > p ? p : sum_words) + 2L);
    acc_sum = pool_settle(acc_sum);
    tail = pool_settle(sum);
    return err;
}

// tail = Pi = c0 c1 sqrt(c2) / (c3 (c4 + c5 N / D))
//           = sqrt(c2) (c0 c1 D) / (c3 (c4 D + c5 N)), over p words: the
// quotient first, then its multiple by the root, which costs less than the
// root alone and a product of two p-word numbers. The numerator and the
// denominator take blocks of their own, and N and D go back as soon as they
// are spent, before the long products of the quotient; Pi comes in a block
// of its own, which becomes tail.
static double drm_closing_formula(const ClosingConstants& c, int p)
{
    settle_numbers();
    LongNum* const work = pool_take(p + 2);
    LongNum* const num = pool_take(p + 2);
    ln_mul_int(acc_sum, c.num_factor, work, p);
    ln_mul_int(work, c.sqrt_mul, num, p);      // the numerator
    ln_mul_int(acc_sum, c.const_term, work, p);
    pool_give(acc_sum);
    acc_sum = nullptr;
    LongNum* den = pool_take(p + 2);
    ln_mul_int(tail, c.tail_factor, den, p);
    pool_give(tail);
    tail = nullptr;
    // c4 D + c5 N in the place of the higher of the two.
    LongNum* sum = work;
    LongNum* other = den;
    if (other[0] > sum[0]) std::swap(sum, other);
    ln_addsub(sum, other, sum, p, +1);
    ln_mul_int(sum, c.den_factor, other, p);   // the denominator
    pool_give(sum);
    den = other;
    double err;
    if (c.sqrt_arg == 1) {
        tail = pool_take(p + 2);
        err = ln_divide_spending(num, den, tail, p);
        pool_give(den);
        pool_give(num);
        return err;
    }
    LongNum* const quotient = pool_take(p + 2);
    err = ln_divide_spending(num, den, quotient, p);
    pool_give(den);
    pool_give(num);
    tail = pool_take(p + 2);
    err = dmax2(err, ln_mul_sqrt_int(c.sqrt_arg, quotient, tail, p));
    pool_give(quotient);
    return err;
}

// The run's storage, given back however the run ends.
struct RunStorage {
    ~RunStorage()
    {
        drm_block_storage_give();
        pool_give(tail);
        pool_give(acc_sum);
        tail = acc_sum = nullptr;
    }
};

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
    fmt_prepare(2 * n);

    // The blocks from the last to the first, each folded into the tail:
    // N / D = (T D + P N) / (Q D). The series needs p words and this many
    // terms, shared evenly by the steps.
    const int p = drm_precision(rp.element_count, n);
    const int block_terms = (drm_term_count(p, formula.convergence, steps, n / 8) + steps - 1) / steps;
    const RunStorage storage;
    const long t0 = clock_ms();
    g_stage_times = DrmStageTimes{};
    Stopwatch watch{clock_seconds()};
    double err = 0;
    int tail_words = 0;   // the words of N and D, the precision of the last fold
    for (int i = 1; i <= steps; ++i) {
        const long step_start = clock_ms();
        drm_k = static_cast<double>(steps - i) * block_terms + 1;
        // The block folded first (the last one) needs no P.
        err = dmax2(err, drm_block(rp.formula_index, n, block_terms, i > 1));
        lap(&watch, &g_stage_times.block_trees);
        if (err != kCheckFailed) {
            const int fold_words = drm_fold_precision(p, steps, i, block_terms, formula.convergence);
            err = dmax2(err, drm_fold(fold_words, tail_words, i == 1));
            tail_words = fold_words;
        }
        drm_block_storage_give();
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

#include "drm/driver.h"

#include <cmath>

#include "console/clock.h"
#include "console/dialogue.h"
#include "console/outfile.h"
#include "console/report.h"
#include "drm/block_tree.h"
#include "drm/fold.h"
#include "drm/series.h"
#include "drm/storage.h"
#include "longarith/check.h"
#include "longarith/dd.h"
#include "longarith/fmt.h"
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

// The run's numbers as the fold and the closing formula take them, from
// the globals that hold them; and back into those once a step has given
// some back and made others.
static DrmNumbers held_numbers()
{
    return {blk_p, blk_q, blk_t, {blk_residue[0], blk_residue[1], blk_residue[2]}, tail, acc_sum};
}

static void hold(const DrmNumbers& x)
{
    blk_p = x.p;
    blk_q = x.q;
    blk_t = x.t;
    tail = x.n;
    acc_sum = x.d;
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
            DrmNumbers x = held_numbers();
            err = dmax2(err, drm_fold(&x, fold_words, tail_words, i == 1));
            hold(x);
            tail_words = fold_words;
        }
        drm_block_storage_give();
        lap(&watch, &g_stage_times.folds);
        if (err == kCheckFailed) return drm_stop_on_failed_check(con);
        fprintf(con, "  DRM Step=%3d,  Time=%8.2f (s)\n", i, (clock_ms() - step_start) / 1000.0);
        fflush(con);
    }
    DrmNumbers x = held_numbers();
    err = dmax2(err, drm_closing_formula(&x, kClosingConstants[rp.formula_index], p));
    hold(x);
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

/*
 * Carries out the residue checks: each checking entry first passes the product to
 * check_fault_point, then compares its residue with the expected one; residues and their products
 * go through this CPU's kernels.
 */
#include "longarith/check.h"

#include "longarith/kernels.h"
#include "longarith/longnum.h"
#include "longarith/modp.h"

static_assert(kCheckPrime == modp::kP, "the residues are taken modulo the check prime");

CheckCounts g_check_counts;
bool g_check_failed = false;

double check_mulmod(double a, double b) { return g_kernels->mulmod(a, b); }

void check_formed(double* product, int count) { check_fault_point(product, count); }

bool check_keep(double* product, int count, double expected, double err)
{
    check_fault_point(product, count);
#ifdef DRMPI_UNCHECKED
    (void)expected, (void)err;
    return true;
#endif
    ++g_check_counts.checked;
    // The error test runs first, so a product whose error is too large is redone without its
    // residue being computed.
    if (err < kCheckRedoError && check_residue(product, count) == expected) return true;
    ++g_check_counts.redone;
    return false;
}

double check_again(double* product, int count, double expected, double err)
{
    check_fault_point(product, count);
    return check_residue(product, count) == expected ? err : kCheckFailed;
}

double check_addmod(double a, double b) { return modp::into_range(a + b); }

double check_residue(const double* v, int n) { return g_kernels->residue(v, n, g_radix); }

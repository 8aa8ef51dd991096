// The vector kernels of the long arithmetic, compiled once per target (the
// sources in kernels/) and picked when the program starts by what the CPU
// can run: AVX-512, AVX2 with FMA, or the baseline of the architecture. All
// variants give the same bits: each lane of their vectors goes through the
// same operations (see simd.h), so a variant changes the speed only.
//
// The sources in kernels/ see only simd.h, the declarations here and in
// fft_tables.h, and their own headers in kernels/, whose functions live in
// the target's namespace: an inline function of another header, compiled
// there for a wider target, could end up called on a CPU that lacks it.
#pragma once

struct FftTables;

constexpr int kSchoolbookMaxWords = 96;   // the longest operand of schoolbook_add

struct Kernels {
    const char* name;   // "avx512", "avx2", "baseline"

    // The transforms of fft.h over tables that are ready for length m.
    void (*fft_forward)(const FftTables& tables, const double* a, int len, double* spectrum, int m);
    double (*fft_inverse)(const FftTables& tables, double* spectrum, double* out, int count, int m, bool add,
                          double* largest);
    void (*fft_pointwise)(const double* x, const double* y, double* z, int m);
    void (*fft_pointwise_add)(const double* x, const double* y, double* z, int m);

    // ln_normalize of longnum.h in the radix R, balanced (mode < 0) or
    // non-negative; largest bounds |v[4..n-1]| when the caller knows a bound
    // (ln_normalize_bounded), and is negative otherwise.
    void (*normalize)(double* v, int n, double R, int mode, double largest);

    // check_residue and check_mulmod of check.h, the residue in the radix R.
    double (*residue)(const double* v, int n, double R);
    double (*mulmod)(double a, double b);

    // sum[m] += sum over i of a[i] b[m - 1 - i] for m = 0..la + lb - 1, a and
    // b of at most kSchoolbookMaxWords words: the uncarried coefficients of
    // their product, exact, most significant first, sum[0] taking none. The
    // lanes up to the next multiple of eight past la + lb are written too
    // (they take nothing).
    void (*schoolbook_add)(const double* a, int la, const double* b, int lb, double* sum);
};

// The variant in use: the best this CPU runs, from the program's start.
extern const Kernels* g_kernels;

// The variants built into the program that this CPU can run, best first:
// index 0 up to kernels_count() - 1.
int kernels_count();
const Kernels* kernels_variant(int index);

// Uses the variant from now on (tests and benchmarks compare them).
void kernels_use(const Kernels* variant);

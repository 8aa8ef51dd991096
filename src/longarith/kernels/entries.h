// The kernels of one target, in the namespace DRMPI_TARGET that its build
// names (avx512, avx2, baseline); table.cpp gathers them into that target's
// Kernels (kernels.h), whose fields say what each does.
#pragma once

#include "longarith/kernels.h"

#ifndef DRMPI_TARGET
#error "the kernels are compiled once per target, with DRMPI_TARGET naming it"
#endif

namespace DRMPI_TARGET {

void fft_forward_kernel(const FftTables& tables, const double* a, int len, double* spectrum, int m);
double fft_inverse_kernel(const FftTables& tables, double* spectrum, double* out, int count, int m, bool add,
                          double* largest);
void fft_pointwise_kernel(const double* x, const double* y, double* z, int m);
void fft_pointwise_add_kernel(const double* x, const double* y, double* z, int m);
void normalize_kernel(double* v, int n, double R, int mode, double largest);
double residue_kernel(const double* v, int n, double R);
double mulmod_kernel(double a, double b);
void schoolbook_add_kernel(const double* a, int la, const double* b, int lb, double* sum);

extern const Kernels kKernels;

}  // namespace DRMPI_TARGET

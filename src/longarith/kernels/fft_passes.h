// The passes of the transforms of fft.h, compiled once per target (see
// kernels.h), as their sources give them to each other; transforms.cpp runs
// them in order for each kind of length.
//
// The forward transform is a decimation in frequency: radix-4 passes from the
// full length down to blocks of 32 or 64, a radix-2 pass on blocks of 16 when
// the length needs it, and last 8-point transforms done eight at a time on an
// 8x8 transposed tile. Its output order is a fixed permutation that only the
// inverse, which runs the same steps backwards, has to know. Lengths above
// kFftBlock are split depth-first so that the inner passes run in cache. A
// length 3q or 5q starts with a radix-3 or radix-5 pass over its parts, then
// transforms each part as a power-of-two length.
//
// The first forward pass reads the operand's words and applies the weights
// on the way; the last inverse pass applies the conjugate weights, rounds and
// stores the coefficients (weighting.h).
//
// Every pass works in place on re and im, the real and the imaginary halves
// of a spectrum (or of a block of it), unless it says otherwise.
#pragma once

#include "longarith/fft_tables.h"
#include "longarith/kernels/entries.h"

namespace DRMPI_TARGET {

// radix4_passes.cpp: the passes of blocks of length s and below over
// [0, len), each block of length s on its own; and exactly their reverse.
void dif_passes(const FftTables& t, double* re, double* im, int len, int s);
void dit_passes(const FftTables& t, double* re, double* im, int len, int s);

// radix4_passes.cpp: the transform of one block of length s, split
// depth-first above kFftBlock; and its inverse.
void dif_block(const FftTables& t, double* re, double* im, int s);
void dit_block(const FftTables& t, double* re, double* im, int s);

// tiles8.cpp: the last three radix-2 stages of every block of 8 over
// [0, len); and exactly their reverse (times 8).
void dif8_tiles(double* re, double* im, int len);
void dit8_tiles(double* re, double* im, int len);

// Where the last inverse pass puts the coefficients (fft_inverse and
// fft_inverse_add of fft.h): in out apart from the spectrum, added to the
// words out holds, or in place, out ending where the spectrum ends.
enum class Store { kApart, kAdd, kInPlace };

// weighted_passes.cpp, for a power-of-two length m. The first pass: the
// words of a[0..len-1] (len <= 2m; a only read) with their weights, through
// the radix-4 butterflies of length m, into re and im.
void dif4_first(const FftTables& t, const double* a, int len, double* re, double* im, int m);

// The last pass: the inverse radix-4 butterflies of length m, the conjugate
// weights and 1/m, the count lowest coefficients rounded into out as store
// says (re and im are consumed). Returns the rounding error, *largest the
// largest magnitude of a coefficient stored (fft_inverse).
double dit4_last(const FftTables& t, double* re, double* im, double* out, int count, int m, Store store,
                 double* largest);

// odd_passes.cpp: the same two passes for a length m = kRadix q, kRadix 3
// or 5, with radix-kRadix butterflies: the first leaves the kRadix parts of
// length q at re/im + t q, for the power-of-two transforms of each.
template <int kRadix>
void dif_odd_first(const FftTables& t, const double* a, int len, double* re, double* im, int q);
template <int kRadix>
double dit_odd_last(const FftTables& t, double* re, double* im, double* out, int count, int q, Store store,
                    double* largest);

}  // namespace DRMPI_TARGET

// The tables of the transforms, made when a length is first used and only
// read by the kernels. The radix-4 passes of blocks up to kFftBlock, which run
// in cache, read their twiddles whole; every longer pass, and the weights and
// radix-3 twiddles of every length, make theirs from two small tables: the
// root of index k = 64 a + b is coarse(a) times fine(b). So the tables of the
// longest transform take some kilobytes rather than megabytes. (The same goes
// for the radix-5 twiddles and weights of the lengths 5q.) Every entry is
// a double-double root (dd.h) rounded once, so that every machine has the
// same bits in them.
#pragma once

#include "longarith/fft.h"

constexpr int kFftMinThird = 64;                   // the shortest third q of a length 3q
constexpr int kFftMaxThird = kFftMaxLength / 4;    // the longest
// The shortest fifth q of a length 5q. Shorter lengths 5q, though faster
// than the lengths 3 2^k above them, made whole runs no faster: their
// products are a small share of any run.
constexpr int kFftMinFifth = 1024;
constexpr int kFftMaxFifth = kFftMaxLength / 8;    // the longest
constexpr int kFftBlock = 1 << 13;                 // the longest block with whole twiddle tables

// exp(2 pi i sign k / M) for 0 <= k < 64 A, k = 64 a + b: the coarse roots of
// a (Re, Im pairs) and the fine roots of b < 64, in eight groups of eight
// lanes (eight Re, then eight Im).
struct FftRoots {
    alignas(64) double fine[128];
    double coarse[2 * 1024];
};

struct FftTables {
    // Radix-4 twiddles of block length s (32 <= s <= kFftBlock), at offset
    // 3 (s - 32) / 2: for each group of eight j < s/4, eight lanes each of
    // Re w^j, Im w^j, Re w^2j, Im w^2j, Re w^3j, Im w^3j, w = exp(-2 pi i / s).
    alignas(64) double twiddle4[3 * kFftBlock];
    // By log2 s, for the block lengths s > kFftBlock: w^j, j < s/4, w as above.
    FftRoots twiddle_roots[19];
    // By log2 n, for the power-of-two lengths n: the weights exp(i pi j / (2n))
    // of the positions j < n/4; position j + t n/4 has the weight of j times
    // quarter_turn t.
    FftRoots weight_roots[19];
    // By log2 q, for the lengths m = 3q: the radix-3 twiddles w^j, j < q,
    // w = exp(-2 pi i / m) ...
    FftRoots twiddle3_roots[17];
    // ... and the weights exp(i pi j / (2m)), j < q; position j + t q has the
    // weight of j times sixth_turn t.
    FftRoots weight3_roots[17];
    // By log2 q, for the lengths m = 5q: the radix-5 twiddles w^j, j < q,
    // w = exp(-2 pi i / m), and the weights exp(i pi j / (2m)), j < q;
    // position j + t q has the weight of j times tenth_turn t.
    FftRoots twiddle5_roots[16];
    FftRoots weight5_roots[16];
    alignas(64) double twiddle16[16];   // Re, Im of exp(-2 pi i j / 16), j < 8
    double quarter_turn[2][4];          // Re, Im of exp(i pi t / 8), t < 4
    double sixth_turn[2][3];            // Re, Im of exp(i pi t / 6), t < 3
    double tenth_turn[2][5];            // Re, Im of exp(i pi t / 10), t < 5

    unsigned twiddles_ready;        // bit k: the twiddles of block length 2^k (whole, or twiddle_roots[k])
    unsigned weights_ready;         // bit k: weight_roots[k]
    unsigned thirds_ready;          // bit k: twiddle3_roots[k] and weight3_roots[k]
    unsigned fifths_ready;          // bit k: twiddle5_roots[k] and weight5_roots[k]
};

extern FftTables g_fft_tables;

// Where the whole twiddles of block length s start (internal linkage: the
// kernels, compiled once per target, each have their own copy).
static inline const double* fft_twiddles_of(const FftTables& t, int s) { return t.twiddle4 + 3 * (s - 32) / 2; }

// Whether n >= 1 is a power of two, and the exponent of a power of two n:
// which kind of length a transform has, and the index of its tables (internal
// linkage too).
static constexpr bool is_power_of_two(int n) { return (n & (n - 1)) == 0; }
static constexpr int log2_of(int n) { return __builtin_ctz(static_cast<unsigned>(n)); }

// Makes the tables of the power-of-two length n ready (with the twiddles of
// every block length up to n).
void fft_tables_need(int n);

// Makes the tables of the length 3q ready (with the twiddles of the
// power-of-two blocks up to q).
void fft_tables_need3(int q);

// Makes the tables of the length 5q ready (with the twiddles of the
// power-of-two blocks up to q).
void fft_tables_need5(int q);

// Makes the double-double circles the tables are made from, for the lengths
// up to m, once for a run.
void fft_tables_prepare(int m);

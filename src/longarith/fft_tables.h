// The tables of the transforms: twiddles and weights by length, made when a
// length is first used, from circles of roots of unity computed in
// double-double arithmetic (dd.h), so that every machine has the same bits
// in them. The transform kernels only read them.
#pragma once

#include "longarith/fft.h"

constexpr int kFftMinThird = 64;                   // the shortest third q of a length 3q
constexpr int kFftMaxThird = kFftMaxLength / 4;    // the longest

struct FftTables {
    // Radix-4 twiddles of block length s (32 <= s <= kFftMaxLength), at
    // offset 3 (s - 32) / 2: for each group of eight j < s/4, eight lanes
    // each of Re w^j, Im w^j, Re w^2j, Im w^2j, Re w^3j, Im w^3j with
    // w = exp(-2 pi i / s).
    alignas(64) double twiddle4[3 * kFftMaxLength];
    // Weights of power-of-two length n, at offset (n - kFftMinLength) / 2:
    // for each group of eight positions j < n/4, eight cosines and then
    // eight sines of pi j / (2n). Position j + t n/4 has the weight of j
    // times exp(i pi t / 8).
    alignas(64) double weights[kFftMaxLength];
    // Radix-3 twiddles of length m = 3q, at offset 4 (q - kFftMinThird): for
    // each group of eight j < q, eight lanes each of Re w^j, Im w^j, Re w^2j,
    // Im w^2j with w = exp(-2 pi i / m).
    alignas(64) double twiddle3[8 * kFftMaxThird];
    // Weights of length m = 3q, at offset 2 (q - kFftMinThird): for each
    // group of eight j < q, eight cosines and then eight sines of
    // pi j / (2m). Position j + t q has the weight of j times exp(i pi t / 6).
    alignas(64) double weights3[4 * kFftMaxThird];
    alignas(64) double twiddle16[16];   // Re, Im of exp(-2 pi i j / 16), j < 8
    double quarter_turn[2][4];          // Re, Im of exp(i pi t / 8), t < 4
    double sixth_turn[2][3];            // Re, Im of exp(i pi t / 6), t < 3

    // The circles the tables are read from: cosines and sines of the first
    // octant of a circle of 4n points (n the longest power of two served)
    // and of one of 12q points (q the longest third served).
    alignas(64) double octant_cos[kFftMaxLength / 2 + 1];
    alignas(64) double octant_sin[kFftMaxLength / 2 + 1];
    alignas(64) double octant3_cos[3 * kFftMaxThird / 2 + 1];
    alignas(64) double octant3_sin[3 * kFftMaxThird / 2 + 1];
    int circle_length;      // n of the first circle, 0 before it is made
    int circle3_third;      // q of the second
    unsigned twiddles_ready;   // bit k: the radix-4 twiddles of block length 2^k
    unsigned weights_ready;    // bit k: the weights of length 2^k
    unsigned thirds_ready;     // bit k: the tables of the length 3 2^k
};

extern FftTables g_fft_tables;

// Where the tables of a length start (internal linkage: the kernels,
// compiled once per target, each have their own copy).
static inline const double* fft_twiddles_of(const FftTables& t, int s) { return t.twiddle4 + 3 * (s - 32) / 2; }
static inline const double* fft_weights_of(const FftTables& t, int n) { return t.weights + (n - kFftMinLength) / 2; }
static inline const double* fft_twiddles3_of(const FftTables& t, int q) { return t.twiddle3 + 4 * (q - kFftMinThird); }
static inline const double* fft_weights3_of(const FftTables& t, int q) { return t.weights3 + 2 * (q - kFftMinThird); }

// Makes the tables of the power-of-two length n ready (with the twiddles of
// every block length up to n).
void fft_tables_need(int n);

// Makes the tables of the length 3q ready (with the twiddles of the
// power-of-two blocks up to q).
void fft_tables_need3(int q);

// Makes the circles for the lengths up to m, once for a run, and for a short
// run maps at once the pages of the tables that its lengths may use.
void fft_tables_prepare(int m);

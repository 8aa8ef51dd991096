// Residues of word vectors modulo the check prime (check_residue of
// check.h), compiled once per target (see kernels.h).
#include "longarith/kernels/entries.h"
#include "longarith/modp.h"
#include "longarith/simd.h"

namespace DRMPI_TARGET {
namespace {

using modp::into_range;
using modp::mulmod;
using modp::mulmod_loose;
using modp::reduce;
using simd::vd;

constexpr int kChains = 8;                        // accumulators side by side
constexpr int kGroup = kChains * simd::kLanes;    // words per step of the chains

// Powers of the radix that every residue needs, for the radix they were made for.
struct RadixPowers {
    double radix = 0;
    double r;                     // R mod p
    double r8[kChains];           // R^(8k)
    vd lane_weight[kChains];      // lane_weight[u] lane j = R^(kGroup - 1 - 8u - j); the last holds R^(7 - j)
    double m_power[32];           // (R^kGroup)^(2^i)
};
RadixPowers powers;

const RadixPowers& radix_powers(double R)
{
    if (powers.radix != R) {
        powers.radix = R;
        powers.r = reduce(R);
        double w = 1;
        for (int j = kGroup - 1; j >= 0; --j) {
            simd::set_lane(&powers.lane_weight[j / 8], j % 8, w);
            w = mulmod(w, powers.r);
        }
        powers.r8[0] = 1;
        const double r8 = simd::lane(powers.lane_weight[kChains - 2], 7);   // R^8
        for (int k = 1; k < kChains; ++k) powers.r8[k] = mulmod(powers.r8[k - 1], r8);
        powers.m_power[0] = w;   // R^kGroup
        for (int i = 1; i < 32; ++i) powers.m_power[i] = mulmod(powers.m_power[i - 1], powers.m_power[i - 1]);
    }
    return powers;
}

// (R^kGroup)^k times x.
double times_m_power(double x, long k, const RadixPowers& pw)
{
    for (int i = 0; k > 0; k >>= 1, ++i) {
        if (k & 1) x = mulmod(x, pw.m_power[i]);
    }
    return x;
}

double lane_sum(vd v)
{
    double s = 0;
    for (int j = 0; j < simd::kLanes; ++j) s += simd::lane(v, j);
    return s;
}

// Horner's rule over blocks of eight words, one lane per position in the
// block: the first n mod 8 words one by one, then as many single blocks as
// make the rest a multiple of eight blocks (multiplier R^8), then eight
// accumulators side by side over groups of 64 words (multiplier R^64), so
// that the chains of multiplications overlap. Lanes are weighted by their
// power of R at the end, and each part by R to the number of words after it.
// Up to 64 words need no chain: every lane is weighted directly. Words of a
// normalized vector lie far below 2^40; a word too large to be exact here
// can only come from a broken product, whose check then fails.
double residue(const double* v, int n, double R)
{
    constexpr int L = simd::kLanes, U = kChains;
    const RadixPowers& pw = radix_powers(R);
    const int head = n % L;
    const int blocks = (n - head) / L;
    const int lead = blocks % U;

    double front = 0;
    for (int i = 0; i < head; ++i) front = reduce(modp::mulmod(front, pw.r) + reduce(v[i]));

    if (blocks <= U) {
        // Up to 64 words: each lane weighted by its power of R directly.
        vd lanes = simd::broadcast(0.0);
        for (int b = 0; b < blocks; ++b)
            lanes = into_range(lanes + mulmod(reduce(simd::load(v + head + b * L)), pw.lane_weight[U - blocks + b]));
        const double front_weight = blocks < U ? pw.r8[blocks] : pw.m_power[0];   // R^(8 blocks)
        return into_range(reduce(lane_sum(lanes)) + modp::mulmod(front, front_weight));
    }

    const vd r8 = simd::broadcast(pw.r8[1]);
    vd single = simd::broadcast(0.0);
    for (int b = 0; b < lead; ++b) single = mulmod_loose(single, r8) + simd::load(v + head + b * L);

    const vd M = simd::broadcast(pw.m_power[0]);
    vd acc[U];
    for (int u = 0; u < U; ++u) acc[u] = simd::broadcast(0.0);
    for (int i = head + lead * L; i < n; i += U * L) {
        for (int u = 0; u < U; ++u) acc[u] = mulmod_loose(acc[u], M) + simd::load(v + i + u * L);
    }

    // The eight lane sums stay below 8p < 2^53 before their reduction.
    vd lanes = simd::broadcast(0.0);
    for (int u = 0; u < U; ++u) lanes = into_range(lanes + mulmod(reduce(acc[u]), pw.lane_weight[u]));
    const double rest = reduce(lane_sum(lanes));
    double lead_value = 0;
    if (lead > 0) lead_value = reduce(lane_sum(mulmod(reduce(single), pw.lane_weight[U - 1])));
    // The words after the lead blocks are (blocks - lead) / 8 groups of 64.
    const long groups = (blocks - lead) / U;
    lead_value = times_m_power(lead_value, groups, pw);
    front = times_m_power(modp::mulmod(front, pw.r8[lead]), groups, pw);
    return into_range(into_range(rest + lead_value) + front);
}

}  // namespace

double residue_kernel(const double* v, int n, double R)
{
    const double r = residue(v, n, R);
    simd::leave();
    return r;
}

double mulmod_kernel(double a, double b)
{
    const double r = modp::mulmod(a, b);
    simd::leave();
    return r;
}

}  // namespace DRMPI_TARGET

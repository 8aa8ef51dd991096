// Eight-lane double vectors for the hot loops, made of the widest registers
// the target has: one AVX-512 register, two AVX ones, or four of SSE2 or
// NEON. A vector is a struct of such registers and every function here is
// inlined where it is used, so that no vector crosses a call with an ABI of
// its own. Each lane goes through the same operations, rounded the same way,
// whatever the width: results do not depend on the target.
//
// Every function has internal linkage, and the types live in a namespace
// named by the register width: code compiled for several targets (the
// kernels, see kernels.h) never shares one of them between targets.
#pragma once

#include <cstddef>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#if defined(__AVX512F__)
#define SIMD_WIDTH 8
#define SIMD_LAYOUT w8
#elif defined(__AVX__)
#define SIMD_WIDTH 4
#define SIMD_LAYOUT w4
#else
#define SIMD_WIDTH 2
#define SIMD_LAYOUT w2
#endif

#define SIMD_INLINE static inline __attribute__((always_inline))

namespace simd {
inline namespace SIMD_LAYOUT {

constexpr int kLanes = 8;
constexpr int kWidth = SIMD_WIDTH;            // lanes per register
constexpr int kParts = kLanes / kWidth;       // registers per vector

typedef double reg __attribute__((vector_size(kWidth * sizeof(double))));
typedef long long reg_mask __attribute__((vector_size(kWidth * sizeof(double))));
typedef double reg_unaligned __attribute__((vector_size(kWidth * sizeof(double)), aligned(8), may_alias));

// Lane i is p[i / kWidth][i % kWidth]; lane 0 is the one at the lowest address.
struct vd {
    reg p[kParts];
};

// A lane-wise comparison: all bits of a lane set where it holds.
struct vm {
    reg_mask p[kParts];
};

}  // namespace SIMD_LAYOUT

#define SIMD_EACH(k) for (int k = 0; k < kParts; ++k)

SIMD_INLINE vd load(const double* p)
{
    vd r;
    SIMD_EACH(k) r.p[k] = *reinterpret_cast<const reg_unaligned*>(p + k * kWidth);
    return r;
}

SIMD_INLINE void store(double* p, vd v) { SIMD_EACH(k) * reinterpret_cast<reg_unaligned*>(p + k * kWidth) = v.p[k]; }

template <std::size_t... I>
SIMD_INLINE reg splat(double x, std::index_sequence<I...>)
{
    return reg{((void)I, x)...};
}

SIMD_INLINE vd broadcast(double x)
{
    const reg one = splat(x, std::make_index_sequence<kWidth>());
    vd r;
    SIMD_EACH(k) r.p[k] = one;
    return r;
}

SIMD_INLINE double lane(vd v, int i) { return v.p[i / kWidth][i % kWidth]; }
SIMD_INLINE void set_lane(vd* v, int i, double x) { v->p[i / kWidth][i % kWidth] = x; }

SIMD_INLINE vd operator+(vd a, vd b)
{
    SIMD_EACH(k) a.p[k] += b.p[k];
    return a;
}
SIMD_INLINE vd operator-(vd a, vd b)
{
    SIMD_EACH(k) a.p[k] -= b.p[k];
    return a;
}
SIMD_INLINE vd operator*(vd a, vd b)
{
    SIMD_EACH(k) a.p[k] *= b.p[k];
    return a;
}
SIMD_INLINE vd operator-(vd a)
{
    SIMD_EACH(k) a.p[k] = -a.p[k];
    return a;
}
SIMD_INLINE vd operator+(vd a, double b) { return a + broadcast(b); }
SIMD_INLINE vd operator-(vd a, double b) { return a - broadcast(b); }
SIMD_INLINE vd operator*(vd a, double b) { return a * broadcast(b); }
SIMD_INLINE vd& operator+=(vd& a, vd b) { return a = a + b; }
SIMD_INLINE vd& operator-=(vd& a, vd b) { return a = a - b; }

SIMD_INLINE vm operator<(vd a, vd b)
{
    vm m;
    SIMD_EACH(k) m.p[k] = a.p[k] < b.p[k];
    return m;
}
SIMD_INLINE vm operator>(vd a, vd b) { return b < a; }
SIMD_INLINE vm operator>=(vd a, vd b)
{
    vm m;
    SIMD_EACH(k) m.p[k] = a.p[k] >= b.p[k];
    return m;
}
SIMD_INLINE vm operator<(vd a, double b) { return a < broadcast(b); }
SIMD_INLINE vm operator>=(vd a, double b) { return a >= broadcast(b); }

// Lane by lane: a where the mask holds, b elsewhere.
SIMD_INLINE vd select(vm mask, vd a, vd b)
{
    vd r;
    SIMD_EACH(k) r.p[k] = mask.p[k] ? a.p[k] : b.p[k];
    return r;
}

// |x|: the sign bit cleared.
SIMD_INLINE vd vabs(vd x)
{
    SIMD_EACH(k) x.p[k] = reinterpret_cast<reg>(reinterpret_cast<reg_mask>(x.p[k]) & 0x7fffffffffffffffLL);
    return x;
}
SIMD_INLINE vd vmax(vd a, vd b) { return select(b > a, b, a); }

// Whether some lane of |a| exceeds the same lane of b (b >= 0; a NaN never does).
SIMD_INLINE bool any_abs_greater(vd a, vd b)
{
#if defined(__AVX512F__)
    const __m512d abs = _mm512_abs_pd(reinterpret_cast<__m512d>(a.p[0]));
    return _mm512_cmp_pd_mask(abs, reinterpret_cast<__m512d>(b.p[0]), _CMP_GT_OQ) != 0;
#elif defined(__AVX__)
    const __m256d sign = _mm256_set1_pd(-0.0);
    int bits = 0;
    SIMD_EACH(k)
    bits |= _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, reinterpret_cast<__m256d>(a.p[k])),
                                             reinterpret_cast<__m256d>(b.p[k]), _CMP_GT_OQ));
    return bits != 0;
#else
    const vm m = vabs(a) > b;
    reg_mask any = m.p[0];
    for (int k = 1; k < kParts; ++k) any |= m.p[k];
    long long bits = 0;
    for (int i = 0; i < kWidth; ++i) bits |= any[i];
    return bits != 0;
#endif
}

SIMD_INLINE double hmax(vd v)
{
    double m = lane(v, 0);
    for (int i = 1; i < kLanes; ++i) m = lane(v, i) > m ? lane(v, i) : m;
    return m;
}

// Round to the nearest integer, ties to even, for |x| < 2^51: adding and
// subtracting 1.5 * 2^52 leaves no fraction bits.
constexpr double kRoundMagic = 6755399441055744.0;
SIMD_INLINE double round_even(double x) { return (x + kRoundMagic) - kRoundMagic; }
SIMD_INLINE vd round_even(vd x)
{
    const vd magic = broadcast(kRoundMagic);
    return (x + magic) - magic;
}

// floor(x), lane by lane, for any x.
SIMD_INLINE vd floor(vd x)
{
    vd r;
#if defined(__AVX512F__)
    const __m512d v = reinterpret_cast<__m512d>(x.p[0]);
    // The masked form: the plain one leaves GCC 12 seeing an undefined input.
    r.p[0] = reinterpret_cast<reg>(_mm512_mask_roundscale_pd(v, 0xFF, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
#elif defined(__AVX__)
    SIMD_EACH(k) r.p[k] = reinterpret_cast<reg>(_mm256_round_pd(reinterpret_cast<__m256d>(x.p[k]),
                                                                _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
#elif defined(__SSE4_1__)
    SIMD_EACH(k) r.p[k] = reinterpret_cast<reg>(_mm_floor_pd(reinterpret_cast<__m128d>(x.p[k])));
#elif defined(__aarch64__)
    SIMD_EACH(k) r.p[k] = reinterpret_cast<reg>(vrndmq_f64(reinterpret_cast<float64x2_t>(x.p[k])));
#else
    // |x| rounded to the nearest by adding and taking away 2^52 (below 2^52
    // nothing of a fraction is left in the sum), the sign put back, and taken
    // one down where that went up; from 2^52 on every double is whole already.
    const vd two52 = broadcast(4503599627370496.0);
    const vd magnitude = vabs(x);
    vd near = (magnitude + two52) - two52;
    SIMD_EACH(k)
    near.p[k] = reinterpret_cast<reg>(reinterpret_cast<reg_mask>(near.p[k]) |
                                      (reinterpret_cast<reg_mask>(x.p[k]) & ~0x7fffffffffffffffLL));
    const vd down = select(x < near, near - 1.0, near);
    r = select(magnitude >= two52, x, down);
#endif
    return r;
}

// The exact product a b = hi + lo, hi the rounded product, lo what it lost:
// a fused multiply-add where the target has one, Dekker's splitting of the
// operands elsewhere (for |a|, |b| < 2^996; both are exact, so both give
// the same lo).
SIMD_INLINE void two_product(vd a, vd b, vd* hi, vd* lo)
{
    *hi = a * b;
#if defined(__AVX512F__)
    lo->p[0] = reinterpret_cast<reg>(_mm512_fmsub_pd(reinterpret_cast<__m512d>(a.p[0]), reinterpret_cast<__m512d>(b.p[0]),
                                                     reinterpret_cast<__m512d>(hi->p[0])));
#elif defined(__FMA__)
    SIMD_EACH(k)
    lo->p[k] = reinterpret_cast<reg>(_mm256_fmsub_pd(reinterpret_cast<__m256d>(a.p[k]), reinterpret_cast<__m256d>(b.p[k]),
                                                     reinterpret_cast<__m256d>(hi->p[k])));
#elif defined(__aarch64__)
    SIMD_EACH(k)
    lo->p[k] = reinterpret_cast<reg>(vfmaq_f64(vnegq_f64(reinterpret_cast<float64x2_t>(hi->p[k])),
                                               reinterpret_cast<float64x2_t>(a.p[k]), reinterpret_cast<float64x2_t>(b.p[k])));
#else
    const vd split = broadcast(134217729.0);   // 2^27 + 1
    const vd ta = a * split, tb = b * split;
    const vd ah = ta - (ta - a), bh = tb - (tb - b);
    const vd al = a - ah, bl = b - bh;
    *lo = ((ah * bh - *hi) + ah * bl + al * bh) + al * bl;
#endif
}

// c - a b with one rounding, where the target fuses it (SIMD_HAS_FMA).
#if defined(__AVX512F__) || defined(__FMA__) || defined(__aarch64__)
#define SIMD_HAS_FMA 1
SIMD_INLINE vd fnmadd(vd a, vd b, vd c)
{
    vd r;
#if defined(__AVX512F__)
    r.p[0] = reinterpret_cast<reg>(_mm512_fnmadd_pd(reinterpret_cast<__m512d>(a.p[0]), reinterpret_cast<__m512d>(b.p[0]),
                                                    reinterpret_cast<__m512d>(c.p[0])));
#elif defined(__FMA__)
    SIMD_EACH(k)
    r.p[k] = reinterpret_cast<reg>(_mm256_fnmadd_pd(reinterpret_cast<__m256d>(a.p[k]), reinterpret_cast<__m256d>(b.p[k]),
                                                    reinterpret_cast<__m256d>(c.p[k])));
#else
    SIMD_EACH(k)
    r.p[k] = reinterpret_cast<reg>(vfmsq_f64(reinterpret_cast<float64x2_t>(c.p[k]), reinterpret_cast<float64x2_t>(a.p[k]),
                                             reinterpret_cast<float64x2_t>(b.p[k])));
#endif
    return r;
}
#endif

// c + a b for products and sums that are exact (whole numbers below 2^53):
// one instruction where the target fuses it; the bits are the same either way.
SIMD_INLINE vd exact_madd(vd a, vd b, vd c)
{
#if defined(__AVX512F__)
    vd r;
    r.p[0] = reinterpret_cast<reg>(_mm512_fmadd_pd(reinterpret_cast<__m512d>(a.p[0]), reinterpret_cast<__m512d>(b.p[0]),
                                                   reinterpret_cast<__m512d>(c.p[0])));
    return r;
#elif defined(__FMA__)
    vd r;
    SIMD_EACH(k)
    r.p[k] = reinterpret_cast<reg>(_mm256_fmadd_pd(reinterpret_cast<__m256d>(a.p[k]), reinterpret_cast<__m256d>(b.p[k]),
                                                   reinterpret_cast<__m256d>(c.p[k])));
    return r;
#elif defined(__aarch64__)
    vd r;
    SIMD_EACH(k)
    r.p[k] = reinterpret_cast<reg>(vfmaq_f64(reinterpret_cast<float64x2_t>(c.p[k]), reinterpret_cast<float64x2_t>(a.p[k]),
                                             reinterpret_cast<float64x2_t>(b.p[k])));
    return r;
#else
    return c + a * b;
#endif
}

// Picks lanes of the sixteen of a and b (a's are 0..7, b's 8..15): lane i of
// the result is lane I_i. Each register of the result must draw on at most
// two registers of a and b, as the interleavings and shifts used here do.
namespace shuffle_detail {
template <int... I>
struct Pattern {
    static constexpr int lanes[kLanes] = {I...};
};

template <class P, int part>
struct Sources {
    static constexpr int reg_of(int l) { return P::lanes[part * kWidth + l] / kWidth; }
    static constexpr int low()
    {
        int m = reg_of(0);
        for (int l = 1; l < kWidth; ++l) m = reg_of(l) < m ? reg_of(l) : m;
        return m;
    }
    static constexpr int high()
    {
        int m = reg_of(0);
        for (int l = 1; l < kWidth; ++l) m = reg_of(l) > m ? reg_of(l) : m;
        return m;
    }
    static constexpr bool two_at_most()
    {
        for (int l = 0; l < kWidth; ++l) {
            if (reg_of(l) != low() && reg_of(l) != high()) return false;
        }
        return true;
    }
    // The lane's index among the two registers taken, low first.
    template <int l>
    static constexpr int index()
    {
        return (reg_of(l) == low() ? 0 : kWidth) + P::lanes[part * kWidth + l] % kWidth;
    }
};

SIMD_INLINE reg register_of(const vd& a, const vd& b, int r) { return r < kParts ? a.p[r] : b.p[r - kParts]; }

template <class P, int part, std::size_t... L>
SIMD_INLINE reg part_of(const vd& a, const vd& b, std::index_sequence<L...>)
{
    using S = Sources<P, part>;
    static_assert(S::two_at_most(), "a register of the result draws on more than two registers");
    return __builtin_shufflevector(register_of(a, b, S::low()), register_of(a, b, S::high()),
                                   S::template index<static_cast<int>(L)>()...);
}

template <class P, std::size_t... K>
SIMD_INLINE vd parts(const vd& a, const vd& b, std::index_sequence<K...>)
{
    return vd{{part_of<P, static_cast<int>(K)>(a, b, std::make_index_sequence<kWidth>())...}};
}
}  // namespace shuffle_detail

template <int... I>
SIMD_INLINE vd shuffle(vd a, vd b)
{
    static_assert(sizeof...(I) == kLanes, "one index per lane");
    return shuffle_detail::parts<shuffle_detail::Pattern<I...>>(a, b, std::make_index_sequence<kParts>());
}

// The lanes in the opposite order.
SIMD_INLINE vd reverse(vd x) { return shuffle<7, 6, 5, 4, 3, 2, 1, 0>(x, x); }

// For code that goes register by register (a vector's registers one at a
// time): the square of the W = kWidth registers x[0..W-1], W lanes each,
// transposed in place, lane l of x[j] trading places with lane j of x[l].
// (W and R are parameters so that the shuffles of the other widths are left
// unchecked.)
template <int W = kWidth, class R>
SIMD_INLINE void transpose_square(R* x)
{
    static_assert(W == 2 || W == 4 || W == 8, "a register of 2, 4 or 8 lanes");
    if constexpr (W == 4) {
        const R t0 = __builtin_shufflevector(x[0], x[1], 0, 4, 2, 6);
        const R t1 = __builtin_shufflevector(x[0], x[1], 1, 5, 3, 7);
        const R t2 = __builtin_shufflevector(x[2], x[3], 0, 4, 2, 6);
        const R t3 = __builtin_shufflevector(x[2], x[3], 1, 5, 3, 7);
        x[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        x[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        x[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        x[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    } else if constexpr (W == 8) {
        R t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = __builtin_shufflevector(x[i], x[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            t[i + 1] = __builtin_shufflevector(x[i], x[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        }
        for (int i = 0; i < 8; i += 4) {
            for (int k = 0; k < 2; ++k) {
                u[i + k] = __builtin_shufflevector(t[i + k], t[i + k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                u[i + k + 2] = __builtin_shufflevector(t[i + k], t[i + k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        }
        for (int k = 0; k < 4; ++k) {
            x[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            x[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    } else if constexpr (W == 2) {
        const R t = __builtin_shufflevector(x[0], x[1], 0, 2);
        x[1] = __builtin_shufflevector(x[0], x[1], 1, 3);
        x[0] = t;
    }
}

// Called by every kernel before it returns: the upper halves of the AVX
// registers cleared, so that the caller's SSE code (compiled for the
// baseline) does not wait on them. (GCC 12 leaves them dirty on some paths
// of its own accord, which slowed the rest of the program by a sixth.)
SIMD_INLINE void leave()
{
#if defined(__AVX__)
    _mm256_zeroupper();
#endif
}

#undef SIMD_EACH

}  // namespace simd

#include "longarith/kernels.h"

#if defined(__x86_64__)
#include <cpuid.h>
// glibc's view of the features (2.33 on); the header is C, which clang's C++
// does not take (_Bool), so clang builds ask the CPU themselves.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif
#endif

// The variants this build has (CMake defines DRMPI_KERNELS_AVX512 and
// DRMPI_KERNELS_AVX2 when it compiles them; the baseline is always there).
#ifdef DRMPI_KERNELS_AVX512
namespace avx512 {
extern const Kernels kKernels;
}
#endif
#ifdef DRMPI_KERNELS_AVX2
namespace avx2 {
extern const Kernels kKernels;
}
#endif
namespace baseline {
extern const Kernels kKernels;
}

namespace {

#if defined(__x86_64__) && defined(CPU_FEATURE_ACTIVE)
// What the C library found when the program started (a CPUID costs tens of
// microseconds under some hypervisors; a short run notices a few): a feature
// is active when the CPU has it and the system saves its registers.
struct CpuFeatures {};

CpuFeatures cpu_features() { return {}; }

[[maybe_unused]] bool cpu_runs_avx2(const CpuFeatures&)
{
    return CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) &&
           CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(F16C) && CPU_FEATURE_ACTIVE(FMA) &&
           CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(MOVBE);
}

[[maybe_unused]] bool cpu_runs_avx512(const CpuFeatures& f)
{
    return cpu_runs_avx2(f) && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
           CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL);
}
#elif defined(__x86_64__)
// The CPU's feature bits and the register state the system saves: a vector
// unit is usable only when both say so.
struct CpuFeatures {
    unsigned leaf1_ecx = 0, leaf7_ebx = 0, ext_ecx = 0;
    unsigned long long xcr0 = 0;
};

CpuFeatures cpu_features()
{
    CpuFeatures f;
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) f.leaf1_ecx = c;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) f.leaf7_ebx = b;
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) f.ext_ecx = c;
    if (f.leaf1_ecx & (1U << 27)) {   // OSXSAVE: xgetbv may be used
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        f.xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
    }
    return f;
}

bool all(unsigned word, unsigned bits) { return (word & bits) == bits; }

// x86-64-v3, what the AVX2 kernels are compiled for: AVX, AVX2, BMI1, BMI2,
// F16C, FMA, LZCNT, MOVBE, with the SSE and AVX state saved by the system.
[[maybe_unused]] bool cpu_runs_avx2(const CpuFeatures& f)
{
    const unsigned leaf1 = (1U << 12) | (1U << 22) | (1U << 27) | (1U << 28) | (1U << 29);   // FMA MOVBE OSXSAVE AVX F16C
    const unsigned leaf7 = (1U << 3) | (1U << 5) | (1U << 8);                                // BMI1 AVX2 BMI2
    return all(f.leaf1_ecx, leaf1) && all(f.leaf7_ebx, leaf7) && (f.ext_ecx & (1U << 5)) &&   // LZCNT
           (f.xcr0 & 0x6) == 0x6;
}

// x86-64-v4, what the AVX-512 kernels are compiled for: the above and
// AVX-512 F, DQ, CD, BW and VL, with the opmask and ZMM state saved.
[[maybe_unused]] bool cpu_runs_avx512(const CpuFeatures& f)
{
    const unsigned leaf7 = (1U << 16) | (1U << 17) | (1U << 28) | (1U << 30) | (1U << 31);   // F DQ CD BW VL
    return cpu_runs_avx2(f) && all(f.leaf7_ebx, leaf7) && (f.xcr0 & 0xE6) == 0xE6;
}
#endif

struct Variants {
    const Kernels* list[3];
    int count;
};

Variants runnable_variants()
{
    Variants v{{}, 0};
#if defined(__x86_64__)
    [[maybe_unused]] const CpuFeatures f = cpu_features();
#ifdef DRMPI_KERNELS_AVX512
    if (cpu_runs_avx512(f)) v.list[v.count++] = &avx512::kKernels;
#endif
#ifdef DRMPI_KERNELS_AVX2
    if (cpu_runs_avx2(f)) v.list[v.count++] = &avx2::kKernels;
#endif
#endif
    v.list[v.count++] = &baseline::kKernels;
    return v;
}

const Variants& variants()
{
    static const Variants v = runnable_variants();
    return v;
}

}  // namespace

// The baseline until the program's static initialization picks the best.
const Kernels* g_kernels = &baseline::kKernels;
static const bool kernels_picked = (g_kernels = variants().list[0], true);

int kernels_count() { return variants().count; }

const Kernels* kernels_variant(int index) { return variants().list[index]; }

void kernels_use(const Kernels* variant) { g_kernels = variant; }

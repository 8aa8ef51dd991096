// The kernel variants this CPU can run (AVX-512, AVX2, the baseline) give
// the same bits: every transform, carry, residue and short product, and whole
// runs of the program, are compared variant against variant, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "drm/driver.h"
#include "longarith/fft.h"
#include "longarith/kernels.h"
#include "longarith/longnum.h"
#include "longarith/mpz_words.h"
#include "support/fixtures.h"
#include "support/run_drmpi.h"

namespace {

// Uses each runnable variant in turn, the best one again at the end.
class KernelVariants : public RadixTest {
protected:
    void TearDown() override
    {
        kernels_use(kernels_variant(0));
        RadixTest::TearDown();
    }

    // Calls f() once per variant and returns what each gave.
    template <class F>
    auto each_variant(F f) -> std::vector<decltype(f())>
    {
        std::vector<decltype(f())> results;
        for (int i = 0; i < kernels_count(); ++i) {
            kernels_use(kernels_variant(i));
            results.push_back(f());
        }
        kernels_use(kernels_variant(0));
        return results;
    }
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string variant_name(int i) { return kernels_variant(i)->name; }

TEST(KernelChoice, TheBestRunnableVariantIsInUse)
{
    ASSERT_GE(kernels_count(), 1);
    EXPECT_EQ(g_kernels, kernels_variant(0));
    EXPECT_STREQ(kernels_variant(kernels_count() - 1)->name, "baseline");
    for (int i = 0; i < kernels_count(); ++i) std::printf("kernel variant %d: %s\n", i, variant_name(i).c_str());
}

// Spectra, pointwise products and sums, and inverses with their rounding
// errors, for lengths of every kind (2^k, 3 2^k and 5 2^k), operands shorter
// than the transform and wrapped ones up to twice its length.
TEST_F(KernelVariants, TransformsGiveTheSameBits)
{
    std::mt19937_64 rng(2026);
    use_radix(456976.0);
    for (int m : {128, 192, 256, 768, 1024, 3072, 5120, 8192, 12288, 20480, 32768, 49152, 65536, 81920}) {
        for (int len : {m / 2 + 3, m, 2 * m - 5}) {
            SCOPED_TRACE(testing::Message() << "m = " << m << ", len = " << len);
            const std::vector<double> a = random_balanced(rng, len, 456976.0);
            const std::vector<double> b = random_balanced(rng, len, 456976.0);
            struct Result {
                std::vector<double> spectrum, product;
                double err;
            };
            const auto results = each_variant([&] {
                Result r{std::vector<double>(2 * m), std::vector<double>(2 * m), 0};
                std::vector<double> sb(2 * m);
                fft_forward(a.data(), len, r.spectrum.data(), m);
                fft_forward(b.data(), len, sb.data(), m);
                std::vector<double> z(2 * m);
                fft_pointwise(r.spectrum.data(), sb.data(), z.data(), m);
                fft_pointwise_add(sb.data(), sb.data(), z.data(), m);
                r.err = fft_inverse(z.data(), r.product.data(), 2 * m - 1, m);
                return r;
            });
            for (size_t i = 1; i < results.size(); ++i) {
                EXPECT_TRUE(same_bits(results[i].spectrum, results[0].spectrum)) << variant_name(i);
                EXPECT_TRUE(same_bits(results[i].product, results[0].product)) << variant_name(i);
                EXPECT_EQ(results[i].err, results[0].err) << variant_name(i);
            }
        }
    }
}

// Carries of vectors in both forms, from words already in range to words of
// every size up to 2^52, residues of the results, short exact products and
// products modulo the check prime.
TEST_F(KernelVariants, CarriesResiduesAndShortProductsGiveTheSameBits)
{
    std::mt19937_64 rng(7);
    for (double radix : {456976.0, 100000.0, 177147.0}) {
        use_radix(radix);
        for (int n : {1, 2, 5, 15, 16, 17, 31, 64, 100, 129, 1000, 4099}) {
            for (double largest : {0.5 * radix, 1.4 * radix, 1e3 * radix, 4e15}) {
                for (int mode : {-1, 1}) {
                    SCOPED_TRACE(testing::Message() << "R = " << radix << ", n = " << n << ", words up to "
                                                    << largest << ", mode = " << mode);
                    std::uniform_real_distribution<double> dist(-largest, largest);
                    std::vector<double> v(n);
                    for (double& w : v) w = std::nearbyint(dist(rng));
                    g_carry_mode = mode;
                    struct Result {
                        std::vector<double> words;
                        double residue;
                    };
                    const auto results = each_variant([&] {
                        Result r{v, 0};
                        ln_normalize(r.words.data(), n);
                        r.residue = g_kernels->residue(r.words.data(), n, g_radix);
                        return r;
                    });
                    for (size_t i = 1; i < results.size(); ++i) {
                        EXPECT_TRUE(same_bits(results[i].words, results[0].words)) << variant_name(i);
                        EXPECT_EQ(results[i].residue, results[0].residue) << variant_name(i);
                    }
                }
            }
        }
    }
    for (int la : {1, 7, 8, 33, 64, 95, 96}) {
        for (int lb : {1, 9, 64, 96}) {
            const std::vector<double> a = random_balanced(rng, la, 456976.0), b = random_balanced(rng, lb, 456976.0);
            const auto sums = each_variant([&] {
                std::vector<double> sum(la + lb + 8, 0.0);
                g_kernels->schoolbook_add(a.data(), la, b.data(), lb, sum.data());
                return sum;
            });
            for (size_t i = 1; i < sums.size(); ++i) EXPECT_TRUE(same_bits(sums[i], sums[0])) << la << " x " << lb;
        }
    }
    std::uniform_int_distribution<long> below_p(0, 1125899906842596L);
    for (int k = 0; k < 1000; ++k) {
        const double x = static_cast<double>(below_p(rng)), y = static_cast<double>(below_p(rng));
        const auto products = each_variant([&] { return g_kernels->mulmod(x, y); });
        for (size_t i = 1; i < products.size(); ++i) ASSERT_EQ(products[i], products[0]) << x << " * " << y;
    }
}

#if defined(__x86_64__)
// The AVX state in use (XINUSE, by XGETBV 1): bit 2 the upper halves of the
// YMM registers, bit 6 those of the ZMM registers. -1 where the CPU cannot say.
long long wide_state_in_use()
{
    unsigned a, b, c, d;
    __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0xD), "c"(1));
    if ((a & 4) == 0) return -1;   // no XGETBV 1
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return ((static_cast<long long>(hi) << 32) | lo) & 0x44;
}
#endif

// Every kernel leaves the upper halves of the vector registers clear: the
// code around the kernels is compiled for the baseline (SSE), which would
// otherwise wait on them at every instruction.
TEST_F(KernelVariants, LeaveNoWideRegisterStateBehind)
{
#if defined(__x86_64__)
    if (wide_state_in_use() < 0) GTEST_SKIP() << "this CPU cannot report the AVX state in use (no XGETBV 1)";
    std::mt19937_64 rng(11);
    use_radix(100000.0);
    const int m = 3072, len = 4000;
    const std::vector<double> a = random_balanced(rng, len, 100000.0);
    for (int i = 0; i < kernels_count(); ++i) {
        const Kernels* k = kernels_variant(i);
        kernels_use(k);
        std::vector<double> spectrum(2 * m), z(2 * m), out(2 * m), words = a, sum(160, 0.0);
        const auto after = [&](const char* what) {
            EXPECT_EQ(wide_state_in_use(), 0) << k->name << ": " << what;
        };
        fft_forward(a.data(), len, spectrum.data(), m);
        after("fft_forward");
        fft_pointwise(spectrum.data(), spectrum.data(), z.data(), m);
        after("fft_pointwise");
        fft_pointwise_add(spectrum.data(), spectrum.data(), z.data(), m);
        after("fft_pointwise_add");
        fft_inverse(z.data(), out.data(), 2 * m, m);
        after("fft_inverse");
        for (int n : {8, 40, len}) {
            g_kernels->normalize(words.data(), n, g_radix, -1, -1);
            after("normalize");
            g_kernels->normalize(words.data(), n, g_radix, 1, -1);
            after("normalize, non-negative");
            g_kernels->residue(words.data(), n, g_radix);
            after("residue");
        }
        g_kernels->mulmod(12345.0, 67890.0);
        after("mulmod");
        g_kernels->schoolbook_add(a.data(), 64, a.data() + 64, 64, sum.data());
        after("schoolbook_add");
    }
#else
    GTEST_SKIP() << "the AVX state is an x86-64 matter";
#endif
}

// "Time=    0.01" and "Total Time= 0.012000" become "Time=<t>".
std::string mask_times(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(Time= *[0-9]+\.[0-9]+)"), "Time=<t>");
}

// "" when a and b are equal, else the first line where they part.
std::string first_difference(const std::string& a, const std::string& b)
{
    if (a == b) return "";
    size_t line = 1, i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        if (a[i] == '\n') ++line;
        ++i;
    }
    const auto line_at = [](const std::string& s, size_t at) {
        const size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        return s.substr(from, s.find('\n', from) - from);
    };
    return "line " + std::to_string(line) + ": \"" + line_at(a, i) + "\" against \"" + line_at(b, i) + "\"";
}

// Whole runs inside this process, one per variant: console and file.
class KernelVariantRuns : public InFreshDirTest {
protected:
    std::string run(const std::string& answers, const std::string& file_name)
    {
        FILE* in = fmemopen(const_cast<char*>(answers.data()), answers.size(), "r");
        FILE* con = std::tmpfile();
        const int status = drm_run(in, con, stderr);
        std::fclose(in);
        const std::string console = read_stream(con);
        std::fclose(con);
        return "status " + std::to_string(status) + "\n" + mask_times(console) + "\n" +
               mask_times(read_file(dir() + "/" + file_name));
    }
};

TEST_F(KernelVariantRuns, EveryVariantWritesTheSameFile)
{
    struct Request {
        const char* answers;
        const char* file;
    };
    const Request requests[] = {
        {"10 0 1 30000\n", "RamnDRM1.txt"},
        {"62 0 2 20000\n", "RamnDRM2.txt"},
        {"3 1 3 40000\n", "RamnDRM3.txt"},
    };
    for (const Request& r : requests) {
        std::vector<std::string> outputs;
        for (int i = 0; i < kernels_count(); ++i) {
            kernels_use(kernels_variant(i));
            outputs.push_back(run(r.answers, r.file));
        }
        kernels_use(kernels_variant(0));
        ASSERT_NE(outputs[0].find("Rounding Error"), std::string::npos) << outputs[0];
        for (size_t i = 1; i < outputs.size(); ++i)
            EXPECT_EQ(first_difference(outputs[0], outputs[i]), "") << r.answers << variant_name(i);
    }
}

}  // namespace

// The address-space limit that README.md gives a run, held to the program:
// under `ulimit -v` of that many KiB, the largest request of all (base 3 at
// its capacity, the most digits) runs to the end and writes every digit.
// drmpi's storage is static, so a limit below what it takes stops the program
// before its first prompt; the README's figure must not be such a limit.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/docs.h"
#include "support/fixtures.h"
#include "support/oracle.h"
#include "support/run_drmpi.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(AddressLimit, TheReadmesLimitRunsTheLargestRequest)
{
    const std::string readme = read_source_file("README.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(readme, m, std::regex(R"(`ulimit -v ([0-9]+)`)")))
        << "no `ulimit -v N` in README.md";
    const std::string limit = m[1].str();
    // The sanitizers' shadow memory takes far more address space than the
    // program; their builds cannot run under the program's own limit.
    if (kSanitized) GTEST_SKIP() << "a sanitized build needs the address space of its sanitizer";
    // A drmpi run through a script (an emulator for another architecture,
    // as scripts/test-arm.sh runs it) would have the emulator's address
    // space count too.
    if (read_file(drmpi_exe()).rfind("#!", 0) == 0)
        GTEST_SKIP() << drmpi_exe() << " is a script that runs drmpi: the limit would count what it runs as well";
    const TempDir dir;
    const DrmpiRun r = run_drmpi("3 0 1 2883540\n", "RamnDRM1.txt", dir.path(), "ulimit -v " + limit + "; timeout 120");
    ASSERT_EQ(r.status, 0) << "under ulimit -v " << limit << ": " << r.console << r.errors;
    EXPECT_TRUE(pi_digits_match(r.file, 3, 0, 11, 2883540));
}

}  // namespace

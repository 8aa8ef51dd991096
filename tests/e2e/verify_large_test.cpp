// End-to-end, at the capacity: drmpi_verify passes a file of drmpi's largest
// N, whose labels run past 999999 into seven digits, and finds one digit
// changed near its end.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "support/fixtures.h"
#include "support/run_drmpi.h"
#include "support/run_verify.h"

namespace {

struct LargeCase {
    int base;
    int id;
    int n;          // the capacity of the base
    int formula;    // the formula the check takes
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << "base " << c.base << ", ID " << c.id << ", N " << c.n; }

class VerifyAtCapacity : public testing::TestWithParam<LargeCase> {};

TEST_P(VerifyAtCapacity, PassesAndFindsAChangedDigit)
{
    const LargeCase c = GetParam();
    const TempDir dir(TempDir::keep_on_failure);
    const std::string name = "RamnDRM" + std::to_string(c.id) + ".txt";
    const DrmpiRun r = run_drmpi(std::to_string(c.base) + "\n0\n" + std::to_string(c.id) + "\n" +
                                     std::to_string(c.n) + "\n",
                                 name, dir.path());
    ASSERT_EQ(r.status, 0) << r.console;
    VerifyRun v = run_verify(dir.path(), name);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, name + ": " + std::to_string(c.n) + " digits in base " + std::to_string(c.base) +
                         " agree with formula " + std::to_string(c.formula) + " and with MPFR\n");

    // The tenth digit from the end, on the last line, changed to another digit of the base.
    std::string changed = r.file;
    char& digit = changed[changed.size() - 10];
    digit = digit == '0' ? '1' : '0';
    std::ofstream(dir.path() + "/changed.txt", std::ios::binary) << changed;
    v = run_verify(dir.path(), "changed.txt");
    EXPECT_EQ(v.status, 1);
    const int k = c.n - 9;
    const int per_line = 60 / (c.base == 3 ? 11 : 5) * (c.base == 3 ? 11 : 5);
    EXPECT_EQ(v.out.rfind("changed.txt: digit " + std::to_string(k) + " of " + std::to_string(c.n) + " (line " +
                              std::to_string(7 + (k - 1) / per_line) + ") is '" + digit + "'",
                          0),
              0u)
        << v.out;
}

INSTANTIATE_TEST_SUITE_P(Bases, VerifyAtCapacity,
                         testing::Values(LargeCase{10, 3, 1310700, 1}, LargeCase{3, 1, 2883540, 2}),
                         [](const testing::TestParamInfo<LargeCase>& info) {
                             return "Base" + std::to_string(info.param.base);
                         });

}  // namespace

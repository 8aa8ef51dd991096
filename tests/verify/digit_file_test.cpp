// The reader of a RamnDRM file: a file that drmpi wrote reads back with its
// header values and digits; every other form of it is refused with the first
// fault, its kind and its position. The edits here are those of the header
// and of the form of the lines; tests/e2e/verify_test.cpp damages digits and
// lines through the real program.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "support/run_drmpi.h"
#include "support/text.h"
#include "verify/digit_file.h"

namespace {

// The files the edits start from, written by drmpi once for all the tests.
std::string g_base10;     // base 10, "0 start", ID 1, N = 1000: 17 digit lines, the last of 40 digits
std::string g_stopped;    // base 10, N = 1310705: the header that a run over the capacity leaves

class DigitFileTest : public testing::Test {
protected:
    // Runs drmpi once for the suite with the answers base, alphabet start, formula ID and N, one
    // per line. Only the text of RamnDRM1.txt is kept, so both run folders are removed at once.
    static void SetUpTestSuite()
    {
        const DrmpiRun a = run_drmpi("10\n0\n1\n1000\n", "RamnDRM1.txt");
        const DrmpiRun b = run_drmpi("10\n0\n1\n1310705\n", "RamnDRM1.txt");
        std::filesystem::remove_all(a.dir);
        std::filesystem::remove_all(b.dir);
        g_base10 = a.file;
        g_stopped = b.file;
    }
};

// text with its first from replaced by to; a test fails where from is not in it.
std::string replaced(const std::string& text, const std::string& from, const std::string& to)
{
    // On a miss the failure is recorded and the text comes back unedited, so the damage case then
    // fails as well, because the untouched file reads.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" in the file";
    if (at == std::string::npos) return text;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// The offset of the start of line k (1-based) of text.
size_t line_start(const std::string& text, int k)
{
    size_t at = 0;
    for (int i = 1; i < k; ++i) at = text.find('\n', at) + 1;
    return at;
}

TEST_F(DigitFileTest, ReadsTheFileDrmpiWrote)
{
    ASSERT_FALSE(g_base10.empty());
    DigitFile f;
    FileFault fault;
    // On failure the reader's reason is printed with the assertion.
    ASSERT_TRUE(verify_read_digit_file(g_base10, &f, &fault)) << fault.what;
    EXPECT_EQ(f.id, 1);
    EXPECT_EQ(f.base, 10);
    EXPECT_EQ(f.d, 5);
    EXPECT_EQ(f.pi_decimal, 1000);
    EXPECT_EQ(f.fmt_size, 256);
    ASSERT_EQ(f.digits.size(), 1000u);
    // The digits are the digit lines' own, in order: line 7 holds the first 60.
    const std::string line7 = split_lines(g_base10)[6];
    // Each digit line starts with an 8-character label such as "    121 " before its 60 digits,
    // which substr(8) skips.
    EXPECT_EQ(f.digits.substr(0, 60), line7.substr(8));
    // The file ends on its last digit with no line end after it, which LineEndAtTheEnd relies on.
    EXPECT_EQ(f.digits.back(), g_base10.back());
}

// One edit of the base file, with the fault it must raise: its kind, its line, its digit and a
// pattern for its reason.
struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> edit;
    FileFault::Kind kind;
    int line;
    // This is 0 in the header. A fault inside a digit line names that digit, as 500 for
    // NoDigitCharacter, while a cut names the digits read before it, as 120 for EndsInALabel.
    int digit;
    const char* what;   // a regular expression that the reason matches
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// SetUpTestSuite is inherited, so this suite runs drmpi for itself before its first case.
class DigitFileDamage : public DigitFileTest, public testing::WithParamInterface<Damage> {};

TEST_P(DigitFileDamage, IsFoundWhereItIs)
{
    const Damage& d = GetParam();
    ASSERT_FALSE(g_base10.empty());
    DigitFile f;
    FileFault fault;
    // The edit returns a new string, so g_base10 stays as drmpi wrote it for the next case.
    ASSERT_FALSE(verify_read_digit_file(d.edit(g_base10), &f, &fault));
    // Kinds are compared as text so that a mismatch prints readable names.
    EXPECT_EQ(verify_fault_kind_text(fault.kind), std::string(verify_fault_kind_text(d.kind)));
    EXPECT_EQ(fault.line, d.line) << fault.what;
    EXPECT_EQ(fault.digit, d.digit) << fault.what;
    // The pattern needs to match only part of the reason.
    EXPECT_TRUE(std::regex_search(fault.what, std::regex(d.what))) << fault.what;
}

using F = FileFault;
const Damage kDamages[] = {
    {"Empty", [](const std::string&) { return std::string(); }, F::empty, 0, 0, "no bytes"},
    {"OtherTitle", [](const std::string& t) { return replaced(t, "with Ramanujan", "with Atan"); }, F::not_drmpi, 1, 0,
     R"(line 1 reads " \*\* Pi Computation by DRM with Atan \*\* ", not ")"},
    {"EndsInTheTitle", [](const std::string& t) { return t.substr(0, 20); }, F::truncated, 1, 0,
     "ends in line 1, in the header"},
    {"CrLf", [](const std::string& t) { return std::regex_replace(t, std::regex("\n"), "\r\n"); }, F::broken_layout, 1,
     0, "CR LF"},
    {"NoSuchFormula", [](const std::string& t) { return replaced(t, "ID=1,", "ID=4,"); }, F::broken_layout, 2, 0,
     "ID=4 names none of drmpi's formulas"},
    {"IdWithALeadingZero", [](const std::string& t) { return replaced(t, "ID=1,", "ID=01,"); }, F::broken_layout, 2,
     0, "line 2 reads \"  ID=01,"},
    {"DigitsNotWholeWords", [](const std::string& t) { return replaced(t, "Pi Decimal=1000", "Pi Decimal=1001"); },
     F::broken_layout, 2, 0, "Pi Decimal=1001 is not a whole number of words of 5 digits"},
    {"FmtSizeOfOtherWords", [](const std::string& t) { return replaced(t, "FMT Size=256", "FMT Size=512"); },
     F::broken_layout, 2, 0, "FMT Size=512, where 200 words take 256"},
    {"EndsInLineTwo", [](const std::string& t) { return t.substr(0, line_start(t, 2) + 10); }, F::truncated, 2, 0,
     "ends in line 2, in the header"},
    {"BaseOutOfRange", [](const std::string& t) { return replaced(t, "Base=10,", "Base=63,"); }, F::broken_layout, 3,
     0, "Base=63 is outside"},
    {"DigitsPerWordOfAnotherBase",
     [](const std::string& t) { return replaced(t, "Elements=5 ", "Elements=4 "); }, F::broken_layout, 3, 0,
     "base 10 has 5 digits per word in drmpi, the line says 4"},
    {"StepsZero", [](const std::string& t) { return replaced(t, "DRM Steps= 3,", "DRM Steps= 0,"); },
     F::broken_layout, 4, 0, "DRM Steps= 0"},
    {"FmtSizesDiffer", [](const std::string& t) { return replaced(t, "FMT Size= 256", "FMT Size= 128"); },
     F::broken_layout, 4, 0, "FMT Size= 128 differs from line 2's 256"},
    {"TimeNotAsPrinted", [](const std::string& t) { return std::regex_replace(t, std::regex("Time= [0-9.]+"), "Time= 0.5"); },
     F::broken_layout, 5, 0, "line 5 reads"},
    {"LineFiveWithoutItsLastBlank",
     [](const std::string& t) { return replaced(t, " \n  Pi = 3.", "\n  Pi = 3."); }, F::broken_layout, 5, 0,
     "line 5 reads"},
    {"EndsAfterTheHeader", [](const std::string& t) { return t.substr(0, line_start(t, 6)); }, F::truncated, 5, 0,
     "ends after line 5"},
    {"LineSixWithDigits", [](const std::string& t) { return replaced(t, "  Pi = 3.\n", "  Pi = 3.14\n"); },
     F::broken_layout, 6, 0, R"(line 6 reads "  Pi = 3.14")"},
    {"EndsInLineSix", [](const std::string& t) { return t.substr(0, line_start(t, 6) + 5); }, F::truncated, 6, 0,
     "ends in line 6, before digit 1 of 1000"},
    {"LabelPaddedOtherwise", [](const std::string& t) { return replaced(t, "\n    121 ", "\n 121 "); },
     F::broken_layout, 9, 121, R"(line 9 reads " 121 ", not its label "    121 ")"},
    {"NoLabel", [](const std::string& t) { return replaced(t, "\n    121 ", "\n"); }, F::broken_layout, 9, 121,
     "not a label"},
    {"EndsInALabel", [](const std::string& t) { return t.substr(0, line_start(t, 9) + 4); }, F::truncated, 9, 120,
     "ends in line 9, in its label, after digit 120 of 1000"},
    {"EndsAfterALineEnd", [](const std::string& t) { return t.substr(0, line_start(t, 9)); }, F::truncated, 8, 120,
     "ends after line 8, after digit 120 of 1000"},
    {"EndsWithAWholeLine", [](const std::string& t) { return t.substr(0, line_start(t, 9) - 1); }, F::truncated, 8,
     120, "ends with line 8, after digit 120 of 1000"},
    {"NoDigitCharacter",
     [](const std::string& t) {
         std::string s = t;
         s[line_start(s, 15) + 8 + 19] = '.';   // digit 8 * 60 + 20 = 500
         return s;
     },
     F::broken_layout, 15, 500, R"(line 15, digit 500: "\." is none of drmpi's digit characters)"},
    {"TooManyOnTheLastLine", [](const std::string& t) { return t + "7"; }, F::broken_layout, 23, 961,
     "line 23 holds 41 digits, where Pi Decimal=1000 leaves 40 for it"},
    {"LineEndAtTheEnd", [](const std::string& t) { return t + "\n"; }, F::broken_layout, 23, 1000,
     "a line end after the last digit \\(line 23\\)"},
    {"MoreAfterTheEnd", [](const std::string& t) { return t + "\n   1001 31"; }, F::broken_layout, 24, 1000,
     "11 bytes after the last digit \\(digit 1000, line 23\\)"},
};

// Each case's name becomes its test name, so the names must stay unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Edits, DigitFileDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_F(DigitFileTest, TheHeaderOfAStoppedRunIsNoFileOfDigits)
{
    ASSERT_EQ(split_lines(g_stopped).size(), 3u) << g_stopped;
    DigitFile f;
    FileFault fault;
    ASSERT_FALSE(verify_read_digit_file(g_stopped, &f, &fault));
    EXPECT_EQ(fault.line, 2);
    // The reason must name the capacity and mention N > ND after it.
    EXPECT_TRUE(std::regex_search(
        fault.what, std::regex(R"(Pi Decimal=1310705 is over the capacity of base 10 \(1310700\).*N > ND)")))
        << fault.what;
}

}  // namespace

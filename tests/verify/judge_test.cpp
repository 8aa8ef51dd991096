// The verdict on a file's digits: which alphabet they are read in, and the
// first digit where they part from the other formula's and MPFR's, with what
// each side has. Pi's digits come from MPFR (the tests' oracle); a reference
// that went wrong is made by changing one of its digits.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/oracle.h"
#include "verify/judge.h"

namespace {

// A file of base b holding Pi's first count digits in the alphabet of offset.
DigitFile pi_file(int base, int offset, int count)
{
    DigitFile f;
    f.id = 1;
    f.base = base;
    f.pi_decimal = count;
    for (int v : pi_fraction_digits(base, count)) f.digits += verify_digit_char(v, offset);
    return f;
}

DigitValues pi_values(int base, int count)
{
    const std::vector<int> v = pi_fraction_digits(base, count);
    return DigitValues(v.begin(), v.end());
}

struct AlphabetCase {
    const char* name;
    int base;
    const char* digits;
    int forced;          // -1: none
    int count;           // alphabets to read in; 0 where the digits are refused
    int first_offset;
    const char* refusal; // the verdict's regular expression where refused
};

void PrintTo(const AlphabetCase& c, std::ostream* os) { *os << c.name; }

class Alphabet : public testing::TestWithParam<AlphabetCase> {};

TEST_P(Alphabet, IsReadFromTheDigits)
{
    const AlphabetCase& c = GetParam();
    DigitFile f;
    f.base = c.base;
    f.digits = c.digits;
    f.pi_decimal = static_cast<int>(f.digits.size());
    AlphabetChoice choice;
    std::string verdict;
    const bool chosen = verify_choose_alphabet(f, c.forced, &choice, &verdict);
    ASSERT_EQ(chosen, c.count != 0) << verdict;
    if (!chosen) {
        EXPECT_TRUE(std::regex_search(verdict, std::regex(c.refusal))) << verdict;
        return;
    }
    EXPECT_EQ(choice.count, c.count);
    EXPECT_EQ(choice.offsets[0], c.first_offset);
    if (c.count == 2) {
        EXPECT_EQ(choice.offsets[1], 10);
    }
    EXPECT_EQ(choice.run_offset, c.first_offset);
}

const AlphabetCase kAlphabetCases[] = {
    {"DigitsSettleZeroStart", 10, "14159", -1, 1, 0, ""},
    {"LettersBelowTenSettleAStart", 10, "bebfj", -1, 1, 10, ""},
    {"LettersAtTheBaseSettleAStart", 29, "edcC", -1, 1, 10, ""},   // 'C' is index 38 = 29 + 9
    {"LettersInsideTheBaseFitBoth", 29, "edc", -1, 2, 0, ""},
    {"NoAStartAbove52", 62, "edc", -1, 1, 0, ""},
    {"GivenAlphabetAmongBoth", 29, "edc", 0, 1, 0, ""},
    {"OneDamagedDigitInAStart", 10, "5ebfj", -1, 0, 0,
     R"(^digit 1 of 5 \(line 7\) is '5', no digit of base 10 in the "a start" alphabet, which 4 of the digits are in$)"},
    {"OneDamagedDigitInZeroStart", 10, "1415x", -1, 0, 0,
     R"(^digit 5 of 5 \(line 7\) is 'x', no digit of base 10 in the "0 start" alphabet, which 4)"},
    {"GivenAlphabetTheDigitsMisfit", 10, "14159", 10, 0, 0,
     R"(^digit 1 of 5 \(line 7\) is '1', no digit of base 10 in the "a start" alphabet$)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Alphabet, testing::ValuesIn(kAlphabetCases),
                         [](const testing::TestParamInfo<AlphabetCase>& info) { return info.param.name; });

TEST(Judge, PiDigitsAgreeWithBothReferences)
{
    for (const int base : {3, 10, 16, 36, 37, 62}) {
        const DigitFile f = pi_file(base, 0, 600);
        const DigitValues pi = pi_values(base, 600);
        const AlphabetChoice choice{{0, 0}, 1, 0};
        std::string verdict;
        EXPECT_TRUE(verify_judge(f, choice, 2, pi, &pi, &verdict)) << verdict;
        EXPECT_EQ(verdict, "600 digits in base " + std::to_string(base) + " agree with formula 2 and with MPFR");
        EXPECT_TRUE(verify_judge(f, choice, 3, pi, nullptr, &verdict)) << verdict;
        EXPECT_EQ(verdict, "600 digits in base " + std::to_string(base) + " agree with formula 3");
    }
}

// A digit changed in the file, or in one of the references: the verdict names
// the first digit that differs, its line, and who has what.
TEST(Judge, NamesTheFirstDigitThatDiffersAndWhoHasWhat)
{
    const int k = 500;   // line 7 + 499 / 60 = 15 in base 10
    const DigitValues pi = pi_values(10, 1000);
    const char right = verify_digit_char(pi[k - 1], 0);
    const char wrong = right == '9' ? '0' : static_cast<char>(right + 1);
    const std::string at = "^digit 500 of 1000 \\(line 15\\) is ";
    const AlphabetChoice choice{{0, 0}, 1, 0};
    std::string verdict;

    DigitFile file = pi_file(10, 0, 1000);
    file.digits[k - 1] = wrong;
    file.digits[900] = file.digits[900] == '0' ? '1' : '0';
    EXPECT_FALSE(verify_judge(file, choice, 2, pi, &pi, &verdict));
    EXPECT_TRUE(std::regex_search(verdict, std::regex(at + "'" + wrong + "', formula 2 and MPFR have '" + right +
                                                      "'; 2 digits differ in all$")))
        << verdict;
    EXPECT_FALSE(verify_judge(file, choice, 2, pi, nullptr, &verdict));
    EXPECT_TRUE(std::regex_search(verdict, std::regex(at + "'" + wrong + "', formula 2 has '" + right + "'")))
        << verdict;

    const DigitFile good = pi_file(10, 0, 1000);
    DigitValues off = pi;
    off[k - 1] = static_cast<int8_t>((pi[k - 1] + 1) % 10);
    const char off_char = verify_digit_char(off[k - 1], 0);
    EXPECT_FALSE(verify_judge(good, choice, 2, off, &pi, &verdict));
    EXPECT_TRUE(std::regex_search(verdict, std::regex(at + "'" + right + "' as MPFR has it, but formula 2 has '" +
                                                      off_char + "'; 1 digit differs in all$")))
        << verdict;
    EXPECT_FALSE(verify_judge(good, choice, 2, pi, &off, &verdict));
    EXPECT_TRUE(std::regex_search(
        verdict, std::regex(at + "'" + right + "' as formula 2 has it, but MPFR has '" + off_char + "'")))
        << verdict;

    DigitValues off2 = pi;
    off2[k - 1] = static_cast<int8_t>((pi[k - 1] + 2) % 10);
    EXPECT_FALSE(verify_judge(good, choice, 2, off, &off2, &verdict));
    EXPECT_TRUE(std::regex_search(verdict, std::regex(at + "'" + right + "', formula 2 has '" + off_char +
                                                      "', MPFR '" + verify_digit_char(off2[k - 1], 0) + "'")))
        << verdict;
}

// Digits of the "a start" alphabet that avoid its top ten letters fit the
// "0 start" alphabet as well; Pi's digits tell which reading is right, and
// where neither is, the verdict says so instead of picking one.
TEST(Judge, DigitsThatFitBothAlphabetsAreReadInTheOneThatIsPi)
{
    const DigitFile f = pi_file(29, 10, 3);
    const DigitValues pi = pi_values(29, 3);
    AlphabetChoice choice;
    std::string verdict;
    ASSERT_TRUE(verify_choose_alphabet(f, -1, &choice, &verdict)) << verdict;
    ASSERT_EQ(choice.count, 2) << f.digits << " should fit both alphabets";
    EXPECT_TRUE(verify_judge(f, choice, 2, pi, &pi, &verdict)) << verdict;
    EXPECT_EQ(verdict, "3 digits in base 29 agree with formula 2 and with MPFR (read in the \"a start\" alphabet: the "
                       "digits alone fit both alphabets, and only this reading is Pi's)");

    DigitFile damaged = f;
    damaged.digits[1] = damaged.digits[1] == 'b' ? 'c' : 'b';
    EXPECT_FALSE(verify_judge(damaged, choice, 2, pi, &pi, &verdict));
    EXPECT_EQ(verdict, "the digits fit both alphabets and are Pi's in neither: the first that differs is digit 1 in "
                       "the \"0 start\" one, digit 2 in the \"a start\" one (--alphabet says which to judge)");
}

}  // namespace

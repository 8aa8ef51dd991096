// The run dialogue: prompts, validation of the four answers, the derived sizes,
// the output file and its header, the capacity stop and unreadable answers.
// A run's output file is put in place (out_file_commit) before it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/dialogue.h"
#include "drm/storage.h"
#include "longarith/longnum.h"
#include "support/fixtures.h"
#include "support/run_drmpi.h"
#include "support/text.h"

namespace {

// The default capacity handed to run_dialogue. The capacity tests below expect an FMT size of
// 262144 to pass under it and 524288 to stop, so every largest-N hint in them is 262140 words
// times the base's digits per word.
constexpr int kCapacity = ND;   // the capacity the program runs with
// The method row used by run() when a test names none. Its ID prompt and formula list are the ones
// in kIdPrompt and kFormulaList, and its files are named RamnDRM<ID>.txt.
constexpr int kRamanujan = kRamanujanRow;

// Expected console texts, compared byte for byte, leading and trailing blanks included, so one
// space more or less fails every transcript comparison.
const std::string kBasePrompt = " Type In Base Value ( from 3 to 62 ) \n";
const std::string kAlphabetPrompt = " Type In 0 or 1 (0; 0 start, 1; a start) \n";
// This is the Ramanujan row's 28-character ID prompt followed by " \n". The dialogue prints each
// table text that way, as the method row test spells out.
const std::string kIdPrompt = " Type In ID, (ID=1,2,3)      \n";
const std::string kFormulaList = " 1;Chudnovsky, 2;Fast-Ramanujan 3;Free-Sqrt         \n";
const std::string kTitle = "DRM with Ramanujan";

// The N prompt shows the base after validation, so an out-of-range base answer shows up here as 26
// rather than as the number typed.
std::string n_prompt(int base) { return " Type In N (N=Number of Pi " + std::to_string(base) + "-Base) \n"; }

// The capacity stop: the console's last line.
const std::string kCapacityStop = " ** Error Stop ** N > ND \n";

// The hint after the capacity stop, on standard error: the base's largest N.
std::string largest_n_hint(int largest_n, int base)
{
    // For example, base 10 with the default capacity gives "  Largest N=1310700 for Base=10 \n",
    // which is 262140 words of 5 digits.
    return "  Largest N=" + std::to_string(largest_n) + " for Base=" + std::to_string(base) + " \n";
}

// The five prompts of the Ramanujan row, with the N prompt showing base.
std::string prompts(int base) { return kBasePrompt + kAlphabetPrompt + kIdPrompt + kFormulaList + n_prompt(base); }

// Lines two and three, shared by the console and the file. For ID 1, 1000 digits, FMT 256, base 10
// and 5 digits they read "  ID=1,  Pi Decimal=1000,  FMT Size=256" and "  Base=10,  Digit-Number
// of a Elements=5 ".
std::string header_lines_2_3(int id, long long pi_decimal, long long fmt, int base, int d)
{
    return "  ID=" + std::to_string(id) + ",  Pi Decimal=" + std::to_string(pi_decimal) +
           ",  FMT Size=" + std::to_string(fmt) + "\n  Base=" + std::to_string(base) +
           ",  Digit-Number of a Elements=" + std::to_string(d) + " \n";
}
// The console's first line ends right after the title, without the closing " **" that the file's
// first line has.
std::string console_header(int id, long long pi_decimal, long long fmt, int base, int d,
                           const std::string& title = kTitle)
{
    return " ** Pi Computation by " + title + " \n" + header_lines_2_3(id, pi_decimal, fmt, base, d);
}
// This differs from console_header only by the " **" at the end of the first line, which is how
// the tests tell the file text from the console text.
std::string file_header(int id, long long pi_decimal, long long fmt, int base, int d,
                        const std::string& title = kTitle)
{
    return " ** Pi Computation by " + title + " ** \n" + header_lines_2_3(id, pi_decimal, fmt, base, d);
}

// Digits per word, from the table of bases (not from the logarithm).
int expected_d(int b)
{
    // For each base this gives the largest d with b^d not above 501187. For example, 13^5 = 371293
    // fits while 14^5 = 537824 does not, so 14 drops to 4 digits; 26^4 = 456976 fits while 27^4 =
    // 531441 does not, so 27 through 62 get 3.
    if (b == 3) return 11;
    if (b == 4) return 9;
    if (b == 5) return 8;
    if (b == 6) return 7;
    if (b <= 8) return 6;
    if (b <= 13) return 5;
    if (b <= 26) return 4;
    return 3;
}

// The smallest power of two that is at least ne + 4.
int fmt_for(int ne)
{
    // Doubles from 1 until f reaches ne + 4. NE 200 needs 204 and gives 256; NE 252 needs exactly
    // 256 and gives 256; NE 253 needs 257 and gives 512; NE 1 needs 5 and gives 8.
    int f = 1;
    while (f < ne + 4) f *= 2;
    return f;
}

// An integer b^d by repeated multiplication, kept exact so it can be compared with g_radix as a
// double. With d from expected_d the results stay below a few million.
long long power(long long b, int d)
{
    long long r = 1;
    while (d-- > 0) r *= b;
    return r;
}

// Runs run_dialogue in a fresh current directory, with the answers on a
// temporary input file and the console captured in another.
class Dialogue : public InFreshDirTest {
protected:
    // The sentinels -99 and -7 mark fields the dialogue never wrote, so a missing assignment shows
    // up as -7 in a failure message instead of passing by chance.
    struct Result {
        int status = -99;
        std::string console;
        std::string errors;   // what went to the error stream
        RunParams params{-7, -7, -7, -7, -7, -7, -7};
        // This is sampled before run() commits the file, so a refused run can be checked to have
        // closed its file by itself.
        bool file_open = false;   // g_out_file was open when the dialogue returned
    };

    // Discards any output file a test left open before the base fixture's own teardown runs, so
    // the global g_out_file does not carry over into the next test.
    void TearDown() override
    {
        close_out_file();
        InFreshDirTest::TearDown();
    }
    // Resets the shared output-file state. run() and the hand-driven tests call it before each
    // dialogue so one run's open file cannot leak into the next.
    static void close_out_file() { out_file_discard(); }

    // Feeds the answers through a temporary input stream and collects the console and error text.
    // It then records the parameters and whether the output file is open, and commits the file
    // only when the dialogue returned 0.
    Result run(const std::string& answers, int method = kRamanujan, int capacity = kCapacity)
    {
        // Clears any file left open by an earlier run in the same test before the directory is
        // emptied.
        close_out_file();
        // Removes only regular files, so files() afterwards lists just what this run made. A
        // directory created by a test, such as the one standing in for an output name, stays.
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            if (e.is_regular_file()) std::filesystem::remove(e.path());
        FILE* in = tmpfile();
        FILE* con = tmpfile();
        FILE* err = tmpfile();
        fwrite(answers.data(), 1, answers.size(), in);
        // The answers were just written at the end of the stream; rewinding lets the dialogue read
        // them from the first byte.
        rewind(in);
        Result r;
        r.status = run_dialogue(method, capacity, in, con, err, &r.params);
        r.console = read_stream(con);
        r.errors = read_stream(err);
        fclose(in);
        fclose(con);
        fclose(err);
        // Checked before the commit below, since the tests compare it for refused runs, which are
        // never committed here.
        r.file_open = g_out_file != nullptr;
        // Only a successful run is committed. A refused run's file is left as the dialogue left
        // it, which is what the capacity-stop tests inspect.
        if (r.status == 0) {
            EXPECT_TRUE(out_file_commit()) << "the output file could not be put in place";
        }
        return r;
    }

    std::string file(const std::string& name) const { return read_file(dir() + "/" + name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir() + "/" + name); }
    // The names are sorted so the comparisons with a single expected name do not depend on
    // directory order; directories are listed too.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Dialogue, TranscriptHeaderAndParametersOfATypicalRun)
{
    // These globals are seeded with values the dialogue must overwrite, so stale settings cannot
    // make the checks below pass.
    g_radix = 7;
    g_carry_mode = 5;
    // Base 10 has 5 digits a word, so 1000 digits are 200 words; 200 + 4 = 204 rounds up to FMT
    // 256, and the radix becomes 10^5.
    const Result r = run("10\n0\n1\n1000\n");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console, prompts(10) + console_header(1, 1000, 256, 10, 5));
    EXPECT_EQ(file("RamnDRM1.txt"), file_header(1, 1000, 256, 10, 5));
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM1.txt"});
    EXPECT_EQ(r.params.formula_index, 0);
    EXPECT_EQ(r.params.fmt_size, 256);
    EXPECT_EQ(r.params.element_count, 200);
    EXPECT_EQ(r.params.pi_decimal, 1000);
    EXPECT_EQ(r.params.digits_per_element, 5);
    EXPECT_EQ(r.params.base, 10);
    EXPECT_EQ(r.params.digit_offset, 0);
    EXPECT_EQ(g_radix, 100000.0);
    EXPECT_EQ(g_carry_mode, -1);
    EXPECT_TRUE(r.file_open);
}

TEST_F(Dialogue, FileHeaderDiffersFromConsoleOnlyInTheFirstLine)
{
    // All four answers share one line. Base 16 has 4 digits, so N 999 becomes 250 words, that is
    // 1000 digits, and FMT 254 becomes 256. ID 3 gives formula index 2, and the "a start" answer
    // gives digit offset 10.
    const Result r = run("16 1 3 999");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.console, prompts(16) + console_header(3, 1000, 256, 16, 4));
    EXPECT_EQ(file("RamnDRM3.txt"), file_header(3, 1000, 256, 16, 4));
    EXPECT_EQ(r.params.formula_index, 2);
    EXPECT_EQ(r.params.digit_offset, 10);
}

// The earlier file stays as it was while the dialogue writes the header, and
// is replaced as a whole when the file is put in place.
TEST_F(Dialogue, ExistingOutputFileIsReplacedWhole)
{
    const std::string earlier =
        "an older run's text that is longer than the header of the new one\n"
        "an older run's text that is longer than the header of the new one\n"
        "an older run's text that is longer than the header of the new one\n";
    {
        FILE* f = fopen("RamnDRM2.txt", "w");
        ASSERT_NE(f, nullptr);
        fputs(earlier.c_str(), f);
        fclose(f);
    }
    // run() is not used here because it commits at once; the earlier file must be checked between
    // the dialogue and the commit.
    close_out_file();
    FILE* in = tmpfile();
    FILE* con = tmpfile();
    fputs("10 0 2 100", in);
    rewind(in);
    RunParams p;
    ASSERT_EQ(run_dialogue(kRamanujan, kCapacity, in, con, stderr, &p), 0);
    fclose(in);
    fclose(con);
    // Flushes whatever the dialogue wrote through g_out_file. If that had gone straight to
    // RamnDRM2.txt, the next check would see the header instead of the earlier text.
    fflush(g_out_file);
    EXPECT_EQ(file("RamnDRM2.txt"), earlier);
    ASSERT_TRUE(out_file_commit());
    // N 100 in base 10 is 20 words, and 24 rounds up to FMT 32.
    EXPECT_EQ(file("RamnDRM2.txt"), file_header(2, 100, 32, 10, 5));
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM2.txt"});
}

// Every base: digits per word d and radix R = b^d, the largest power of b
// not above 10^5.7; the same with the "a start" alphabet up to base 52.
TEST_F(Dialogue, DigitsPerWordAndRadixOfEveryBase)
{
    // Offset 0 is the "0 start" alphabet, valid up to base 62; offset 10 is "a start", valid only
    // up to 52, so the loop bound shrinks by the offset.
    for (int offset : {0, 10}) {
        for (int b = 3; b <= 62 - offset; ++b) {
            SCOPED_TRACE("base " + std::to_string(b) + ", offset " + std::to_string(offset));
            const int d = expected_d(b);
            const long long radix = power(b, d);
            // These two assertions check the expected_d table itself: b^d fits under 501187 and
            // one more digit would not.
            ASSERT_LE(radix, 501187);
            ASSERT_GT(radix * b, 501187);
            const Result r = run(std::to_string(b) + " " + (offset ? "1" : "0") + " 1 100");
            ASSERT_EQ(r.status, 0);
            // Rounds N = 100 up to whole words. Base 3 gives 10 words of 11 digits, so the header
            // shows 110 digits and FMT 16.
            const int ne = (100 + d - 1) / d;
            const int fmt = fmt_for(ne);
            EXPECT_EQ(r.console, prompts(b) + console_header(1, ne * d, fmt, b, d));
            EXPECT_EQ(r.params.base, b);
            EXPECT_EQ(r.params.digits_per_element, d);
            EXPECT_EQ(r.params.element_count, ne);
            EXPECT_EQ(r.params.pi_decimal, ne * d);
            EXPECT_EQ(r.params.fmt_size, fmt);
            EXPECT_EQ(r.params.digit_offset, offset);
            EXPECT_EQ(g_radix, static_cast<double>(radix));
        }
    }
}

// FMT size: the smallest power of two that is at least NE + 4.
struct SizeCase {
    int ne;
    int fmt;
};

// Names each case by its NE in gtest failure output, in place of a byte dump of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << "NE=" << c.ne; }

class DialogueFmtSize : public Dialogue, public testing::WithParamInterface<SizeCase> {};

TEST_P(DialogueFmtSize, SmallestPowerOfTwoAtLeastNePlus4)
{
    const SizeCase c = GetParam();
    // Base 10 has 5 digits a word: N = 5 NE - 4 and N = 5 NE both give NE words.
    for (int n : {5 * c.ne - 4, 5 * c.ne}) {
        SCOPED_TRACE("N = " + std::to_string(n));
        const Result r = run("10 0 1 " + std::to_string(n));
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_EQ(r.params.element_count, c.ne);
        EXPECT_EQ(r.params.pi_decimal, 5 * c.ne);
        EXPECT_EQ(r.params.fmt_size, c.fmt);
        EXPECT_TRUE(ends_with(r.console, console_header(1, 5LL * c.ne, c.fmt, 10, 5))) << r.console;
    }
}

// The pairs straddle each power of two. NE 4 needs 8 while NE 5 needs 9 and so 16; NE 131068 fills
// 131072 exactly while 131069 needs 262144; NE 262140 is the largest that fits in 262144.
INSTANTIATE_TEST_SUITE_P(Boundaries, DialogueFmtSize,
                         testing::Values(SizeCase{1, 8}, SizeCase{2, 8}, SizeCase{3, 8}, SizeCase{4, 8},
                                         SizeCase{5, 16}, SizeCase{12, 16}, SizeCase{13, 32}, SizeCase{200, 256},
                                         SizeCase{201, 256}, SizeCase{252, 256}, SizeCase{253, 512},
                                         SizeCase{1020, 1024}, SizeCase{1021, 2048}, SizeCase{1022, 2048},
                                         SizeCase{1023, 2048}, SizeCase{1024, 2048}, SizeCase{2044, 2048},
                                         SizeCase{2045, 4096}, SizeCase{131068, 131072},
                                         SizeCase{131069, 262144}, SizeCase{262140, 262144}));

TEST_F(Dialogue, NotAMultipleOfDIsRoundedUp)
{
    // N 1001 is 201 words, because ceil(1001 / 5) = 201, so 1005 digits are computed and 205
    // rounds up to FMT 256.
    const Result r = run("10 0 1 1001");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.params.element_count, 201);
    EXPECT_EQ(r.params.pi_decimal, 1005);
    EXPECT_EQ(r.params.fmt_size, 256);
    // A single digit in base 3 still takes a whole word, so 11 digits are computed.
    const Result b3 = run("3 0 1 1");
    ASSERT_EQ(b3.status, 0);
    EXPECT_EQ(b3.params.element_count, 1);
    EXPECT_EQ(b3.params.pi_decimal, 11);
}

// Base validation against the alphabet: out of range becomes 26, silently.
struct BaseCase {
    std::string base_answer;
    int alphabet;
    // This is the base the dialogue should end with, shown in the N prompt and used for d and the
    // radix.
    int base;   // after validation
};

void PrintTo(const BaseCase& c, std::ostream* os) { *os << "base " << c.base_answer << " alphabet " << c.alphabet; }

class DialogueBaseFallback : public Dialogue, public testing::WithParamInterface<BaseCase> {};

TEST_P(DialogueBaseFallback, OutOfRangeBecomes26)
{
    const BaseCase c = GetParam();
    const Result r = run(c.base_answer + " " + std::to_string(c.alphabet) + " 1 100");
    ASSERT_EQ(r.status, 0) << r.console;
    const int d = expected_d(c.base);
    const int ne = (100 + d - 1) / d;
    // The N prompt already shows the validated base; no message is written.
    EXPECT_EQ(r.console, prompts(c.base) + console_header(1, ne * d, fmt_for(ne), c.base, d));
    EXPECT_EQ(r.params.base, c.base);
    EXPECT_EQ(r.params.digits_per_element, d);
    EXPECT_EQ(r.params.digit_offset, c.alphabet ? 10 : 0);
    EXPECT_EQ(g_radix, static_cast<double>(power(c.base, d)));
}

// With alphabet 0 the valid range is 3 to 62, with alphabet 1 it is 3 to 52. So 53 stays 53 in the
// first and becomes 26 in the second, and both int extremes fall back.
INSTANTIATE_TEST_SUITE_P(
    Answers, DialogueBaseFallback,
    testing::Values(BaseCase{"2", 0, 26}, BaseCase{"63", 0, 26}, BaseCase{"53", 1, 26}, BaseCase{"62", 0, 62},
                    BaseCase{"52", 1, 52}, BaseCase{"53", 0, 53}, BaseCase{"3", 1, 3}, BaseCase{"3", 0, 3},
                    BaseCase{"0", 0, 26}, BaseCase{"-5", 0, 26}, BaseCase{"99", 0, 26}, BaseCase{"99", 1, 26},
                    BaseCase{"-2147483648", 1, 26}, BaseCase{"2147483647", 0, 26}, BaseCase{"26", 1, 26}));

TEST_F(Dialogue, Base26IsTheLargestRadix)
{
    const Result r = run("26 0 1 100");
    ASSERT_EQ(r.status, 0);
    // 26^4 = 456976 is the largest b^d of all bases; the loop checks that no other base's entry
    // exceeds it.
    EXPECT_EQ(g_radix, 456976.0);
    for (int b = 3; b <= 62; ++b) EXPECT_LE(power(b, expected_d(b)), 456976) << b;
}

TEST_F(Dialogue, AnyNonzeroAlphabetAnswerMeansAStart)
{
    struct Case {
        std::string answer;
        int offset;
    };
    // Only a value of zero keeps the "0 start" alphabet. "-0" and "+0" read as zero, while every
    // nonzero value, negative or INT_MIN included, selects offset 10.
    for (const Case& c : {Case{"0", 0}, Case{"1", 10}, Case{"7", 10}, Case{"-1", 10}, Case{"-2147483648", 10},
                          Case{"2147483647", 10}, Case{"-0", 0}, Case{"+0", 0}}) {
        SCOPED_TRACE("alphabet answer " + c.answer);
        const Result r = run("20 " + c.answer + " 1 100");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.params.digit_offset, c.offset);
        EXPECT_EQ(r.params.base, 20);
    }
}

TEST_F(Dialogue, FormulaIdOutOfRangeBecomes1)
{
    struct Case {
        std::string answer;
        int id;
    };
    // The Ramanujan row accepts IDs 1 to 3 and anything else becomes 1. "+3" and "003" read as 3,
    // and the ID also picks the file name digit.
    for (const Case& c : {Case{"0", 1}, Case{"-3", 1}, Case{"4", 1}, Case{"2147483647", 1}, Case{"-2147483648", 1},
                          Case{"1", 1}, Case{"2", 2}, Case{"3", 3}, Case{"+3", 3}, Case{"003", 3}}) {
        SCOPED_TRACE("ID answer " + c.answer);
        const Result r = run("10 0 " + c.answer + " 100");
        ASSERT_EQ(r.status, 0);
        const std::string name = "RamnDRM" + std::to_string(c.id) + ".txt";
        EXPECT_EQ(files(), std::vector<std::string>{name});
        EXPECT_EQ(r.params.formula_index, c.id - 1);
        // N 100 in base 10 is 20 words, so FMT is 32, as in the other ID cases.
        EXPECT_EQ(r.console, prompts(10) + console_header(c.id, 100, 32, 10, 5));
        EXPECT_EQ(file(name), file_header(c.id, 100, 32, 10, 5));
    }
}

// The method row changes the ID prompt, the formula list, the valid IDs, the
// file name and the title; an index outside 0..3 selects row 0.
struct RowCase {
    int method_index;
    std::string id_answer;
    std::string id_prompt;
    std::string formula_list;
    std::string file_name;
    std::string title;
    int id;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << "row " << c.method_index << " ID " << c.id_answer; }

class DialogueMethodRow : public Dialogue, public testing::WithParamInterface<RowCase> {};

TEST_P(DialogueMethodRow, TextsIdsAndFileName)
{
    const RowCase c = GetParam();
    const Result r = run("10 0 " + c.id_answer + " 100", c.method_index);
    ASSERT_EQ(r.status, 0) << r.console;
    // Each table text is printed followed by " \n", which is why the row's padded 28- and
    // 51-character texts appear here with that suffix.
    EXPECT_EQ(r.console, kBasePrompt + kAlphabetPrompt + c.id_prompt + " \n" + c.formula_list + " \n" +
                             n_prompt(10) + console_header(c.id, 100, 32, 10, 5, c.title));
    EXPECT_EQ(files(), std::vector<std::string>{c.file_name});
    EXPECT_EQ(file(c.file_name), file_header(c.id, 100, 32, 10, 5, c.title));
    EXPECT_EQ(r.params.formula_index, c.id - 1);
}

// The table texts are padded with blanks to fixed widths, 28 characters for ID prompts and 51 for
// formula lists, as the table test below checks.
const std::string kAtanPrompt = " Type In ID, (ID=1,2,3,4,5) ";
const std::string kAtanList = " 1;Machin, 2;Gauss, 3;Klingen., 4;Stoemer, 5;Takano";
const std::string kAgmPrompt = " Type In ID, (ID=1)         ";
const std::string kAgmList = " 1;Gauss-Legendre (Now Only)                       ";
const std::string kRamnPrompt = " Type In ID, (ID=1,2,3)     ";
const std::string kRamnList = " 1;Chudnovsky, 2;Fast-Ramanujan 3;Free-Sqrt        ";

// Row 0 accepts IDs 1 to 5 and row 1 only 1, so ID 2 there becomes 1. Row 2 maps 0 to 1 and row 3
// maps 5 to 1. Indices -1, 4, 1000 and INT_MIN all fall to row 0, and row 0 keeps its own valid
// IDs.
INSTANTIATE_TEST_SUITE_P(
    Rows, DialogueMethodRow,
    testing::Values(RowCase{0, "5", kAtanPrompt, kAtanList, "AtanORG5.txt", "Atan Original", 5},
                    RowCase{0, "6", kAtanPrompt, kAtanList, "AtanORG1.txt", "Atan Original", 1},
                    RowCase{1, "1", kAgmPrompt, kAgmList, "AGM-2nd1.txt", "AGM Gauss-Legendre", 1},
                    RowCase{1, "2", kAgmPrompt, kAgmList, "AGM-2nd1.txt", "AGM Gauss-Legendre", 1},
                    RowCase{2, "4", kAtanPrompt, kAtanList, "AtanDRM4.txt", "DRM with Atan", 4},
                    RowCase{2, "0", kAtanPrompt, kAtanList, "AtanDRM1.txt", "DRM with Atan", 1},
                    RowCase{3, "3", kRamnPrompt, kRamnList, "RamnDRM3.txt", "DRM with Ramanujan", 3},
                    RowCase{3, "5", kRamnPrompt, kRamnList, "RamnDRM1.txt", "DRM with Ramanujan", 1},
                    // Out of range: row 0.
                    RowCase{-1, "5", kAtanPrompt, kAtanList, "AtanORG5.txt", "Atan Original", 5},
                    RowCase{4, "4", kAtanPrompt, kAtanList, "AtanORG4.txt", "Atan Original", 4},
                    RowCase{1000, "2", kAtanPrompt, kAtanList, "AtanORG2.txt", "Atan Original", 2},
                    RowCase{INT_MIN, "1", kAtanPrompt, kAtanList, "AtanORG1.txt", "Atan Original", 1}));

// Checks kMethodTable directly. Each file template is 12 characters with its '?' at index 7, the
// place where the ID digit goes, as in "RamnDRM?.txt" becoming "RamnDRM3.txt".
TEST(MethodTable, TextsAndLengths)
{
    const struct {
        const char* id_prompt;
        const char* formula_list;
        const char* file_template;
        const char* title;
        int id_count;
    } want[4] = {
        {" Type In ID, (ID=1,2,3,4,5) ", " 1;Machin, 2;Gauss, 3;Klingen., 4;Stoemer, 5;Takano", "AtanORG?.txt",
         "Atan Original", 5},
        {" Type In ID, (ID=1)         ", " 1;Gauss-Legendre (Now Only)                       ", "AGM-2nd?.txt",
         "AGM Gauss-Legendre", 1},
        {" Type In ID, (ID=1,2,3,4,5) ", " 1;Machin, 2;Gauss, 3;Klingen., 4;Stoemer, 5;Takano", "AtanDRM?.txt",
         "DRM with Atan", 5},
        {" Type In ID, (ID=1,2,3)     ", " 1;Chudnovsky, 2;Fast-Ramanujan 3;Free-Sqrt        ", "RamnDRM?.txt",
         "DRM with Ramanujan", 3},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const MethodRow& row = kMethodTable[i];
        EXPECT_STREQ(row.id_prompt, want[i].id_prompt);
        EXPECT_STREQ(row.formula_list, want[i].formula_list);
        EXPECT_STREQ(row.file_template, want[i].file_template);
        EXPECT_STREQ(row.title, want[i].title);
        EXPECT_EQ(row.id_count, want[i].id_count);
        EXPECT_EQ(std::strlen(row.id_prompt), 28u);
        EXPECT_EQ(std::strlen(row.formula_list), 51u);
        EXPECT_EQ(std::strlen(row.file_template), 12u);
        EXPECT_EQ(row.file_template[7], '?');
    }
}

// Capacity: the FMT size, not N, is compared with it; equal passes.
TEST_F(Dialogue, LargestRequestInBase10PassesTheCapacity)
{
    // 1310700 digits are 262140 words, and 262140 + 4 is exactly 262144, the largest FMT size this
    // capacity accepts.
    const Result r = run("10 0 1 1310700");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.params.element_count, 262140);
    EXPECT_EQ(r.params.pi_decimal, 1310700);
    EXPECT_EQ(r.params.fmt_size, 262144);
    EXPECT_EQ(r.console, prompts(10) + console_header(1, 1310700, 262144, 10, 5));
}

// The refused request's header is put in place as the whole file.
TEST_F(Dialogue, OneDigitMoreStopsAfterTheHeader)
{
    // One digit more gives 262141 words, so 262145 rounds up to FMT 524288. The header with
    // 1310705 digits is still printed and written before the stop, and the hint names the last N
    // that fit.
    const Result r = run("10 0 1 1310701");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, prompts(10) + console_header(1, 1310705, 524288, 10, 5) + kCapacityStop);
    EXPECT_EQ(r.errors, largest_n_hint(1310700, 10));
    EXPECT_FALSE(r.file_open);
    EXPECT_EQ(file("RamnDRM1.txt"), file_header(1, 1310705, 524288, 10, 5));
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM1.txt"});
}

TEST_F(Dialogue, CapacityLimitOfOtherBases)
{
    struct Case {
        int base;
        int largest_n;   // 262140 d
    };
    // Each largest N is 262140 words times d; for example base 3 gives 262140 × 11 = 2883540 and
    // base 62 gives 262140 × 3 = 786420. The ID answer 2 keeps these runs on RamnDRM2.txt.
    for (const Case& c : {Case{3, 2883540}, Case{4, 2359260}, Case{5, 2097120}, Case{6, 1834980}, Case{8, 1572840},
                          Case{26, 1048560}, Case{62, 786420}}) {
        SCOPED_TRACE("base " + std::to_string(c.base));
        const Result ok = run(std::to_string(c.base) + " 0 2 " + std::to_string(c.largest_n));
        EXPECT_EQ(ok.status, 0);
        EXPECT_EQ(ok.params.fmt_size, 262144);
        const Result stop = run(std::to_string(c.base) + " 0 2 " + std::to_string(c.largest_n + 1));
        EXPECT_EQ(stop.status, 1);
        EXPECT_TRUE(ends_with(stop.console, kCapacityStop)) << stop.console;
        EXPECT_EQ(stop.errors, largest_n_hint(c.largest_n, c.base));
        // The hint's number comes from dialogue_largest_n, checked here against the same product.
        EXPECT_EQ(dialogue_largest_n(kCapacity, expected_d(c.base)), c.largest_n);
    }
}

TEST_F(Dialogue, CapacityIsTheLargestFmtSizeAllowed)
{
    // 1000 digits need FMT 256, which fits a capacity of 256 but not 255.
    const Result fits = run("10 0 1 1000", kRamanujan, 256);
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.params.fmt_size, 256);
    const Result over = run("10 0 1 1000", kRamanujan, 255);
    EXPECT_EQ(over.status, 1);
    // 128 words fit in 255: 124 of them printed, 620 digits.
    EXPECT_EQ(over.console, prompts(10) + console_header(1, 1000, 256, 10, 5) + kCapacityStop);
    EXPECT_EQ(over.errors, largest_n_hint(620, 10));
    // A capacity of 7 admits FMT 4 at most, leaving no words after the 4 extra, so even N 1 stops
    // and the hint says 0.
    const Result tiny = run("10 0 1 1", kRamanujan, 7);
    EXPECT_EQ(tiny.status, 1);
    EXPECT_TRUE(ends_with(tiny.console, kCapacityStop)) << tiny.console;
    EXPECT_EQ(tiny.errors, largest_n_hint(0, 10));
}

// N + d - 1 overflows an int here: the request must still end in the capacity stop.
TEST_F(Dialogue, HugeNStopsAtTheCapacity)
{
    struct Case {
        std::string answers;
        int base;   // after validation
    };
    // 2147483647 and 2147483644 are both within 3 of INT_MAX. "62 1" is an invalid base for the "a
    // start" alphabet, so that case runs in base 26 and its hint uses 4 digits.
    for (const Case& c : {Case{"10 0 1 2147483647", 10}, Case{"10 0 1 2147483644", 10}, Case{"3 0 1 2147483647", 3},
                          Case{"62 1 1 2147483647", 26}}) {
        SCOPED_TRACE(c.answers);
        const Result r = run(c.answers);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ends_with(r.console, kCapacityStop)) << r.console;
        EXPECT_EQ(r.errors, largest_n_hint(262140 * expected_d(c.base), c.base));
        // Locates the header so the check below looks for a negative number only after it, not in
        // the prompts.
        const size_t at = r.console.find(" ** Pi Computation by DRM with Ramanujan \n  ID=1,  Pi Decimal=");
        ASSERT_NE(at, std::string::npos) << r.console;
        // No negative size from a wrapped-around count.
        EXPECT_EQ(r.console.find("=-", at), std::string::npos) << r.console;
        const std::string f = file("RamnDRM1.txt");
        // Three newlines mean the file holds just the three header lines and nothing more.
        EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 3) << f;
        EXPECT_EQ(f.find("=-"), std::string::npos) << f;
    }
}

// N below 1 creates no file, and an earlier one stays as it was.
TEST_F(Dialogue, NBelowOneStopsBeforeTheHeader)
{
    // "-0" reads as 0, so it is refused like the other values below 1.
    for (const std::string n : {"0", "-0", "-5", "-1", "-2147483648"}) {
        SCOPED_TRACE("N = " + n);
        const Result r = run("10 0 2 " + n);
        EXPECT_EQ(r.status, 1);
        // The stop comes straight after the N prompt with no header, so no output file is made for
        // N below 1.
        EXPECT_EQ(r.console, prompts(10) + " ** Error Stop ** N < 1 \n");
        EXPECT_FALSE(r.file_open);
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
    // run() clears the directory first; the earlier file is made after that.
    const std::string earlier = "an earlier run's file\n";
    // The dialogue is driven by hand, because run() would delete the earlier file that this part
    // of the test needs.
    FILE* in = tmpfile();
    FILE* con = tmpfile();
    fputs("10 0 2 0", in);
    rewind(in);
    {
        FILE* f = fopen("RamnDRM2.txt", "w");
        ASSERT_NE(f, nullptr);
        fputs(earlier.c_str(), f);
        fclose(f);
    }
    RunParams p;
    // Standard error is passed as the error stream; nothing is expected on it for an N below 1.
    EXPECT_EQ(run_dialogue(kRamanujan, kCapacity, in, con, stderr, &p), 1);
    fclose(in);
    fclose(con);
    EXPECT_EQ(g_out_file, nullptr);
    EXPECT_EQ(file("RamnDRM2.txt"), earlier);
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM2.txt"});
}

// Every refused request leaves an earlier file under the name as it was,
// the header of N > ND included; without one, only N > ND leaves a file.
TEST_F(Dialogue, ARefusedRequestKeepsAnEarlierFile)
{
    struct Case {
        std::string n;
        std::string stop;   // the console after the N prompt
        bool header_file;   // without an earlier file, the header becomes the file
    };
    const std::string earlier = "an earlier run's file\n";
    // "12x" is unreadable and counts as N 0. "2147483648" is above int and stops at the capacity
    // without a header. Only 1310701 prints a header and, when no earlier file exists, leaves it
    // as the file.
    for (const Case& c : {Case{"0", " ** Error Stop ** N < 1 \n", false},
                          Case{"12x", " ** Error Stop ** N < 1 \n", false},
                          Case{"2147483648", kCapacityStop, false},
                          Case{"1310701", console_header(2, 1310705, 524288, 10, 5) + kCapacityStop, true}}) {
        for (const bool with_earlier : {true, false}) {
            SCOPED_TRACE("N = " + c.n + (with_earlier ? ", with an earlier file" : ", without"));
            // run() is not used, so each iteration resets the open file and the name by hand
            // before creating, or not creating, the earlier file.
            close_out_file();
            std::filesystem::remove("RamnDRM2.txt");
            if (with_earlier) {
                FILE* f = fopen("RamnDRM2.txt", "w");
                ASSERT_NE(f, nullptr);
                fputs(earlier.c_str(), f);
                fclose(f);
            }
            FILE* in = tmpfile();
            FILE* con = tmpfile();
            FILE* err = tmpfile();
            fputs(("10 0 2 " + c.n).c_str(), in);
            rewind(in);
            RunParams p;
            EXPECT_EQ(run_dialogue(kRamanujan, kCapacity, in, con, err, &p), 1);
            EXPECT_EQ(read_stream(con), prompts(10) + c.stop);
            // Nothing needed writing: no word of a failure, only the hint after N > ND.
            const std::string errors = read_stream(err);
            // Only the two capacity stops write the largest-N hint; the N < 1 stops leave the
            // error stream empty.
            EXPECT_EQ(errors, ends_with(c.stop, kCapacityStop) ? largest_n_hint(1310700, 10) : "");
            fclose(in);
            fclose(con);
            fclose(err);
            EXPECT_EQ(g_out_file, nullptr);
            if (with_earlier) {
                EXPECT_EQ(file("RamnDRM2.txt"), earlier);
            } else if (c.header_file) {
                EXPECT_EQ(file("RamnDRM2.txt"), file_header(2, 1310705, 524288, 10, 5));
            }
            // After a refusal the name exists only if an earlier file was there or the capacity
            // stop wrote its header.
            EXPECT_EQ(files(), (with_earlier || c.header_file ? std::vector<std::string>{"RamnDRM2.txt"}
                                                               : std::vector<std::string>{}));
        }
    }
}

// Unreadable answers: the whole token is consumed, the answer takes its
// fallback (base 26, alphabet 0, ID 1, N 0) and the next answer is read normally.
class DialogueUnreadable : public Dialogue, public testing::WithParamInterface<std::string> {};

TEST_P(DialogueUnreadable, BaseFallsBackTo26)
{
    // The unreadable base becomes 26, with 4 digits a word, so N 100 is 25 words and FMT 29 rounds
    // up to 32. The "1" after it still reads as the alphabet, giving offset 10.
    const Result r = run(GetParam() + " 1 2 100");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console, prompts(26) + console_header(2, 100, 32, 26, 4));
    EXPECT_EQ(r.params.digit_offset, 10);
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM2.txt"});
}

TEST_P(DialogueUnreadable, AlphabetFallsBackTo0)
{
    // The unreadable alphabet answer becomes 0, which keeps 62 a valid base. With 3 digits a word,
    // N 100 rounds to 34 words, 102 digits, and FMT 38 becomes 64.
    const Result r = run("62 " + GetParam() + " 2 100");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.params.digit_offset, 0);
    EXPECT_EQ(r.params.base, 62);   // valid only with offset 0
    EXPECT_EQ(r.console, prompts(62) + console_header(2, 102, 64, 62, 3));
}

TEST_P(DialogueUnreadable, IdFallsBackTo1)
{
    const Result r = run("10 0 " + GetParam() + " 100");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console, prompts(10) + console_header(1, 100, 32, 10, 5));
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM1.txt"});
}

// A whole number above the largest int is, as N, a request beyond any
// capacity; the rest count as 0.
TEST_P(DialogueUnreadable, NCountsAsZeroOrAboveTheCapacity)
{
    // Only the two positive overflows are read as above int. "-99999999999" and "-2147483649" fall
    // below INT_MIN and count as unreadable, so they give N 0.
    const bool above_int = GetParam() == "99999999999" || GetParam() == "2147483648";
    const Result r = run("10 0 2 " + GetParam() + " 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, prompts(10) + (above_int ? kCapacityStop : " ** Error Stop ** N < 1 \n"));
    EXPECT_EQ(r.errors, above_int ? largest_n_hint(1310700, 10) : "");
    // Neither stop leaves a file here: the N < 1 stop prints no header, and the above-int capacity
    // stop shows no header either.
    EXPECT_FALSE(exists("RamnDRM2.txt"));
}

// The tokens cover exponents, trailing and leading junk, bare or doubled signs, hex, decimals,
// thousands separators and overflow on both sides.
INSTANTIATE_TEST_SUITE_P(Tokens, DialogueUnreadable,
                         testing::Values("abc", "1e3", "12x", "99999999999", "-99999999999", "2147483648",
                                         "-2147483649", "+", "-", "0x1A", "1.5", "--5", "+-5", "5-", "x12",
                                         "12,000"));

TEST_F(Dialogue, EndOfInputAtEveryAnswer)
{
    struct Case {
        std::string answers;
        int base;
        std::string file_name;
    };
    // Every missing answer takes its fallback. An empty input gives base 26, "62 1" turns base 62
    // into 26, and "10 0 3" keeps ID 3. N then counts as 0, so each case ends in the N < 1 stop.
    for (const Case& c : {Case{"", 26, "RamnDRM1.txt"}, Case{"   \n\n\t", 26, "RamnDRM1.txt"},
                          Case{"10", 10, "RamnDRM1.txt"}, Case{"10 1", 10, "RamnDRM1.txt"},
                          Case{"62 1\n", 26, "RamnDRM1.txt"}, Case{"10 0 3", 10, "RamnDRM3.txt"},
                          Case{"10 0 3\n\n  ", 10, "RamnDRM3.txt"}}) {
        SCOPED_TRACE("answers \"" + c.answers + "\"");
        const Result r = run(c.answers);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, prompts(c.base) + " ** Error Stop ** N < 1 \n");
        // The file name is chosen from the ID before N is read, so it is set even though N < 1
        // creates no file.
        EXPECT_EQ(std::string(g_out_name), c.file_name);
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

TEST_F(Dialogue, AnswersMayShareLinesOrBeSpreadOut)
{
    const std::string want = prompts(12) + console_header(2, 500, 128, 12, 5);
    // The cases mix blanks, tabs, empty lines, CR LF endings and extra trailing tokens. Base 12
    // has 5 digits a word, so 500 digits are 100 words and FMT 104 becomes 128.
    for (const std::string& answers :
         {std::string("12 1 2 500\n"), std::string("12\n1\n2\n500\n"), std::string("  12\t1\n\n2   500"),
          std::string("12 1\n2 500"), std::string("\n\n12\r\n1\r\n2\r\n500\r\n"), std::string("12 1 2 500 77 88")}) {
        const Result r = run(answers);
        ASSERT_EQ(r.status, 0) << answers;
        EXPECT_EQ(r.console, want) << answers;
        EXPECT_EQ(r.params.digit_offset, 10);
        EXPECT_EQ(r.params.formula_index, 1);
    }
}

// The output file cannot be created: a directory already has its name.
TEST_F(Dialogue, OutputFileThatCannotBeCreatedStopsTheRun)
{
    // A directory under the output file's name makes creating the file fail with EISDIR.
    ASSERT_EQ(mkdir((dir() + "/RamnDRM1.txt").c_str(), 0755), 0);
    const Result r = run("10 0 1 100");
    EXPECT_EQ(r.status, 1);
    // The stop comes after the formula list and before the N prompt, since the file is opened as
    // soon as the ID is known.
    EXPECT_EQ(r.console, kBasePrompt + kAlphabetPrompt + kIdPrompt + kFormulaList +
                             " ** Error Stop ** Cannot create RamnDRM1.txt (" + std::strerror(EISDIR) + ") \n");
    EXPECT_EQ(g_out_file, nullptr);
    EXPECT_EQ(files(), std::vector<std::string>{"RamnDRM1.txt"});
    // The directory is left in place and untouched.
    EXPECT_TRUE(std::filesystem::is_empty(dir() + "/RamnDRM1.txt"));

    // Another ID writes another file, which works.
    const Result other = run("10 0 2 100");
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(file("RamnDRM2.txt"), file_header(2, 100, 32, 10, 5));
}

TEST_F(Dialogue, ReadOnlyDirectoryStopsTheRun)
{
    // The read-only directory would not stop a process running as root, so the test is skipped
    // there.
    if (geteuid() == 0) GTEST_SKIP() << "root may create files in a read-only directory, so nothing to observe";
    ASSERT_EQ(chmod(dir().c_str(), 0555), 0);
    const Result r = run("10 0 3 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBasePrompt + kAlphabetPrompt + kIdPrompt + kFormulaList +
                             " ** Error Stop ** Cannot create RamnDRM3.txt (" + std::strerror(EACCES) + ") \n");
    EXPECT_EQ(g_out_file, nullptr);
}

// dialogue_read_int on its own.
struct ReadCase {
    std::string input;
    bool ok;
    int value;   // when ok
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << '"' << (c.input.size() > 24 ? c.input.substr(0, 8) + "..." + std::to_string(c.input.size()) + " chars"
                                       : escaped(c.input))
        << '"';
}

class DialogueReadInt : public testing::TestWithParam<ReadCase> {};

// The sentinel -4242 must survive every failed read: dialogue_read_int leaves the value untouched
// unless it returns true.
TEST_P(DialogueReadInt, OneToken)
{
    const ReadCase& c = GetParam();
    FILE* in = tmpfile();
    fwrite(c.input.data(), 1, c.input.size(), in);
    rewind(in);
    int value = -4242;
    EXPECT_EQ(dialogue_read_int(in, &value), c.ok) << "\"" << c.input << "\"";
    EXPECT_EQ(value, c.ok ? c.value : -4242) << "\"" << c.input << "\"";
    fclose(in);
}

// A token of up to 4096 characters is read, so 4094 zeros plus "13" gives 13 while one more zero
// fails. Leading zeros and a sign are accepted, and anything beyond the int range or with a stray
// character fails.
INSTANTIATE_TEST_SUITE_P(
    Tokens, DialogueReadInt,
    testing::Values(ReadCase{"5", true, 5}, ReadCase{"+5", true, 5}, ReadCase{"-0", true, 0},
                    ReadCase{"+0", true, 0}, ReadCase{"007", true, 7}, ReadCase{"-007", true, -7},
                    ReadCase{"  \n\t 42\n", true, 42}, ReadCase{"2147483647", true, INT_MAX},
                    ReadCase{"-2147483648", true, INT_MIN}, ReadCase{"00000000000000000002147483647", true, INT_MAX},
                    ReadCase{"2147483648", false, 0}, ReadCase{"-2147483649", false, 0},
                    ReadCase{"99999999999", false, 0}, ReadCase{"4294967296", false, 0},
                    ReadCase{"18446744073709551617", false, 0}, ReadCase{std::string(5000, '9'), false, 0},
                    ReadCase{std::string(4094, '0') + "13", true, 13},
                    ReadCase{std::string(4095, '0') + "13", false, 0}, ReadCase{"abc", false, 0},
                    ReadCase{"1e3", false, 0}, ReadCase{"12x", false, 0}, ReadCase{"x12", false, 0},
                    ReadCase{"1.5", false, 0}, ReadCase{"+", false, 0}, ReadCase{"-", false, 0},
                    ReadCase{"--5", false, 0}, ReadCase{"+-5", false, 0}, ReadCase{"5-", false, 0},
                    ReadCase{"", false, 0}, ReadCase{"   \n\n", false, 0}));

// Each call reads one token. A failed read keeps -1, so the pairs show both the result and whether
// the value was written.
std::vector<std::pair<bool, int>> read_all(const std::string& input, int reads)
{
    FILE* in = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    rewind(in);
    std::vector<std::pair<bool, int>> got;
    for (int i = 0; i < reads; ++i) {
        int v = -1;
        const bool ok = dialogue_read_int(in, &v);
        got.emplace_back(ok, v);
    }
    fclose(in);
    return got;
}

// dialogue_read_answer: what an answer is, and how much of the input it takes.
struct AnswerCase {
    std::string input;
    AnswerKind kind;
    int value;           // for kAnswerInt
    // This is what remains unread after the answer. It shows that the character ending a token,
    // such as a blank or newline, is left for the next read.
    std::string rest;    // what is left to read after it
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << '"' << (c.input.size() > 24 ? c.input.substr(0, 8) + "..." + std::to_string(c.input.size()) + " chars"
                                       : escaped(c.input))
        << '"';
}

class DialogueReadAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(DialogueReadAnswer, KindValueAndWhatIsLeft)
{
    const AnswerCase& c = GetParam();
    FILE* in = tmpfile();
    fwrite(c.input.data(), 1, c.input.size(), in);
    rewind(in);
    int value = -4242;
    EXPECT_EQ(dialogue_read_answer(in, &value), c.kind);
    EXPECT_EQ(value, c.kind == kAnswerInt ? c.value : -4242);
    std::string rest;
    // Drains the stream after the answer so the test sees exactly how much dialogue_read_answer
    // consumed.
    for (int ch = getc(in); ch != EOF; ch = getc(in)) rest += static_cast<char>(ch);
    // Sizes are compared first because the remainder can contain NUL bytes; escaped() shows a
    // mismatch readably.
    EXPECT_EQ(rest.size(), c.rest.size());
    EXPECT_TRUE(rest == c.rest) << escaped(rest.substr(0, 40));
    fclose(in);
}

const std::string k4096Nines(4096, '9');
const std::string k4096Blanks(4096, ' ');

// Positive overflow of any length, with a sign or leading zeros, is kAnswerAboveInt, while
// anything below INT_MIN is kAnswerUnreadable. Only the end of input, or a blank or digit run
// longer than 4096 bytes, gives kAnswerNone, and that run is consumed up to the next character.
INSTANTIATE_TEST_SUITE_P(
    Tokens, DialogueReadAnswer,
    testing::Values(AnswerCase{"42 7", kAnswerInt, 42, " 7"}, AnswerCase{"-2147483648", kAnswerInt, INT_MIN, ""},
                    AnswerCase{"2147483648\n", kAnswerAboveInt, 0, "\n"},
                    AnswerCase{"+99999999999999999999 1", kAnswerAboveInt, 0, " 1"},
                    AnswerCase{"000000000002147483648", kAnswerAboveInt, 0, ""},
                    AnswerCase{k4096Nines + " 5", kAnswerAboveInt, 0, " 5"},
                    AnswerCase{"-2147483649", kAnswerUnreadable, 0, ""}, AnswerCase{"12x 5", kAnswerUnreadable, 0, " 5"},
                    AnswerCase{"+", kAnswerUnreadable, 0, ""}, AnswerCase{"", kAnswerNone, 0, ""},
                    AnswerCase{" \n\t ", kAnswerNone, 0, ""},
                    // 4096 bytes of white space and 4096 of an answer are read;
                    // one more byte of either is no answer, and reading stops there.
                    AnswerCase{k4096Blanks + "3 5", kAnswerInt, 3, " 5"},
                    AnswerCase{k4096Blanks + " 3 5", kAnswerNone, 0, "3 5"},
                    AnswerCase{"9" + k4096Nines + " 5", kAnswerNone, 0, " 5"},
                    AnswerCase{std::string(4097, '\0') + "tail", kAnswerNone, 0, "tail"}));

// With no answer, for whatever reason, the dialogue reads no further: the
// answers left take their fallbacks, as at the end of the input.
TEST_F(Dialogue, NoAnswerEndsTheReading)
{
    struct Case {
        std::string answers;
        int base;   // shown in the N prompt
    };
    // The four cases put the over-long run before the base, the alphabet, the ID and N in turn. In
    // the first the base itself falls back to 26; in every case the answers after the run are
    // ignored and N counts as 0.
    for (const Case& c : {Case{std::string(4097, '\0') + " 10 0 1 100", 26}, Case{"10 " + std::string(4097, '7') + " 0 1 100", 10},
                          Case{"10 0" + std::string(4097, '\n') + "1 100", 10},
                          Case{"10 0 1" + std::string(5000, '\r') + "100", 10}}) {
        SCOPED_TRACE(escaped(c.answers.substr(0, 12)) + "... " + std::to_string(c.answers.size()) + " bytes");
        const Result r = run(c.answers);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, prompts(c.base) + " ** Error Stop ** N < 1 \n");
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

// A bad token is consumed as a whole, so the following read gets the next token.
TEST(DialogueReadIntSequence, ABadTokenIsConsumedWhole)
{
    using P = std::vector<std::pair<bool, int>>;
    EXPECT_EQ(read_all("abc 42\n", 3), (P{{false, -1}, {true, 42}, {false, -1}}));
    EXPECT_EQ(read_all("12x 7", 2), (P{{false, -1}, {true, 7}}));
    // 3000 sevens overflow an int and are consumed, so -3 is read next.
    EXPECT_EQ(read_all(std::string(3000, '7') + " -3", 2), (P{{false, -1}, {true, -3}}));
    EXPECT_EQ(read_all("1 2\n3\t4", 5), (P{{true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, -1}}));
    // "-0" reads as 0. The lone "+" fails, and the read after it fails because the input has
    // ended.
    EXPECT_EQ(read_all("1e3 -0 +", 4), (P{{false, -1}, {true, 0}, {false, -1}, {false, -1}}));
}

}  // namespace

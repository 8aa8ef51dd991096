// End-to-end: drmpi_verify on files that the real drmpi wrote. Such files
// pass in every group of bases, with both alphabets and all three formulas;
// every kind of damage (a digit changed in the first, a middle and the last
// line, a swapped pair, a line missing, a file cut short, a label off by one,
// another program's file, an empty file) is reported with its position and
// status 1. Then the options, finding drmpi, the temporary folder, a drmpi
// that fails, and Ctrl-C during the check.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/oracle.h"
#include "support/run_drmpi.h"
#include "support/run_verify.h"
#include "support/text.h"

namespace fs = std::filesystem;

namespace {

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string answers(int base, int alphabet, int id, int n)
{
    return std::to_string(base) + "\n" + std::to_string(alphabet) + "\n" + std::to_string(id) + "\n" +
           std::to_string(n) + "\n";
}

std::string file_name(int id) { return "RamnDRM" + std::to_string(id) + ".txt"; }

struct PassCase {
    int base;
    int alphabet;
    int id;
    int n;
    int pi_decimal;   // n rounded up to whole words
    int formula;      // the formula the check takes
};

void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << "base " << c.base << ", alphabet " << c.alphabet << ", ID " << c.id << ", N " << c.n;
}

class VerifyPasses : public testing::TestWithParam<PassCase> {};

TEST_P(VerifyPasses, FileThatDrmpiWroteAgrees)
{
    const PassCase c = GetParam();
    const TempDir dir(TempDir::keep_on_failure);
    const DrmpiRun r = run_drmpi(answers(c.base, c.alphabet, c.id, c.n), file_name(c.id), dir.path());
    ASSERT_EQ(r.status, 0) << r.console;
    const VerifyRun v = run_verify(dir.path(), file_name(c.id));
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out, file_name(c.id) + ": " + std::to_string(c.pi_decimal) + " digits in base " +
                         std::to_string(c.base) + " agree with formula " + std::to_string(c.formula) +
                         " and with MPFR\n");
    EXPECT_EQ(v.err, "");
}

// {base, alphabet, ID, N, digits written, formula of the check}: every group of
// bases by digits per word, the "a start" alphabet up to base 52.
INSTANTIATE_TEST_SUITE_P(BaseGroups, VerifyPasses,
                         testing::Values(PassCase{3, 0, 1, 1000, 1001, 2},   // d = 11
                                         PassCase{4, 1, 2, 700, 702, 1},     // d = 9
                                         PassCase{5, 0, 3, 800, 800, 1},     // d = 8
                                         PassCase{6, 1, 1, 1000, 1001, 2},   // d = 7
                                         PassCase{8, 0, 2, 1200, 1200, 1},   // d = 6
                                         PassCase{10, 0, 1, 2000, 2000, 2},  // d = 5
                                         PassCase{13, 1, 3, 999, 1000, 1},
                                         PassCase{16, 1, 2, 999, 1000, 1},   // d = 4
                                         PassCase{26, 0, 3, 1000, 1000, 1},
                                         PassCase{36, 0, 1, 900, 900, 2},    // d = 3
                                         PassCase{52, 1, 2, 600, 600, 1},
                                         PassCase{62, 0, 3, 1200, 1200, 1}),
                         [](const testing::TestParamInfo<PassCase>& info) {
                             const PassCase& c = info.param;
                             return "Base" + std::to_string(c.base) + "_Id" + std::to_string(c.id) +
                                    (c.alphabet ? "_AStart" : "");
                         });

TEST(Verify, SeveralFilesOneLineEachInTheirOrder)
{
    const TempDir dir(TempDir::keep_on_failure);
    for (int id = 3; id >= 1; --id) ASSERT_EQ(run_drmpi(answers(10, 0, id, 500), "", dir.path()).status, 0);
    VerifyRun v = run_verify(dir.path(), "RamnDRM1.txt RamnDRM2.txt RamnDRM3.txt");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out, "RamnDRM1.txt: 500 digits in base 10 agree with formula 2 and with MPFR\n"
                     "RamnDRM2.txt: 500 digits in base 10 agree with formula 1 and with MPFR\n"
                     "RamnDRM3.txt: 500 digits in base 10 agree with formula 1 and with MPFR\n");

    // One file that does not agree makes the status 1; the others are still judged.
    write_text(dir.path() + "/empty.txt", "");
    v = run_verify(dir.path(), "RamnDRM1.txt empty.txt RamnDRM3.txt");
    EXPECT_EQ(v.status, 1);
    const std::vector<std::string> lines = split_lines(v.out);
    ASSERT_EQ(lines.size(), 3u) << v.out;
    EXPECT_TRUE(ends_with(lines[0], "agree with formula 2 and with MPFR"));
    EXPECT_EQ(lines[1], "empty.txt: empty file: no bytes, so no digits to judge");
    EXPECT_TRUE(ends_with(lines[2], "agree with formula 1 and with MPFR"));
}

// A damaged copy of a file and the verdict it must get: a regular expression
// of the line after "damaged.txt: ".
struct Damaged {
    std::string text;
    std::string verdict;
};

// The offset in text of digit k (1-based) of a file of 60 digits per line.
size_t digit_offset(const std::string& text, int k)
{
    size_t at = 0;
    for (int line = 1; line < 7 + (k - 1) / 60; ++line) at = text.find('\n', at) + 1;
    return at + 8 + (k - 1) % 60;
}

// The file with digit k changed to the next character of the alphabet of its
// first ten digits (0-9, or a-j), and the verdict naming it.
Damaged changed_digit(const std::string& text, int k, int line, int pi_decimal, char first, int formula)
{
    Damaged d{text, ""};
    const size_t at = digit_offset(text, k);
    const char was = text[at];
    d.text[at] = was == first + 9 ? first : static_cast<char>(was + 1);
    d.verdict = "^digit " + std::to_string(k) + " of " + std::to_string(pi_decimal) + " \\(line " +
                std::to_string(line) + "\\) is '" + d.text[at] + "', formula " + std::to_string(formula) +
                " and MPFR have '" + was + "'; 1 digit differs in all$";
    return d;
}

class VerifyDamage : public testing::Test {
protected:
    // A base-10 file of 1000 digits in 17 lines (60 each, 40 on line 23),
    // written by formula 1.
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        const DrmpiRun r = run_drmpi(answers(10, 0, 1, 1000), file_name(1), dir_.path());
        ASSERT_EQ(r.status, 0) << r.console;
        text_ = r.file;
    }

    // Writes the damaged file and checks the verdict, the status and that nothing else was said.
    void expect_caught(const Damaged& d)
    {
        write_text(dir_.path() + "/damaged.txt", d.text);
        const VerifyRun v = run_verify(dir_.path(), "damaged.txt");
        EXPECT_EQ(v.status, 1) << v.out;
        ASSERT_EQ(split_lines(v.out).size(), 1u) << v.out;
        const std::string line = split_lines(v.out)[0];
        ASSERT_TRUE(line.rfind("damaged.txt: ", 0) == 0) << line;
        EXPECT_TRUE(std::regex_search(line.substr(13), std::regex(d.verdict))) << line << "\nwanted: " << d.verdict;
    }

    TempDir dir_{TempDir::keep_on_failure};
    std::string text_;
};

TEST_F(VerifyDamage, ChangedDigitInTheFirstAMiddleAndTheLastLine)
{
    expect_caught(changed_digit(text_, 1, 7, 1000, '0', 2));
    expect_caught(changed_digit(text_, 500, 15, 1000, '0', 2));
    expect_caught(changed_digit(text_, 1000, 23, 1000, '0', 2));
}

TEST_F(VerifyDamage, SwappedPair)
{
    // The first two neighbours from digit 301 on, line 12, that differ.
    int k = 301;
    while (text_[digit_offset(text_, k)] == text_[digit_offset(text_, k + 1)]) ++k;
    ASSERT_EQ((k - 1) / 60, k / 60) << "the pair must share a line";
    Damaged d{text_, ""};
    std::swap(d.text[digit_offset(text_, k)], d.text[digit_offset(text_, k + 1)]);
    d.verdict = "^digit " + std::to_string(k) + " of 1000 \\(line " + std::to_string(7 + (k - 1) / 60) + "\\) is '" +
                d.text[digit_offset(text_, k)] + "', formula 2 and MPFR have '" + text_[digit_offset(text_, k)] +
                "'; 2 digits differ in all$";
    expect_caught(d);
}

TEST_F(VerifyDamage, LinesMissingCutOrMislabelled)
{
    std::vector<std::string> lines = split_lines(text_);
    ASSERT_EQ(lines.size(), 23u);
    auto joined = [](const std::vector<std::string>& ls) {
        std::string t;
        for (size_t i = 0; i < ls.size(); ++i) t += (i ? "\n" : "") + ls[i];
        return t;
    };
    std::vector<std::string> missing = lines;
    missing.erase(missing.begin() + 9);   // line 10, digits 181 to 240
    expect_caught({joined(missing),
                   R"(^broken layout: line 10 is labelled 241, where digit 181 was due \(a line missing\?\)$)"});

    std::vector<std::string> no_last = lines;
    no_last.pop_back();
    expect_caught({joined(no_last), "^truncated: the file ends with line 22, after digit 960 of 1000$"});

    expect_caught({text_.substr(0, digit_offset(text_, 909) + 1),
                   "^truncated: the file ends in line 22, after digit 909 of 1000$"});
    expect_caught({text_.substr(0, digit_offset(text_, 61) - 3),
                   "^truncated: the file ends in line 8, in its label, after digit 60 of 1000$"});

    std::vector<std::string> off = lines;
    off[17] = std::regex_replace(off[17], std::regex("^    661 "), "    662 ");
    expect_caught({joined(off), "^broken layout: line 18 is labelled 662, where digit 661 was due$"});

    expect_caught({text_ + "\n", R"(^broken layout: a line end after the last digit \(line 23\))"});
}

TEST_F(VerifyDamage, NoFileOfDrmpi)
{
    expect_caught({"", "^empty file: no bytes, so no digits to judge$"});
    // What another Pi program writes: the digits, with the point.
    expect_caught({"3.14159265358979323846264338327950288419716939937510\n",
                   R"(^not a drmpi file: line 1 reads "3\.14159265358979323846264338327950288419"\.\.\., not " \*\* Pi Computation by DRM with Ramanujan \*\* "$)"});
    // The header of drmpi's console, which differs from the file's.
    const DrmpiRun r = run_drmpi(answers(10, 0, 1, 100), "", dir_.path());
    expect_caught({r.console, R"(^not a drmpi file: line 1 reads " Type In Base Value)"});
}

TEST(Verify, DamagedFileOfTheAStartAlphabet)
{
    const TempDir dir(TempDir::keep_on_failure);
    const DrmpiRun r = run_drmpi(answers(16, 1, 2, 999), file_name(2), dir.path());
    ASSERT_EQ(r.status, 0) << r.console;
    const Damaged d = changed_digit(r.file, 700, 7 + 699 / 60, 1000, 'a', 1);
    write_text(dir.path() + "/letter.txt", d.text);
    std::string outside = r.file;
    outside[digit_offset(r.file, 61)] = '7';   // no letter: the "0 start" alphabet's digit 7
    write_text(dir.path() + "/digit.txt", outside);
    const VerifyRun v = run_verify(dir.path(), "letter.txt digit.txt");
    EXPECT_EQ(v.status, 1);
    const std::vector<std::string> lines = split_lines(v.out);
    ASSERT_EQ(lines.size(), 2u) << v.out;
    EXPECT_TRUE(std::regex_search(lines[0], std::regex("^letter\\.txt: " + d.verdict.substr(1)))) << lines[0];
    EXPECT_EQ(lines[1], "digit.txt: digit 61 of 1000 (line 8) is '7', no digit of base 16 in the \"a start\" "
                        "alphabet, which 999 of the digits are in");
}

// Digits of the "a start" alphabet that avoid its ten top letters are also
// digits of the "0 start" one; Pi's digits decide, and the verdict says so.
// Such a file is a short one: the first base where Pi's first three digits
// stay below b - 10 is found from MPFR.
TEST(Verify, FileWhoseDigitsFitBothAlphabets)
{
    int base = 0;
    for (int b = 27; b <= 52 && base == 0; ++b) {
        const std::vector<int> pi = pi_fraction_digits(b, 3);
        if (pi[0] < b - 10 && pi[1] < b - 10 && pi[2] < b - 10) base = b;
    }
    ASSERT_NE(base, 0);
    const TempDir dir(TempDir::keep_on_failure);
    ASSERT_EQ(run_drmpi(answers(base, 1, 1, 3), "", dir.path()).status, 0);
    VerifyRun v = run_verify(dir.path(), "RamnDRM1.txt");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "RamnDRM1.txt: 3 digits in base " + std::to_string(base) +
                         " agree with formula 2 and with MPFR (read in the \"a start\" alphabet: the digits alone fit "
                         "both alphabets, and only this reading is Pi's)\n");
    v = run_verify(dir.path(), "--alphabet 0 RamnDRM1.txt");
    EXPECT_EQ(v.status, 1);
    EXPECT_TRUE(std::regex_search(v.out, std::regex("^RamnDRM1\\.txt: digit 1 of 3 \\(line 7\\) is '[a-z]', formula 2 "
                                                    "and MPFR have '[0-9]'; 3 digits differ in all\n$")))
        << v.out;
}

TEST(Verify, Options)
{
    const TempDir dir(TempDir::keep_on_failure);
    ASSERT_EQ(run_drmpi(answers(10, 0, 1, 300), "", dir.path()).status, 0);

    VerifyRun v = run_verify(dir.path(), "--formula 3 RamnDRM1.txt");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "RamnDRM1.txt: 300 digits in base 10 agree with formula 3 and with MPFR\n");

    v = run_verify(dir.path(), "--formula 1 RamnDRM1.txt");
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(v.out, "RamnDRM1.txt: cannot judge: formula 1 wrote the file; a check takes another (--formula)\n");

    v = run_verify(dir.path(), "--alphabet 1 RamnDRM1.txt");
    EXPECT_EQ(v.status, 1);
    EXPECT_TRUE(std::regex_search(v.out, std::regex("^RamnDRM1\\.txt: digit 1 of 300 \\(line 7\\) is '1', no digit of "
                                                    "base 10 in the \"a start\" alphabet\n$")))
        << v.out;

    v = run_verify(dir.path(), "--time RamnDRM1.txt");
    EXPECT_EQ(v.status, 0);
    EXPECT_TRUE(std::regex_match(
        v.err, std::regex("RamnDRM1\\.txt: drmpi [0-9.]+ s, MPFR [0-9.]+ s, the whole check [0-9.]+ s\n")))
        << v.err;

    // Usage errors: status 2, the usage on standard error, no verdict.
    for (const char* args : {"", "--formula 4 RamnDRM1.txt", "--alphabet 2 RamnDRM1.txt", "--bogus RamnDRM1.txt",
                             "RamnDRM1.txt --formula"}) {
        SCOPED_TRACE(args);
        v = run_verify(dir.path(), args);
        EXPECT_EQ(v.status, 2);
        EXPECT_EQ(v.out, "");
        EXPECT_TRUE(v.err.rfind("usage: drmpi_verify ", 0) == 0) << v.err;
    }
    v = run_verify(dir.path(), "--help", "", false);
    EXPECT_EQ(v.status, 0);
    EXPECT_TRUE(v.out.rfind("usage: drmpi_verify ", 0) == 0) << v.out;

    // A name that starts with "-" follows "--".
    fs::copy_file(dir.path() + "/RamnDRM1.txt", dir.path() + "/-pi.txt");
    v = run_verify(dir.path(), "-- -pi.txt");
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out, "-pi.txt: 300 digits in base 10 agree with formula 2 and with MPFR\n");
}

// drmpi is the one --drmpi names (a relative path taken from where the check
// starts, not from the folder drmpi runs in), else $DRMPI, else the one beside
// drmpi_verify, else the first on PATH.
TEST(Verify, FindsDrmpi)
{
    const TempDir dir(TempDir::keep_on_failure);
    ASSERT_EQ(run_drmpi(answers(10, 0, 1, 300), "", dir.path()).status, 0);
    const std::string agree = "RamnDRM1.txt: 300 digits in base 10 agree with formula 2 and with MPFR\n";
    const std::string bin = dir.path() + "/bin", other = dir.path() + "/other";
    fs::create_directory(bin);
    fs::create_directory(other);
    fs::copy_file(drmpi_verify_exe(), bin + "/drmpi_verify");
    fs::copy_file(drmpi_exe(), other + "/drmpi");
    auto run = [&](const std::string& env, const std::string& args = "") {
        const std::string cmd = "cd '" + dir.path() + "' && env -u DRMPI " + env + " '" + bin + "/drmpi_verify' " +
                                args + " RamnDRM1.txt > verify.out 2> verify.err";
        const int rc = std::system(cmd.c_str());
        return std::make_pair(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir.path() + "/verify.out"));
    };

    EXPECT_EQ(run("PATH=" + other), std::make_pair(0, agree));
    EXPECT_EQ(run("PATH=/nonexistent", "--drmpi other/drmpi"), std::make_pair(0, agree));
    EXPECT_EQ(run("PATH=/nonexistent DRMPI=other/drmpi"), std::make_pair(0, agree));
    EXPECT_EQ(run("PATH=" + other + " DRMPI=/nonexistent/drmpi"),
              std::make_pair(1, std::string("RamnDRM1.txt: cannot judge: no drmpi at /nonexistent/drmpi (DRMPI): not "
                                            "an executable file\n")));
    EXPECT_EQ(run("PATH=/nonexistent"),
              std::make_pair(1, "RamnDRM1.txt: cannot judge: no drmpi beside " + fs::canonical(bin).string() +
                                    "/drmpi_verify nor on PATH (--drmpi or DRMPI names one)\n"));
    fs::copy_file(drmpi_exe(), bin + "/drmpi");
    EXPECT_EQ(run("PATH=/nonexistent"), std::make_pair(0, agree));
}

// The folder drmpi runs in goes, whether the check passes, fails, or drmpi
// itself fails; drmpi's failure is told with its last line.
TEST(Verify, LeavesNoTemporaryFolderAndTellsWhyDrmpiFailed)
{
    const TempDir dir(TempDir::keep_on_failure), tmp;
    ASSERT_EQ(run_drmpi(answers(10, 0, 1, 1000), "", dir.path()).status, 0);
    write_text(dir.path() + "/changed.txt", std::regex_replace(read_file(dir.path() + "/RamnDRM1.txt"),
                                                               std::regex("\n     61 5"), "\n     61 6"));
    const std::string in_tmp = "TMPDIR='" + tmp.path() + "'";
    VerifyRun v = run_verify(dir.path(), "RamnDRM1.txt changed.txt", in_tmp);
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{});

    const std::string cmd = "cd '" + dir.path() + "' && " + in_tmp + " DRMPI_FAULTS=always:0 '" + drmpi_verify_exe() +
                            "' --drmpi '" + drmpi_faults_exe() + "' RamnDRM1.txt > verify.out 2> verify.err";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
    EXPECT_EQ(read_file(dir.path() + "/verify.out"),
              "RamnDRM1.txt: cannot judge: formula 2 did not run: drmpi stopped with status 1: \"** Error Stop ** "
              "Product check failed\"\n");
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{});
}

// Ctrl-C while drmpi runs: drmpi gets it, the folder goes, and the check ends
// by the signal, as a program without a handler would.
TEST(Verify, InterruptedCheckEndsDrmpiAndItsFolder)
{
    const TempDir dir(TempDir::keep_on_failure), tmp;
    ASSERT_EQ(run_drmpi(answers(10, 0, 1, 300), "", dir.path()).status, 0);
    // A drmpi that takes its time, and says who it is.
    const std::string slow = dir.path() + "/slow-drmpi";
    write_text(slow, "#!/bin/sh\necho $$ > '" + dir.path() + "/slow.pid'\nexec sleep 60\n");
    fs::permissions(slow, fs::perms::owner_all);
    DrmpiProcess check(dir.path(), "check",
                       {"/usr/bin/env", "TMPDIR=" + tmp.path(), drmpi_verify_exe(), "--drmpi", slow, "RamnDRM1.txt"});
    ASSERT_TRUE(check.started());
    ASSERT_TRUE(wait_until([&] { return !read_file(dir.path() + "/slow.pid").empty(); }, 30));
    EXPECT_EQ(names_in(tmp.path()).size(), 1u);
    const pid_t slow_pid = std::stoi(read_file(dir.path() + "/slow.pid"));
    ASSERT_EQ(kill(check.pid(), SIGINT), 0);
    const int status = check.wait(30);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_NE(kill(slow_pid, 0), 0) << "the slow drmpi still runs";
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir.path() + "/check.out"), "");
}

}  // namespace

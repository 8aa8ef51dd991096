// drmpi_verify FILE...: whether every digit of a file that drmpi wrote is
// Pi's. Each file's layout is read as drmpi writes it; its digits are then
// compared with those of another of drmpi's formulas, computed anew in a
// temporary folder, and, in a build with MPFR, with MPFR's. One line per file
// on standard output; status 0 only when every file agrees.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "verify/digit_file.h"
#include "verify/digit_values.h"
#include "verify/judge.h"
#include "verify/pi_mpfr.h"
#include "verify/second_run.h"

namespace {

const char kUsage[] =
    "usage: drmpi_verify [--drmpi PATH] [--formula ID] [--alphabet 0|1] [--time] FILE...\n"
    "Checks that every digit of each RamnDRM file that drmpi wrote is Pi's: its layout, then its digits\n"
    "against another formula of drmpi (run anew in a temporary folder) and, where built with it, MPFR.\n"
    "  --drmpi PATH     the drmpi to run (else $DRMPI, else the drmpi beside this program, else on PATH)\n"
    "  --formula ID     the formula to compare with, 1 to 3, not the file's own (default: 2 for a file\n"
    "                   of formula 1, else 1)\n"
    "  --alphabet 0|1   the file's alphabet, 0 start or a start, where its digits alone fit both\n"
    "  --time           the time of each part of each check, on standard error\n"
    "Exit status: 0 when every file agrees, 1 when one does not or cannot be judged, 2 for a usage error.\n";

// The most a file of drmpi can hold is about 3.4 MB (base 3 at its capacity);
// a larger file is read this far, which tells that it is none of drmpi's.
const size_t kMaxFileBytes = size_t{16} << 20;

struct Options {
    std::string drmpi;
    int formula = 0;        // 0: chosen by the file's ID
    int alphabet = -1;      // the digit offset 0 or 10; -1: from the digits
    bool time = false;
    std::vector<std::string> files;
};

bool read_options(int argc, char** argv, Options* o)
{
    bool files_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (files_only || a.empty() || a[0] != '-' || a == "-") {
            o->files.push_back(a);
        } else if (a == "--") {
            files_only = true;
        } else if (a == "--drmpi" && has_value) {
            o->drmpi = argv[++i];
        } else if (a == "--formula" && has_value) {
            const std::string v = argv[++i];
            if (v != "1" && v != "2" && v != "3") return false;
            o->formula = v[0] - '0';
        } else if (a == "--alphabet" && has_value) {
            const std::string v = argv[++i];
            if (v != "0" && v != "1") return false;
            o->alphabet = v == "0" ? 0 : 10;
        } else if (a == "--time") {
            o->time = true;
        } else {
            return false;
        }
    }
    return !o->files.empty();
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The whole of a file, at most kMaxFileBytes + 1 bytes of it; false with the
// system's reason where it cannot be read.
bool read_file(const std::string& path, std::string* text, std::string* why)
{
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *why = std::strerror(errno);
        return false;
    }
    text->clear();
    char buf[1 << 16];
    size_t got = 0;
    while (text->size() <= kMaxFileBytes && (got = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, got);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) *why = std::strerror(err != 0 ? err : EIO);
    return !failed;
}

// Judges one file; the verdict goes to standard output after its name. True
// when it agrees.
bool check_file(const std::string& path, const Options& o, const std::string& drmpi, const std::string& no_drmpi)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::string text, why, verdict;
    DigitFile file;
    FileFault fault;
    bool agrees = false;
    double t_run = 0, t_mpfr = 0;
    if (!read_file(path, &text, &why)) {
        verdict = std::string(verify_fault_kind_text(FileFault::unreadable)) + ": " + why;
    } else if (text.size() > kMaxFileBytes) {
        verdict = std::string(verify_fault_kind_text(FileFault::not_drmpi)) + ": larger than any file drmpi writes";
    } else if (!verify_read_digit_file(text, &file, &fault)) {
        verdict = std::string(verify_fault_kind_text(fault.kind)) + ": " + fault.what;
    } else {
        text.clear();
        text.shrink_to_fit();
        const int formula = o.formula != 0 ? o.formula : file.id == 1 ? 2 : 1;
        AlphabetChoice choice;
        std::string run_text;
        DigitFile run;
        DigitValues formula_values, mpfr_values;
        if (formula == file.id) {
            verdict = "cannot judge: formula " + std::to_string(formula) +
                      " wrote the file; a check takes another (--formula)";
        } else if (!verify_choose_alphabet(file, o.alphabet, &choice, &verdict)) {
            // verdict says which digit is none of the base's
        } else if (drmpi.empty()) {
            verdict = "cannot judge: " + no_drmpi;
        } else {
            const auto t1 = std::chrono::steady_clock::now();
            const bool ran = verify_run_drmpi(drmpi, file.base, choice.run_offset / 10, formula, file.pi_decimal,
                                              &run_text, &why);
            t_run = seconds_since(t1);
            if (!ran) {
                verdict = "cannot judge: formula " + std::to_string(formula) + " did not run: " + why;
            } else if (!verify_read_digit_file(run_text, &run, &fault)) {
                verdict = "cannot judge: the file of formula " + std::to_string(formula) + " does not read (" +
                          verify_fault_kind_text(fault.kind) + ": " + fault.what + ")";
            } else if (run.id != formula || run.base != file.base || run.pi_decimal != file.pi_decimal) {
                verdict = "cannot judge: drmpi wrote a file of formula " + std::to_string(run.id) + ", base " +
                          std::to_string(run.base) + " and " + std::to_string(run.pi_decimal) + " digits";
            } else {
                verify_digit_values(run.digits, run.base, choice.run_offset, &formula_values);
                const auto t2 = std::chrono::steady_clock::now();
                const bool with_mpfr = verify_mpfr_pi_digits(file.base, file.pi_decimal, &mpfr_values);
                t_mpfr = seconds_since(t2);
                agrees = verify_judge(file, choice, formula, formula_values, with_mpfr ? &mpfr_values : nullptr,
                                      &verdict);
            }
        }
    }
    std::printf("%s: %s\n", path.c_str(), verdict.c_str());
    std::fflush(stdout);
    if (o.time)
        std::fprintf(stderr, "%s: drmpi %.3f s, MPFR %.3f s, the whole check %.3f s\n", path.c_str(), t_run, t_mpfr,
                     seconds_since(t0));
    return agrees;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!read_options(argc, argv, &o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string no_drmpi;
    const std::string drmpi = verify_find_drmpi(o.drmpi, &no_drmpi);
    if (!verify_have_mpfr())
        std::fputs("drmpi_verify: built without MPFR: the digits are compared with drmpi's other formula alone\n",
                   stderr);
    bool all_agree = true;
    for (const std::string& path : o.files) all_agree = check_file(path, o, drmpi, no_drmpi) && all_agree;
    // A verdict that did not reach standard output is no verdict.
    const bool told = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return all_agree && told ? 0 : 1;
}

/*
 * Parses and checks the whole text of a drmpi digit file in one pass, in file order: the title,
 * four header lines read against printf formats, the fixed "  Pi = 3." line, then labelled digit
 * lines until Pi Decimal digits are read. next_line moves one shared byte position forward, and
 * each step starts where the last one stopped, so the checks must run in this order. The first
 * fault found stops the read: fail fills the FileFault and returns false, and *file is set only
 * once every check has passed. The file also holds the per-base layout arithmetic (digits per
 * word, digits per line, the line of a digit) that the judging code uses to place digits in its
 * reports.
 */
#include "verify/digit_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kTitleLine[] = " ** Pi Computation by DRM with Ramanujan ** ";
const char kPiLine[] = "  Pi = 3.";
const int kMaxWords = 262140;   // the most words a run holds (FMT size 2^18 less 4)

// Fills every field of *fault and returns false, so each check can end with return fail(...) and
// only the first fault met is reported.
bool fail(FileFault* fault, FileFault::Kind kind, int line, int digit, const std::string& what)
{
    fault->kind = kind;
    fault->line = line;
    fault->digit = digit;
    fault->what = what;
    return false;
}

// A piece of the file as the reader sees it, between double quotes: printable
// bytes as they are, others as \xNN, at most 40 bytes of it.
std::string quoted(std::string_view s)
{
    std::string q = "\"";
    // Shows at most 40 bytes, and a longer piece gets ... after the closing quote. Double quotes
    // and backslashes are also written as \xNN, so the quoted text cannot be misread; a tab, for
    // example, shows as \x09.
    const size_t shown = s.size() < 40 ? s.size() : 40;
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            q += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            q += hex;
        }
    }
    q += shown < s.size() ? "\"..." : "\"";
    return q;
}

// The line that starts at *pos: its text without the line end, *pos moved past
// it, *has_end whether a line end closed it (not the end of the file).
std::string_view next_line(std::string_view text, size_t* pos, bool* has_end)
{
    // At the end of text this yields an empty line with *has_end false, so callers test *pos ==
    // text.size() first to tell "ends after line k" from "ends in line k".
    const size_t start = *pos;
    const size_t end = text.find('\n', start);
    *has_end = end != std::string_view::npos;
    const size_t stop = *has_end ? end : text.size();
    *pos = *has_end ? end + 1 : text.size();
    return text.substr(start, stop - start);
}

// Reads line against format, whose only conversions are %d, %f and %e: the
// text between conversions must be the format's exactly, and each number must
// read back as the format prints it (no sign or zero too many), so that only
// what printf writes passes. The numbers go to values[0..count-1].
bool scan_line(std::string_view line, std::string_view format, double* values, int count)
{
    // Example: with format "  ID=%d,  Pi Decimal=%d,  FMT Size=%d" and line "  ID=2,  Pi
    // Decimal=100,  FMT Size=32", the literal "  ID=" is matched and the token runs up to ",  Pi
    // Decimal=". Its value "2" prints back as "2" and passes; a token "02" or "+2" also prints
    // back as "2" and fails.
    size_t at = 0;
    int n = 0;
    while (!format.empty()) {
        const size_t conv = format.find('%');
        const std::string_view literal = format.substr(0, conv);
        if (line.substr(at, literal.size()) != literal) return false;
        at += literal.size();
        if (conv == std::string_view::npos) break;
        const char type = format[conv + 1];
        format.remove_prefix(conv + 2);
        // The number runs up to the next piece of text of the format.
        const std::string_view next = format.substr(0, format.find('%'));
        // When the conversion ends the format, the number runs to the end of the line. An empty
        // token, a line without the next literal, or more conversions than count all fail here.
        const size_t end = next.empty() ? line.size() : line.find(next, at);
        if (end == std::string_view::npos || end == at || n == count) return false;
        const std::string token(line.substr(at, end - at));
        at = end;
        char* stop = nullptr;
        char again[64];
        errno = 0;
        if (type == 'd') {
            const long v = std::strtol(token.c_str(), &stop, 10);
            // Values outside the int range are refused because the value is printed back through
            // %d.
            if (*stop != 0 || errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
            std::snprintf(again, sizeof again, "%d", static_cast<int>(v));
            values[n++] = static_cast<double>(v);
        } else {
            const double v = std::strtod(token.c_str(), &stop);
            if (*stop != 0 || errno != 0 || !std::isfinite(v)) return false;
            // %f prints six decimals and %e a six-digit mantissa, so "1.5" fails against
            // "1.500000"; only printf's own output of the value passes.
            std::snprintf(again, sizeof again, type == 'f' ? "%f" : "%e", v);
            values[n++] = v;
        }
        if (token != again) return false;
    }
    // The whole line must be used up and exactly count numbers read, so trailing text fails, and
    // so does a format with too few conversions.
    return at == line.size() && n == count;
}

// The smallest power of two at least words + 4: the FMT size of a run of that many words.
int fmt_size_for(int words)
{
    // Example: 20 words need 24, so the size is 32; 124 words need exactly 128.
    int size = 1;
    while (size < words + 4) size *= 2;
    return size;
}

// All 62 characters of both alphabets pass here whatever the base; whether each one is a digit of
// the file's base is left to the caller.
bool is_digit_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads header line k (2 to 5) against its format; false with the fault when
// the file ends in it or it has another form.
bool header_line(std::string_view text, size_t* pos, int k, const char* format, const char* shape, double* values,
                 int count, FileFault* fault)
{
    // When the previous line's end is the last byte of the file, the fault is placed on line k -
    // 1, since the file ends after it.
    if (*pos == text.size())
        return fail(fault, FileFault::truncated, k - 1, 0,
                    "the file ends after line " + std::to_string(k - 1) + ", in the header");
    bool has_end = false;
    const std::string_view line = next_line(text, pos, &has_end);
    // A last line with no line end is reported as truncation, not as a layout fault, even if its
    // text would scan.
    if (!has_end)
        return fail(fault, FileFault::truncated, k, 0, "the file ends in line " + std::to_string(k) + ", in the header");
    if (!scan_line(line, format, values, count))
        return fail(fault, FileFault::broken_layout, k, 0,
                    "line " + std::to_string(k) + " reads " + quoted(line) + ", not \"" + shape + "\"");
    return true;
}

// Checks what lines 2 and 3 say against each other and against what drmpi can write.
bool header_values(const DigitFile& f, FileFault* fault)
{
    const std::string pi_decimal = std::to_string(f.pi_decimal);
    if (f.id < 1 || f.id > 3)
        return fail(fault, FileFault::broken_layout, 2, 0,
                    "line 2: ID=" + std::to_string(f.id) + " names none of drmpi's formulas (1, 2, 3)");
    if (f.base < 3 || f.base > 62)
        return fail(fault, FileFault::broken_layout, 3, 0,
                    "line 3: Base=" + std::to_string(f.base) + " is outside drmpi's bases (3 to 62)");
    const int d = verify_digits_per_word(f.base);
    if (f.d != d)
        return fail(fault, FileFault::broken_layout, 3, 0,
                    "line 3: base " + std::to_string(f.base) + " has " + std::to_string(d) +
                        " digits per word in drmpi, the line says " + std::to_string(f.d));
    // Pi Decimal must be a positive multiple of d: in base 10 (d = 5), 100 passes and 102 fails.
    if (f.pi_decimal < 1 || f.pi_decimal % d != 0)
        return fail(fault, FileFault::broken_layout, 2, 0,
                    "line 2: Pi Decimal=" + pi_decimal + " is not a whole number of words of " +
                        std::to_string(d) + " digits");
    const int words = f.pi_decimal / d;
    if (words > kMaxWords)
        return fail(fault, FileFault::broken_layout, 2, 0,
                    "line 2: Pi Decimal=" + pi_decimal + " is over the capacity of base " + std::to_string(f.base) +
                        " (" + std::to_string(kMaxWords * d) +
                        "): the header of a run that stopped with N > ND, which writes no digits");
    // The FMT size must be the one a run of this many words uses; 100 digits of base 10 are 20
    // words, which take 32.
    if (f.fmt_size != fmt_size_for(words))
        return fail(fault, FileFault::broken_layout, 2, 0,
                    "line 2: FMT Size=" + std::to_string(f.fmt_size) + ", where " + std::to_string(words) +
                        " words take " + std::to_string(fmt_size_for(words)));
    return true;
}

}  // namespace

// A value outside the enum falls out of the switch and gets an empty text.
const char* verify_fault_kind_text(FileFault::Kind kind)
{
    switch (kind) {
    case FileFault::unreadable: return "cannot read it";
    case FileFault::empty: return "empty file";
    case FileFault::not_drmpi: return "not a drmpi file";
    case FileFault::broken_layout: return "broken layout";
    case FileFault::truncated: return "truncated";
    }
    return "";
}

int verify_digits_per_word(int base)
{
    // 10^5.7 rounded down: no power of a base 3..62 lies between it and 10^5.7.
    const long kLargestRadix = 501187;
    int d = 0;
    // Counts the powers of base up to kLargestRadix: base 10 reaches 100000, so 5; base 3 gives
    // 11, since 3^11 = 177147 and 3^12 = 531441 lies above it. header_values checks that the base
    // is 3 to 62 before calling this.
    for (long r = base; r <= kLargestRadix; r *= base) ++d;
    return d;
}

int verify_digits_per_line(int base)
{
    const int d = verify_digits_per_word(base);
    // Integer division keeps lines to whole words: base 10 (d = 5) gives 60, base 3 (d = 11) gives
    // 55.
    return 60 / d * d;
}

int verify_line_of_digit(int base, int k) { return 7 + (k - 1) / verify_digits_per_line(base); }

bool verify_read_digit_file(std::string_view text, DigitFile* file, FileFault* fault)
{
    // An empty text is its own kind of fault, so its report points at no line.
    if (text.empty()) return fail(fault, FileFault::empty, 0, 0, "no bytes, so no digits to judge");

    // Line 1, the title.
    size_t pos = 0;
    bool has_end = false;
    const std::string_view title = next_line(text, &pos, &has_end);
    if (title != kTitleLine) {
        // sizeof kTitleLine counts the terminating NUL, so a line one byte longer than the title,
        // ending in CR after the title text, is the title with a CR LF end.
        if (title.size() == sizeof kTitleLine && title.substr(0, sizeof kTitleLine - 1) == kTitleLine &&
            title.back() == '\r')
            return fail(fault, FileFault::broken_layout, 1, 0,
                        "line 1 ends in CR LF: the line ends were converted (drmpi ends its lines with LF)");
        // Only a prefix of the title with no line end after it counts as truncation; any other
        // first line means the file is not drmpi's.
        if (!has_end && std::string_view(kTitleLine).substr(0, title.size()) == title)
            return fail(fault, FileFault::truncated, 1, 0, "the file ends in line 1, in the header");
        return fail(fault, FileFault::not_drmpi, 1, 0,
                    "line 1 reads " + quoted(title) + ", not \"" + kTitleLine + "\"");
    }
    // The title can match exactly and still be the whole file.
    if (!has_end) return fail(fault, FileFault::truncated, 1, 0, "the file ends in line 1, in the header");

    // Lines 2 to 5, with what they say checked against each other.
    DigitFile f;
    // Holds up to three scanned numbers; each header_line call overwrites it, so the fields are
    // copied out before the next call.
    double v[3];
    if (!header_line(text, &pos, 2, "  ID=%d,  Pi Decimal=%d,  FMT Size=%d",
                     "  ID=<id>,  Pi Decimal=<digits>,  FMT Size=<words>", v, 3, fault))
        return false;
    f.id = static_cast<int>(v[0]);
    f.pi_decimal = static_cast<int>(v[1]);
    f.fmt_size = static_cast<int>(v[2]);
    if (!header_line(text, &pos, 3, "  Base=%d,  Digit-Number of a Elements=%d ",
                     "  Base=<b>,  Digit-Number of a Elements=<d> ", v, 2, fault))
        return false;
    f.base = static_cast<int>(v[0]);
    f.d = static_cast<int>(v[1]);
    if (!header_values(f, fault)) return false;
    if (!header_line(text, &pos, 4, "  DRM Steps= %d,  FMT Size= %d ", "  DRM Steps= <steps>,  FMT Size= <words> ",
                     v, 2, fault))
        return false;
    f.steps = static_cast<int>(v[0]);
    if (f.steps < 1)
        return fail(fault, FileFault::broken_layout, 4, 0,
                    "line 4: DRM Steps= " + std::to_string(f.steps) + ", where a run takes one step at least");
    if (static_cast<int>(v[1]) != f.fmt_size)
        return fail(fault, FileFault::broken_layout, 4, 0,
                    "line 4: FMT Size= " + std::to_string(static_cast<int>(v[1])) + " differs from line 2's " +
                        std::to_string(f.fmt_size));
    if (!header_line(text, &pos, 5, "  Total Time= %f (s)  Rounding Error= %e ",
                     "  Total Time= <seconds> (s)  Rounding Error= <error> ", v, 2, fault))
        return false;
    // %f and %e read signed numbers, so a negative time or error passes the scan and is refused
    // here.
    if (v[0] < 0 || v[1] < 0)
        return fail(fault, FileFault::broken_layout, 5, 0, "line 5: a time or a rounding error below 0");

    // Line 6, the same in every file, then the line end of the first digit line.
    if (pos == text.size())
        return fail(fault, FileFault::truncated, 5, 0, "the file ends after line 5, in the header");
    const std::string_view pi_line = next_line(text, &pos, &has_end);
    // This is tested before the exact match, so a file that ends in "  Pi = 3." or a part of it,
    // with no line end, is reported as truncated rather than broken.
    if (!has_end && std::string_view(kPiLine).substr(0, pi_line.size()) == pi_line)
        return fail(fault, FileFault::truncated, 6, 0,
                    "the file ends in line 6, before digit 1 of " + std::to_string(f.pi_decimal));
    if (pi_line != kPiLine)
        return fail(fault, FileFault::broken_layout, 6, 0,
                    "line 6 reads " + quoted(pi_line) + ", not \"" + kPiLine + "\"");

    // The digit lines: " %6d " with the position of the line's first digit,
    // then the line's digits; the last line ends the file.
    const int per_line = verify_digits_per_line(f.base);
    const std::string of = " of " + std::to_string(f.pi_decimal);
    // Reserving pi_decimal bytes up front means the appends below do not reallocate.
    f.digits.reserve(static_cast<size_t>(f.pi_decimal));
    int seen = 0;
    // k is the file line. Each pass either takes a full digit line or returns, and the loop ends
    // once seen reaches pi_decimal.
    for (int k = 7; seen < f.pi_decimal; ++k) {
        const std::string at_line = "line " + std::to_string(k);
        if (pos == text.size())
            return fail(fault, FileFault::truncated, k - 1, seen,
                        "the file ends after line " + std::to_string(k - 1) + ", after digit " +
                            std::to_string(seen) + of);
        const std::string_view line = next_line(text, &pos, &has_end);
        char label[24];
        // The label is the 1-based position of the line's first digit, right-aligned in six
        // columns between spaces: digit 61 gives "     61 ".
        std::snprintf(label, sizeof label, " %6d ", seen + 1);
        const std::string_view due_label(label);
        if (line.substr(0, due_label.size()) != due_label) {
            // A line that ends the file inside a prefix of the due label is reported as
            // truncation.
            if (!has_end && due_label.substr(0, line.size()) == line)
                return fail(fault, FileFault::truncated, k, seen,
                            "the file ends in " + at_line + ", in its label, after digit " + std::to_string(seen) + of);
            // A label of another number: say which, and what that suggests.
            size_t i = 1;
            while (i < line.size() && i < 7 && line[i] == ' ') ++i;
            // Reads the label loosely (a leading space, up to six padding spaces, up to nine
            // digits, then a space) to tell a misnumbered line from one with no label at all.
            size_t j = i;
            while (j < line.size() && j < i + 9 && line[j] >= '0' && line[j] <= '9') ++j;
            if (line.empty() || line[0] != ' ' || j == i || j >= line.size() || line[j] != ' ')
                return fail(fault, FileFault::broken_layout, k, seen + 1,
                            at_line + " reads " + quoted(line) + ", not a label \" %6d \" and digits");
            const int read = std::atoi(std::string(line.substr(i, j - i)).c_str());
            // The number is the one due but the spacing differs, e.g. "  61 " where "     61 " is
            // due.
            if (read == seen + 1)
                return fail(fault, FileFault::broken_layout, k, seen + 1,
                            at_line + " reads " + quoted(line.substr(0, j + 1)) + ", not its label " +
                                quoted(due_label));
            std::string hint;
            // A gap of whole lines hints at lines dropped or repeated: in base 10 (60 per line),
            // with digit 61 due, a label 121 suggests one missing line and a label 1 a line
            // written twice.
            if (read > seen + 1 && (read - seen - 1) % per_line == 0) {
                const int lines = (read - seen - 1) / per_line;
                hint = lines == 1 ? " (a line missing?)" : " (" + std::to_string(lines) + " lines missing?)";
            } else if (read < seen + 1 && (seen + 1 - read) % per_line == 0) {
                hint = " (a line twice?)";
            }
            return fail(fault, FileFault::broken_layout, k, seen + 1,
                        at_line + " is labelled " + std::to_string(read) + ", where digit " +
                            std::to_string(seen + 1) + " was due" + hint);
        }

        // Every byte after the label must be a digit character, so a CR left by a CR LF line end
        // is reported here as a digit fault.
        const std::string_view digits = line.substr(due_label.size());
        for (size_t i = 0; i < digits.size(); ++i) {
            if (is_digit_char(digits[i])) continue;
            const int k_digit = seen + static_cast<int>(i) + 1;
            return fail(fault, FileFault::broken_layout, k, k_digit,
                        at_line + ", digit " + std::to_string(k_digit) + ": " + quoted(digits.substr(i, 1)) +
                            " is none of drmpi's digit characters (0-9, a-z, A-Z)");
        }
        const int due = per_line < f.pi_decimal - seen ? per_line : f.pi_decimal - seen;
        const int held = static_cast<int>(digits.size());
        // A short line with no line end means the file was cut off; a short or long line that does
        // end is a layout fault.
        if (held < due && !has_end)
            return fail(fault, FileFault::truncated, k, seen + held,
                        "the file ends in " + at_line + ", after digit " + std::to_string(seen + held) + of);
        if (held != due) {
            const std::string why = due == per_line ? std::to_string(due) + " are due"
                                                    : "Pi Decimal=" + std::to_string(f.pi_decimal) + " leaves " +
                                                          std::to_string(due) + " for it";
            return fail(fault, FileFault::broken_layout, k, seen + 1,
                        at_line + " holds " + std::to_string(held) + " digits, where " + why);
        }
        f.digits.append(digits);
        seen += held;
        // A full line that ends the file before pi_decimal digits have been read is also
        // truncation.
        if (seen < f.pi_decimal && !has_end)
            return fail(fault, FileFault::truncated, k, seen,
                        "the file ends with " + at_line + ", after digit " + std::to_string(seen) + of);
        // After the last digit the file must end at once, so has_end here means at least a line
        // end follows. pos - 1 is that line end, so rest starts with it, and its size tells a lone
        // newline from further bytes.
        if (seen == f.pi_decimal && has_end) {
            const std::string_view rest = text.substr(pos - 1);
            if (rest == "\n")
                return fail(fault, FileFault::broken_layout, k, seen,
                            "a line end after the last digit (" + at_line +
                                "): drmpi ends the file right after that digit");
            return fail(fault, FileFault::broken_layout, k + 1, seen,
                        std::to_string(rest.size()) + " bytes after the last digit (digit " + std::to_string(seen) +
                            ", " + at_line + "), from " + quoted(rest));
        }
    }
    *file = std::move(f);
    return true;
}

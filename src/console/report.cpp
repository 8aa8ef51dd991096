#include "console/report.h"

#include <cstdint>
#include <cstdio>

#include "console/outfile.h"

const char* const kDigitChars[63] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", "f",
    "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
    "w", "x", "y", "z", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", " ",
};

// text[0..d-1] = the d base-b digits of word (0 <= word < b^d <= 2^20),
// most significant first. The quotients by b are products with 2^32 / b
// rounded up, exact for every word below 2^26.
static void format_element_digits(int word, int d, int b, int offset, char* text)
{
    const uint64_t inverse = ((uint64_t{1} << 32) + b - 1) / b;
    uint64_t w = static_cast<uint64_t>(word);
    for (int k = d - 1; k >= 0; --k) {
        const uint64_t q = (w * inverse) >> 32;
        text[k] = kDigitChars[w - q * b + offset][0];
        w = q;
    }
}

// line = "\n %6d " of the position, without the cost of a formatted print
// on each of a long file's lines; returns its length.
static int format_line_label(int position, char* line)
{
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + position % 10);
        position /= 10;
    } while (position > 0);
    int at = 0;
    line[at++] = '\n';
    line[at++] = ' ';
    for (int pad = len; pad < 6; ++pad) line[at++] = ' ';
    while (len > 0) line[at++] = digits[--len];
    line[at++] = ' ';
    return at;
}

void print_element_digits(int word, int d, int b, int offset)
{
    char text[20];
    format_element_digits(word, d, b, offset, text);
    fwrite(text, 1, d, g_out_file);
}

bool report_result(LongNum* pi, int ne, int d, int b, int offset, long t0, double err, FILE* con)
{
    g_carry_mode = 1;
    ln_normalize(pi + 1, ne + 3);

    const double t = (clock_ms() - t0) / 1000.0;
    out_line(con, "  Total Time= %f (s)  Rounding Error= %e \n", t, err);

    // The same text in every base and alphabet: word 1, the integer part,
    // is not converted (in base 3 it has two digits, and the text still
    // reads 3), so that this line is alike in every file.
    fputs("  Pi = 3.", g_out_file);

    // A line at a time: its label, then its words' digits, in one write.
    const int w = 60 / d;
    char line[80];
    for (int i = 1; i <= ne; i += w) {
        const int c = imin2(w, ne - i + 1);
        int len = format_line_label((i - 1) * d + 1, line);
        for (int j = 1; j <= c; ++j, len += d)
            format_element_digits(static_cast<int>(pi[i + j]), d, b, offset, line + len);
        fwrite(line, 1, len, g_out_file);
        // At the first failed write, while errno still tells why.
        if (!out_file_good()) return false;
    }
    return out_file_good();
}

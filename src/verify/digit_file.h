// Reading a RamnDRM file: its layout checked from the first line to the last
// byte, its header values and its digit characters handed back.
#pragma once
#include <string>
#include <string_view>

// What a drmpi file says of itself, and its digits.
struct DigitFile {
    int id = 0;           // the formula, 1 to 3
    int pi_decimal = 0;   // the digits after the point that the file holds
    int fmt_size = 0;
    int base = 0;
    int d = 0;            // digits per word
    int steps = 0;        // DRM steps
    std::string digits;   // the pi_decimal digit characters, labels and line ends taken out
};

// Why a file cannot be judged, and where: the file's line (1-based; 0 for the
// whole file) and, on a digit line, the position after the point of the digit
// concerned (1-based; 0 for none).
struct FileFault {
    enum Kind { unreadable, empty, not_drmpi, broken_layout, truncated };
    Kind kind = broken_layout;
    int line = 0;
    int digit = 0;
    std::string what;   // the reason, with its positions in words
};

// The words that open the report of a fault of this kind ("broken layout").
const char* verify_fault_kind_text(FileFault::Kind kind);

// The digits per word of base b, as drmpi chooses them: the largest d with
// b^d <= 10^5.7.
int verify_digits_per_word(int base);

// The digits on each line in base b: a whole number of words, 60 digits or just under.
int verify_digits_per_line(int base);

// The file line of digit k (1-based) of a file in base b.
int verify_line_of_digit(int base, int k);

// Reads text, the whole content of a file, as drmpi writes it: the five
// header lines with consistent values, "  Pi = 3.", the labelled digit lines
// of the base's length, and nothing after the last digit. The digit lines may
// hold any of drmpi's digit characters (0-9, a-z, A-Z); whether they are the
// base's, and in which alphabet, is for the caller. Fills *file and returns
// true, or fills *fault with the first fault met and returns false.
bool verify_read_digit_file(std::string_view text, DigitFile* file, FileFault* fault);

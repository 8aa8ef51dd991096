// Digit characters and their values in drmpi's two alphabets: "0 start"
// writes the value v as the character at index v of 0-9, a-z, A-Z (digit
// offset 0), "a start" as the one at index v + 10 (digit offset 10).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Digit values 0..61, one per digit of a file, most significant first.
using DigitValues = std::vector<int8_t>;

// The index of c in 0-9, a-z, A-Z; -1 for any other character.
int verify_char_index(char c);

// The character of value v (0 <= v, v + offset <= 61) with the digit offset.
char verify_digit_char(int value, int offset);

// How the digits of a file of base b fit the alphabets, [0] for "0 start"
// and [1] for "a start": how many of them are digits of the base in it, and
// the position (1-based) of the first that is not, 0 when all are. The
// alphabets share no character below index 10, so a digit 0-9 settles
// "0 start" and one at index b or above "a start"; digits of indices 10 to
// b - 1 alone fit both.
struct AlphabetFit {
    int fitting[2] = {0, 0};
    int first_misfit[2] = {0, 0};
};
AlphabetFit verify_alphabet_fit(std::string_view digits, int base);

// The name of the alphabet of a digit offset: "\"0 start\"" or "\"a start\"".
std::string verify_alphabet_name(int offset);

// values[i] = the value of digits[i] with the digit offset, for digits that
// fit the alphabet of base b (verify_alphabet_fit); -1 for those that do not.
// values is resized to the digits' count.
void verify_digit_values(std::string_view digits, int base, int offset, DigitValues* values);

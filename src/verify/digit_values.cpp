/*
 * Maps drmpi's digit characters to indices 0 to 61 and back, and checks them against a base in
 * either alphabet. verify_alphabet_fit counts, for each alphabet, how many digits belong to the
 * base. verify_digit_values turns the digits into values with the chosen offset, using -1 for a
 * digit that does not fit.
 */
#include "verify/digit_values.h"

int verify_char_index(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    return -1;
}

char verify_digit_char(int value, int offset)
{
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int index = value + offset;
    return index >= 0 && index < 62 ? kChars[index] : '?';
}

AlphabetFit verify_alphabet_fit(std::string_view digits, int base)
{
    AlphabetFit fit;
    for (size_t i = 0; i < digits.size(); ++i) {
        const int index = verify_char_index(digits[i]);
        for (int a = 0; a < 2; ++a) {
            const int value = index - 10 * a;
            // drmpi writes "a start" digits up to base 52 only.
            const bool fits = index >= 0 && value >= 0 && value < base && (a == 0 || base <= 52);
            if (fits) ++fit.fitting[a];
            else if (fit.first_misfit[a] == 0) fit.first_misfit[a] = static_cast<int>(i) + 1;
        }
    }
    return fit;
}

std::string verify_alphabet_name(int offset) { return offset == 0 ? "\"0 start\"" : "\"a start\""; }

void verify_digit_values(std::string_view digits, int base, int offset, DigitValues* values)
{
    values->resize(digits.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        const int index = verify_char_index(digits[i]);
        const int value = index - offset;
        (*values)[i] = static_cast<int8_t>(index >= 0 && value >= 0 && value < base ? value : -1);
    }
}

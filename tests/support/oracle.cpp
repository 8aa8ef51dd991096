/*
 * Computes the fraction digits of Pi in any base with MPFR and GMP, and checks the Pi part of an
 * output file against them. pi_fraction_digits scales the fraction of Pi by base^count, floors it
 * to an integer and turns that integer's text back into digit values. pi_digits_match walks the
 * file from the Pi line on, checking each line label and, through digit_value, each digit against
 * those values, and accepts nothing after the last digit.
 */
#include "support/oracle.h"

#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>

std::vector<int> pi_fraction_digits(int base, int count)
{
    // count digits of the base take count * log2(base) bits, and 128 more guard the floor; base 10
    // with 1000 digits gives 3321 + 128 = 3449 bits.
    const mpfr_prec_t prec = static_cast<mpfr_prec_t>(count * std::log2(static_cast<double>(base))) + 128;
    mpfr_t pi, scale;
    mpfr_inits2(prec, pi, scale, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(pi, MPFR_RNDN);
    // Pi's whole part is 3, so this leaves only the fraction.
    mpfr_sub_ui(pi, pi, 3, MPFR_RNDN);
    mpz_t p, z;
    mpz_inits(p, z, nullptr);
    mpz_ui_pow_ui(p, base, count);
    mpfr_mul_z(pi, pi, p, MPFR_RNDN);
    // Rounding down keeps the last digit truncated, as a printed expansion has it, rather than
    // rounded up.
    mpfr_get_z(z, pi, MPFR_RNDD);

    // mpz_get_str spells 10..35 as a..z up to base 36 and as A..Z above it, then a..z for 36..61.
    std::vector<char> text(mpz_sizeinbase(z, base) + 2);
    mpz_get_str(text.data(), base, z);
    std::string s(text.data());
    std::vector<int> digits(count, 0);
    // mpz_get_str writes no leading zeros, so a fraction whose first digits are 0 yields a shorter
    // string; pad shifts it right and the skipped places keep the 0 they were made with.
    const int pad = count - static_cast<int>(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (base <= 36 && c >= 'a' && c <= 'z') v = c - 'a' + 10;
        else if (base > 36 && c >= 'A' && c <= 'Z') v = c - 'A' + 10;
        else if (base > 36 && c >= 'a' && c <= 'z') v = c - 'a' + 36;
        digits[pad + i] = v;
    }
    mpz_clears(p, z, nullptr);
    mpfr_clears(pi, scale, static_cast<mpfr_ptr>(nullptr));
    return digits;
}

// Lowercase letters count from 10 and uppercase from 36 in every base, unlike mpz_get_str's
// base-dependent letters; a character outside the alphabet gives -1 before the offset is applied.
int digit_value(char c, int offset)
{
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') v = c - 'A' + 36;
    return v < 0 ? -1 : v - offset;
}

testing::AssertionResult pi_digits_match(const std::string& file, int base, int offset, int d, int pi_decimal)
{
    // The line is the same in every base and alphabet.
    const std::string head = "  Pi = 3.";
    const size_t at = file.find(head);
    if (at == std::string::npos) return testing::AssertionFailure() << "no \"  Pi = 3.\" in the file";
    size_t pos = at + head.size();

    const std::vector<int> want = pi_fraction_digits(base, pi_decimal);
    // Whole groups of d digits fit in 60 columns: with d = 7, 60 / 7 = 8 groups, so 56 digits per
    // line.
    const int per_line = (60 / d) * d;
    int seen = 0;
    while (seen < pi_decimal) {
        char label[32];
        // Each line starts with a newline, a space and the number of its first digit right-aligned
        // in six columns, then a space.
        std::snprintf(label, sizeof label, "\n %6d ", seen + 1);
        if (file.compare(pos, std::char_traits<char>::length(label), label) != 0)
            return testing::AssertionFailure() << "line label for digit " << seen + 1 << " missing";
        pos += std::char_traits<char>::length(label);
        // Only the last line may hold fewer than per_line digits.
        const int on_line = std::min(per_line, pi_decimal - seen);
        for (int i = 0; i < on_line; ++i, ++pos, ++seen) {
            if (pos >= file.size()) return testing::AssertionFailure() << "file ends at digit " << seen + 1;
            const int v = digit_value(file[pos], offset);
            if (v != want[seen])
                return testing::AssertionFailure()
                       << "digit " << seen + 1 << " is '" << file[pos] << "' (" << v << "), Pi has " << want[seen];
        }
    }
    // Anything after the last digit, even a final newline, fails the match.
    if (pos != file.size())
        return testing::AssertionFailure() << (file.size() - pos) << " bytes after the last digit";
    return testing::AssertionSuccess();
}

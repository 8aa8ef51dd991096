/*
 * Computes Pi's digits with MPFR when the build has it, and otherwise reports that it lacks MPFR.
 * It keeps frac(Pi) × base^count, floors it to an integer, and reads that integer's GMP text back
 * into digit values.
 */
#include "verify/pi_mpfr.h"

#if DRMPI_VERIFY_MPFR
#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <vector>

bool verify_have_mpfr() { return true; }

bool verify_mpfr_pi_digits(int base, int count, DigitValues* values)
{
    // Holds count × log2(base) bits for the digits, plus 128 more. For base 10 and 1000 digits
    // that is 3321 + 128 = 3449 bits.
    const mpfr_prec_t prec = static_cast<mpfr_prec_t>(count * std::log2(static_cast<double>(base))) + 128;
    mpfr_t pi;
    mpfr_init2(pi, prec);
    mpfr_const_pi(pi, MPFR_RNDN);
    // Pi's integer part is 3, so only the fraction is left.
    mpfr_sub_ui(pi, pi, 3, MPFR_RNDN);
    mpz_t scale, z;
    mpz_inits(scale, z, nullptr);
    mpz_ui_pow_ui(scale, static_cast<unsigned long>(base), static_cast<unsigned long>(count));
    mpfr_mul_z(pi, pi, scale, MPFR_RNDN);
    // MPFR_RNDD floors, so the last digit is cut off rather than rounded.
    mpfr_get_z(z, pi, MPFR_RNDD);

    // GMP spells the values 10 to 35 as a-z up to base 36, and above it 10 to
    // 35 as A-Z and 36 to 61 as a-z.
    std::vector<char> text(mpz_sizeinbase(z, base) + 2);
    mpz_get_str(text.data(), base, z);
    const std::string_view s(text.data());
    values->assign(static_cast<size_t>(count), 0);
    // Leading zero digits of the fraction are missing from the text; the assign above already
    // holds them as 0.
    const size_t pad = static_cast<size_t>(count) - s.size();   // the leading zeros
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        int v = 0;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'z') v = base <= 36 ? c - 'a' + 10 : c - 'a' + 36;
        else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
        (*values)[pad + i] = static_cast<int8_t>(v);
    }
    mpz_clears(scale, z, nullptr);
    mpfr_clear(pi);
    return true;
}

#else

bool verify_have_mpfr() { return false; }

bool verify_mpfr_pi_digits(int, int, DigitValues*) { return false; }

#endif

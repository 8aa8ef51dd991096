// The verdict on a file's digits: the alphabet they are read in, and where
// they part from the digits of another formula of drmpi and of MPFR. Reads
// the file and the digit values; writes only the verdict.
#pragma once
#include <string>

#include "verify/digit_file.h"
#include "verify/digit_values.h"

// The alphabets to read a file's digits in (digit offsets 0 or 10): one, or
// both where the digits alone fit both; and the one the other formula's run
// is asked for.
struct AlphabetChoice {
    int offsets[2] = {0, 0};
    int count = 0;
    int run_offset = 0;
};

// The alphabet of file's digits: forced_offset where it is 0 or 10, else those
// that the digits fit. Returns false, with the verdict, where a digit is none
// of the base's in that alphabet (without one given: in the alphabet that
// most of the digits fit).
bool verify_choose_alphabet(const DigitFile& file, int forced_offset, AlphabetChoice* choice, std::string* verdict);

// Compares file's digits, read in the alphabets of choice, with formula_values
// (formula's digits) and, where mpfr_values is not null, MPFR's; each holds
// file.pi_decimal values. Returns true where the digits agree with all of them
// in one alphabet. *verdict: what is said of the file after its name.
bool verify_judge(const DigitFile& file, const AlphabetChoice& choice, int formula, const DigitValues& formula_values,
                  const DigitValues* mpfr_values, std::string* verdict);

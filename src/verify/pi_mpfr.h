// Digits of Pi from MPFR, where the build has it: the verifier's second,
// independent reference. Writes only the caller's vector.
#pragma once
#include "verify/digit_values.h"

// Whether this build of the verifier has MPFR.
bool verify_have_mpfr();

// values = the first count digits of the fraction of Pi in base b (2..62), as
// values 0..b-1: floor(frac(Pi) b^count) by MPFR, with 128 bits beyond those
// the digits need. Returns false, values untouched, without MPFR.
bool verify_mpfr_pi_digits(int base, int count, DigitValues* values);

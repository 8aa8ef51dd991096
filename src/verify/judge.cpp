/*
 * Decides how a file's digit characters are read and whether they are Pi's. verify_choose_alphabet
 * runs first: it keeps a forced alphabet, or the alphabets that every digit fits, and otherwise
 * writes a verdict naming the first misfit. verify_judge then converts the digits in each kept
 * alphabet and compares them with the formula's values and, when given, MPFR's. The first reading
 * that agrees everywhere passes; otherwise the verdict names the first differing digit and how
 * many differ.
 */
#include "verify/judge.h"

namespace {

std::string quoted_char(char c) { return std::string("'") + c + "'"; }

std::string digits_text(int count) { return count == 1 ? "1 digit differs" : std::to_string(count) + " digits differ"; }

// Where values read in one alphabet first part from the references, and at how many places.
struct Parting {
    int first = 0;   // 1-based; 0 where they agree throughout
    int count = 0;
};

// Every index of values is read in formula and in *mpfr, so both must hold at least as many
// entries; a digit counts as differing when it differs from either reference.
Parting compare(const DigitValues& values, const DigitValues& formula, const DigitValues* mpfr)
{
    Parting p;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == formula[i] && (mpfr == nullptr || values[i] == (*mpfr)[i])) continue;
        if (p.first == 0) p.first = static_cast<int>(i) + 1;
        ++p.count;
    }
    return p;
}

}  // namespace

bool verify_choose_alphabet(const DigitFile& file, int forced_offset, AlphabetChoice* choice, std::string* verdict)
{
    const AlphabetFit fit = verify_alphabet_fit(file.digits, file.base);
    const int total = static_cast<int>(file.digits.size());
    int offset = -1;   // the alphabet whose misfit is reported, where there is one
    // An offset other than 0 and 10 means no alphabet is forced.
    if (forced_offset == 0 || forced_offset == 10) {
        const int a = forced_offset / 10;
        if (fit.fitting[a] == total) {
            *choice = AlphabetChoice{{forced_offset, forced_offset}, 1, forced_offset};
            return true;
        }
        offset = forced_offset;
    } else if (fit.fitting[0] == total && fit.fitting[1] == total) {
        *choice = AlphabetChoice{{0, 10}, 2, 0};
        return true;
    } else if (fit.fitting[0] == total || fit.fitting[1] == total) {
        const int chosen = fit.fitting[0] == total ? 0 : 10;
        *choice = AlphabetChoice{{chosen, chosen}, 1, chosen};
        return true;
    } else {
        // Neither alphabet fits every digit: the one that more digits fit is reported, with "0
        // start" taken on a tie.
        offset = fit.fitting[1] > fit.fitting[0] ? 10 : 0;
    }
    // k is at least 1, since the reported alphabet does not fit every digit.
    const int k = fit.first_misfit[offset / 10];
    *verdict = "digit " + std::to_string(k) + " of " + std::to_string(total) + " (line " +
               std::to_string(verify_line_of_digit(file.base, k)) + ") is " + quoted_char(file.digits[k - 1]) +
               ", no digit of base " + std::to_string(file.base) + " in the " + verify_alphabet_name(offset) +
               " alphabet";
    // Without a forced alphabet, the verdict also says how many digits the reported alphabet fits.
    if (forced_offset != 0 && forced_offset != 10)
        *verdict += ", which " + std::to_string(fit.fitting[offset / 10]) + " of the digits are in";
    return false;
}

bool verify_judge(const DigitFile& file, const AlphabetChoice& choice, int formula, const DigitValues& formula_values,
                  const DigitValues* mpfr_values, std::string* verdict)
{
    const std::string name = "formula " + std::to_string(formula);
    const std::string total = std::to_string(file.pi_decimal);
    DigitValues values[2];
    Parting parting[2];
    // With a count of 2, both readings are tried in order, and the first with no differing digit
    // wins.
    for (int a = 0; a < choice.count; ++a) {
        verify_digit_values(file.digits, file.base, choice.offsets[a], &values[a]);
        parting[a] = compare(values[a], formula_values, mpfr_values);
        if (parting[a].first != 0) continue;
        *verdict = total + " digits in base " + std::to_string(file.base) + " agree with " + name +
                   (mpfr_values != nullptr ? " and with MPFR" : "");
        if (choice.count == 2)
            *verdict += " (read in the " + verify_alphabet_name(choice.offsets[a]) +
                        " alphabet: the digits alone fit both alphabets, and only this reading is Pi's)";
        return true;
    }
    if (choice.count == 2) {
        *verdict = "the digits fit both alphabets and are Pi's in neither: the first that differs is digit " +
                   std::to_string(parting[0].first) + " in the " + verify_alphabet_name(choice.offsets[0]) +
                   " one, digit " + std::to_string(parting[1].first) + " in the " +
                   verify_alphabet_name(choice.offsets[1]) + " one (--alphabet says which to judge)";
        return false;
    }

    // The first digit that differs, with what the file has and what each reference has.
    const int offset = choice.offsets[0];
    // Only one alphabet was tried, so parting[0] holds the first difference. The file's character
    // is shown as it stands, and the references' values are shown as characters of the same
    // alphabet.
    const int k = parting[0].first;
    const int have = values[0][k - 1];
    const int from_formula = formula_values[k - 1];
    const std::string in_file = quoted_char(file.digits[k - 1]);
    const std::string by_formula = quoted_char(verify_digit_char(from_formula, offset));
    std::string sides;
    if (mpfr_values == nullptr) {
        sides = in_file + ", " + name + " has " + by_formula;
    } else {
        const int from_mpfr = (*mpfr_values)[k - 1];
        const std::string by_mpfr = quoted_char(verify_digit_char(from_mpfr, offset));
        // The wording says which reference, if any, the file's digit matches.
        if (from_formula == from_mpfr) sides = in_file + ", " + name + " and MPFR have " + by_formula;
        else if (have == from_formula) sides = in_file + " as " + name + " has it, but MPFR has " + by_mpfr;
        else if (have == from_mpfr) sides = in_file + " as MPFR has it, but " + name + " has " + by_formula;
        else sides = in_file + ", " + name + " has " + by_formula + ", MPFR " + by_mpfr;
    }
    *verdict = "digit " + std::to_string(k) + " of " + total + " (line " +
               std::to_string(verify_line_of_digit(file.base, k)) + ") is " + sides + "; " +
               digits_text(parting[0].count) + " in all";
    return false;
}

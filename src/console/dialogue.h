// The run dialogue: four answers in, run parameters, radix, output file and header out.
#pragma once
#include <cstdio>

#include "console/outfile.h"

struct MethodRow {
    const char* id_prompt;       // the formula ID prompt
    const char* formula_list;    // the IDs and their names
    const char* file_template;   // output file name; the '?' at index 7 becomes the ID
    const char* title;           // method title of the first header line
    int id_count;                // valid IDs are 1..id_count
};

extern const MethodRow kMethodTable[4];
constexpr int kRamanujanRow = 3;   // the row of kMethodTable this program runs (DRM with Ramanujan)

struct RunParams {
    int formula_index;        // formula ID - 1
    int fmt_size;             // FMT size: smallest power of two >= element_count + 4
    int element_count;        // NE: fraction words of Pi computed and written
    int pi_decimal;           // NE * d: digits written after the point
    int digits_per_element;   // d: base-b digits per word
    int base;                 // b, validated
    int digit_offset;         // 0: digits from "0"; 10: digits from "a"
};

// Asks the four questions on con, reading the answers from in; sets g_radix,
// g_carry_mode (balanced), removes what killed runs left (out_file_remove_leftovers)
// and creates the output file (out_file_create) after the ID, and writes the
// three header lines to con and the file. Returns 0 and fills *params when the
// request fits capacity, with g_out_file open for the rest of the run.
// Otherwise writes the stop line to con and returns the exit status for the
// program (1), with the output file settled: nothing created when it cannot
// be, removed again after N < 1 and after an N above the largest int, and,
// after N > ND, put in place holding the header only where nothing had its
// name (out_file_commit_if_absent). After N > ND the console ends with the
// stop line; the largest N of the base (dialogue_largest_n) follows on hints,
// and so does the reason where the header was needed and could not be written.
int run_dialogue(int method_index, int capacity, FILE* in, FILE* con, FILE* hints, RunParams* params);

// The largest N that a capacity takes with d digits per word: the words of
// the largest FMT size within capacity, less the 4 it needs beyond them,
// times d (262140 x d for the program's capacity).
int dialogue_largest_n(int capacity, int d);

// What one answer is, for dialogue_read_answer.
enum AnswerKind {
    kAnswerInt,          // a whole decimal int
    kAnswerAboveInt,     // a whole decimal number above the largest int
    kAnswerUnreadable,   // anything else: "abc", "1e3", "12x", below the smallest int
    kAnswerNone,         // none: the input has ended, or ran on without one
};

// Bytes an answer may have, and bytes of white space before one: with one
// more the dialogue takes it as no answer and reads no further, so that no
// input, however long, can hold the dialogue up.
constexpr int kAnswerMaxBytes = 4096;

// Reads one whitespace-separated answer and says what it is; *value is set
// only for kAnswerInt. Reads at most kAnswerMaxBytes bytes of white space and
// kAnswerMaxBytes + 1 of the answer: kAnswerNone when one more byte of either
// comes, or the input has ended first.
AnswerKind dialogue_read_answer(FILE* in, int* value);

// Reads one answer as dialogue_read_answer does. Returns false, leaving *value
// alone, when the token is not a whole decimal int ("abc", "1e3", "12x", out
// of range) or there is no answer.
bool dialogue_read_int(FILE* in, int* value);

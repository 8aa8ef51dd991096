#include "console/dialogue.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "longarith/dd.h"
#include "longarith/longnum.h"

const MethodRow kMethodTable[4] = {
    {" Type In ID, (ID=1,2,3,4,5) ", " 1;Machin, 2;Gauss, 3;Klingen., 4;Stoemer, 5;Takano",
     "AtanORG?.txt", "Atan Original", 5},
    {" Type In ID, (ID=1)         ", " 1;Gauss-Legendre (Now Only)                       ",
     "AGM-2nd?.txt", "AGM Gauss-Legendre", 1},
    {" Type In ID, (ID=1,2,3,4,5) ", " 1;Machin, 2;Gauss, 3;Klingen., 4;Stoemer, 5;Takano",
     "AtanDRM?.txt", "DRM with Atan", 5},
    {" Type In ID, (ID=1,2,3)     ", " 1;Chudnovsky, 2;Fast-Ramanujan 3;Free-Sqrt        ",
     "RamnDRM?.txt", "DRM with Ramanujan", 3},
};

AnswerKind dialogue_read_answer(FILE* in, int* value)
{
    int ch = getc(in);
    for (int blanks = 0; ch != EOF && std::isspace(ch); ch = getc(in))
        if (++blanks > kAnswerMaxBytes) return kAnswerNone;
    if (ch == EOF) return kAnswerNone;

    // Take the whole token, up to the limit, so that a bad answer is consumed
    // entirely and the next answer starts at the next token.
    bool digits_only = true;
    bool negative = false;
    bool any_digit = false;
    int64_t magnitude = 0;
    for (int length = 1; ch != EOF && !std::isspace(ch); ch = getc(in), ++length) {
        if (length > kAnswerMaxBytes) return kAnswerNone;
        if (length == 1 && (ch == '+' || ch == '-')) {
            negative = ch == '-';
        } else if (ch < '0' || ch > '9') {
            digits_only = false;
        } else {
            any_digit = true;
            if (magnitude <= INT32_MAX + int64_t{1}) magnitude = magnitude * 10 + (ch - '0');
        }
    }
    if (ch != EOF) ungetc(ch, in);
    if (!digits_only || !any_digit) return kAnswerUnreadable;
    if (!negative && magnitude > INT32_MAX) return kAnswerAboveInt;
    if (negative && magnitude > INT32_MAX + int64_t{1}) return kAnswerUnreadable;
    *value = static_cast<int>(negative ? -magnitude : magnitude);
    return kAnswerInt;
}

bool dialogue_read_int(FILE* in, int* value)
{
    int read = 0;
    if (dialogue_read_answer(in, &read) != kAnswerInt) return false;
    *value = read;
    return true;
}

int dialogue_largest_n(int capacity, int d)
{
    int64_t fmt_size = 1;
    while (fmt_size * 2 <= capacity) fmt_size *= 2;
    const int64_t n = (fmt_size - 4) * d;
    return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// Flushes the prompt and reads its answer into *value (kAnswerInt only);
// once there was no answer (*over), none is read any more.
static AnswerKind ask(FILE* in, FILE* con, bool* over, int* value)
{
    fflush(con);
    if (*over) return kAnswerNone;
    const AnswerKind kind = dialogue_read_answer(in, value);
    if (kind == kAnswerNone) *over = true;
    return kind;
}

// The capacity stop's line on the console and, after it, the largest N of
// the base on hints: a hint for a person, which leaves the console's lines as
// they are. The console goes out first, so that a terminal that shows both
// shows the hint below the stop.
static void capacity_stop_lines(FILE* con, FILE* hints, int capacity, int base, int d)
{
    fprintf(con, " ** Error Stop ** N > ND \n");
    fflush(con);
    fprintf(hints, "  Largest N=%d for Base=%d \n", dialogue_largest_n(capacity, d), base);
    fflush(hints);
}

int run_dialogue(int method_index, int capacity, FILE* in, FILE* con, FILE* hints, RunParams* params)
{
    bool over = false;
    fprintf(con, " Type In Base Value ( from 3 to 62 ) \n");
    int base = 26;
    ask(in, con, &over, &base);
    fprintf(con, " Type In 0 or 1 (0; 0 start, 1; a start) \n");
    int alphabet = 0;
    ask(in, con, &over, &alphabet);
    const int offset = alphabet != 0 ? 10 : 0;
    if (base < 3 || base > 62 - offset) base = 26;

    const int d = static_cast<int>(5.7 / (dd_log(static_cast<double>(base)) / dd_log(10.0)));
    g_radix = ipow(base, d);
    g_carry_mode = -1;

    const MethodRow& row = kMethodTable[method_index >= 0 && method_index <= 3 ? method_index : 0];
    fprintf(con, "%s \n", row.id_prompt);
    fprintf(con, "%s \n", row.formula_list);
    int id = 1;
    ask(in, con, &over, &id);
    if (id < 1 || id > row.id_count) id = 1;

    // The file names of the row: name[7] is the ID. What killed runs left
    // under any of them goes first.
    char names[9][32];
    const char* name_list[9];
    for (int k = 1; k <= row.id_count; ++k) {
        std::snprintf(names[k - 1], sizeof names[k - 1], "%s", row.file_template);
        names[k - 1][7] = static_cast<char>('0' + k);
        name_list[k - 1] = names[k - 1];
    }
    out_file_remove_leftovers(name_list, row.id_count);
    const char* name = names[id - 1];
    if (!out_file_create(name)) {
        out_file_stop_line(con, "create");
        fflush(con);
        return 1;
    }

    fprintf(con, " Type In N (N=Number of Pi %d-Base) \n", base);
    int n_digits = 0;
    if (ask(in, con, &over, &n_digits) == kAnswerAboveInt) {
        // Beyond every capacity. No header: its sizes are not numbers this
        // program has, so there is nothing to put in the file either.
        out_file_discard();
        capacity_stop_lines(con, hints, capacity, base, d);
        return 1;
    }
    if (n_digits < 1) {
        out_file_discard();
        fprintf(con, " ** Error Stop ** N < 1 \n");
        fflush(con);
        return 1;
    }

    // Sizes in 64 bits: N + d - 1 and NE * d may exceed an int near INT_MAX.
    const int64_t ne = (int64_t{n_digits} + d - 1) / d;
    const int64_t pi_decimal = ne * d;
    int64_t fmt_size = 1;
    while (fmt_size < ne + 4) fmt_size *= 2;

    fprintf(con, " ** Pi Computation by %s \n", row.title);
    fprintf(g_out_file, " ** Pi Computation by %s ** \n", row.title);
    out_line(con, "  ID=%d,  Pi Decimal=%lld,  FMT Size=%lld\n", id, static_cast<long long>(pi_decimal),
             static_cast<long long>(fmt_size));
    out_line(con, "  Base=%d,  Digit-Number of a Elements=%d \n", base, d);

    if (fmt_size > capacity) {
        capacity_stop_lines(con, hints, capacity, base, d);
        // The request is refused: its header becomes the file only where
        // there was none, and an earlier result stays as it was. A header
        // that could not be written is said there too: the console ends with
        // the stop line all the same.
        if (!out_file_commit_if_absent()) out_file_stop_line(hints, "write");
        return 1;
    }

    params->formula_index = id - 1;
    params->fmt_size = static_cast<int>(fmt_size);
    params->element_count = static_cast<int>(ne);
    params->pi_decimal = static_cast<int>(pi_decimal);
    params->digits_per_element = d;
    params->base = base;
    params->digit_offset = offset;
    return 0;
}

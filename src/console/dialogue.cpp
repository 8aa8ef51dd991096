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

// The answers as the dialogue reads them: each prompt flushed before its
// answer is read, and once an answer was missing (over) none is read any more.
struct Answers {
    FILE* in;
    FILE* con;
    bool over;
};

// Flushes the prompt and reads its answer into *value (kAnswerInt only).
static AnswerKind ask(Answers* answers, int* value)
{
    fflush(answers->con);
    if (answers->over) return kAnswerNone;
    const AnswerKind kind = dialogue_read_answer(answers->in, value);
    if (kind == kAnswerNone) answers->over = true;
    return kind;
}

// The base and the alphabet: the base falls back to 26 outside 3..62, or
// 3..52 with the alphabet that starts at "a" (*offset 10, else 0).
static int ask_base_and_alphabet(Answers* answers, int* offset)
{
    fprintf(answers->con, " Type In Base Value ( from 3 to 62 ) \n");
    int base = 26;
    ask(answers, &base);
    fprintf(answers->con, " Type In 0 or 1 (0; 0 start, 1; a start) \n");
    int alphabet = 0;
    ask(answers, &alphabet);
    *offset = alphabet != 0 ? 10 : 0;
    return base < 3 || base > 62 - *offset ? 26 : base;
}

// d, the base's digits per word: the most that keep b^d at or below 10^5.7.
static int digits_per_word(int base)
{
    return static_cast<int>(5.7 / (dd_log(static_cast<double>(base)) / dd_log(10.0)));
}

// The radix b^d, and balanced words, for the whole computation.
static void set_radix(int base, int d)
{
    g_radix = ipow(base, d);
    g_carry_mode = -1;
}

// The method's row; an index outside the table takes row 0.
static const MethodRow& method_row(int method_index)
{
    return kMethodTable[method_index >= 0 && method_index <= 3 ? method_index : 0];
}

// The formula ID, 1 where the answer is not one of the row's.
static int ask_formula_id(Answers* answers, const MethodRow& row)
{
    fprintf(answers->con, "%s \n", row.id_prompt);
    fprintf(answers->con, "%s \n", row.formula_list);
    int id = 1;
    ask(answers, &id);
    return id < 1 || id > row.id_count ? 1 : id;
}

// The file names of the row: the template with the ID at index 7.
struct FileNames {
    char names[9][32];
    const char* list[9];
    int count;
};

static void file_names(const MethodRow& row, FileNames* files)
{
    files->count = row.id_count;
    for (int k = 1; k <= row.id_count; ++k) {
        std::snprintf(files->names[k - 1], sizeof files->names[k - 1], "%s", row.file_template);
        files->names[k - 1][7] = static_cast<char>('0' + k);
        files->list[k - 1] = files->names[k - 1];
    }
}

// What killed runs left under any of the row's names goes first; then the
// output file of the ID is created, or the create stop goes to the console.
static bool create_output_file(const MethodRow& row, int id, FILE* con)
{
    FileNames files;
    file_names(row, &files);
    out_file_remove_leftovers(files.list, files.count);
    if (out_file_create(files.names[id - 1])) return true;
    out_file_stop_line(con, "create");
    fflush(con);
    return false;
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

// N, the digits wanted. Returns false after a stop, the output file
// discarded: N above the largest int (beyond every capacity; no header, as
// its sizes are not numbers this program has) or N below 1.
static bool ask_digit_count(Answers* answers, FILE* hints, int capacity, int base, int d, int* n_digits)
{
    fprintf(answers->con, " Type In N (N=Number of Pi %d-Base) \n", base);
    *n_digits = 0;
    if (ask(answers, n_digits) == kAnswerAboveInt) {
        out_file_discard();
        capacity_stop_lines(answers->con, hints, capacity, base, d);
        return false;
    }
    if (*n_digits < 1) {
        out_file_discard();
        fprintf(answers->con, " ** Error Stop ** N < 1 \n");
        fflush(answers->con);
        return false;
    }
    return true;
}

// The sizes of a request, in 64 bits: N + d - 1 and NE * d may exceed an
// int near INT_MAX.
struct RunSizes {
    int64_t element_count;   // NE = N / d rounded up
    int64_t pi_decimal;      // NE d
    int64_t fmt_size;        // the smallest power of two >= NE + 4
};

static RunSizes run_sizes(int n_digits, int d)
{
    RunSizes s;
    s.element_count = (int64_t{n_digits} + d - 1) / d;
    s.pi_decimal = s.element_count * d;
    s.fmt_size = 1;
    while (s.fmt_size < s.element_count + 4) s.fmt_size *= 2;
    return s;
}

// The three header lines, to the console and the file; the first differs
// between them.
static void write_header(FILE* con, const MethodRow& row, int id, const RunSizes& sizes, int base, int d)
{
    fprintf(con, " ** Pi Computation by %s \n", row.title);
    fprintf(g_out_file, " ** Pi Computation by %s ** \n", row.title);
    out_line(con, "  ID=%d,  Pi Decimal=%lld,  FMT Size=%lld\n", id, static_cast<long long>(sizes.pi_decimal),
             static_cast<long long>(sizes.fmt_size));
    out_line(con, "  Base=%d,  Digit-Number of a Elements=%d \n", base, d);
}

// The request is refused: its header becomes the file only where there was
// none, and an earlier result stays as it was. A header that could not be
// written is said on hints too: the console ends with the stop line all the
// same.
static int capacity_stop(FILE* con, FILE* hints, int capacity, int base, int d)
{
    capacity_stop_lines(con, hints, capacity, base, d);
    if (!out_file_commit_if_absent()) out_file_stop_line(hints, "write");
    return 1;
}

int run_dialogue(int method_index, int capacity, FILE* in, FILE* con, FILE* hints, RunParams* params)
{
    Answers answers{in, con, false};
    int offset = 0;
    const int base = ask_base_and_alphabet(&answers, &offset);
    const int d = digits_per_word(base);
    set_radix(base, d);
    const MethodRow& row = method_row(method_index);
    const int id = ask_formula_id(&answers, row);
    if (!create_output_file(row, id, con)) return 1;
    int n_digits = 0;
    if (!ask_digit_count(&answers, hints, capacity, base, d, &n_digits)) return 1;
    const RunSizes sizes = run_sizes(n_digits, d);
    write_header(con, row, id, sizes, base, d);
    if (sizes.fmt_size > capacity) return capacity_stop(con, hints, capacity, base, d);
    *params = {id - 1, static_cast<int>(sizes.fmt_size), static_cast<int>(sizes.element_count),
               static_cast<int>(sizes.pi_decimal), d, base, offset};
    return 0;
}

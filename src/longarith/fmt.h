// FMT multiplication: exact products of word vectors by the weighted FFT of
// fft.h, each rounded to whole coefficients, carried into balanced words and
// checked.
//
// Every product returns its rounding error, the largest distance of a computed
// coefficient from the whole number it was rounded to. Every product is
// checked (check.h): one that fails, or whose rounding error reaches
// kCheckRedoError, is formed again by an exact route (the words of one operand
// split in halves, so that the coefficients stay far below the precision) and
// checked again; if it still fails, it returns kCheckFailed. Products of
// operands up to kFmtSchoolbookMax words are formed exactly by the schoolbook
// method instead (rounding error 0).
#pragma once

#include "longarith/fft.h"
#include "longarith/longnum.h"

constexpr int kFmtSchoolbookMax = 96;   // operands up to this many words: schoolbook, no transform
static_assert(2 * kFmtSchoolbookMax >= kFftMinLength, "a product past the schoolbook limit has a transform length");

// A transform product of count words takes the transform length below
// fft_length(count) when no more than count / kFmtWrapShare of its words lie
// beyond twice that length (and no operand does): those top words are formed
// apart, which costs far less than the longer transform.
constexpr int kFmtWrapShare = 33;

// An operand of products: len words, most significant first, units last, read
// in place; they must stay unchanged while the operand is in use. Its residue
// and, once a product has transformed it, its spectrum stay with it, so that
// an operand that enters several products is transformed once per length.
// Spectra live in a few slots, blocks of the pool (pool.h): an operand holds
// its slot until its last use (fmt_last_use), until it is described anew, or
// until it goes out of scope, whichever comes first. It can be neither
// copied nor moved, so that no two operands hold one slot.
//
// There are kFmtSlots slots. A product takes a slot for each operand that has
// none and, unless it is summed in an operand's place, one for the sum. A
// product that finds no slot free stops the program, in every build, with a
// line on standard error and abort(): more operands hold slots than there are.
constexpr int kFmtSlots = 8;

struct FmtOperand {
    const double* words = nullptr;
    int len = 0;
    double residue = 0;     // of the words, see check.h
    int slot = -1;          // where its spectrum is, -1 for none
    int m = 0;              // the transform length of that spectrum
    bool last_use = false;  // its next product may sum itself in the spectrum's place

    FmtOperand() = default;
    FmtOperand(const FmtOperand&) = delete;
    FmtOperand& operator=(const FmtOperand&) = delete;
    ~FmtOperand();   // gives the slot back
};

// Makes ready for products of up to count words (count <= 2 kFftMaxLength):
// the circles the transform tables are made from. A product does without, at
// some cost.
void fmt_prepare(int count);

// Describes words[0..len-1] as an operand (len >= 1) and computes its residue;
// the words are only read. An operand described before gives its slot back
// first.
void fmt_operand(FmtOperand* op, const double* words, int len);

// The same with a residue the caller knows already.
void fmt_operand_known(FmtOperand* op, const double* words, int len, double residue);

// Gives the operand's spectrum slot back before it goes out of scope; the
// operand may be used again (and is transformed again).
void fmt_release(FmtOperand* op);

inline FmtOperand::~FmtOperand()
{
    if (slot >= 0) fmt_release(this);
}

// The doubles of the pool (pool.h) that the spectrum of an operand of the
// product a b takes when the product is not summed in its place, 0 for a
// product without spectra (schoolbook).
long fmt_spectrum_doubles(const FmtOperand* a, const FmtOperand* b);

// Transforms op, one of a and b, at the length of the product a b now, so
// that its spectrum takes its block of the pool (fmt_spectrum_doubles of
// them) before whatever the caller takes next; the product then finds it,
// and is summed elsewhere. Nothing for a product without spectra.
void fmt_transform_for(FmtOperand* op, const FmtOperand* a, const FmtOperand* b);

// Says that the operand's next product is its last one: the product is then
// summed where its spectrum was (one slot less, one area less to touch), and
// the slot is given back with the product. The operand, should it enter
// another product, is transformed again.
void fmt_last_use(FmtOperand* op);

// out[0..a.len + b.len - 1] = a * b, balanced-normalized (out[0] keeps the
// final carry), checked. a and b may be the same operand (a square). out
// overlaps no operand. Returns the rounding error.
double fmt_mul(FmtOperand* a, FmtOperand* b, double* out);

// The words of the product a * b + c * d (of a * b when c and d are null):
// max(a.len + b.len, c.len + d.len).
int fmt_product_words(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d);

// out[0..count - 1] = a * b + c * d, count = fmt_product_words(a, b, c, d),
// as fmt_mul; c and d may both be null (a * b alone).
double fmt_mul_add(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out);

// The same with a * b transformed back on its own and c * d added to it: one
// inverse transform more, and a spectrum less held at a time (for the largest
// products, where the memory counts).
double fmt_mul_add_lean(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out);

// The same (lean: as fmt_mul_add_lean), the product in a block of the pool
// (pool.h) rather than in words of the caller's: *words points at its count
// words, the double in front of them and the one after them are free too (so
// that they may become a LongNum), and the caller gives the block back with
// pool_give(*words) (or a pointer anywhere in it).
// Unchecked, the product is left to its caller's check, as with
// fmt_mul_add_verified_later.
double fmt_mul_add_pooled(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, bool lean, double** words,
                          bool checked = true);

// The same (a * b alone when c and d are null), except that the product is
// not checked here: for a caller that checks what it builds from its products
// (a block checks its P, Q and T against its leaves), which saves a residue
// per product. out may take the place of the operands' words: all of them
// are read before out is written. A transform product whose rounding error
// reaches kCheckRedoError is still formed again by the exact route when out
// overlaps no operand; where it does, the product returns kCheckFailed, and
// its caller forms it again elsewhere.
// Lean, c * d is transformed back on its own, as with fmt_mul_add_lean.
double fmt_mul_add_verified_later(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out,
                                  bool lean = false);

// out (2n words) = a * b, balanced-normalized, most significant word first,
// checked; a and b are n-word vectors, only read, and may be the same. out
// overlaps neither a nor b. Returns the rounding error.
double fmt_convolve(const double* a, const double* b, double* out, int n);

// out (2n + 1 doubles) = p * q as a LongNum of 2n words, stripped, checked;
// p and q are read with n words and may be the same array. out overlaps
// neither p nor q. Returns the rounding error.
double ln_mul(const LongNum* p, const LongNum* q, LongNum* out, int n);

// out = the product of the first nx words of x and the first ny words of y,
// cut to its n leading words: a LongNum of n words, stripped. out may be x or
// y: it is written when the product is complete. Returns the rounding error.
double ln_mul_cut(const LongNum* x, int nx, const LongNum* y, int ny, LongNum* out, int n);

// The same product in a block of the pool (pool.h) that the caller gives
// back: a LongNum of n words (and a double past them), stripped, formed where
// the product was, without a copy when it has at least n words.
LongNum* ln_mul_cut_pooled(const LongNum* x, int nx, const LongNum* y, int ny, int n, double* err);

// What the sources of the FMT products share among themselves, and nothing
// outside them uses but their tests (the interface is fmt.h): the spectrum
// slots and the order of a product's operands (fmt_slots.cpp), the wrapped
// products (fmt_wrap.cpp), the schoolbook products (fmt_schoolbook.cpp), the
// exact redo and the check policy (fmt_redo.cpp), and the transform product
// itself (fmt.cpp).
#pragma once

#include "longarith/fmt.h"

// ---------------------------------------------------------------- slots

// Spectra and products in flight: a few slots, each a block of the pool
// (pool.h) of the size its spectrum or product needs, taken when an operand
// is transformed and given back after its last use. The products of a run
// hold kFmtBusySlots at once at most (a merge's four operands, the sum in
// one of theirs; a fold holds three); a product formed again takes two more.
constexpr int kFmtBusySlots = 4;
static_assert(kFmtBusySlots + 2 <= kFmtSlots, "a product formed again finds its two slots");

// A free slot with a block of the given doubles, margin of them in front of
// the spectrum or the words it holds; stops the program when none is free.
int fmt_take_slot(long doubles, long margin);

// A spectrum of length m takes a block of a margin, its 2m doubles and one
// more. A product transformed back in the place of a spectrum ends where the
// spectrum ends, and what it needs in front of that lies in the margin: the
// top words of a wrapped product (wrap of them), and the double before its
// words that a LongNum takes for its exponent; that margin, a whole number of
// cache lines, is fmt_product_margin(wrap). A spectrum that holds no product
// needs none.
long fmt_product_margin(int wrap);

// A free slot for a spectrum of length m, margin doubles in front of it
// (a whole number of cache lines).
int fmt_take_spectrum_slot(int m, long margin);

// The doubles of the block that slot takes.
long fmt_spectrum_slot_doubles(int m, long margin);

// The margin in front of slot s's spectrum or words.
long fmt_slot_margin(int s);

// Gives slot s back, with its block.
void fmt_give_slot(int s);

// Frees slot s without giving its block back: the block has passed to the
// caller of a product, who gives it back to the pool.
void fmt_hand_over_slot(int s);

// The spectrum (or the words) of slot s.
double* fmt_slot_at(int s);

// The operand's spectrum at length m, in its slot: transformed unless it has
// it already (the operand takes a slot, or a larger one, as it needs). A slot
// it takes has margin doubles in front of the spectrum, as does one it takes
// anew for another length; a slot it already has at length m may have less.
const double* fmt_spectrum_of(FmtOperand* op, int m, long margin);

// Orders the operands of a b + c d (c and d null: a b alone) for the slots
// their spectra take: it decides which slot holds the sum and, lean, which
// pair's slots are free first. The pair summed first (a b after the call)
// has an operand at its last use if either pair has one: that operand's slot
// then holds the sum, and no slot of its own is taken for it. Lean (c d
// transformed back on its own), its operands are both at their last use if
// either pair's are, so that their slots are free again before the other
// pair's spectra are formed (two spectra at a time instead of three). In
// each pair an operand at its last use comes first: its slot holds the
// pair's product.
void fmt_order_for_slots(FmtOperand** a, FmtOperand** b, FmtOperand** c, FmtOperand** d, bool lean);

// --------------------------------------------------------- the products

// The schoolbook kernel writes whole groups of eight: the sums have room for
// them.
constexpr int kFmtSumSlack = 8;

// Where a product goes: words of the caller's, or, words null, a spectrum
// slot taken once the operands' spectra are spent (so that a product and its
// operands' spectra need a slot less), given back by the caller.
struct ProductOut {
    double* words;
    int slot;
};

// Whether x and y are the same operand, or operands of the same words.
bool fmt_same_operand(const FmtOperand* x, const FmtOperand* y);

// The words of the longest of the operands (c and d may be null).
int fmt_longest_operand(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d);

// The product a b (+ c d) by the transform, rounded and carried into out,
// unchecked; returns its rounding error. It is summed in the slot of an
// operand at its last use when there is one, otherwise in a slot of its own,
// taken and given back here. With lean, c d is transformed back on its own
// and added to a b's words: one inverse transform more, one spectrum less at
// a time.
double fmt_transform_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, ProductOut* out,
                             int count, bool lean);

// ------------------------------------------------------ wrapped products

// The transform length of a product of count words whose longest operand
// has longest words, and in *wrap the words of it beyond twice that length
// (fmt.h: kFmtWrapShare).
int fmt_product_length(int count, int longest, int* wrap);

// Forms the top coefficients of a b (+ c d) that a transform of length m
// wraps, for a product of count words of which wrap lie beyond 2m: exactly,
// from the operands' top words, which out may later take the place of.
// Returns the rounding error of forming them.
double fmt_wrapped_top(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d, int m,
                       int count, int wrap);

// Puts the top coefficients in front of the 2m that the transform left at
// out + wrap, and adds them to the coefficients they were subtracted from.
// Returns the largest magnitude among them.
double fmt_unwrap(double* out, int count, int wrap);

// --------------------------------------------------- schoolbook products

// out[0..count-1] = a b (+ c d) exactly and normalized, each product
// right-aligned in the count words; out[0] keeps the final carry. For
// operands of at most kFmtSchoolbookMax words. Returns 0, its rounding error.
double fmt_small_product(const FmtOperand* a, const FmtOperand* b, const FmtOperand* c, const FmtOperand* d,
                         double* out, int count);

// --------------------------------------------- the redo and the check policy

// out[0..count-1] = a b (+ c d) by the exact route (the words of b and d
// split in halves); returns its rounding error. out overlaps no operand.
double fmt_redo_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, int count);

// Checks out[0..count-1], just formed with rounding error err (small: by the
// schoolbook), and forms it again by the exact route when check.h's policy
// asks for it. Returns the rounding error of the product finally in out, or
// kCheckFailed.
double fmt_check_product(FmtOperand* a, FmtOperand* b, FmtOperand* c, FmtOperand* d, double* out, int count,
                         bool small, double err);

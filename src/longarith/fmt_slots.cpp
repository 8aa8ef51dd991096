// The spectrum slots of the FMT products: a table of blocks of the pool, each
// holding an operand's spectrum or a product in flight, with a margin in
// front of it; taken, given back, and handed over to a product's caller; and
// the order of a product's operands, which decides which slots it takes.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "longarith/fmt_internal.h"
#include "longarith/pool.h"

namespace {

double* slot_block[kFmtSlots];   // null: the slot is free
long slot_size[kFmtSlots];       // doubles of its block
long slot_margin[kFmtSlots];     // doubles in front of its spectrum or words


// No slot is free: going on would overwrite a spectrum in use.
[[noreturn, gnu::cold, gnu::noinline]] void stop_no_free_slot()
{
    std::fprintf(stderr, "take_slot: all %d spectrum slots of the products are taken: operands hold more at once "
                 "than there are\n", kFmtSlots);
    std::abort();
}

}  // namespace

double* fmt_slot_at(int s) { return slot_block[s] + slot_margin[s]; }

int fmt_take_slot(long doubles, long margin)
{
    for (int s = 0; s < kFmtSlots; ++s) {
        if (slot_block[s] == nullptr) {
            slot_block[s] = pool_take(doubles);
            slot_size[s] = doubles;
            slot_margin[s] = margin;
            return s;
        }
    }
    stop_no_free_slot();
}

long fmt_product_margin(int wrap) { return (wrap + 1 + 7) / 8 * 8; }

long fmt_spectrum_slot_doubles(int m, long margin) { return margin + 2L * m + 1; }

int fmt_take_spectrum_slot(int m, long margin) { return fmt_take_slot(fmt_spectrum_slot_doubles(m, margin), margin); }

long fmt_slot_margin(int s) { return slot_margin[s]; }

void fmt_give_slot(int s)
{
    pool_give(slot_block[s]);
    slot_block[s] = nullptr;
}

void fmt_hand_over_slot(int s) { slot_block[s] = nullptr; }

const double* fmt_spectrum_of(FmtOperand* op, int m, long margin)
{
    if (op->slot >= 0 && op->m != m &&
        (slot_margin[op->slot] < margin || slot_size[op->slot] - slot_margin[op->slot] < 2L * m + 1))
        fmt_release(op);
    if (op->slot < 0) op->slot = fmt_take_spectrum_slot(m, margin);
    if (op->m != m) {
        fft_forward(op->words, op->len, fmt_slot_at(op->slot), m);
        op->m = m;
    }
    return fmt_slot_at(op->slot);
}

void fmt_order_for_slots(FmtOperand** a, FmtOperand** b, FmtOperand** c, FmtOperand** d, bool lean)
{
    FmtOperand *&x = *a, *&y = *b;
    if (*c != nullptr) {
        FmtOperand *&u = *c, *&v = *d;
        const bool swap_pairs = (!x->last_use && !y->last_use && (u->last_use || v->last_use)) ||
                                (lean && !(x->last_use && y->last_use) && u->last_use && v->last_use);
        if (swap_pairs) {
            std::swap(x, u);
            std::swap(y, v);
        }
        if (v->last_use && !u->last_use) std::swap(u, v);
    }
    if (y->last_use && !x->last_use) std::swap(x, y);
}

// The working storage of a run: one static pool of doubles, lent out in
// blocks and given back. Every area a computation uses (the numbers of a
// block and of the tail, the spectra of the products, scratch) is a block of
// it, taken when its stage needs it and given back when the stage is done.
//
// A block is taken at the lowest address where it fits, so that what one
// stage gives back is what the next one takes: a page is paid for when it is
// first touched, and a run touches about as many pages as it holds at its
// busiest moment, not the sum of every area it ever used.
#pragma once

// Doubles of the pool: the busiest moment of the largest run (at the
// capacity, its longest products in flight) with room to spare, and a product
// formed again by the exact route on top of it.
constexpr long kPoolWords = 3300000;

// A block of at least words doubles (words >= 1), 64-byte aligned, at the
// lowest address where one fits. No pool of a run ever runs out: should one,
// that is a fault of the program, which stops with a line on standard error
// and abort().
double* pool_take(long words);

// Gives back the block that holds the double at p, one that pool_take lent
// (null: nothing).
void pool_give(double* p);

// Keeps the words doubles of the block that holds p from p on (words >= 1,
// no more than it has from p on) and gives back the rest: the doubles move to
// the start of the block (the same place within a cache line), and the
// block ends after them. Returns where the double at p is then.
double* pool_keep(double* p, long words);

// Moves the block that holds p, with its contents, to the lowest place below
// it where it fits, or else down to the end of the block before it, and
// returns where the double at p is then: for a block that is to stay lent
// for long, so that it does not split the room that shorter ones are taken
// from. Settled in the order of their addresses, blocks end up one after the
// other.
double* pool_settle(double* p);

// Moves the highest block lent, the one that holds p, with its contents, so
// that room doubles (rounded up to a cache line) lie free between it and the
// block before it (the start of the pool): up, as a rule. Returns where the
// double at p is then; a block with others above it stays where it is. For a
// block that is to lie above an area taken after it (a spectrum), so that
// what is given back later is one piece with the room above that area.
double* pool_lift(double* p, long room);

// The blocks lent out now, and the doubles from the start of the pool to the
// end of the highest block ever lent: a bound on the pages the pool has had
// to map (for tests and the benchmark).
int pool_blocks();
long pool_reach();

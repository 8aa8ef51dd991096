// The pool's blocks moved up: the highest block lent, lifted above room for
// an area taken after it, keeps its words, and the room it leaves below it
// is one piece.
#include <gtest/gtest.h>

#include <vector>

#include "longarith/pool.h"

namespace {

// The doubles a block of the pool takes: whole cache lines.
long lines_of(long words) { return (words + 7) / 8 * 8; }

TEST(PoolLift, TheHighestBlockMovesUpAboveItsRoomWithItsWords)
{
    ASSERT_EQ(pool_blocks(), 0);
    double* const low = pool_take(100);
    struct Case {
        long words;   // of the block lifted
        long room;    // asked below it
    } const cases[] = {
        {50, 1000},   // farther up than it is long
        {1000, 13},   // less: the block moves over its own words; the room rounds up to a line
        {64, 0},      // no room: down to the end of the block below, where it is already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.words << " doubles, room " << c.room);
        double* const block = pool_take(c.words);
        ASSERT_EQ(block, low + lines_of(100));
        std::vector<double> words(c.words);
        for (long i = 0; i < c.words; ++i) words[i] = block[i] = 0.5 + i;
        // Any double of the block stands for it, and comes back moved.
        double* const moved = pool_lift(block + 3, c.room) - 3;
        EXPECT_EQ(moved, low + lines_of(100) + lines_of(c.room));
        EXPECT_EQ(std::vector<double>(moved, moved + c.words), words);
        EXPECT_GE(pool_reach(), moved + lines_of(c.words) - low);
        // The room below it is one piece: a block of that size takes it.
        if (c.room > 0) {
            double* const filler = pool_take(c.room);
            EXPECT_EQ(filler, low + lines_of(100));
            // A block with another above it stays where it is.
            EXPECT_EQ(pool_lift(filler, 5000), filler);
            pool_give(filler);
        }
        pool_give(moved);
    }
    pool_give(low);
    EXPECT_EQ(pool_blocks(), 0);
}

}  // namespace

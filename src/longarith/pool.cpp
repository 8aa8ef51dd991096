#include "longarith/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "longarith/pages.h"

namespace {

alignas(64) double pool[kPoolWords];

// The blocks lent out, by address: [start, end) in doubles from the start of
// the pool. A run holds a few dozen at most (the numbers of a block and of
// the tail, the spectra of a product and their operands, scratch).
constexpr int kMostBlocks = 64;
struct Block {
    long start;
    long end;
};
Block blocks[kMostBlocks];
int count = 0;
long reach = 0;     // the highest end ever lent
long mapped = 0;    // the doubles from the start prepared (pages.h)

constexpr long kLine = 8;   // doubles of a cache line

[[noreturn, gnu::cold, gnu::noinline]] void stop(const char* what, long words)
{
    std::fprintf(stderr, "pool_take: %s (%ld doubles asked, %d blocks lent, %ld of %ld doubles reached)\n", what,
                 words, count, reach, kPoolWords);
    std::abort();
}

// The block that holds the double at p.
int index_of(const double* p)
{
    const long at = p - pool;
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (blocks[mid].start <= at) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0 || at >= blocks[lo - 1].end) {
        std::fprintf(stderr, "pool: a double of no block lent out\n");
        std::abort();
    }
    return lo - 1;
}

// The entry of block i struck from the list, and a block entered at place at.
void remove_entry(int i)
{
    for (int j = i; j + 1 < count; ++j) blocks[j] = blocks[j + 1];
    --count;
}

void insert_entry(int at, Block b)
{
    for (int j = count; j > at; --j) blocks[j] = blocks[j - 1];
    blocks[at] = b;
    ++count;
}

// A block now ends at end: the reach follows, and a short run's pages are
// mapped a stretch at a time rather than one fault per page (pages.h); a
// long run's fault in as they are used.
void note_end(long end)
{
    if (end > reach) reach = end;
    if (end > mapped) {
        pages_prepare_more(pool, static_cast<unsigned long>(mapped) * sizeof(double),
                           static_cast<unsigned long>(end) * sizeof(double));
        mapped = end;
    }
}

}  // namespace

double* pool_take(long words)
{
    if (words < 1) words = 1;
    words = (words + kLine - 1) / kLine * kLine;
    if (count == kMostBlocks) stop("too many blocks lent at once", words);
    // The smallest gap that holds it (the lowest of those), before the
    // first block or between two; else after the last.
    long start = -1, best = 0;
    int at = count;
    long prev_end = 0;
    for (int i = 0; i < count; prev_end = blocks[i].end, ++i) {
        const long gap = blocks[i].start - prev_end;
        if (gap >= words && (start < 0 || gap < best)) {
            start = prev_end;
            best = gap;
            at = i;
        }
    }
    if (start < 0) {
        start = count == 0 ? 0 : blocks[count - 1].end;
        if (kPoolWords - start < words) stop("no room left", words);
    }
    insert_entry(at, {start, start + words});
    note_end(start + words);
    return pool + start;
}

void pool_give(double* p)
{
    if (p != nullptr) remove_entry(index_of(p));
}

double* pool_keep(double* p, long words)
{
    const int i = index_of(p);
    const long within = (p - pool) % kLine;
    double* const q = pool + blocks[i].start + within;
    if (q != p) std::memmove(q, p, static_cast<std::size_t>(words) * sizeof(double));
    const long end = blocks[i].start + (within + words + kLine - 1) / kLine * kLine;
    if (end < blocks[i].end) blocks[i].end = end;
    return q;
}

double* pool_settle(double* p)
{
    const int i = index_of(p);
    const long words = blocks[i].end - blocks[i].start;
    // The lowest gap below it that holds it, or else the gap right below it
    // closed: the block slides down to the end of the one before.
    long start = -1;
    long prev_end = 0;
    for (int j = 0; j < i; prev_end = blocks[j].end, ++j) {
        if (blocks[j].start - prev_end >= words) {
            start = prev_end;
            break;
        }
    }
    if (start < 0) start = i > 0 ? blocks[i - 1].end : 0;
    if (start >= blocks[i].start) return p;
    const Block moved{start, start + words};
    std::memmove(pool + start, pool + blocks[i].start, static_cast<std::size_t>(words) * sizeof(double));
    double* const q = pool + start + (p - pool - blocks[i].start);
    remove_entry(i);
    int at = 0;
    while (at < count && blocks[at].start < start) ++at;
    insert_entry(at, moved);
    return q;
}

double* pool_lift(double* p, long room)
{
    const int i = index_of(p);
    if (i != count - 1) return p;
    const long words = blocks[i].end - blocks[i].start;
    const long start = (i > 0 ? blocks[i - 1].end : 0) + (room + kLine - 1) / kLine * kLine;
    if (start == blocks[i].start) return p;
    if (kPoolWords - start < words) stop("no room left to lift a block", words);
    const long end = start + words;
    note_end(end);
    std::memmove(pool + start, pool + blocks[i].start, static_cast<std::size_t>(words) * sizeof(double));
    double* const q = pool + start + (p - pool - blocks[i].start);
    blocks[i] = {start, end};
    return q;
}

int pool_blocks() { return count; }

long pool_reach() { return reach; }

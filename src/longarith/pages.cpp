#include "longarith/pages.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

// The longest stretch mapped at once: beyond it, faults as the pages are used
// cost no more.
static constexpr unsigned long kPagesMost = 1UL << 21;

void pages_prepare(void* start, unsigned long bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const unsigned long page = 4096;
    const unsigned long first = reinterpret_cast<unsigned long>(start) & ~(page - 1);
    const unsigned long end = (reinterpret_cast<unsigned long>(start) + bytes + page - 1) & ~(page - 1);
    if (end > first && end - first < kPagesMost) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

void pages_prepare_more(void* start, unsigned long done, unsigned long bytes)
{
    if (bytes > done && bytes < kPagesMost) pages_prepare(static_cast<char*>(start) + done, bytes - done);
}

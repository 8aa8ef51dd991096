// Page preparation, read back with mincore: which pages of a fresh mapping
// pages_prepare and pages_prepare_more map, for arrays whose use grows call
// by call. Where the system does not map ahead (no MADV_POPULATE_WRITE, other
// page sizes), the calls are hints without effect and the cases are skipped.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "longarith/pages.h"

namespace {

constexpr unsigned long kPage = 4096;
constexpr unsigned long kPages = 1024;   // 4 MiB: past the 2 MiB that is never mapped at once

// A fresh anonymous mapping of kPages pages, none of them touched.
class FreshPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) GTEST_SKIP() << "pages of another size";
        base_ = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(base_, MAP_FAILED);
        if (!ahead_) {
            pages_prepare(base_, kPage);
            ahead_ = resident()[0];
            munmap(base_, kPages * kPage);
            base_ = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(base_, MAP_FAILED);
        }
        if (!ahead_) GTEST_SKIP() << "this system does not map pages ahead";
    }
    void TearDown() override
    {
        if (base_ != nullptr && base_ != MAP_FAILED) munmap(base_, kPages * kPage);
    }

    // Which of the pages are in memory.
    std::vector<bool> resident() const
    {
        std::vector<unsigned char> in(kPages);
        EXPECT_EQ(mincore(base_, kPages * kPage, in.data()), 0);
        std::vector<bool> out(kPages);
        for (unsigned long i = 0; i < kPages; ++i) out[i] = (in[i] & 1) != 0;
        return out;
    }

    void* base_ = nullptr;
    static bool ahead_;
};

bool FreshPages::ahead_ = false;

// Calls of pages_prepare_more(base, done, bytes), in order, then the pages
// that must be in memory: the first `front`, and no other.
struct Growth {
    const char* what;
    std::vector<std::pair<unsigned long, unsigned long>> calls;   // (done, bytes)
    unsigned long front;
};

TEST_F(FreshPages, AGrowingArrayIsMappedAsFarAsItReaches)
{
    const Growth cases[] = {
        {"first part", {{0, 8 * kPage}}, 8},
        {"grown twice", {{0, 8 * kPage}, {8 * kPage, 20 * kPage}, {20 * kPage, 21 * kPage}}, 21},
        {"part of a page rounds up", {{0, 5 * kPage + 100}}, 6},
        {"grown from inside a page", {{0, 5 * kPage + 100}, {5 * kPage + 100, 7 * kPage + 1}}, 8},
        {"nothing more asked", {{0, 8 * kPage}, {8 * kPage, 8 * kPage}, {8 * kPage, 3 * kPage}}, 8},
        {"2 MiB or more: never", {{0, 512 * kPage}}, 0},
        {"a small step past 2 MiB in all: not", {{0, 500 * kPage}, {500 * kPage, 520 * kPage}}, 500},
    };
    for (const Growth& g : cases) {
        SCOPED_TRACE(g.what);
        // Each case starts from untouched pages.
        ASSERT_EQ(munmap(base_, kPages * kPage), 0);
        base_ = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(base_, MAP_FAILED);
        for (const auto& [done, bytes] : g.calls) pages_prepare_more(base_, done, bytes);
        const std::vector<bool> in = resident();
        unsigned long wrong = 0, first_wrong = kPages;
        for (unsigned long i = 0; i < kPages; ++i) {
            if (in[i] != (i < g.front)) {
                ++wrong;
                if (first_wrong == kPages) first_wrong = i;
            }
        }
        EXPECT_EQ(wrong, 0u) << "pages mapped otherwise than the first " << g.front << ", from page " << first_wrong;
    }
}

}  // namespace

// The allocator's cache of freed large blocks: which frees it keeps, which allocation gets a kept
// block back, its bound, the test switches on a kept block, and sq_close emptying it; and the pool
// of small blocks that takes its slabs from it. A reused block is written whole, so that
// AddressSanitizer checks its bounds.
#include <gtest/gtest.h>

#include "squirrel/sqmem.h"
#include "squirrel/sqtable.h"
#include "squirrel/squirrel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const size_t kLarge = SQ_LARGEBLOCK;

class BlockCache : public ::testing::Test {
protected:
    void SetUp() override { sq_vm_releasecache(); }
    void TearDown() override {
        sq_vm_failallocationsafter(-1);
        sq_vm_releasecache();
    }
};

void *Filled(size_t size) {
    void *p = sq_vm_malloc(size);
    std::memset(p, 0x5a, size);
    return p;
}

TEST_F(BlockCache, KeepsLargeSizedFreesAndGivesThemToTheSameSize) {
    struct Case {
        const char *name;
        size_t freed;      // bytes freed with their size
        size_t asked;      // bytes asked for next
        size_t kept;       // bytes cached after the free
        bool sameBlock;    // the allocation gets the freed block
    };
    const Case cases[] = {
        {"same large size", kLarge, kLarge, kLarge, true},
        {"twice as large", 2 * kLarge, 2 * kLarge, 2 * kLarge, true},
        {"smaller request", 2 * kLarge, kLarge, 2 * kLarge, false},
        {"larger request", kLarge, 2 * kLarge, kLarge, false},
        {"just under the large size", kLarge - 1, kLarge - 1, 0, false},
        {"over the whole bound", SQ_BLOCKCACHE_BYTES + kLarge, SQ_BLOCKCACHE_BYTES + kLarge, 0, false},
        {"the whole bound", SQ_BLOCKCACHE_BYTES, SQ_BLOCKCACHE_BYTES, SQ_BLOCKCACHE_BYTES, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sq_vm_releasecache();
        void *freed = Filled(c.freed);
        sq_vm_free(freed, c.freed);
        EXPECT_EQ(sq_vm_cachedbytes(), c.kept);
        void *asked = Filled(c.asked);
        if (c.sameBlock) {
            EXPECT_EQ(asked, freed);
            EXPECT_EQ(sq_vm_cachedbytes(), 0u);
        } else {
            EXPECT_EQ(sq_vm_cachedbytes(), c.kept);
        }
        sq_vm_free(asked, c.asked);
    }
}

TEST_F(BlockCache, AZeroedAllocationGrowsTheNewestSmallerKeptBlock) {
    struct Case {
        const char *name;
        size_t freed;   // bytes freed with their size
        size_t asked;   // bytes asked for zeroed
        size_t kept;    // bytes cached after the allocation
    };
    const Case cases[] = {
        {"same size", 2 * kLarge, 2 * kLarge, 0},
        {"twice as large", kLarge, 2 * kLarge, 0},
        {"eight times as large", kLarge, 8 * kLarge, 0},
        {"smaller request", 2 * kLarge, kLarge, 2 * kLarge},
        {"small request", kLarge, kLarge - 1, kLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sq_vm_releasecache();
        sq_vm_free(Filled(c.freed), c.freed);
        unsigned char *p = static_cast<unsigned char *>(sq_vm_calloc(c.asked));
        EXPECT_EQ(sq_vm_cachedbytes(), c.kept);
        EXPECT_EQ(std::count(p, p + c.asked, 0), std::ptrdiff_t(c.asked));
        sq_vm_free(p, c.asked);
    }
}

TEST_F(BlockCache, UnsizedFreeKeepsNothing) {
    sq_vm_free(Filled(kLarge));
    EXPECT_EQ(sq_vm_cachedbytes(), 0u);
    sq_vm_free(nullptr, kLarge);
    EXPECT_EQ(sq_vm_cachedbytes(), 0u);
}

TEST_F(BlockCache, GivesBackTheOldestBlocksPastItsBound) {
    // Blocks of a quarter of the bound: the fifth free gives the first block back.
    const size_t quarter = SQ_BLOCKCACHE_BYTES / 4;
    std::vector<void *> blocks;
    for (int i = 0; i < 4; i++) blocks.push_back(Filled(quarter - kLarge * size_t(i) / 8));
    void *fifth = Filled(quarter);
    for (int i = 0; i < 4; i++) sq_vm_free(blocks[size_t(i)], quarter - kLarge * size_t(i) / 8);
    EXPECT_LE(sq_vm_cachedbytes(), SQ_BLOCKCACHE_BYTES);
    sq_vm_free(fifth, quarter);
    EXPECT_LE(sq_vm_cachedbytes(), SQ_BLOCKCACHE_BYTES);
    // The first block went; the fifth, the same size, is the one handed out.
    void *again = Filled(quarter);
    EXPECT_EQ(again, fifth);
    sq_vm_free(again, quarter);
    // The newer ones are still kept.
    for (int i = 1; i < 4; i++) {
        void *p = Filled(quarter - kLarge * size_t(i) / 8);
        EXPECT_EQ(p, blocks[size_t(i)]) << i;
        sq_vm_free(p, quarter - kLarge * size_t(i) / 8);
    }
}

TEST_F(BlockCache, HoldsABoundedNumberOfBlocks) {
    // Many blocks of the smallest cached size fit the byte bound; the count stays bounded too,
    // and every one handed out is whole.
    std::vector<void *> blocks;
    for (int i = 0; i < 100; i++) blocks.push_back(Filled(kLarge));
    for (void *p : blocks) sq_vm_free(p, kLarge);
    const size_t kept = sq_vm_cachedbytes();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 100 * kLarge);
    for (size_t i = 0; i < kept / kLarge; i++) blocks[i] = Filled(kLarge);
    EXPECT_EQ(sq_vm_cachedbytes(), 0u);
    for (size_t i = 0; i < kept / kLarge; i++) sq_vm_free(blocks[i], kLarge);
}

TEST_F(BlockCache, AKeptBlockStillCountsForTheTestSwitches) {
    void *p = Filled(2 * kLarge);
    sq_vm_free(p, 2 * kLarge);
    sq_vm_resetlargestallocation();
    sq_vm_failallocationsafter(0);
    EXPECT_THROW(sq_vm_malloc(2 * kLarge), std::bad_alloc);
    sq_vm_failallocationsafter(-1);
    EXPECT_EQ(sq_vm_cachedbytes(), 2 * kLarge);  // the failed allocation took nothing
    void *again = Filled(2 * kLarge);
    EXPECT_EQ(again, p);
    EXPECT_EQ(sq_vm_largestallocation(), 2 * kLarge);
    sq_vm_free(again, 2 * kLarge);
}

TEST_F(BlockCache, PoolTakesACachedBlockNoLargerThanItsSlabs) {
    const size_t blockSize = 200;
    void *cached = Filled(2 * kLarge);
    sq_vm_free(cached, 2 * kLarge);
    std::vector<char *> blocks;
    {
        SQBlockPool pool(blockSize);
        // Fresh slabs until they add up to the cached block, which is the next slab.
        while (sq_vm_cachedbytes() != 0) {
            ASSERT_LE(pool.SlabBytes(), 4 * SQ_POOLSLAB);
            blocks.push_back(static_cast<char *>(pool.Alloc()));
            std::memset(blocks.back(), 0x33, blockSize);
        }
        EXPECT_EQ(pool.SlabBytes(), 4 * SQ_POOLSLAB + 2 * kLarge);
        EXPECT_GE(blocks.back(), static_cast<char *>(cached));
        EXPECT_LT(blocks.back(), static_cast<char *>(cached) + 2 * kLarge);
        std::vector<char *> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); i++) ASSERT_GE(size_t(sorted[i] - sorted[i - 1]), blockSize);
        // Freed blocks come back before any new slab.
        for (char *p : blocks) pool.Free(p);
        for (char *&p : blocks) {
            p = static_cast<char *>(pool.Alloc());
            std::memset(p, 0x44, blockSize);
        }
        EXPECT_EQ(pool.SlabBytes(), 4 * SQ_POOLSLAB + 2 * kLarge);
        for (char *p : blocks) pool.Free(p);
    }
    // The pool gave its slabs back: the cached one to the cache.
    EXPECT_EQ(sq_vm_cachedbytes(), 2 * kLarge);
}

TEST_F(BlockCache, PoolAllocationFailsAsTheSwitchSays) {
    // The switch fails the block itself (0) or its first slab (1, 2): the pool stays usable.
    for (SQInteger successes : {0, 1, 2}) {
        SCOPED_TRACE(successes);
        SQBlockPool pool(64);
        sq_vm_failallocationsafter(successes);
        EXPECT_THROW(pool.Alloc(), std::bad_alloc);
        sq_vm_failallocationsafter(-1);
        void *p = pool.Alloc();
        std::memset(p, 0, 64);
        pool.Free(p);
        sq_vm_failallocationsafter(0);
        EXPECT_THROW(pool.Alloc(), std::bad_alloc);  // a free block is counted too
        sq_vm_failallocationsafter(-1);
        EXPECT_EQ(pool.Alloc(), p);
        pool.Free(p);
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
TEST_F(BlockCache, AFreedPoolBlockIsCaughtWhenUsed) {
    SQBlockPool pool(64);
    char *p = static_cast<char *>(pool.Alloc());
    pool.Free(p);
    EXPECT_DEATH(p[8] = 1, "use-after-poison");
}
#endif
#endif

void Quiet(HSQUIRRELVM, const SQChar *, ...) {}

// Runs source in v; the error text, or "" when it ran.
std::string RunScript(HSQUIRRELVM v, const std::string &source) {
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "cache", SQTrue)))
        return "compile";
    sq_pushroottable(v);
    const bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    sq_pop(v, 1);
    return ok ? "" : "error";
}

TEST_F(BlockCache, TablesAndArraysReuseNodeArraysAndCloseEmptiesIt) {
    HSQUIRRELVM v = sq_open(1024);
    ASSERT_NE(v, nullptr);
    sq_setprintfunc(v, Quiet, Quiet);
    // The table's growth frees node arrays of 4096 nodes and more; the array's growth takes
    // some of them, and a second table takes the rest while both stay right.
    const std::string script = R"(
        local t = {};
        for (local i = 0; i < 20000; i++) t[i] <- i;
        t = null;
        local a = [];
        for (local i = 0; i < 40000; i++) a.append(i);
        local u = {};
        for (local i = 0; i < 20000; i++) u["k" + i] <- a[i * 2];
        local sum = 0;
        foreach (k, x in u) sum += x;
        foreach (x in a) sum -= x;
        if (sum != 399980000 - 799980000) throw "wrong sum " + sum;
        if (u.len() != 20000 || a.len() != 40000) throw "wrong sizes";
    )";
    EXPECT_EQ(RunScript(v, script), "");
    EXPECT_GT(sq_vm_cachedbytes(), 0u);
    sq_close(v);
    EXPECT_EQ(sq_vm_cachedbytes(), 0u);
}

TEST_F(BlockCache, AGrowingTableGrowsEachNodeArrayFromTheOneFreedBefore) {
    HSQUIRRELVM v = sq_open(1024);
    ASSERT_NE(v, nullptr);
    sq_setprintfunc(v, Quiet, Quiet);
    // 20000 keys take arrays of 4096 nodes (the first cached size), 8192, 16384 and 32768: each
    // of the last two is the array freed by the growth before it, grown; so the cache holds only
    // the array of 16384 nodes, freed last.
    const std::string script = R"(
        ::t <- {};
        for (local i = 0; i < 20000; i++) t[i * 3] <- i;
        local sum = 0;
        foreach (k, x in t) sum += k - x;
        if (sum != 399980000 || t.len() != 20000 || t[59997] != 19999) throw "wrong table";
    )";
    EXPECT_EQ(RunScript(v, script), "");
    EXPECT_EQ(sq_vm_cachedbytes(), 16384 * sizeof(SQTable::HashNode));
    sq_close(v);
}

}  // namespace

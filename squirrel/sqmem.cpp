/*
 * Allocation routines for the VM, with a test switch and a cache for reuse. MayAllocate, which
 * most of the calls here consult first, records the largest size asked for. When
 * sq_vm_failallocationsafter arms it, allocations fail with std::bad_alloc once a countdown
 * reaches zero. Blocks of at least SQ_LARGEBLOCK that are freed with their size go into one
 * process-wide cache, bounded by 32 blocks and SQ_BLOCKCACHE_BYTES, which serves same-size
 * mallocs, callocs and pool slabs. SQBlockPool carves fixed-size blocks from slabs and chains
 * freed blocks through their first pointer-sized bytes, and under ASan it poisons memory not
 * handed out.
 */
#include "squirrel/sqmem.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define SQ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SQ_ASAN 1
#endif
#endif
#ifdef SQ_ASAN
extern "C" void __asan_poison_memory_region(void const volatile *addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile *addr, size_t size);
#define SQ_POISON(p, size) __asan_poison_memory_region((p), (size))
#define SQ_UNPOISON(p, size) __asan_unpoison_memory_region((p), (size))
#else
// Without ASan, the macros only evaluate their arguments.
#define SQ_POISON(p, size) ((void)(p), (void)(size))
#define SQ_UNPOISON(p, size) ((void)(p), (void)(size))
#endif

namespace {
// Successful allocations left before failing; negative when disarmed.
std::atomic<SQInteger> g_successesLeft{-1};
std::atomic<size_t> g_largest{0};

// False when the test switch says this allocation fails.
bool MayAllocate(size_t size) {
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    // -1 is disarmed; at 0, each call fails without counting further. Armed with 2, two calls
    // succeed (2 to 1, 1 to 0), and every later one fails until rearmed.
    SQInteger left = g_successesLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) return false;
        if (g_successesLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
    }
    return true;
}

// Freed large blocks, oldest first. Made on first use and never destroyed, so that a VM closed
// from a static destructor still finds it; what it holds at exit stays reachable.
struct BlockCache {
    static constexpr int kMaxBlocks = 32;
    struct Block {
        void *p;
        size_t size;
    };
    std::mutex lock;
    Block blocks[kMaxBlocks] = {};
    int count = 0;
    size_t bytes = 0;

    // The newest kept block of minSize to maxSize bytes, or null; its size in size.
    void *Take(size_t minSize, size_t maxSize, size_t &size) {
        std::lock_guard<std::mutex> guard(lock);
        for (int i = count - 1; i >= 0; i--) {
            if (blocks[i].size < minSize || blocks[i].size > maxSize) continue;
            void *p = blocks[i].p;
            size = blocks[i].size;
            Remove(i);
            return p;
        }
        return nullptr;
    }
    // Keeps p, giving back the oldest blocks until it fits.
    void Put(void *p, size_t size) {
        if (size > SQ_BLOCKCACHE_BYTES) {
            std::free(p);
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        // Evicts the oldest blocks until a slot is free and the byte budget can hold the new
        // block.
        while (count == kMaxBlocks || bytes + size > SQ_BLOCKCACHE_BYTES) {
            std::free(blocks[0].p);
            Remove(0);
        }
        blocks[count++] = {p, size};
        bytes += size;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        while (count > 0) {
            std::free(blocks[count - 1].p);
            Remove(count - 1);
        }
    }
    void Remove(int i) {
        bytes -= blocks[i].size;
        for (; i + 1 < count; i++) blocks[i] = blocks[i + 1];
        count--;
    }
};
BlockCache *TheCache() {
    static BlockCache *cache = new BlockCache();
    return cache;
}
}  // namespace

void *sq_vm_malloc(size_t size) {
    if (!MayAllocate(size)) throw std::bad_alloc();
    size_t kept = 0;
    // Only a cached block of exactly this size is reused; a zero size still gets a one-byte block.
    void *p = size >= SQ_LARGEBLOCK ? TheCache()->Take(size, size, kept) : nullptr;
    if (!p) p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void *sq_vm_calloc(size_t size) {
    if (!MayAllocate(size)) throw std::bad_alloc();
    size_t kept = 0;
    void *p = nullptr;
    if (size >= SQ_LARGEBLOCK) {
        BlockCache *cache = TheCache();
        // Prefers an exact size; otherwise it takes any smaller cached block and grows it. If
        // realloc fails, that block is freed and the calloc below tries afresh.
        if (!(p = cache->Take(size, size, kept)) && (p = cache->Take(0, size, kept))) {
            // Grown to size: its pages written once are kept, only the added part is fresh.
            void *grown = std::realloc(p, size);
            if (!grown) std::free(p);
            p = grown;
        }
        // Cached memory holds old data, so the whole block is zeroed.
        if (p) std::memset(p, 0, size);
    }
    if (!p && !(p = std::calloc(size ? size : 1, 1))) throw std::bad_alloc();
    return p;
}

void *sq_vm_realloc(void *p, size_t size) {
    // No cache here; on failure p is left allocated and is still owned by the caller.
    void *q = MayAllocate(size) ? std::realloc(p, size ? size : 1) : nullptr;
    if (!q) throw std::bad_alloc();
    return q;
}

void sq_vm_free(void *p) { std::free(p); }

void sq_vm_free(void *p, size_t size) {
    // size must be the block's real size, because the cache later hands the block out as that
    // size.
    if (p && size >= SQ_LARGEBLOCK)
        TheCache()->Put(p, size);
    else
        std::free(p);
}

void sq_vm_releasecache() { TheCache()->Release(); }

size_t sq_vm_cachedbytes() {
    BlockCache *cache = TheCache();
    std::lock_guard<std::mutex> guard(cache->lock);
    return cache->bytes;
}

void sq_vm_failallocationsafter(SQInteger successes) {
    g_successesLeft.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

size_t sq_vm_largestallocation() { return g_largest.load(std::memory_order_relaxed); }

void sq_vm_resetlargestallocation() { g_largest.store(0, std::memory_order_relaxed); }

void *sq_vm_malloccached(size_t size) {
    size_t kept = 0;
    void *p = TheCache()->Take(size, size, kept);
    // Counted only when a block is found; on a test failure the block goes back to the cache.
    if (p && !MayAllocate(size)) {
        TheCache()->Put(p, size);
        throw std::bad_alloc();
    }
    return p;
}

// Not counted by MayAllocate; size receives the block's real size, which may be anything up to
// maxSize.
void *sq_vm_takecached(size_t maxSize, size_t &size) { return TheCache()->Take(0, maxSize, size); }

void sq_vm_countallocation(size_t size) {
    if (!MayAllocate(size)) throw std::bad_alloc();
}

SQBlockPool::SQBlockPool(size_t blockSize) : _blocksize(blockSize) {
    // Each free block must hold the aligned free-list link and fit in one slab.
    assert(blockSize >= sizeof(void *) && blockSize % alignof(void *) == 0 && blockSize <= SQ_POOLSLAB);
}

SQBlockPool::~SQBlockPool() {
    for (const Slab &slab : _slabs) {
        // Unpoisoned before it can reach the cache and be reused outside the pool.
        SQ_UNPOISON(slab.p, slab.size);
        sq_vm_free(slab.p, slab.size);
    }
}

void *SQBlockPool::Alloc() {
    // Counted first, so a test failure throws before the pool changes.
    sq_vm_countallocation(_blocksize);
    if (void *p = _free) {
        SQ_UNPOISON(p, _blocksize);
        // The next free block is read from this block's first bytes, after unpoisoning.
        std::memcpy(&_free, p, sizeof(void *));
        return p;
    }
    if (_carveend - _carve < (ptrdiff_t)_blocksize) AddSlab();
    void *p = _carve;
    _carve += _blocksize;
    SQ_UNPOISON(p, _blocksize);
    return p;
}

void SQBlockPool::Free(void *p) {
    // The link is written before poisoning; freed blocks are reused last in, first out.
    std::memcpy(p, &_free, sizeof(void *));
    _free = p;
    SQ_POISON(p, _blocksize);
}

// The rest of the current slab is lost: less than one block.
void SQBlockPool::AddSlab() {
    // Capacity grows before a slab is taken, so the push_back below does not grow the array while
    // the slab is held.
    if (_slabs.size() == _slabs.capacity()) _slabs.reserve(_slabs.empty() ? 8 : 2 * _slabs.size());
    size_t size = 0;
    // Accepts a cached block up to the pool's total slab bytes or SQ_POOLSLAB, whichever is
    // larger: a pool owning three slabs of SQ_POOLSLAB may take one of up to three times
    // SQ_POOLSLAB.
    const size_t largest = _slabbytes > SQ_POOLSLAB ? _slabbytes : SQ_POOLSLAB;
    char *p = static_cast<char *>(sq_vm_takecached(largest, size));
    if (!p) {
        size = SQ_POOLSLAB;
        p = static_cast<char *>(sq_vm_malloc(size));
    }
    _slabs.push_back({p, size});
    _slabbytes += size;
    // The whole slab is poisoned; Alloc unpoisons each block as it is carved.
    SQ_POISON(p, size);
    _carve = p;
    _carveend = p + size;
}

// The library's one allocator. Every object, container and buffer of the VM takes its memory
// through sq_vm_malloc, which throws std::bad_alloc as new does. Nothing throws out of the
// library: the API entry points, the interpreter loop, the compiler, the closure reader and the
// call into a native function catch it and report the Squirrel error "out of memory" (see
// SQ_API_GUARD in sqapi.cpp). Code between those points only needs to stay consistent when an
// allocation throws: own new objects through SQObjectPtr at once, change state after allocating.
//
// A large block fresh from the system costs a page fault at the first write of each of its pages.
// So a block of SQ_LARGEBLOCK bytes or more that is freed with its size (containers, table node
// arrays) is kept and handed to the next allocation of exactly that size, grown into a larger zeroed
// one (sq_vm_calloc), or taken whole as a slab by a pool of small blocks (SQBlockPool, below). The cache is shared by the process's VMs (the
// containers' allocator carries no VM; a mutex guards it, and only large blocks pass through it),
// holds SQ_BLOCKCACHE_BYTES at most, giving the oldest blocks back first, and sq_close empties it.
//
// For tests, the allocator can fail on purpose after a number of successes, and it records the
// largest single allocation. Both switches are global to the process: one test at a time. A
// cached block is an allocation like any other for both.
#pragma once

#include "squirrel/squirrel.h"

#include <cstddef>
#include <new>
#include <string>
#include <vector>

void *sq_vm_malloc(size_t size);
// A block of size zero bytes: fresh memory from the system is zero already and is not written.
// A large one is a kept block of that size, else the newest smaller kept block grown to size (a
// growing table's node array takes the one freed by its last growth), so that only the part
// added is fresh memory.
void *sq_vm_calloc(size_t size);
void *sq_vm_realloc(void *p, size_t size);
void sq_vm_free(void *p);
// Frees a block of size bytes, keeping it for reuse when it is large.
void sq_vm_free(void *p, size_t size);

#define SQ_LARGEBLOCK (size_t(128) << 10)
#define SQ_BLOCKCACHE_BYTES (size_t(32) << 20)
// Gives every cached block back to the system.
void sq_vm_releasecache();
// The bytes of the blocks kept for reuse.
size_t sq_vm_cachedbytes();
// A cached block of exactly size bytes, counted as an allocation, or null when none is kept.
void *sq_vm_malloccached(size_t size);
// Takes the newest cached block of at most maxSize bytes, or null; its size in size.
void *sq_vm_takecached(size_t maxSize, size_t &size);
// Counts an allocation of size bytes for the test switches without making it: throws
// std::bad_alloc when the switch says it fails.
void sq_vm_countallocation(size_t size);

// After successes further allocations, every allocation fails until disarmed with -1.
void sq_vm_failallocationsafter(SQInteger successes);
// The largest single allocation since the last reset.
size_t sq_vm_largestallocation();
void sq_vm_resetlargestallocation();

template <class T>
struct SQAllocator {
    using value_type = T;
    SQAllocator() = default;
    template <class U>
    SQAllocator(const SQAllocator<U> &) {}
    T *allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T *>(sq_vm_malloc(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n) { sq_vm_free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const SQAllocator<U> &) const {
        return true;
    }
    template <class U>
    bool operator!=(const SQAllocator<U> &) const {
        return false;
    }
};

template <class T>
using sqvector = std::vector<T, SQAllocator<T>>;
using sqstring = std::basic_string<char, std::char_traits<char>, SQAllocator<char>>;

// Base of every class the library allocates with new.
struct SQAllocated {
    static void *operator new(size_t size) { return sq_vm_malloc(size); }
    static void *operator new[](size_t size) { return sq_vm_malloc(size); }
    static void *operator new(size_t, void *place) noexcept { return place; }
    static void operator delete(void *p) noexcept { sq_vm_free(p); }
    static void operator delete[](void *p) noexcept { sq_vm_free(p); }
    static void operator delete(void *, void *) noexcept {}
};

// Blocks of one size for one VM, carved from slabs and kept on a free list when freed: the
// objects a script makes by the hundred thousand (small tables) cost no allocator header and,
// when a large block is cached, take memory already written once instead of fresh pages. A slab
// is the newest cached large block no larger than the slabs taken so far, else a fresh
// SQ_POOLSLAB bytes, so the pool holds at most about twice what it handed out at its peak. Slabs
// are kept until the pool goes (with its VM), as the C library keeps its heap. Each allocation
// counts for the test switches. Under AddressSanitizer a free block is poisoned, so that a stale
// use is still caught.
#define SQ_POOLSLAB (size_t(64) << 10)
class SQBlockPool {
public:
    explicit SQBlockPool(size_t blockSize);
    SQBlockPool(const SQBlockPool &) = delete;
    SQBlockPool &operator=(const SQBlockPool &) = delete;
    ~SQBlockPool();
    void *Alloc();
    void Free(void *p);
    // The bytes of every slab taken.
    size_t SlabBytes() const { return _slabbytes; }

private:
    struct Slab {
        char *p;
        size_t size;
    };
    void AddSlab();

    size_t _blocksize;
    void *_free = nullptr;  // freed blocks, each holding the next in its first word
    char *_carve = nullptr, *_carveend = nullptr;  // the rest of the newest slab
    size_t _slabbytes = 0;
    sqvector<Slab> _slabs;
};

// Destroys an object and gives its block back: to pool when it came from there, else to the
// allocator.
template <class T> void DestroyPooled(T *object, bool pooled, SQBlockPool &pool) {
    if (!pooled) {
        delete object;
        return;
    }
    object->~T();
    pool.Free(object);
}

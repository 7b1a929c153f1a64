// zLargeArray: a table of plain records that the ray trees write whole after
// making it, so nothing is filled on allocation. From two huge pages up it
// takes its memory in huge pages (platform/large_pages.h): a fresh tree's
// tables then cost a page fault per 2 MB, not per 4 KB. Those blocks come
// from the large-page blocks of markup/block_allocator.h, which keeps freed
// ones for the next: a build's scratch tables, and the tables of a tree let
// go, serve the next build of the same size with no fault and no zeroing.
// Smaller tables come from the heap.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "markup/block_allocator.h"
#include "platform/large_pages.h" // LargePageSize

template <typename T> class zLargeArray {
    static_assert(std::is_trivially_copyable<T>::value, "plain records only");
    static_assert(alignof(T) <= 64, "huge pages and the heap give 64-byte alignment at most");

  public:
    zLargeArray() = default;
    ~zLargeArray() { Free(); }
    zLargeArray(const zLargeArray&) = delete;
    zLargeArray& operator=(const zLargeArray&) = delete;

    // count records, their bytes unset; false (and empty) when memory runs out.
    bool Allocate(size_t count) {
        Free();
        if (count == 0) return true;
        if (count > (size_t(-1) - LargePageSize) / sizeof(T)) return false;
        const size_t bytes = count * sizeof(T);
        void* memory = nullptr;
        if (bytes >= 2 * LargePageSize) {
            m_mapped = (bytes + LargePageSize - 1) / LargePageSize * LargePageSize;
            memory = AllocateLargePageBlock(m_mapped);
            if (!memory) m_mapped = 0;
        }
        if (!memory) memory = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
        if (!memory) return false;
        m_data = static_cast<T*>(memory);
        m_count = count;
        return true;
    }

    void Free() {
        if (m_mapped)
            FreeLargePageBlock(m_data, m_mapped);
        else
            std::free(m_data);
        m_data = nullptr;
        m_count = 0;
        m_mapped = 0;
    }

    T* Get() { return m_data; }
    const T* Get() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    size_t GetCount() const { return m_count; }

  private:
    T* m_data = nullptr;
    size_t m_count = 0;
    size_t m_mapped = 0; // bytes of huge pages, 0 for the heap
};

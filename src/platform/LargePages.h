#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

// Allocator for large working buffers (a pass row of the image can be tens of MiB): whole
// anonymous pages, backed by huge pages where the system allows it, so that the first
// touch costs one page fault per 2 MiB rather than one per 4 KiB.
template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        madvise(p, n * sizeof(T), MADV_HUGEPAGE);  // a hint: refused where unsupported
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        munmap(p, n * sizeof(T));
    }

    template <class U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const LargePageAllocator<U>&) const {
        return false;
    }
};

// A byte buffer of LargePageAllocator pages that is never cleared by hand: new pages come
// from the kernel as zeros, so a buffer grown by Reserve reads as zeros without a pass of
// writes over it (which, byte by byte through a vector, cost as much as drawing a pass).
class PageBuffer {
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer() { Release(); }

    // Room for n bytes. True when the buffer is new and all zeros; false when it is the
    // earlier one, holding whatever was written into it.
    bool Reserve(size_t n) {
        if (n <= capacity) {
            return false;
        }
        Release();
        bytes = LargePageAllocator<unsigned char>().allocate(n);
        capacity = n;
        return true;
    }
    unsigned char* data() { return bytes; }
    const unsigned char* data() const { return bytes; }

private:
    void Release() {
        if (bytes) {
            LargePageAllocator<unsigned char>().deallocate(bytes, capacity);
            bytes = nullptr;
            capacity = 0;
        }
    }

    unsigned char* bytes = nullptr;
    size_t capacity = 0;
};

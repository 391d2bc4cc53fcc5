#include "CountingNew.h"

#include <cstdlib>
#include <new>

std::atomic<long> bench::gAllocations{0};

// Every allocation of the program goes through these (kept out of line, so that the compiler
// does not pair their malloc and free with a library's own new and delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
    bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

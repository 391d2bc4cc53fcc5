// The program's own operator new and delete, for tests that count or fail allocations: every
// form allocates through `TestAllocate(size)` (which answers memory or throws std::bad_alloc) and
// frees with std::free. Include it in exactly one source of a test program, after declaring
// `void* TestAllocate(std::size_t size);` in the global namespace.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

void* TestAllocate(std::size_t size);

void* operator new(std::size_t size) { return TestAllocate(size); }
void* operator new[](std::size_t size) { return TestAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

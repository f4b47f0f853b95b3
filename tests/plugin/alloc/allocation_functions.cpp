// The program's own allocation functions. The C library's malloc, calloc and realloc do their
// work internally, out of reach of an interposer; these definitions route every allocation,
// also the dlopen'd module's (the program is linked with -rdynamic), through __libc_malloc,
// __libc_calloc and __libc_realloc, which rt_guard.cpp takes over to see which thread
// allocates. The tests are in rt_safety_test.cpp.

#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void __libc_free(void* ptr);
}

namespace {

void* newOrThrow(size_t size) {
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

extern "C" void* malloc(size_t size) noexcept {
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) noexcept {
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* ptr, size_t size) noexcept {
    return __libc_realloc(ptr, size);
}
extern "C" void free(void* ptr) noexcept {
    __libc_free(ptr);
}

void* operator new(size_t size) {
    return newOrThrow(size);
}
void* operator new[](size_t size) {
    return newOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return __libc_malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    __libc_free(p);
}

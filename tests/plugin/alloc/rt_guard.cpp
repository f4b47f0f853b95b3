/*
 * Counts real-time hazards made by threads marked as audio threads. AudioThreadScope sets a
 * thread-local flag, and each C function defined below calls note() with its hazard kind. note()
 * counts the call, and keeps the first function name for that kind, only when the flag is set;
 * then the function does the real work. The allocation functions do it through glibc's internal
 * __libc_ entry points. Every other function forwards to the next definition, found with
 * dlsym(RTLD_NEXT) and cached in one atomic slot per function. report() copies the counters into a
 * Report that a test can read or describe, and resetReport() clears them between checks.
 */
#include "plugin/alloc/rt_guard.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// The allocation functions of allocation_functions.cpp (malloc, calloc, realloc and operator new)
// hand every allocation on to __libc_malloc, __libc_calloc and __libc_realloc. The definitions
// below take those three over, so allocations are attributed to the thread that made them, and
// do the work with __libc_memalign, which needs no lookup of the next definition and so cannot
// recurse into an allocation while resolving one.
extern "C" {
void* __libc_memalign(size_t alignment, size_t size);
// valloc and pvalloc below are handed to these glibc entry points instead of being rebuilt on
// __libc_memalign.
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* ptr);
}

namespace rtguard {

namespace {

// The per-thread mark set by AudioThreadScope. It is a plain bool, not a depth count, so with
// nested scopes on one thread the first scope to close ends the marking.
thread_local bool tAudioThread = false;

// One counter per hazard kind, shared by all threads and indexed by the Hazard value passed to
// note().
std::array<std::atomic<long>, kHazardCount> gCounts{};
// The name of the first function seen for each hazard since the last reset. Only string literals
// are stored, so the pointers stay valid.
std::array<std::atomic<const char*>, kHazardCount> gFirst{};

// Labels for describe(), indexed by the same hazard number as gCounts.
constexpr const char* kHazardNames[kHazardCount] = {
    "allocation", "lock",      "wait or sleep",        "file operation",
    "thread",     "exception", "static initialisation"};

// The alignment given to every block from the malloc-style wrappers: the strictest any scalar type
// needs, as malloc itself guarantees.
constexpr size_t kMallocAlignment = alignof(std::max_align_t);

void note(Hazard hazard, const char* function) {
    // Returns at once on unmarked threads, so the rest of the program runs through these wrappers
    // uncounted.
    if (!tAudioThread) return;
    // Relaxed order is enough, because the values are only totals read later by report().
    gCounts[hazard].fetch_add(1, std::memory_order_relaxed);
    const char* none = nullptr;
    // The exchange from nullptr succeeds once per reset, so the first name stays and later ones
    // are dropped.
    gFirst[hazard].compare_exchange_strong(none, function, std::memory_order_relaxed);
}

// The next definition of name after this program's, looked up once. dlsym takes the loader's own
// lock, never pthread_mutex_lock, so looking up a lock function cannot recurse.
template <typename Fn> Fn next(std::atomic<void*>& slot, const char* name) {
    // The acquire load pairs with the release store below, so a thread that sees the pointer sees
    // a complete value. Two threads that both find the slot empty each look the name up and store
    // the same result.
    void* p = slot.load(std::memory_order_acquire);
    if (p == nullptr) {
        p = dlsym(RTLD_NEXT, name);
        // With nothing to forward to, the call cannot be carried out, so the process stops with a
        // message.
        if (p == nullptr) {
            std::fprintf(stderr, "rt_guard: no next definition of %s\n", name);
            std::abort();
        }
        slot.store(p, std::memory_order_release);
    }
    return reinterpret_cast<Fn>(p);
}

} // namespace

AudioThreadScope::AudioThreadScope() {
    tAudioThread = true;
}

// Clears the flag whatever it was before the scope began.
AudioThreadScope::~AudioThreadScope() {
    tAudioThread = false;
}

// A sum over all hazard kinds, where zero means a marked thread made none of the watched calls.
long Report::total() const {
    long sum = 0;
    for (long c : counts)
        sum += c;
    return sum;
}

// Lists only kinds with a non-zero count, each as count, label and first function, for example "2
// allocation (first: malloc), 1 lock (first: pthread_mutex_lock)". With nothing counted it returns
// "none".
std::string Report::describe() const {
    std::string out;
    for (int h = 0; h < kHazardCount; ++h) {
        if (counts[h] == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(counts[h]) + " " + kHazardNames[h];
        if (first[h] != nullptr) out += std::string(" (first: ") + first[h] + ")";
    }
    return out.empty() ? "none" : out;
}

Report report() {
    Report r;
    for (int h = 0; h < kHazardCount; ++h) {
        // Each counter and name is loaded on its own, so a report taken while marked threads still
        // run is not a single instant.
        r.counts[h] = gCounts[h].load();
        r.first[h] = gFirst[h].load();
    }
    return r;
}

void resetReport() {
    for (int h = 0; h < kHazardCount; ++h) {
        gCounts[h].store(0);
        // Clearing gFirst too lets the first hazard after the reset be recorded as first again.
        gFirst[h].store(nullptr);
    }
}

} // namespace rtguard

using rtguard::note;

// ---- allocation ----

extern "C" void* __libc_malloc(size_t size) {
    // Counted before the allocation, so a failed request counts too. A zero size is handed to
    // __libc_memalign unchanged.
    note(rtguard::kAllocation, "malloc");
    return __libc_memalign(rtguard::kMallocAlignment, size);
}

extern "C" void* __libc_calloc(size_t count, size_t size) {
    note(rtguard::kAllocation, "calloc");
    size_t bytes = 0;
    // count * size is checked for wraparound first. An overflowing request returns null without
    // allocating, where a wrapped product would give a block that is too small.
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    void* p = __libc_memalign(rtguard::kMallocAlignment, bytes);
    // __libc_memalign does not zero memory, so calloc's zero fill happens here, and only on
    // success.
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

extern "C" void* __libc_realloc(void* ptr, size_t size) {
    note(rtguard::kAllocation, "realloc");
    // A null ptr behaves like malloc, and size 0 frees the block and returns null.
    if (ptr == nullptr) return __libc_memalign(rtguard::kMallocAlignment, size);
    if (size == 0) {
        __libc_free(ptr);
        return nullptr;
    }
    // The block always moves. The old block is freed only after the new allocation succeeds, so on
    // failure the caller still owns ptr.
    void* p = __libc_memalign(rtguard::kMallocAlignment, size);
    if (p == nullptr) return nullptr;
    // The usable size of the old block can exceed what was once asked for. Copying the smaller of
    // it and size stays within both blocks, so growing 24 usable bytes to 100 copies 24, and
    // shrinking to 10 copies 10.
    const size_t old = malloc_usable_size(ptr);
    std::memcpy(p, ptr, old < size ? old : size);
    __libc_free(ptr);
    return p;
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept {
    note(rtguard::kAllocation, "aligned_alloc");
    // Passes the caller's alignment straight on, with no check of its own.
    return __libc_memalign(alignment, size);
}

extern "C" void* memalign(size_t alignment, size_t size) noexcept {
    note(rtguard::kAllocation, "memalign");
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    note(rtguard::kAllocation, "posix_memalign");
    // The alignment must be a power of two and at least the size of a pointer: 24 fails because 24
    // & 23 is 16, and 4 fails wherever pointers are 8 bytes. *out is written only on success.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

extern "C" void* valloc(size_t size) noexcept {
    note(rtguard::kAllocation, "valloc");
    return __libc_valloc(size);
}

extern "C" void* pvalloc(size_t size) noexcept {
    note(rtguard::kAllocation, "pvalloc");
    return __libc_pvalloc(size);
}

namespace {
// Next definitions cached by next() on first use.
std::atomic<void*> gMmap, gMunmap, gMremap;
} // namespace

extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd,
                      off_t offset) noexcept {
    // Mapping and unmapping memory both count as allocation.
    note(rtguard::kAllocation, "mmap");
    return rtguard::next<void* (*)(void*, size_t, int, int, int, off_t)>(gMmap, "mmap")(
        addr, length, prot, flags, fd, offset);
}

extern "C" int munmap(void* addr, size_t length) noexcept {
    note(rtguard::kAllocation, "munmap");
    return rtguard::next<int (*)(void*, size_t)>(gMunmap, "munmap")(addr, length);
}

// ---- locks ----

namespace {
std::atomic<void*> gMutexLock, gMutexTrylock, gMutexTimedlock, gRwRd, gRwWr, gRwTryRd, gRwTryWr,
    gSpinLock;
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    // Counted on entry whether or not the lock is contended.
    note(rtguard::kLock, "pthread_mutex_lock");
    return rtguard::next<int (*)(pthread_mutex_t*)>(gMutexLock, "pthread_mutex_lock")(m);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
    note(rtguard::kLock, "pthread_mutex_trylock");
    // The try variants count as well, even though they return instead of blocking.
    return rtguard::next<int (*)(pthread_mutex_t*)>(gMutexTrylock, "pthread_mutex_trylock")(m);
}

extern "C" int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) noexcept {
    note(rtguard::kLock, "pthread_mutex_timedlock");
    return rtguard::next<int (*)(pthread_mutex_t*, const struct timespec*)>(
        gMutexTimedlock, "pthread_mutex_timedlock")(m, t);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    note(rtguard::kLock, "pthread_rwlock_rdlock");
    return rtguard::next<int (*)(pthread_rwlock_t*)>(gRwRd, "pthread_rwlock_rdlock")(l);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    note(rtguard::kLock, "pthread_rwlock_wrlock");
    return rtguard::next<int (*)(pthread_rwlock_t*)>(gRwWr, "pthread_rwlock_wrlock")(l);
}

extern "C" int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) noexcept {
    note(rtguard::kLock, "pthread_rwlock_tryrdlock");
    return rtguard::next<int (*)(pthread_rwlock_t*)>(gRwTryRd, "pthread_rwlock_tryrdlock")(l);
}

extern "C" int pthread_rwlock_trywrlock(pthread_rwlock_t* l) noexcept {
    note(rtguard::kLock, "pthread_rwlock_trywrlock");
    return rtguard::next<int (*)(pthread_rwlock_t*)>(gRwTryWr, "pthread_rwlock_trywrlock")(l);
}

extern "C" int pthread_spin_lock(pthread_spinlock_t* l) noexcept {
    note(rtguard::kLock, "pthread_spin_lock");
    return rtguard::next<int (*)(pthread_spinlock_t*)>(gSpinLock, "pthread_spin_lock")(l);
}

// ---- waits and sleeps ----

namespace {
std::atomic<void*> gCondWait, gCondTimedwait, gSemWait, gSemTimedwait, gJoin, gNanosleep,
    gClockNanosleep, gUsleep, gSleep, gYield;
} // namespace

extern "C" int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    // Every wait counts on entry, including timed waits whose timeout has already passed.
    note(rtguard::kWait, "pthread_cond_wait");
    return rtguard::next<int (*)(pthread_cond_t*, pthread_mutex_t*)>(gCondWait,
                                                                     "pthread_cond_wait")(c, m);
}

extern "C" int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m,
                                      const struct timespec* t) {
    note(rtguard::kWait, "pthread_cond_timedwait");
    return rtguard::next<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
        gCondTimedwait, "pthread_cond_timedwait")(c, m, t);
}

extern "C" int sem_wait(sem_t* s) {
    note(rtguard::kWait, "sem_wait");
    return rtguard::next<int (*)(sem_t*)>(gSemWait, "sem_wait")(s);
}

extern "C" int sem_timedwait(sem_t* s, const struct timespec* t) {
    note(rtguard::kWait, "sem_timedwait");
    return rtguard::next<int (*)(sem_t*, const struct timespec*)>(gSemTimedwait,
                                                                  "sem_timedwait")(s, t);
}

extern "C" int pthread_join(pthread_t thread, void** result) {
    note(rtguard::kWait, "pthread_join");
    return rtguard::next<int (*)(pthread_t, void**)>(gJoin, "pthread_join")(thread, result);
}

extern "C" int nanosleep(const struct timespec* t, struct timespec* rest) {
    note(rtguard::kWait, "nanosleep");
    return rtguard::next<int (*)(const struct timespec*, struct timespec*)>(gNanosleep,
                                                                            "nanosleep")(t, rest);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t,
                               struct timespec* rest) {
    note(rtguard::kWait, "clock_nanosleep");
    return rtguard::next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>(
        gClockNanosleep, "clock_nanosleep")(clock, flags, t, rest);
}

extern "C" int usleep(useconds_t us) {
    note(rtguard::kWait, "usleep");
    return rtguard::next<int (*)(useconds_t)>(gUsleep, "usleep")(us);
}

extern "C" unsigned int sleep(unsigned int seconds) {
    note(rtguard::kWait, "sleep");
    return rtguard::next<unsigned int (*)(unsigned int)>(gSleep, "sleep")(seconds);
}

extern "C" int sched_yield() noexcept {
    // A yield counts as a wait because it gives up the processor.
    note(rtguard::kWait, "sched_yield");
    return rtguard::next<int (*)()>(gYield, "sched_yield")();
}

// ---- files ----

namespace {
std::atomic<void*> gOpen, gOpen64, gOpenat, gOpenat64, gCreat, gFopen, gFopen64, gFreopen, gFdopen,
    gRead, gWrite, gPread, gPwrite, gReadv, gWritev, gClose, gFclose, gFread, gFwrite, gFflush,
    gFsync, gVfprintf, gVprintf, gPuts, gFputs, gStat, gFstat, gLstat, gOpendir, gMkdir, gUnlink,
    gRename, gDlopen;

// open's mode argument is only there when the flags create a file.
mode_t modeOf(int flags, va_list args) {
    // O_TMPFILE also carries directory bits, so it is tested as a full mask. Without O_CREAT or
    // O_TMPFILE the variadic argument is absent and must not be read, so 0 is used. mode_t arrives
    // promoted to int.
    return (flags & O_CREAT) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, int))
               : 0;
}
} // namespace

extern "C" int open(const char* path, int flags, ...) {
    note(rtguard::kFile, "open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    // The mode is always passed on, and the next open reads it only under the same flags.
    return rtguard::next<int (*)(const char*, int, ...)>(gOpen, "open")(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    note(rtguard::kFile, "open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return rtguard::next<int (*)(const char*, int, ...)>(gOpen64, "open64")(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    note(rtguard::kFile, "openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    // openat and openat64 follow the same rule, passing the directory descriptor through first.
    return rtguard::next<int (*)(int, const char*, int, ...)>(gOpenat, "openat")(dir, path, flags,
                                                                                 mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
    note(rtguard::kFile, "openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return rtguard::next<int (*)(int, const char*, int, ...)>(gOpenat64, "openat64")(dir, path,
                                                                                     flags, mode);
}

extern "C" int creat(const char* path, mode_t mode) {
    note(rtguard::kFile, "creat");
    // creat takes its mode as a fixed argument, so it needs no va_list handling.
    return rtguard::next<int (*)(const char*, mode_t)>(gCreat, "creat")(path, mode);
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    note(rtguard::kFile, "fopen");
    return rtguard::next<FILE* (*)(const char*, const char*)>(gFopen, "fopen")(path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    note(rtguard::kFile, "fopen64");
    return rtguard::next<FILE* (*)(const char*, const char*)>(gFopen64, "fopen64")(path, mode);
}

extern "C" FILE* freopen(const char* path, const char* mode, FILE* stream) {
    note(rtguard::kFile, "freopen");
    return rtguard::next<FILE* (*)(const char*, const char*, FILE*)>(gFreopen,
                                                                     "freopen")(path, mode, stream);
}

extern "C" FILE* fdopen(int fd, const char* mode) noexcept {
    note(rtguard::kFile, "fdopen");
    return rtguard::next<FILE* (*)(int, const char*)>(gFdopen, "fdopen")(fd, mode);
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    // Every read on any descriptor counts, whether it refers to a file, a pipe or a socket.
    note(rtguard::kFile, "read");
    return rtguard::next<ssize_t (*)(int, void*, size_t)>(gRead, "read")(fd, buf, n);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    note(rtguard::kFile, "write");
    return rtguard::next<ssize_t (*)(int, const void*, size_t)>(gWrite, "write")(fd, buf, n);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
    note(rtguard::kFile, "pread");
    return rtguard::next<ssize_t (*)(int, void*, size_t, off_t)>(gPread, "pread")(fd, buf, n,
                                                                                  offset);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    note(rtguard::kFile, "pwrite");
    return rtguard::next<ssize_t (*)(int, const void*, size_t, off_t)>(gPwrite, "pwrite")(
        fd, buf, n, offset);
}

extern "C" ssize_t readv(int fd, const struct iovec* iov, int count) {
    note(rtguard::kFile, "readv");
    return rtguard::next<ssize_t (*)(int, const struct iovec*, int)>(gReadv, "readv")(fd, iov,
                                                                                      count);
}

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
    note(rtguard::kFile, "writev");
    return rtguard::next<ssize_t (*)(int, const struct iovec*, int)>(gWritev, "writev")(fd, iov,
                                                                                        count);
}

extern "C" int close(int fd) {
    note(rtguard::kFile, "close");
    return rtguard::next<int (*)(int)>(gClose, "close")(fd);
}

extern "C" int fclose(FILE* stream) {
    note(rtguard::kFile, "fclose");
    return rtguard::next<int (*)(FILE*)>(gFclose, "fclose")(stream);
}

extern "C" size_t fread(void* buf, size_t size, size_t n, FILE* stream) {
    note(rtguard::kFile, "fread");
    return rtguard::next<size_t (*)(void*, size_t, size_t, FILE*)>(gFread, "fread")(buf, size, n,
                                                                                    stream);
}

extern "C" size_t fwrite(const void* buf, size_t size, size_t n, FILE* stream) {
    note(rtguard::kFile, "fwrite");
    return rtguard::next<size_t (*)(const void*, size_t, size_t, FILE*)>(gFwrite, "fwrite")(
        buf, size, n, stream);
}

extern "C" int fflush(FILE* stream) {
    note(rtguard::kFile, "fflush");
    return rtguard::next<int (*)(FILE*)>(gFflush, "fflush")(stream);
}

extern "C" int fsync(int fd) {
    note(rtguard::kFile, "fsync");
    return rtguard::next<int (*)(int)>(gFsync, "fsync")(fd);
}

extern "C" int vfprintf(FILE* stream, const char* format, va_list args) {
    // Taken over so that code formatting through a va_list is counted. fprintf shares this
    // function's slot.
    note(rtguard::kFile, "vfprintf");
    return rtguard::next<int (*)(FILE*, const char*, va_list)>(gVfprintf, "vfprintf")(stream,
                                                                                      format, args);
}

extern "C" int fprintf(FILE* stream, const char* format, ...) {
    note(rtguard::kFile, "fprintf");
    va_list args;
    va_start(args, format);
    // Formats through the next vfprintf directly, not through the vfprintf above, so one call
    // counts once, as fprintf.
    const int n = rtguard::next<int (*)(FILE*, const char*, va_list)>(gVfprintf, "vfprintf")(
        stream, format, args);
    va_end(args);
    return n;
}

extern "C" int vprintf(const char* format, va_list args) {
    note(rtguard::kFile, "vprintf");
    return rtguard::next<int (*)(const char*, va_list)>(gVprintf, "vprintf")(format, args);
}

extern "C" int printf(const char* format, ...) {
    note(rtguard::kFile, "printf");
    va_list args;
    va_start(args, format);
    // Like fprintf, this calls the next vprintf directly so that one call counts once, as printf.
    const int n = rtguard::next<int (*)(const char*, va_list)>(gVprintf, "vprintf")(format, args);
    va_end(args);
    return n;
}

extern "C" int puts(const char* s) {
    note(rtguard::kFile, "puts");
    return rtguard::next<int (*)(const char*)>(gPuts, "puts")(s);
}

extern "C" int fputs(const char* s, FILE* stream) {
    note(rtguard::kFile, "fputs");
    return rtguard::next<int (*)(const char*, FILE*)>(gFputs, "fputs")(s, stream);
}

extern "C" int stat(const char* path, struct stat* out) noexcept {
    // Metadata queries count as file operations even though no file data is read or written.
    note(rtguard::kFile, "stat");
    return rtguard::next<int (*)(const char*, struct stat*)>(gStat, "stat")(path, out);
}

extern "C" int fstat(int fd, struct stat* out) noexcept {
    note(rtguard::kFile, "fstat");
    return rtguard::next<int (*)(int, struct stat*)>(gFstat, "fstat")(fd, out);
}

extern "C" int lstat(const char* path, struct stat* out) noexcept {
    note(rtguard::kFile, "lstat");
    return rtguard::next<int (*)(const char*, struct stat*)>(gLstat, "lstat")(path, out);
}

extern "C" DIR* opendir(const char* path) {
    note(rtguard::kFile, "opendir");
    return rtguard::next<DIR* (*)(const char*)>(gOpendir, "opendir")(path);
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
    note(rtguard::kFile, "mkdir");
    return rtguard::next<int (*)(const char*, mode_t)>(gMkdir, "mkdir")(path, mode);
}

extern "C" int unlink(const char* path) noexcept {
    note(rtguard::kFile, "unlink");
    return rtguard::next<int (*)(const char*)>(gUnlink, "unlink")(path);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    note(rtguard::kFile, "rename");
    return rtguard::next<int (*)(const char*, const char*)>(gRename, "rename")(from, to);
}

extern "C" void* dlopen(const char* path, int flags) noexcept {
    // Loading a module reads files, so dlopen counts under the file hazard.
    note(rtguard::kFile, "dlopen");
    return rtguard::next<void* (*)(const char*, int)>(gDlopen, "dlopen")(path, flags);
}

// ---- threads and processes ----

namespace {
std::atomic<void*> gCreate, gFork, gSystem, gPopen;
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
    // Starting a thread and starting a process share one hazard kind: fork, system and popen are
    // counted with pthread_create.
    note(rtguard::kThread, "pthread_create");
    return rtguard::next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
        gCreate, "pthread_create")(thread, attr, start, arg);
}

extern "C" pid_t fork() noexcept {
    note(rtguard::kThread, "fork");
    return rtguard::next<pid_t (*)()>(gFork, "fork")();
}

extern "C" int system(const char* command) {
    note(rtguard::kThread, "system");
    return rtguard::next<int (*)(const char*)>(gSystem, "system")(command);
}

extern "C" FILE* popen(const char* command, const char* mode) {
    note(rtguard::kThread, "popen");
    return rtguard::next<FILE* (*)(const char*, const char*)>(gPopen, "popen")(command, mode);
}

// ---- the C++ runtime ----

namespace {
std::atomic<void*> gAllocateException, gGuardAcquire;
} // namespace

// Every throw allocates its exception object here first.
extern "C" void* __cxa_allocate_exception(size_t size) noexcept {
    // Counted when the exception object is made, so a throw that is caught at once still counts.
    note(rtguard::kException, "__cxa_allocate_exception");
    return rtguard::next<void* (*)(size_t)>(gAllocateException, "__cxa_allocate_exception")(size);
}

// Called only while a function-local static is not yet initialised: the first pass through its
// definition, which may lock, wait for another thread or allocate.
extern "C" int __cxa_guard_acquire(__cxxabiv1::__guard* guard) noexcept {
    // A count here means a marked thread reached a static before it was initialised. Statics first
    // initialised on other threads never show up.
    note(rtguard::kStaticInit, "__cxa_guard_acquire");
    return rtguard::next<int (*)(__cxxabiv1::__guard*)>(gGuardAcquire,
                                                        "__cxa_guard_acquire")(guard);
}

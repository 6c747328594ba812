// A counting allocator for the benchmarks: with glibc, the program's own
// malloc, calloc, realloc and free (operator new goes through malloc) count
// the blocks and octets taken while a call is being measured, and hand
// every request to glibc's allocator. Elsewhere nothing is counted.
#include <cstddef>
#include <cstdint>

#include "cases.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t count, size_t n);
void* __libc_realloc(void* block, size_t n);
void __libc_free(void* block);
}

namespace {
bool counting = false;
int64_t countedOctets = 0;
int64_t countedBlocks = 0;

inline void note(size_t n) {
    if (counting) {
        countedOctets += static_cast<int64_t>(n);
        ++countedBlocks;
    }
}
}  // namespace

extern "C" void* malloc(size_t n) {
    note(n);
    return __libc_malloc(n);
}

extern "C" void* calloc(size_t count, size_t n) {
    note(count * n);
    return __libc_calloc(count, n);
}

extern "C" void* realloc(void* block, size_t n) {
    note(n);
    return __libc_realloc(block, n);
}

extern "C" void free(void* block) { __libc_free(block); }

namespace bench {
HeapUse heapUseOf(const std::function<int()>& call) {
    call();  // first-call work (lazy tables, locale) is not counted
    countedOctets = 0;
    countedBlocks = 0;
    counting = true;
    call();
    counting = false;
    return HeapUse{true, countedOctets, countedBlocks};
}
}  // namespace bench

#else

namespace bench {
HeapUse heapUseOf(const std::function<int()>&) { return HeapUse{false, 0, 0}; }
}  // namespace bench

#endif

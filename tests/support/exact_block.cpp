/*
 * Gives tests memory blocks with tight bounds, so that an access past the end can be caught.
 * Guarded blocks end right against an inaccessible page, while an ExactBlock outside Windows is a
 * heap allocation whose bounds a memory checker can watch. Each object releases its memory in its
 * destructor, and the prefix loop builds a new block for every length.
 */
#include "exact_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fixture {

namespace {

// n octets that end right before a page that cannot be read or written: the
// first octet, with the mapping to release through releasePages.
uint8_t* pagesBeforeGuard(size_t n, void** mapping, size_t* mappingSize) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
#else
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    // Rounded up to whole pages, plus one for the guard: with 4096-octet pages, n = 5000 takes 2
    // data pages, and the block starts at 8192 - 5000 = 3192.
    const size_t dataPages = (n + page - 1) / page;
    *mappingSize = (dataPages + 1) * page;
#ifdef _WIN32
    *mapping = VirtualAlloc(nullptr, *mappingSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!*mapping) std::abort();
    DWORD old;
    uint8_t* base = static_cast<uint8_t*>(*mapping);
    if (!VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old)) std::abort();
#else
    *mapping = mmap(nullptr, *mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (*mapping == MAP_FAILED) std::abort();
    uint8_t* base = static_cast<uint8_t*>(*mapping);
    if (mprotect(base + dataPages * page, page, PROT_NONE) != 0) std::abort();
#endif
    // For n = 0 this is the guard page itself, so reading even one octet faults.
    return base + dataPages * page - n;
}

void releasePages(void* mapping, size_t mappingSize) {
#ifdef _WIN32
    (void)mappingSize;
    // MEM_RELEASE requires size 0 and the base address from VirtualAlloc, not the data pointer
    // inside the mapping.
    VirtualFree(mapping, 0, MEM_RELEASE);
#else
    munmap(mapping, mappingSize);
#endif
}

}  // namespace

#ifdef _WIN32
ExactBlock::ExactBlock(const uint8_t* data, size_t n) : size_(n) {
    data_ = pagesBeforeGuard(n, &mapping_, &mappingSize_);
    if (n) std::memcpy(data_, data, n);
}

ExactBlock::~ExactBlock() { releasePages(mapping_, mappingSize_); }
#else
ExactBlock::ExactBlock(const uint8_t* data, size_t n) : size_(n), mapping_(nullptr), mappingSize_(0) {
    // malloc(0) may return null; ask for one octet then but report size 0,
    // and point one past it so that any read at all is out of bounds.
    data_ = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!data_) std::abort();
    if (n) std::memcpy(data_, data, n);
}

ExactBlock::~ExactBlock() { std::free(data_); }
#endif

GuardedBuffer::GuardedBuffer(size_t n, uint8_t fill) : size_(n) {
    data_ = pagesBeforeGuard(n, &mapping_, &mappingSize_);
    std::memset(data_, fill, n);
}

GuardedBuffer::~GuardedBuffer() { releasePages(mapping_, mappingSize_); }

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t>& bytes) : GuardedBuffer(bytes.size(), 0) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

void forEachPrefix(const uint8_t* whole, size_t n, Prefixes which,
                   const std::function<void(const ExactBlock& prefix)>& check) {
    // For n = 3 the lengths run from 0 to 3 with AndWhole, otherwise from 0 to 2.
    const size_t end = which == Prefixes::AndWhole ? n + 1 : n;
    for (size_t length = 0; length < end; ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " octets");
        // Copied, because a pointer into the whole input would let an overrun read the octets
        // after the cut unnoticed.
        const ExactBlock block(whole, length);
        check(block);
    }
}

}  // namespace fixture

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

#ifdef _WIN32
ExactBlock::ExactBlock(const uint8_t* data, size_t n) : size_(n) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (n + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapping_) std::abort();
    DWORD old;
    uint8_t* base = static_cast<uint8_t*>(mapping_);
    VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base + dataPages * page - n;
    if (n) std::memcpy(data_, data, n);
}

ExactBlock::~ExactBlock() { VirtualFree(mapping_, 0, MEM_RELEASE); }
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

#ifdef _WIN32
GuardedBuffer::GuardedBuffer(size_t n, uint8_t fill) : size_(n) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (n + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapping_) std::abort();
    DWORD old;
    uint8_t* base = static_cast<uint8_t*>(mapping_);
    if (!VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old)) std::abort();
    data_ = base + dataPages * page - n;
    std::memset(data_, fill, n);
}

GuardedBuffer::~GuardedBuffer() { VirtualFree(mapping_, 0, MEM_RELEASE); }
#else
GuardedBuffer::GuardedBuffer(size_t n, uint8_t fill) : size_(n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (n + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) std::abort();
    uint8_t* base = static_cast<uint8_t*>(mapping_);
    if (mprotect(base + dataPages * page, page, PROT_NONE) != 0) std::abort();
    data_ = base + dataPages * page - n;
    std::memset(data_, fill, n);
}

GuardedBuffer::~GuardedBuffer() { munmap(mapping_, mappingSize_); }
#endif

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t>& bytes) : GuardedBuffer(bytes.size(), 0) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

void forEachPrefix(const uint8_t* whole, size_t n, Prefixes which,
                   const std::function<void(const ExactBlock& prefix)>& check) {
    const size_t end = which == Prefixes::AndWhole ? n + 1 : n;
    for (size_t length = 0; length < end; ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " octets");
        const ExactBlock block(whole, length);
        check(block);
    }
}

}  // namespace fixture

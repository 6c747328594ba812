// Copies of input into heap blocks of exactly their size, so that a read one
// octet past the end is caught by AddressSanitizer natively; under Wine the
// copy ends at a page boundary followed by a page that cannot be read.
#ifndef CERTPICK_TESTS_EXACT_BLOCK_H
#define CERTPICK_TESTS_EXACT_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixture {

class ExactBlock {
public:
    explicit ExactBlock(const std::vector<uint8_t>& bytes) : ExactBlock(bytes.data(), bytes.size()) {}
    ExactBlock(const uint8_t* data, size_t n);
    ~ExactBlock();
    ExactBlock(const ExactBlock&) = delete;
    ExactBlock& operator=(const ExactBlock&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_;
    size_t size_;
    void* mapping_;
    size_t mappingSize_;
};

// A writable block of n octets that ends right before a page that cannot be
// read or written, natively and under Windows alike, so that any access past
// its end faults in every build, sanitized or not. Filled with `fill`.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t n, uint8_t fill = 0xEE);
    GuardedBuffer(const std::vector<uint8_t>& bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::vector<uint8_t> bytes(size_t n) const { return std::vector<uint8_t>(data_, data_ + n); }

private:
    uint8_t* data_;
    size_t size_;
    void* mapping_;
    size_t mappingSize_;
};

// Which prefixes forEachPrefix hands out: the proper ones (every length
// below the input's), or those and the whole input.
enum class Prefixes { Proper, AndWhole };

// The "no read past the end" run: copies each prefix of the n octets at
// `whole`, shortest first, into a fresh ExactBlock of exactly its length and
// calls `check` with it, under a trace that names the length. A decoder
// given the block and its size may return any result; a read past it is
// caught by AddressSanitizer natively and by the guard page under Wine.
void forEachPrefix(const uint8_t* whole, size_t n, Prefixes which,
                   const std::function<void(const ExactBlock& prefix)>& check);

inline void forEachPrefix(const std::vector<uint8_t>& whole, Prefixes which,
                          const std::function<void(const ExactBlock& prefix)>& check) {
    forEachPrefix(whole.data(), whole.size(), which, check);
}

inline void forEachPrefix(const std::string& whole, Prefixes which,
                          const std::function<void(const ExactBlock& prefix)>& check) {
    forEachPrefix(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), which, check);
}

// The block's octets as a vector, for helpers that take one.
inline std::vector<uint8_t> bytesOf(const ExactBlock& block) {
    return std::vector<uint8_t>(block.data(), block.data() + block.size());
}

// The block's size as the library's signed 32-bit length.
inline int32_t lengthOf(const ExactBlock& block) { return static_cast<int32_t>(block.size()); }

}  // namespace fixture

#endif

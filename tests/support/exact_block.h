// Copies of input into heap blocks of exactly their size, so that a read one
// octet past the end is caught by AddressSanitizer natively; under Wine the
// copy ends at a page boundary followed by a page that cannot be read.
#ifndef CERTPICK_TESTS_EXACT_BLOCK_H
#define CERTPICK_TESTS_EXACT_BLOCK_H

#include <cstddef>
#include <cstdint>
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

}  // namespace fixture

#endif

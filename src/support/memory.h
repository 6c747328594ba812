// Working memory of the library. Every heap block a call takes goes through
// takeMemory, so that a test build can make any chosen allocation fail and
// check that each path reports it and releases what it had taken.
#ifndef CERTPICK_SUPPORT_MEMORY_H
#define CERTPICK_SUPPORT_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace certpick {

// Returns a block of n octets (n of 0 gives a valid one-octet block), or null.
void* takeMemory(size_t n);

// Releases a block from takeMemory; null is ignored.
void releaseMemory(void* block);

// A heap block owned by one scope: released when the scope ends, on every
// path. data() is null when the allocation failed.
class ScratchBuffer {
public:
    explicit ScratchBuffer(size_t n) : data_(static_cast<uint8_t*>(takeMemory(n))) {}
    ~ScratchBuffer() { releaseMemory(data_); }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    uint8_t* data() const { return data_; }
    bool ok() const { return data_ != nullptr; }

private:
    uint8_t* data_;
};

#ifdef CERTPICK_FAULT_INJECTION
// Test builds only: the next `skip` allocations of this thread succeed and
// the one after them fails; a negative skip turns failure off.
void failAllocationAfter(int skip);
// Number of blocks this thread holds right now (taken and not released).
int blocksHeld();
// True while a failure set with failAllocationAfter has not yet been met.
bool allocationFailurePending();
#endif

}  // namespace certpick

#endif

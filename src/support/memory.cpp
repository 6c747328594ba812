#include "support/memory.h"

#include <cstdlib>
#include <cstring>

namespace certpick {

#ifdef CERTPICK_FAULT_INJECTION
namespace {
// Per thread, so that tests running on several threads never see each
// other's settings. Exists in test builds only.
thread_local int allocationsUntilFailure = -1;
thread_local int heldBlocks = 0;
}  // namespace

void failAllocationAfter(int skip) { allocationsUntilFailure = skip; }
int blocksHeld() { return heldBlocks; }
bool allocationFailurePending() { return allocationsUntilFailure >= 0; }
#endif

void* takeMemory(size_t n) {
#ifdef CERTPICK_FAULT_INJECTION
    if (allocationsUntilFailure == 0) {
        allocationsUntilFailure = -1;
        return nullptr;
    }
    if (allocationsUntilFailure > 0) --allocationsUntilFailure;
#endif
    void* block = std::malloc(n == 0 ? 1 : n);
#ifdef CERTPICK_FAULT_INJECTION
    if (block) ++heldBlocks;
#endif
    return block;
}

void releaseMemory(void* block) {
#ifdef CERTPICK_FAULT_INJECTION
    if (block) --heldBlocks;
#endif
    std::free(block);
}

}  // namespace certpick

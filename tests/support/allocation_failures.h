// Allocation-failure runs: a call made once with each of its allocations
// failing in turn, each run checked for blocks left held. Header only: it
// reaches the library's failure injection, which only the static test
// library has (the unit and model suites).
#ifndef CERTPICK_TESTS_ALLOCATION_FAILURES_H
#define CERTPICK_TESTS_ALLOCATION_FAILURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/memory.h"

namespace fixture {

// One run of forEachFailingAllocation: which allocation was made to fail
// (counting from 0) and whether the call reached it.
struct AllocationRun {
    int failing;
    bool failed;
};

// Calls `call` with its first, second, ... allocation failing, until a run
// in which the call no longer reaches the failing allocation (it then ran
// whole). After every run, no more blocks are held than before it, and
// `check` judges the call's result. Returns the number of allocations the
// whole call makes, or -1 (a test failure) when it makes more than `limit`.
inline int forEachFailingAllocation(const std::function<int32_t()>& call,
                                    const std::function<void(const AllocationRun&, int32_t)>& check,
                                    int limit = 256) {
    struct Reset {
        ~Reset() { certpick::failAllocationAfter(-1); }
    } reset;
    const int held = certpick::blocksHeld();
    for (int failing = 0; failing <= limit; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        certpick::failAllocationAfter(failing);
        const int32_t result = call();
        const bool failed = !certpick::allocationFailurePending();
        certpick::failAllocationAfter(-1);
        EXPECT_EQ(certpick::blocksHeld(), held);
        check(AllocationRun{failing, failed}, result);
        if (!failed) return failing;
    }
    ADD_FAILURE() << "the call makes more than " << limit << " allocations";
    return -1;
}

}  // namespace fixture

#endif

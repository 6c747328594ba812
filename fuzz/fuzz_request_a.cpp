// Fuzz target for RC_decodep10pemtxtA with a caller pool of any capacity.
//
// Input: octets 0-1 give the pool capacity (big-endian, reduced to a little
// more than the text could need); the rest is the text, passed with its
// exact length and no NUL. Text and pool each sit in a heap block of exactly
// their size, so a read past the text or a write past the pool is caught by
// AddressSanitizer. After success the list holds at most 23 entries, ends
// with its terminator, and its values lie back to back inside the pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "certpick.h"
#include "der_mutator.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr int LIST_SLOTS = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    const size_t n = size - 2;
    int32_t capacity = static_cast<int32_t>(((data[0] << 8) | data[1]) % (n + 64));
    std::unique_ptr<char[]> text(new char[n ? n : 1]);
    if (n) std::memcpy(text.get(), data + 2, n);
    std::unique_ptr<uint8_t[]> pool(new uint8_t[capacity ? capacity : 1]);
    RequestEntry list[LIST_SLOTS];
    for (RequestEntry& e : list) e = RequestEntry{-1, -1, -1};
    const int32_t given = capacity;
    const int32_t r = RC_decodep10pemtxtA(text.get(), static_cast<int32_t>(n), list, pool.get(), &capacity);
    require(capacity == given);
    if (r != 0) return 0;
    int32_t fill = 0;
    int i = 0;
    for (; list[i].item != 0; ++i) {
        require(i < 22);
        require(list[i].offset == fill && list[i].length >= 0 && list[i].length <= capacity - fill);
        fill += list[i].length;
    }
    require(list[i].length == 0);
    for (++i; i < LIST_SLOTS; ++i) require(list[i].item == -1);
    return 0;
}

// Mutations of one element at a time that keep the request text's armour and DER well formed
// (the first 2 octets are the target's parameters).
CERTPICK_DER_MUTATOR(2, Pem)

// GetCertInfoList over arbitrary input. The first 34 octets choose up to 16
// selectors (two octets each: the item number over the whole 0 to 1023
// range, the UTF-8 switch, the serial form) and the pool: its size as a
// share of what the entries need, from none to more than enough. The rest is
// the certificate, in a block of exactly its size, and the pool is a block
// of exactly its size too. Every entry must be GetCertInfo's single answer
// for its selector with room for any answer, placed as the list's rules
// place it: value and zero octet where the rest of the pool holds them,
// result 2 where it does not, nothing for a failed answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "certpick.h"
#include "der_mutator.h"

namespace {

constexpr size_t SELECTORS = 16;
constexpr size_t PARAMETERS = 2 * SELECTORS + 2;

[[noreturn]] void fail() { std::abort(); }

struct Single {
    int32_t result;
    int32_t integer;
    std::vector<uint8_t> value;
};

Single single(const uint8_t* cert, int32_t certLength, uint32_t selector) {
    std::vector<uint8_t> buffer(4 * static_cast<size_t>(certLength) + 8192);
    int32_t length = static_cast<int32_t>(buffer.size());
    Single s{0, 0, {}};
    s.result = GetCertInfo(certLength, cert, selector, &s.integer, &length, buffer.data());
    if (s.result == 0) s.value.assign(buffer.begin(), buffer.begin() + length);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < PARAMETERS || size > (1u << 16)) return 0;
    const size_t count = 1 + data[0] % SELECTORS;
    std::vector<CertInfoEntry> entries(count);
    std::vector<uint32_t> selectors(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bits = static_cast<uint32_t>(data[1 + 2 * i]) << 8 | data[2 + 2 * i];
        uint32_t selector = bits & 0x3FF;
        if (bits & 0x400) selector |= SELECTOR_UTF8;
        selector |= ((bits >> 11) & 3) << SELECTOR_SERIAL_FORM_SHIFT;
        selectors[i] = selector;
        entries[i] = CertInfoEntry{static_cast<int32_t>(selector), -9, -9, -9, -9};
    }
    const uint8_t share = data[PARAMETERS - 1];
    const size_t n = size - PARAMETERS;
    std::unique_ptr<uint8_t[]> cert(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(cert.get(), data + PARAMETERS, n);
    const int32_t certLength = static_cast<int32_t>(n);

    std::vector<Single> answers;
    int64_t needed = 0;
    for (uint32_t selector : selectors) {
        answers.push_back(single(cert.get(), certLength, selector));
        if (answers.back().result == 0) needed += static_cast<int64_t>(answers.back().value.size()) + 1;
    }
    // The pool: a share of the needed size (share 0 is the size query).
    const int32_t capacity = static_cast<int32_t>(needed * share / 200);
    std::unique_ptr<uint8_t[]> pool(capacity ? new uint8_t[static_cast<size_t>(capacity)] : nullptr);
    int32_t poolLength = capacity;
    const int32_t code = GetCertInfoList(certLength, cert.get(), entries.data(), static_cast<int32_t>(count),
                                         pool.get(), &poolLength);

    int32_t used = 0;
    bool missed = false;
    for (size_t i = 0; i < count; ++i) {
        const Single& s = answers[i];
        const CertInfoEntry& e = entries[i];
        if (e.selector != static_cast<int32_t>(selectors[i])) fail();
        if (s.result != 0) {
            if (e.result != s.result || e.integer != s.integer || e.offset != 0 || e.length != 0) fail();
            continue;
        }
        const int32_t length = static_cast<int32_t>(s.value.size());
        if (length + 1 > capacity - used) {
            missed = true;
            if (e.result != CERTPICK_ERR_BUFFER_TOO_SMALL || e.offset != 0 || e.length != 0) fail();
            continue;
        }
        if (e.result != 0 || e.integer != s.integer || e.offset != used || e.length != length) fail();
        if (length && std::memcmp(pool.get() + used, s.value.data(), s.value.size()) != 0) fail();
        if (pool[static_cast<size_t>(used + length)] != 0) fail();
        used += length + 1;
    }
    if (code != (missed ? CERTPICK_ERR_BUFFER_TOO_SMALL : 0)) fail();
    if (poolLength != (missed ? needed : used)) fail();
    return 0;
}

// Mutations of one element at a time after the parameters.
CERTPICK_DER_MUTATOR(PARAMETERS, Der)

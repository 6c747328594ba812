// Fuzz target for the text conversions and the code-page layer beneath them.
//
// Input: octet 0 picks the thread's locale (C or C.UTF-8, so both narrow code sets of
// the ANSI page are reached); octets 1-2 and 3-4 give the capacities of
// utf8ToAnsi and bmpToUtf8 (big-endian, reduced to the range where text
// fits or just fails to); the rest is the text, read both as UTF-8 and as
// BMPString octets. Every output buffer has exactly its capacity, so any
// write past it is caught by AddressSanitizer. The results must keep their
// contracts, and UTF-8 decoding must be stable: what one decode gives
// encodes and decodes back to itself.
#include <locale.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/codepage.h"
#include "text/text.h"

using namespace certpick;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

int32_t capacityFrom(const uint8_t* two, int32_t n) {
    const int32_t raw = (two[0] << 8) | two[1];
    return raw % (3 * n + 6) - 1;  // -1 up to a little more than any text needs
}

void checkCapacityConversion(int32_t (*convert)(const uint8_t*, int32_t, uint8_t*, int32_t*),
                             const uint8_t* text, int32_t n, int32_t capacity) {
    std::vector<uint8_t> out(capacity > 0 ? static_cast<size_t>(capacity) : 0);
    int32_t length = capacity;
    const int32_t r = convert(text, n, out.data(), &length);
    if (r == 0) {
        require(length >= 0 && length < capacity);
        require(out[static_cast<size_t>(length)] == 0);
    } else {
        require(r == TEXT_DOES_NOT_FIT);
        require(length == capacity);
    }
}

void checkUtf8RoundTrip(const uint8_t* text, int32_t n) {
    const int32_t units = multiByteToUtf16(CODE_PAGE_UTF8, text, n, nullptr, 0);
    require(units >= (n > 0 ? 1 : 0) && units <= n);
    if (units == 0) return;
    std::vector<char16_t> first(static_cast<size_t>(units));
    require(multiByteToUtf16(CODE_PAGE_UTF8, text, n, first.data(), units) == units);

    const int32_t octets = utf16ToMultiByte(CODE_PAGE_UTF8, first.data(), units, nullptr, 0);
    require(octets > 0);
    std::vector<uint8_t> encoded(static_cast<size_t>(octets));
    require(utf16ToMultiByte(CODE_PAGE_UTF8, first.data(), units, encoded.data(), octets) ==
            octets);

    std::vector<char16_t> second(static_cast<size_t>(units));
    require(multiByteToUtf16(CODE_PAGE_UTF8, encoded.data(), octets, nullptr, 0) == units);
    require(multiByteToUtf16(CODE_PAGE_UTF8, encoded.data(), octets, second.data(), units) ==
            units);
    require(first == second);

    // Every narrow code set holds each unit in at most one octet, except
    // UTF-8, which needs what the UTF-8 page needs.
    for (NarrowCodeSet set : {NARROW_ASCII, NARROW_UTF8, NARROW_LATIN1, NARROW_CP1252}) {
        const int32_t needed = utf16ToNarrow(set, first.data(), units, nullptr, 0);
        require(needed == (set == NARROW_UTF8 ? octets : units));
        std::vector<uint8_t> narrow(static_cast<size_t>(needed));
        require(utf16ToNarrow(set, first.data(), units, narrow.data(), needed) == needed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 0x100000) return 0;
    // The thread's locale, switched cheaply; both are made once.
    static const locale_t LOCALES[2] = {newlocale(LC_CTYPE_MASK, "C", nullptr),
                                        newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)};
    require(LOCALES[0] != nullptr && LOCALES[1] != nullptr);
    uselocale(LOCALES[data[0] & 1]);
    const uint8_t* text = data + 5;  // runs to the end of the fuzzer's block
    const int32_t n = static_cast<int32_t>(size - 5);

    std::vector<uint8_t> ansi(static_cast<size_t>(n));
    int32_t written = -1;
    const int32_t r = bmpToAnsi(text, n, ansi.data(), &written);
    require(written >= 0 && written <= n && (r == 0 || written == 0));

    checkCapacityConversion(utf8ToAnsi, text, n, capacityFrom(data + 1, n));
    checkCapacityConversion(bmpToUtf8, text, n, capacityFrom(data + 3, n));
    checkUtf8RoundTrip(text, n);
    return 0;
}

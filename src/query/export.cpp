// GetCertInfo: one item of a certificate through the query, with the
// export's buffer rules. The caller's buffer is cleared before the
// certificate is read, except for item 58 in a buffer that lies apart from
// the certificate and the length: that one is cleared after its answer,
// beyond the copied names. A length still equal to the capacity passed in
// is reported as 0.
#include <cstdint>
#include <cstring>

#include "certpick.h"
#include "der/der.h"
#include "query/query.h"
#include "support/arguments.h"

namespace certpick {
namespace {

// The final length rule: with a buffer given, a length still equal to the
// capacity passed in is reported as 0. An item that wrote nothing leaves the
// capacity there; an item that filled the buffer exactly reads the same.
void applyFinalLengthRule(const uint8_t* buffer, int32_t capacity, int32_t* length) {
    if (buffer && *length == capacity) *length = 0;
}

// True when the n octets at a and the m octets at b share no octet.
bool apart(const void* a, size_t n, const void* b, size_t m) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? y - x >= n : x - y >= m;
}

// Item 58's answer, the joined DNS names, is copied whole or not at all and
// may fill many KB of the buffer. Clearing the buffer beyond the copy once
// the answer is known leaves the same octets as clearing it all first, as
// long as the buffer holds neither the certificate nor the length, which
// the first clearing would change before they are read or written. The
// integer may lie in it: the answer sets it to 0 before the names are
// copied, which is what the first clearing leaves there too.
bool clearsAfterAnswer(uint32_t selector, const uint8_t* buffer, int32_t capacity,
                       const uint8_t* cert, int32_t certLength, const int32_t* length) {
    const size_t n = static_cast<size_t>(capacity);
    return (selector & SELECTOR_ITEM_MASK) == ITEM_SAN_DNS_NAMES && certLength >= 1 &&
           apart(buffer, n, cert, static_cast<size_t>(certLength)) &&
           apart(buffer, n, length, sizeof *length);
}

}  // namespace
}  // namespace certpick

extern "C" int32_t CERTPICK_CALL GetCertInfo(int32_t certLength, const uint8_t* cert,
                                             uint32_t selector, int32_t* outInteger,
                                             int32_t* inOutLength, uint8_t* outBuffer) {
    using namespace certpick;
    // A certificate of no octets is never read; it is refused below, after
    // the buffer has been cleared, as every certLength below 1 is.
    if (anyNull(outInteger, inOutLength) || (certLength >= 1 && anyNull(cert)))
        return CERTPICK_ERR_ARGUMENT;
    int32_t capacity = 0;
    bool clearLater = false;
    if (outBuffer) {
        capacity = *inOutLength;
        if (capacity < 1) return CERTPICK_ERR_ARGUMENT;
        clearLater = clearsAfterAnswer(selector, outBuffer, capacity, cert, certLength, inOutLength);
        if (!clearLater) std::memset(outBuffer, 0, static_cast<size_t>(capacity));
    }
    if (certLength < 1) return CERTPICK_ERR_ARGUMENT;

    const ItemRequest request{selector, outBuffer, capacity, inOutLength, outInteger};
    const int32_t r = queryCertificate(cursorOver(cert, certLength), &request, 1);
    if (clearLater) {
        // An answer that was copied left its length below the capacity;
        // every other outcome wrote nothing to the buffer.
        const int32_t n = *inOutLength;
        const int32_t kept = r == 0 && n >= 0 && n < capacity ? n : 0;
        std::memset(outBuffer + kept, 0, static_cast<size_t>(capacity - kept));
    }
    if (r != 0) return r;
    applyFinalLengthRule(outBuffer, capacity, inOutLength);
    return 0;
}

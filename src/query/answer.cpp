// The answers of the certificate query. The CertBody's fields are views of
// the certificate's octets: the serial number and the dates are copied to
// the work area before they are answered, and octets are copied as memmove
// copies them, so an answer is what a copy taken during the walk would give
// even where the caller's buffer lies over the certificate.
//
// No item is ever written beyond the caller's capacity: a computed item that
// does not fit reports 2, as the table items do. Items that end with a zero
// octet (the serial number, the algorithm name, the dates) need room for it;
// the other computed items copy their octets alone.
#include "query/answer.h"

#include <cstring>

#include "cert/algorithm.h"
#include "cert/time.h"
#include "certpick.h"
#include "text/text.h"

namespace certpick {
namespace {

// The n octets as an unsigned big-endian number modulo 2^32: the last four
// alone, since the others are shifted out.
int32_t bigEndianToInt(const uint8_t* octets, int32_t n) {
    uint32_t value = 0;
    for (int32_t i = n > 4 ? n - 4 : 0; i < n; ++i) value = (value << 8) | octets[i];
    return static_cast<int32_t>(value);
}

// Length of a text up to its first zero octet, at most `capacity`.
int32_t fieldTextLength(const uint8_t* field, int32_t capacity) {
    const void* zero = std::memchr(field, 0, static_cast<size_t>(capacity));
    return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - field) : capacity;
}

// Copies n octets and reports n; 2 when they do not fit, 5 without a buffer.
int32_t putOctets(const Answer& a, const uint8_t* octets, int32_t n) {
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (n > a.capacity) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    if (n > 0) std::memmove(a.buffer, octets, static_cast<size_t>(n));
    *a.length = n;
    return 0;
}

// Copies n octets and a zero octet and reports n; 2 when they do not fit.
int32_t putText(const Answer& a, const uint8_t* octets, int32_t n) {
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (n >= a.capacity) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    int32_t r = putOctets(a, octets, n);
    a.buffer[n] = 0;
    return r;
}

// The two hexadecimal digits of every octet, in upper and lower case.
struct HexPairs {
    uint8_t upper[512];
    uint8_t lower[512];
};
constexpr HexPairs makeHexPairs() {
    HexPairs pairs{};
    const char upper[] = "0123456789ABCDEF";
    const char lower[] = "0123456789abcdef";
    for (int32_t octet = 0; octet < 256; ++octet) {
        pairs.upper[2 * octet] = static_cast<uint8_t>(upper[octet >> 4]);
        pairs.upper[2 * octet + 1] = static_cast<uint8_t>(upper[octet & 0x0F]);
        pairs.lower[2 * octet] = static_cast<uint8_t>(lower[octet >> 4]);
        pairs.lower[2 * octet + 1] = static_cast<uint8_t>(lower[octet & 0x0F]);
    }
    return pairs;
}
constexpr HexPairs HEX_PAIRS = makeHexPairs();

// Item 1: the serial number raw (form 1) or as hexadecimal text, followed
// by a zero octet; the integer is its value modulo 2^32. The digits are
// written through locals: the caller's octets may alias anything, so the
// answer's fields would be read again after every digit.
int32_t answerSerial(const CertBody& body, uint32_t form, const Answer& a, uint8_t* work) {
    const int32_t n = body.serialNumberLength;
    if (n < 0 || n > QUERY_WORK_AREA) return CERTPICK_ERR_TOO_LONG;
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (n > 0) std::memcpy(work, body.serialNumber, static_cast<size_t>(n));
    if (form == SERIAL_FORM_RAW) {
        const int32_t r = putText(a, work, n);
        if (r != 0) return r;
        *a.length = fieldTextLength(a.buffer, n);
    } else {
        const uint8_t* const pairs = form == SERIAL_FORM_HEX_UPPER ? HEX_PAIRS.upper : HEX_PAIRS.lower;
        if (2 * n >= a.capacity) return CERTPICK_ERR_BUFFER_TOO_SMALL;
        uint8_t* const out = a.buffer;
        const uint8_t* const octets = work;
        for (int32_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, pairs + 2 * octets[i], 2);
        out[2 * n] = 0;
        *a.length = 2 * n;
    }
    *a.integer = bigEndianToInt(work, n);
    return 0;
}

// Items 2 and 3: the algorithm name with its zero octet, an empty text for
// an unrecognised algorithm; item 2 also reports a recognised index.
int32_t answerAlgorithm(const CertBody& body, bool withIndex, const Answer& a) {
    const int32_t index = body.signatureAlgorithmIndex;
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    const char* name = algorithmName(index);
    if (!name) {
        a.buffer[0] = 0;
        *a.length = 0;
        return 0;
    }
    const int32_t r = putText(a, reinterpret_cast<const uint8_t*>(name),
                              static_cast<int32_t>(std::strlen(name)));
    if (r == 0 && withIndex) *a.integer = index;
    return r;
}

// Items 21 and 22: the stored time up to its first zero octet; a 12-digit
// UTCTime gets its century in front, any other text is copied unchanged.
// The time is copied to the work area octet by octet up to that zero: it is
// a few octets, for which a call to memcpy and one to memchr cost more.
int32_t answerDate(const uint8_t* time, int32_t timeLength, const Answer& a, uint8_t* work) {
    if (timeLength < 0 || timeLength > QUERY_WORK_AREA) return CERTPICK_ERR_MALFORMED;
    int32_t n = 0;
    while (n < timeLength && time[n] != 0) {
        work[n] = time[n];
        ++n;
    }
    const uint8_t* stored = work;
    if (n != UTC_TIME_DIGITS) return putText(a, stored, n);
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (2 + n >= a.capacity) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    uint8_t* const out = a.buffer;
    std::memcpy(out, utcTimeCentury(stored), 2);
    std::memcpy(out + 2, stored, UTC_TIME_DIGITS);
    out[2 + UTC_TIME_DIGITS] = 0;
    *a.length = 2 + UTC_TIME_DIGITS;
    return 0;
}

// Items 75 and 76: a key identifier of 1 to 20 octets; any other recorded
// length writes nothing and leaves the length to the final rule.
int32_t answerKeyId(const uint8_t* id, int32_t n, const Answer& a) {
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (n < 1 || n > QUERY_KEY_ID_MAX) return 0;
    return putOctets(a, id, n);
}

// Item 116: the otherName value, or length 0 when there is none.
int32_t answerOtherName(const ExtensionSummary& summary, const Answer& a) {
    const int32_t n = summary.otherNameValueLength;
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (n <= 0 || n > static_cast<int32_t>(sizeof(summary.otherNameValue))) {
        *a.length = 0;
        return 0;
    }
    return putOctets(a, summary.otherNameValue, n);
}

// An item with an integer only.
int32_t answerInteger(int32_t value, const Answer& a) {
    *a.integer = value;
    *a.length = 0;
    return 0;
}

// Every other item: the table entry's value, converted by its tag and the
// UTF-8 switch, then a zero octet when it lies inside the capacity. Numbers
// outside the table read as absent.
int32_t answerTableItem(const Decoded& d, int32_t item, bool utf8, const Answer& a,
                        uint8_t* work) {
    *a.integer = 0;
    const ItemEntry* entry;
    const uint8_t* v;
    if (!readItem(d.table, d.pool, d.poolPosition, item, &entry, &v)) return 0;
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    return putConvertedValue(TextTarget{a.buffer, a.capacity, a.length, true}, entry->tag, utf8, v,
                             entry->length, work, QUERY_WORK_AREA);
}

}  // namespace

int32_t answerItem(const Decoded& d, uint32_t selector, const Answer& a, uint8_t* work) {
    const int32_t item = static_cast<int32_t>(selector & SELECTOR_ITEM_MASK);
    const CertBody& body = *d.body;
    const ExtensionSummary& summary = *d.summary;
    if (!isComputedItem(item)) return answerTableItem(d, item, (selector & SELECTOR_UTF8) != 0, a, work);
    int32_t integer;
    if (integerOnlyItem(d, item, &integer)) return answerInteger(integer, a);
    switch (item) {
        case ITEM_SERIAL_NUMBER:
            return answerSerial(body, selector >> SELECTOR_SERIAL_FORM_SHIFT, a, work);
        case ITEM_SIGNATURE_ALGORITHM: return answerAlgorithm(body, true, a);
        case ITEM_SIGNATURE_ALGORITHM_NAME: return answerAlgorithm(body, false, a);
        case ITEM_NOT_BEFORE: return answerDate(body.notBefore, body.notBeforeLength, a, work);
        case ITEM_NOT_AFTER: return answerDate(body.notAfter, body.notAfterLength, a, work);
        case ITEM_PUBLIC_KEY:
        case ITEM_USER_PUBLIC_KEY: {
            const int32_t r = putOctets(a, body.publicKey, body.publicKeyLength);
            if (r == 0) *a.integer = body.publicKeyLength;
            return r;
        }
        case ITEM_ISSUER_UNIQUE_ID:
            return putOctets(a, body.issuerUniqueId, body.issuerUniqueIdLength);
        case ITEM_SUBJECT_UNIQUE_ID:
            return putOctets(a, body.subjectUniqueId, body.subjectUniqueIdLength);
        case ITEM_AUTHORITY_KEY_ID:
            return answerKeyId(summary.authorityKeyId, summary.authorityKeyIdLength, a);
        case ITEM_SUBJECT_KEY_ID:
            return answerKeyId(summary.subjectKeyId, summary.subjectKeyIdLength, a);
        case ITEM_OTHER_NAME_VALUE: return answerOtherName(summary, a);
        default: return answerTableItem(d, item, (selector & SELECTOR_UTF8) != 0, a, work);  // not reached
    }
}

}  // namespace certpick

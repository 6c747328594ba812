// The certificate query: the items of a DER certificate, one per
// GetCertInfo call.
//
// Every query decodes the whole certificate afresh into its own working
// records (CertBody, ExtensionSummary, the item table and the work area in
// the frame, and the pool of certLength octets there too unless it is
// larger than the frame's room), answers the items asked for and releases
// everything. It checks the whole certificate on every call, but records
// only what the items asked for can depend on (scopeOf). The CertBody's
// fields are views of the certificate's octets: the serial number and the
// dates are copied to the work area before they are answered, and octets
// are copied as memmove copies them, so an answer is what a copy taken
// during the walk would give even where the caller's buffer lies over the
// certificate.
//
// The caller's buffer is cleared before the certificate is read, except
// for item 58 in a buffer that lies apart from the certificate and the
// length: that one is cleared after its answer, beyond the copied names.
//
// No item is ever written beyond the caller's capacity: a computed item that
// does not fit reports 2, as the table items do. Items that end with a zero
// octet (the serial number, the algorithm name, the dates) need room for it;
// the other computed items copy their octets alone.
#include "query/query.h"

#include <cstdint>
#include <cstring>

#include "cert/body.h"
#include "cert/name.h"
#include "cert/time.h"
#include "certpick.h"
#include "ext/extensions.h"
#include "model/items.h"
#include "support/arguments.h"
#include "support/memory.h"
#include "support/stage.h"
#include "text/text.h"

namespace certpick {
namespace {

constexpr int32_t QUERY_WORK_AREA = 1024;
// The pool room in the call's frame.
constexpr int32_t QUERY_FRAME_POOL = 4096;
static_assert(QUERY_FRAME_POOL > NAME_VALUE_MAX_OCTETS, "one name value fits the frame's pool");
constexpr int32_t QUERY_KEY_ID_MAX = 20;
// Where an item goes: the caller's buffer (null when only an integer was
// asked for) with the capacity it passed, the length and the integer.
struct Answer {
    uint8_t* buffer;
    int32_t capacity;
    int32_t* length;
    int32_t* integer;
};

// The two working records of a call, in its frame.
struct WorkingRecords {
    CertBody body;
    ExtensionSummary summary;
};

// Everything one call decoded.
struct Decoded {
    const CertBody* body;
    const ExtensionSummary* summary;
    const ItemTable* table;
    const StringPool* pool;
    int32_t poolPosition;
};

// The n octets as an unsigned big-endian number modulo 2^32.
int32_t bigEndianToInt(const uint8_t* octets, int32_t n) {
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) value = (value << 8) | octets[i];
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

// Item 1: the serial number raw (form 1) or as hexadecimal text, followed
// by a zero octet; the integer is its value modulo 2^32.
int32_t answerSerial(const CertBody& body, uint32_t form, const Answer& a, uint8_t* work) {
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    const int32_t n = body.serialNumberLength;
    if (n < 0 || n > QUERY_WORK_AREA) return CERTPICK_ERR_TOO_LONG;
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (n > 0) std::memcpy(work, body.serialNumber, static_cast<size_t>(n));
    if (form == SERIAL_FORM_RAW) {
        const int32_t r = putText(a, work, n);
        if (r != 0) return r;
        *a.length = fieldTextLength(a.buffer, n);
    } else {
        const char* digits = form == SERIAL_FORM_HEX_UPPER ? upper : lower;
        if (2 * n >= a.capacity) return CERTPICK_ERR_BUFFER_TOO_SMALL;
        for (int32_t i = 0; i < n; ++i) {
            a.buffer[2 * i] = static_cast<uint8_t>(digits[work[i] >> 4]);
            a.buffer[2 * i + 1] = static_cast<uint8_t>(digits[work[i] & 0x0F]);
        }
        a.buffer[2 * n] = 0;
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
int32_t answerDate(const uint8_t* time, int32_t timeLength, const Answer& a, uint8_t* work) {
    if (timeLength < 0 || timeLength > QUERY_WORK_AREA) return CERTPICK_ERR_MALFORMED;
    if (timeLength > 0) std::memcpy(work, time, static_cast<size_t>(timeLength));
    const uint8_t* stored = work;
    const int32_t n = fieldTextLength(stored, timeLength);
    if (n != UTC_TIME_DIGITS) return putText(a, stored, n);
    if (!a.buffer) return CERTPICK_ERR_ARGUMENT;
    if (2 + n >= a.capacity) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    std::memcpy(a.buffer, utcTimeCentury(stored), 2);
    std::memcpy(a.buffer + 2, stored, static_cast<size_t>(n));
    a.buffer[2 + n] = 0;
    *a.length = 2 + n;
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

int32_t answerItem(const Decoded& d, uint32_t selector, const Answer& a, uint8_t* work) {
    const int32_t item = static_cast<int32_t>(selector & SELECTOR_ITEM_MASK);
    const CertBody& body = *d.body;
    const ExtensionSummary& summary = *d.summary;
    switch (item) {
        case ITEM_VERSION: return answerInteger(body.version + 1, a);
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
        case ITEM_KEY_USAGE: return answerInteger(summary.keyUsage, a);
        case ITEM_VENDOR_NUMBER: return answerInteger(summary.vendorNumber, a);
        case ITEM_AUTHORITY_KEY_ID:
            return answerKeyId(summary.authorityKeyId, summary.authorityKeyIdLength, a);
        case ITEM_SUBJECT_KEY_ID:
            return answerKeyId(summary.subjectKeyId, summary.subjectKeyIdLength, a);
        case ITEM_BASIC_CONSTRAINTS_CA: return answerInteger(summary.basicConstraintsCA, a);
        case ITEM_NETSCAPE_CERT_TYPE: return answerInteger(summary.netscapeCertType, a);
        case ITEM_OTHER_NAME_VALUE: return answerOtherName(summary, a);
        default: return answerTableItem(d, item, (selector & SELECTOR_UTF8) != 0, a, work);
    }
}

// What one call decodes: the scope of the extensions and the one item of
// the names it reads (NAME_RECORD_NONE, or NAME_RECORD_EVERY for all).
struct QueryScope {
    ExtensionScope extensions;
    int32_t nameItem;
};

// What an item can depend on. The certificate's scalar fields and octet
// strings need nothing of the names and of the extensions but their
// checks; the summary's key usage, basic constraints, key identifiers and
// Netscape type need only the summary. Every issuer and subject attribute
// below the organizational unit list (and the four above it) needs only
// its own name item: no extension writes them, and the names are decoded
// before the extensions, so pool room that those extensions would take
// cannot change them. The subject's emailAddress (33) is excepted, as the
// rfc822Name stands in for it, and so are the organizational units (7 and
// 25), which are joined or numbered from the name's other units.
QueryScope scopeOf(uint32_t selector) {
    const int32_t item = static_cast<int32_t>(selector & SELECTOR_ITEM_MASK);
    switch (item) {
        case ITEM_VERSION:
        case ITEM_SERIAL_NUMBER:
        case ITEM_SIGNATURE_ALGORITHM:
        case ITEM_SIGNATURE_ALGORITHM_NAME:
        case ITEM_NOT_BEFORE:
        case ITEM_NOT_AFTER:
        case ITEM_PUBLIC_KEY:
        case ITEM_USER_PUBLIC_KEY:
        case ITEM_ISSUER_UNIQUE_ID:
        case ITEM_SUBJECT_UNIQUE_ID: return {EXT_SCOPE_CHECK, NAME_RECORD_NONE};
        case ITEM_KEY_USAGE:
        case ITEM_AUTHORITY_KEY_ID:
        case ITEM_SUBJECT_KEY_ID:
        case ITEM_BASIC_CONSTRAINTS_CA:
        case ITEM_NETSCAPE_CERT_TYPE: return {EXT_SCOPE_SUMMARY, NAME_RECORD_NONE};
        case ITEM_SUBJECT_EMAIL: return {EXT_SCOPE_ALL, NAME_RECORD_EVERY};
        case ITEM_ISSUER_ORG_UNITS:
        case ITEM_SUBJECT_ORG_UNIT: return {EXT_SCOPE_CHECK, NAME_RECORD_EVERY};
        case ITEM_SUBJECT_SERIAL_NUMBER:
        case ITEM_SUBJECT_DESCRIPTION:
        case ITEM_SUBJECT_GENERATION_QUALIFIER:
        case ITEM_ISSUER_GENERATION_QUALIFIER: return {EXT_SCOPE_CHECK, item};
        default:
            if (item <= ITEM_SUBJECT_UNIQUE_ID) return {EXT_SCOPE_CHECK, item};
            return {EXT_SCOPE_ALL, NAME_RECORD_EVERY};
    }
}

// The widest of two extension scopes.
ExtensionScope widerScope(ExtensionScope a, ExtensionScope b) {
    if (a == EXT_SCOPE_ALL || b == EXT_SCOPE_ALL) return EXT_SCOPE_ALL;
    if (a == EXT_SCOPE_SUMMARY || b == EXT_SCOPE_SUMMARY) return EXT_SCOPE_SUMMARY;
    return EXT_SCOPE_CHECK;
}

// The scope that serves every request: the widest extension scope, and one
// name item only when no request reads another.
QueryScope scopeOf(const ItemRequest* requests, int32_t count) {
    QueryScope scope{EXT_SCOPE_CHECK, NAME_RECORD_NONE};
    for (int32_t i = 0; i < count; ++i) {
        const QueryScope one = scopeOf(requests[i].selector);
        scope.extensions = widerScope(scope.extensions, one.extensions);
        if (one.nameItem == NAME_RECORD_NONE || one.nameItem == scope.nameItem) continue;
        scope.nameItem = scope.nameItem == NAME_RECORD_NONE ? one.nameItem : NAME_RECORD_EVERY;
    }
    return scope;
}

// A call that records one name value at most, and nothing of the
// extensions, needs no more pool than that value.
bool needsOneValue(const QueryScope& scope) {
    return scope.extensions != EXT_SCOPE_ALL && scope.nameItem != NAME_RECORD_EVERY;
}

void mirrorEmail(ItemTable* table) {
    const bool subject = presentItem(table, ITEM_SUBJECT_EMAIL) != nullptr;
    const bool alternative = presentItem(table, ITEM_SAN_EMAIL) != nullptr;
    if (!subject && alternative) copyItem(table, ITEM_SAN_EMAIL, ITEM_SUBJECT_EMAIL);
    if (subject && !alternative) copyItem(table, ITEM_SUBJECT_EMAIL, ITEM_SAN_EMAIL);
}

// The final length rule: with a buffer given, a length still equal to the
// capacity passed in is reported as 0. An item that wrote nothing leaves the
// capacity there; an item that filled the buffer exactly reads the same.
void applyFinalLengthRule(const uint8_t* buffer, int32_t capacity, int32_t* length) {
    if (buffer && *length == capacity) *length = 0;
}

// Decodes the certificate into the call's records with the pool given and
// answers every request.
int32_t decodeAndAnswer(DerCursor cert, const ItemRequest* requests, int32_t count,
                        const QueryScope& scope, StringPool pool) {
    WorkingRecords records;
    CertBody* body = &records.body;
    ExtensionSummary* summary = &records.summary;
    initCertBody(body);
    initExtensionSummary(summary);
    ItemTable table;
    resetItemTable(&table);
    int32_t poolPosition = 0;
    int32_t r = walkCertBody(cert, &table, &pool, &poolPosition, body, summary, scope.extensions,
                             scope.nameItem);
    if (r != 0) return r;
    mirrorEmail(&table);

    uint8_t work[QUERY_WORK_AREA];
    const Decoded decoded{body, summary, &table, &pool, poolPosition};
    for (int32_t i = 0; i < count; ++i) {
        const ItemRequest& q = requests[i];
        r = answerItem(decoded, q.selector, Answer{q.buffer, q.capacity, q.length, q.integer}, work);
        if (r != 0) return r;
    }
    return 0;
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

int32_t queryCertificate(DerCursor cert, const ItemRequest* requests, int32_t count) {
    if (cert.left < 1 || !cert.at) return CERTPICK_ERR_ARGUMENT;
    const int32_t certLength = cert.left;
    const QueryScope scope = scopeOf(requests, count);
    // The pool holds certLength octets, in the frame when they fit it. A
    // call that records one name value at most takes no more than the
    // frame's room, which that value fits.
    if (certLength <= QUERY_FRAME_POOL || needsOneValue(scope)) {
        uint8_t framePool[QUERY_FRAME_POOL];
        const int32_t capacity = certLength < QUERY_FRAME_POOL ? certLength : QUERY_FRAME_POOL;
        return decodeAndAnswer(cert, requests, count, scope, StringPool{framePool, capacity});
    }
    ScratchBuffer poolBlock(static_cast<size_t>(certLength));
    if (!poolBlock.ok()) return CERTPICK_ERR_NO_MEMORY;
    return decodeAndAnswer(cert, requests, count, scope, StringPool{poolBlock.data(), certLength});
}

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

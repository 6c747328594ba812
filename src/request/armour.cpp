// The text side of request decoding: finding the armour, gathering the
// Base64 lines, and turning the entry list into the fixed RequestRecord.
#include <cstring>

#include "der/base64.h"
#include "der/der.h"
#include "request/request.h"
#include "support/arguments.h"
#include "support/memory.h"

namespace certpick {

namespace {

constexpr char HEADER_NEW[] = "-----BEGIN NEW CERTIFICATE REQUEST-----";
constexpr char HEADER_PLAIN[] = "-----BEGIN CERTIFICATE REQUEST-----";

// A header or body line ends with a line feed within this many characters.
constexpr int32_t REQUEST_LINE_MAX = 88;

// Entries RC_decodep10pemtxt makes room for and walks at most.
constexpr int32_t REQUEST_RECORD_LIST_SLOTS = 256;

// The text as the NUL-terminated string it is, but never longer than the
// textLength characters the caller vouches for.
DerCursor textView(const char* text, int32_t textLength) {
    if (textLength <= 0) return cursorOver(nullptr, 0);
    const void* nul = std::memchr(text, 0, static_cast<size_t>(textLength));
    const int32_t length =
        nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : textLength;
    return cursorOver(reinterpret_cast<const uint8_t*>(text), length);
}

// Offset of the first occurrence of the n characters of literal, or -1.
// Only the places that hold the literal's first character are compared.
int32_t findLiteral(DerCursor text, const char* literal, int32_t n) {
    if (n <= 0) return 0;
    const uint8_t* start = text.at;
    while (text.left >= n) {
        const void* hit = std::memchr(text.at, literal[0], static_cast<size_t>(text.left - n + 1));
        if (!hit) return -1;
        skipOctets(text, static_cast<int32_t>(static_cast<const uint8_t*>(hit) - text.at));
        if (std::memcmp(text.at, literal, static_cast<size_t>(n)) == 0) {
            return static_cast<int32_t>(text.at - start);
        }
        skipOctets(text, 1);
    }
    return -1;
}

// Appends the octets of line other than carriage returns at out; returns
// their number.
int32_t gatherLine(DerCursor line, uint8_t* out) {
    int32_t gathered = 0;
    while (!atEnd(line)) {
        const void* cr = std::memchr(line.at, '\r', static_cast<size_t>(line.left));
        const int32_t run = cr ? static_cast<int32_t>(static_cast<const uint8_t*>(cr) - line.at) : line.left;
        std::memcpy(out + gathered, line.at, static_cast<size_t>(run));
        gathered += run;
        skipOctets(line, cr ? run + 1 : run);
    }
    return gathered;
}

int32_t literalLength(const char* literal) { return static_cast<int32_t>(std::strlen(literal)); }

// The record field that carries a text item, and its size; null for items
// that are not text fields.
uint8_t* textField(RequestRecord* record, int32_t item, int32_t* size) {
    *size = REQUEST_TEXT_FIELD_SIZE;
    switch (item) {
        case ITEM_SUBJECT_COUNTRY: return record->country;
        case ITEM_SUBJECT_ORGANIZATION: return record->organization;
        case ITEM_SUBJECT_ORG_UNIT: return record->organizationalUnit;
        case ITEM_SUBJECT_STATE: return record->stateOrProvince;
        case ITEM_SUBJECT_COMMON_NAME: return record->commonName;
        case ITEM_SUBJECT_LOCALITY: return record->locality;
        case ITEM_SUBJECT_EMAIL: return record->emailAddress;
        case ITEM_SAN_IP_ADDRESS: return record->ipAddress;
        case ITEM_SAN_URI: return record->uri;
        case ITEM_SAN_DNS_NAMES: *size = REQUEST_DNS_NAMES_SIZE; return record->dnsNames;
        default: break;
    }
    const int32_t slot = item - ITEM_SUBJECT_ORG_UNIT_LIST;
    if (slot >= 0 && slot < REQUEST_ORG_UNIT_SLOTS) return record->organizationalUnits[slot];
    return nullptr;
}

// Copies the listed values into their record fields. A text longer than its
// field is cut so that its NUL stays inside; a public key longer than its
// field fails the call with 2, since a cut key would be a different key.
int32_t fillRecord(const RequestEntry* list, const uint8_t* pool, int32_t capacity,
                   RequestRecord* record) {
    for (int32_t i = 0; i < REQUEST_RECORD_LIST_SLOTS && list[i].item != 0; ++i) {
        const RequestEntry& entry = list[i];
        if (entry.offset < 0 || entry.length < 0 || entry.offset > capacity ||
            entry.length > capacity - entry.offset)
            continue;
        const uint8_t* value = pool + entry.offset;
        int32_t size;
        uint8_t* field = textField(record, entry.item, &size);
        if (field) {
            const int32_t n = entry.length < size ? entry.length : size - 1;
            std::memcpy(field, value, static_cast<size_t>(n));
            field[n] = 0;
        } else if (entry.item == ITEM_PUBLIC_KEY) {
            if (entry.length > REQUEST_PUBLIC_KEY_SIZE) return CERTPICK_ERR_BUFFER_TOO_SMALL;
            std::memcpy(record->publicKey, value, static_cast<size_t>(entry.length));
            record->publicKeyLength = entry.length;
        } else if (entry.item == ITEM_OTHER_NAME_VALUE) {
            const int32_t n = entry.length < REQUEST_TEXT_FIELD_SIZE ? entry.length
                                                                     : REQUEST_TEXT_FIELD_SIZE;
            std::memcpy(record->otherNameValue, value, static_cast<size_t>(n));
            record->otherNameValueLength = n;
        }
    }
    return CERTPICK_OK;
}

}  // namespace

int32_t lineLength(const char* p, int32_t left) {
    const int32_t n = left < REQUEST_LINE_MAX ? left : REQUEST_LINE_MAX;
    if (n <= 0) return 0;
    const void* feed = std::memchr(p, '\n', static_cast<size_t>(n));
    return feed ? static_cast<int32_t>(static_cast<const char*>(feed) - p) + 1 : 0;
}

// Request text: anything, then the header line, then Base64 body lines
// (LF or CR LF), closed by the first line that begins with "-" or by the end
// of the text. The header with NEW is looked for first, wherever it stands.
int32_t decodeRequestPem(const char* text, int32_t textLength, RequestEntry* list, uint8_t* pool,
                         const int32_t* poolCapacity) {
    DerCursor at = textView(text, textLength);
    int32_t header = findLiteral(at, HEADER_NEW, literalLength(HEADER_NEW));
    if (header < 0) header = findLiteral(at, HEADER_PLAIN, literalLength(HEADER_PLAIN));
    if (header < 0) return CERTPICK_ERR_ARGUMENT;

    // Sized by the text as read (up to its NUL), which holds everything
    // gathered and decoded, not by what textLength allows.
    const int32_t textRead = at.left;
    const size_t workSize = static_cast<size_t>(textRead);
    ScratchBuffer base64(workSize);
    ScratchBuffer der(workSize);
    if (!base64.ok() || !der.ok()) return CERTPICK_ERR_NO_MEMORY;

    // A header line without a line feed in reach is not stepped over; the
    // body then ends at once, on the header's own "-".
    skipOctets(at, header);
    skipOctets(at, lineLength(reinterpret_cast<const char*>(at.at), at.left));
    int32_t gathered = 0;
    while (!atEnd(at) && !peekIs(at, '-')) {
        const int32_t n = lineLength(reinterpret_cast<const char*>(at.at), at.left);
        DerCursor line;
        if (n == 0 || !takeOctets(at, n - 1, &line) || !skipOctets(at, 1))
            return CERTPICK_ERR_REQUEST_MALFORMED;  // no line feed within a line's reach
        gathered += gatherLine(line, base64.data() + gathered);
    }

    int32_t derLength = textRead;
    const int32_t r = decodeBase64(reinterpret_cast<const char*>(base64.data()), gathered, der.data(),
                                   &derLength);
    if (r != CERTPICK_OK) return r;
    return decodeRequestBody(der.data(), derLength, list, pool, poolCapacity);
}

}  // namespace certpick

using namespace certpick;

extern "C" int32_t CERTPICK_CALL RC_decodep10pemtxt(const char* text, int32_t textLength,
                                                    RequestRecord* record) {
    // A text of no characters is never read.
    if (anyNull(record) || (textLength > 0 && anyNull(text))) return CERTPICK_ERR_ARGUMENT;
    std::memset(record, 0, sizeof(*record));
    // The pool is as large as the text as read: no value decoded from it is
    // larger.
    int32_t capacity = textView(text, textLength).left;
    ScratchBuffer pool(static_cast<size_t>(capacity));
    if (!pool.ok()) return CERTPICK_ERR_NO_MEMORY;
    RequestEntry list[REQUEST_RECORD_LIST_SLOTS];
    std::memset(list, 0, sizeof(list));
    int32_t r = decodeRequestPem(text, textLength, list, pool.data(), &capacity);
    if (r == CERTPICK_OK) r = fillRecord(list, pool.data(), capacity, record);
    if (r != CERTPICK_OK) std::memset(record, 0, sizeof(*record));
    return r;
}

extern "C" int32_t CERTPICK_CALL RC_decodep10pemtxtA(const char* text, int32_t textLength,
                                                     RequestEntry* list, uint8_t* pool,
                                                     const int32_t* poolCapacity) {
    // A text of no characters is never read, a pool of no octets never
    // written.
    if (anyNull(list, poolCapacity) || (textLength > 0 && anyNull(text)) ||
        (*poolCapacity > 0 && anyNull(pool)))
        return CERTPICK_ERR_ARGUMENT;
    return decodeRequestPem(text, textLength, list, pool, poolCapacity);
}

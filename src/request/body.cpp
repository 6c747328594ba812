// The PKCS#10 walk: the outer structure, the CertificationRequestInfo and its
// attributes, read where they lie in the request as the certificate path
// reads a certificate, and the copy of the chosen items into the caller's
// entry list and request pool.
//
// Two pools are in play. The StringPool is private to one call: the name and
// extension decoders append values to it and the ItemTable points into it.
// The request pool is the caller's: RequestEntry offsets point into it.
#include "request/request.h"

#include <cstring>

#include "cert/name.h"
#include "der/der.h"
#include "der/tags.h"
#include "support/memory.h"
#include "support/stage.h"
#include "text/text.h"

namespace certpick {

namespace {

// The two identifiers under which a request carries its extensions:
// 1.2.840.113549.1.9.14 (PKCS #9 extensionRequest) and 1.3.6.1.4.1.311.2.1.14.
constexpr uint8_t OID_EXTENSION_REQUEST[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x0E};
constexpr uint8_t OID_EXTENSION_REQUEST_MS[] = {0x2B, 0x06, 0x01, 0x04, 0x01,
                                                0x82, 0x37, 0x02, 0x01, 0x0E};

// An attribute type longer than this does not fit the identifier buffer.
constexpr int32_t REQUEST_OID_MAX = 20;

// Once no more than this many octets remain, the attribute walk stops.
constexpr int32_t REQUEST_ATTRIBUTE_TAIL = 5;

// The signature part is examined only when more than this many octets
// follow the CertificationRequestInfo.
constexpr int32_t REQUEST_SIGNATURE_TAIL = 10;

// attributes [0] IMPLICIT Attributes
constexpr uint8_t REQUEST_ATTRIBUTES_TAG = contextConstructedTag(0);

// The items copied to the request after the public key and the other-name
// value, in this order.
constexpr int32_t REQUEST_ITEM_ORDER[] = {
    ITEM_SUBJECT_COMMON_NAME,
    ITEM_SUBJECT_COUNTRY,
    ITEM_SUBJECT_ORGANIZATION,
    ITEM_SUBJECT_ORG_UNIT,
    ITEM_SUBJECT_ORG_UNIT_LIST + 0,
    ITEM_SUBJECT_ORG_UNIT_LIST + 1,
    ITEM_SUBJECT_ORG_UNIT_LIST + 2,
    ITEM_SUBJECT_ORG_UNIT_LIST + 3,
    ITEM_SUBJECT_ORG_UNIT_LIST + 4,
    ITEM_SUBJECT_ORG_UNIT_LIST + 5,
    ITEM_SUBJECT_ORG_UNIT_LIST + 6,
    ITEM_SUBJECT_ORG_UNIT_LIST + 7,
    ITEM_SUBJECT_ORG_UNIT_LIST + 8,
    ITEM_SUBJECT_ORG_UNIT_LIST + 9,
    ITEM_SUBJECT_STATE,
    ITEM_SUBJECT_LOCALITY,
    ITEM_SUBJECT_EMAIL,
    ITEM_SAN_IP_ADDRESS,
    ITEM_SAN_URI,
    ITEM_SAN_DNS_NAMES,
};
constexpr int32_t REQUEST_ITEM_COUNT =
    static_cast<int32_t>(sizeof(REQUEST_ITEM_ORDER) / sizeof(REQUEST_ITEM_ORDER[0]));
static_assert(1 + 1 + REQUEST_ITEM_COUNT + 1 == REQUEST_LIST_MAX_ENTRIES,
              "public key, other-name value, the items and the terminator");

// The caller's side of one decodeRequestBody call: the entry list, the
// request pool and how far both are filled.
struct RequestOutput {
    RequestEntry* list;
    int32_t entries;
    uint8_t* pool;
    int32_t capacity;
    int32_t fill;
};

int32_t poolRoom(const RequestOutput& out) { return out.capacity - out.fill; }

void addEntry(RequestOutput& out, int32_t item, int32_t length) {
    out.list[out.entries] = RequestEntry{item, out.fill, length};
    out.entries += 1;
    out.fill += length;
}

// Copies n octets to the request pool as one entry; 2 when they do not fit.
int32_t putOctets(RequestOutput& out, int32_t item, const uint8_t* octets, int32_t n) {
    if (n > poolRoom(out)) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    if (n > 0) std::memcpy(out.pool + out.fill, octets, static_cast<size_t>(n));
    addEntry(out, item, n);
    return CERTPICK_OK;
}

// Puts one item's value into the request pool, converted by its tag into
// the local code page as the query converts it without the UTF-8 switch
// (putConvertedValue), with no zero after a value copied as it stands;
// `scratch` holds `scratchSize` octets for a BMPString's conversion.
int32_t putItemValue(RequestOutput& out, int32_t item, const ItemEntry& entry,
                     const uint8_t* value, uint8_t* scratch, int32_t scratchSize) {
    int32_t length = poolRoom(out);
    const TextTarget target{out.pool + out.fill, poolRoom(out), &length, false};
    const int32_t r = putConvertedValue(target, entry.tag, false, value, entry.length, scratch, scratchSize);
    if (r != CERTPICK_OK) return r;
    addEntry(out, item, length);
    return CERTPICK_OK;
}

// Puts the present items of REQUEST_ITEM_ORDER into the request pool and
// terminates the list; the terminator's offset is left as it is.
int32_t publishItems(const ItemTable& table, const StringPool& strings, int32_t poolPosition,
                     RequestOutput& out, uint8_t* scratch, int32_t scratchSize) {
    for (int32_t item : REQUEST_ITEM_ORDER) {
        const ItemEntry* entry;
        const uint8_t* value;
        if (!readItem(&table, &strings, poolPosition, item, &entry, &value)) continue;
        const int32_t r = putItemValue(out, item, *entry, value, scratch, scratchSize);
        if (r != CERTPICK_OK) return r;
    }
    out.list[out.entries].item = 0;
    out.list[out.entries].length = 0;
    return CERTPICK_OK;
}

// Decodes the first element of an extension request's value set (`set`, the
// set's content) as the Extensions content and hands it to decodeExtensions:
// where it lies, or, for a BMPString, as its text in the ANSI code page.
int32_t decodeExtensionRequest(DerCursor set, int32_t attributesLength, ItemTable* table,
                               StringPool* pool, int32_t* poolPosition, ExtensionSummary* summary) {
    uint8_t tag;
    int32_t length;
    DerCursor probe = set;
    if (!takeOctet(probe, &tag)) return CERTPICK_ERR_REQUEST_MALFORMED;
    DerCursor lengthAt = probe;
    if (!takeLength(lengthAt, &length)) return CERTPICK_ERR_REQUEST_MALFORMED;
    const int64_t limit = tag == TAG_BMP_STRING ? attributesLength : 2 * int64_t{attributesLength};
    if (length > limit) return CERTPICK_ERR_TOO_LONG;
    // A value that claims more than the set holds is decoded as far as it is
    // there; the extension decoder's own code tells a fault inside it.
    DerCursor value;
    bool cut = false;
    if (!takeHeldContent(probe, &value, &cut)) return CERTPICK_ERR_REQUEST_MALFORMED;
    int32_t r;
    if (tag == TAG_BMP_STRING) {
        // The text takes at most the value's octets; one that cannot be
        // converted is an empty one.
        ScratchBuffer text(static_cast<size_t>(value.left));
        if (!text.ok()) return CERTPICK_ERR_NO_MEMORY;
        int32_t textLength = 0;
        if (bmpToAnsi(value.at, value.left, text.data(), &textLength) != CERTPICK_OK) textLength = 0;
        r = decodeExtensions(cursorOver(text.data(), textLength), table, pool, poolPosition, summary);
    } else {
        r = decodeExtensions(value, table, pool, poolPosition, summary);
    }
    if (r != CERTPICK_OK) return inStage(CERTPICK_STAGE_EXTENSIONS, r);
    return cut ? CERTPICK_ERR_REQUEST_MALFORMED : CERTPICK_OK;
}

}  // namespace

// CertificationRequest ::= SEQUENCE {
//     certificationRequestInfo CertificationRequestInfo,
//     signatureAlgorithm       AlgorithmIdentifier,   -- OID, optional NULL
//     signature                BIT STRING }
// The signature part is looked at only when more than ten octets of the
// request's own size follow the info, and then only for its tags; it is
// never validated. That size decides what is looked at; every read stays
// inside the derLength octets at hand, so a request cut short behind its
// info still decodes.
int32_t splitRequest(const uint8_t* der, int32_t derLength, int32_t capacity, DerCursor* info) {
    DerCursor request = cursorOver(der, derLength);
    const int32_t total = peekElementSize(request);
    if (total < 0 || !skipHeaderOf(request, TAG_SEQUENCE)) return CERTPICK_ERR_REQUEST_MALFORMED;
    const int32_t infoSize = peekElementSize(request);
    if (infoSize < 0 || infoSize > capacity || !takeOctets(request, infoSize, info))
        return CERTPICK_ERR_REQUEST_MALFORMED;

    // Offsets from the request's first octet, compared with its size less
    // the tail that is never examined.
    const int64_t tailStart = int64_t{total} - REQUEST_SIGNATURE_TAIL;
    const int64_t after = int64_t{derLength} - request.left;
    if (after >= tailStart) return CERTPICK_OK;
    // SEQUENCE tag, one length octet, the OID's tag (not tested), then the
    // OID's one-octet length and content; an octet beyond the input reads -1.
    const int oidLength = peekOctet(request, 3);
    if (!peekIs(request, TAG_SEQUENCE) || oidLength < 0) return CERTPICK_ERR_REQUEST_MALFORMED;
    int32_t at = 4 + oidLength;
    if (peekOctet(request, at) == TAG_NULL && peekOctet(request, at + 1) == 0x00) at += 2;
    if (after + at >= tailStart) return CERTPICK_OK;
    return peekOctet(request, at) == TAG_BIT_STRING ? CERTPICK_OK : CERTPICK_ERR_REQUEST_MALFORMED;
}

// Attributes ::= SET OF Attribute              -- the [0] content
// Attribute  ::= SEQUENCE { type OBJECT IDENTIFIER, values SET OF ANY }
// Only the two extension-request types are decoded; their first value is the
// Extensions SEQUENCE (or a BMPString holding it). The declared length
// drives the walk, which stops without error once no more than five declared
// octets remain; reads stay inside the `readable` octets at attributes.
int32_t decodeRequestAttributesWithin(const uint8_t* attributes, int32_t readable, int32_t length,
                                      ItemTable* table, StringPool* pool, int32_t* poolPosition,
                                      ExtensionSummary* summary) {
    if (length <= 0) return CERTPICK_ERR_ARGUMENT;
    DerCursor walk = cursorOver(attributes, readable);
    while (int64_t{length} - (readable - walk.left) > REQUEST_ATTRIBUTE_TAIL) {
        DerCursor oid;
        DerCursor set;
        int32_t oidLength;
        int32_t setLength;
        if (!skipHeaderOf(walk, TAG_SEQUENCE) || !takeTag(walk, TAG_OID) ||
            !takeShortLength(walk, &oidLength))
            return CERTPICK_ERR_REQUEST_MALFORMED;
        if (oidLength > REQUEST_OID_MAX) return CERTPICK_ERR_TOO_LONG;
        if (!takeOctets(walk, oidLength, &oid)) return CERTPICK_ERR_REQUEST_MALFORMED;
        if (!skipCriticalFlag(walk)) return CERTPICK_ERR_REQUEST_MALFORMED;
        // The value set's tag octet is stepped over without being tested.
        if (!skipTag(walk) || !takeLength(walk, &setLength)) return CERTPICK_ERR_REQUEST_MALFORMED;
        if (setLength > length) return CERTPICK_ERR_TOO_LONG;
        // A set that claims more than the attributes hold is taken as far as
        // it is there: an extension request inside it is decoded that far.
        const int32_t setHeld = setLength < walk.left ? setLength : walk.left;
        if (!takeOctets(walk, setHeld, &set)) return CERTPICK_ERR_REQUEST_MALFORMED;

        if (isOctets(oid, OID_EXTENSION_REQUEST, sizeof(OID_EXTENSION_REQUEST)) ||
            isOctets(oid, OID_EXTENSION_REQUEST_MS, sizeof(OID_EXTENSION_REQUEST_MS))) {
            const int32_t r = decodeExtensionRequest(set, length, table, pool, poolPosition, summary);
            if (r != CERTPICK_OK) return r;
        }
        if (setHeld < setLength) return CERTPICK_ERR_REQUEST_MALFORMED;
    }
    return CERTPICK_OK;
}

namespace {

// What the name and extension decoders fill for one request: its own item
// table, pool and position, and extension summary.
struct RequestWalk {
    ItemTable* table;
    StringPool* strings;
    int32_t* position;
    ExtensionSummary* summary;
};

// version INTEGER, taken as exactly 02 01 xx.
int32_t readRequestVersion(DerCursor& body) {
    if (peekOctet(body, 0) != TAG_INTEGER || peekOctet(body, 1) != 0x01 || !skipOctets(body, 3))
        return CERTPICK_ERR_REQUEST_MALFORMED;
    return CERTPICK_OK;
}

// subject Name, handed to the name decoder in subject mode. A subject that
// claims more than the info holds is decoded as far as it is there, as the
// certificate path reads a name: a fault inside it is the name decoder's,
// and only a name that reads well up to the end leaves the request cut
// short (14).
int32_t readRequestSubject(DerCursor& body, const RequestWalk& walk) {
    DerCursor subject;
    bool cut = false;
    if (!takeTag(body, TAG_SEQUENCE) || !takeHeldContent(body, &subject, &cut))
        return CERTPICK_ERR_REQUEST_MALFORMED;
    const int32_t r =
        decodeName(subject, walk.table, walk.strings, walk.position, NAME_MODE_SUBJECT);
    if (r != CERTPICK_OK) return inStage(CERTPICK_STAGE_NAME, r);
    return cut ? CERTPICK_ERR_REQUEST_MALFORMED : CERTPICK_OK;
}

// subjectPKInfo SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING }:
// the algorithm is stepped over whole; the key's unused-bits octet is
// dropped when it is zero, with any zero octets after it, and the rest is
// the first entry of the list.
int32_t readRequestKey(DerCursor& body, RequestOutput& out) {
    DerCursor key;
    if (!skipHeaderOf(body, TAG_SEQUENCE) || !peekIs(body, TAG_SEQUENCE) || !skipElement(body) ||
        !takeTag(body, TAG_BIT_STRING) || !takeContent(body, &key))
        return CERTPICK_ERR_REQUEST_MALFORMED;
    skipZeroOctets(key);
    return putOctets(out, ITEM_PUBLIC_KEY, key.at, key.left);
}

// attributes [0] IMPLICIT Attributes OPTIONAL. Their own length is what they
// are walked by, even when it claims more than the info holds; a four-octet
// length of 2^31 or more reads as negative and, like 0, means no attributes.
int32_t readRequestAttributes(DerCursor& body, const RequestWalk& walk) {
    if (!takeTag(body, REQUEST_ATTRIBUTES_TAG)) return CERTPICK_OK;
    int32_t declared = 0;
    DerCursor probe = body;
    if (takeLength(probe, &declared)) body = probe;
    else if (!skipLengthOctets(body)) return CERTPICK_ERR_REQUEST_MALFORMED;
    if (declared <= 0) return CERTPICK_OK;
    return decodeRequestAttributesWithin(body.at, body.left, declared, walk.table, walk.strings,
                                         walk.position, walk.summary);
}

// The otherName value an extension request recorded, as the second entry.
int32_t publishOtherName(const ExtensionSummary& summary, RequestOutput& out) {
    if (summary.otherNameValueLength <= 0) return CERTPICK_OK;
    int32_t n = summary.otherNameValueLength;
    if (n > static_cast<int32_t>(sizeof(summary.otherNameValue)))
        n = static_cast<int32_t>(sizeof(summary.otherNameValue));
    return putOctets(out, ITEM_OTHER_NAME_VALUE, summary.otherNameValue, n);
}

}  // namespace

// CertificationRequestInfo ::= SEQUENCE {
//     version       INTEGER,                 -- exactly 02 01 xx
//     subject       Name,
//     subjectPKInfo SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING },
//     attributes    [0] IMPLICIT Attributes OPTIONAL }
// Publishes the key, the other-name value and the chosen subject and
// alternative-name items as entries over the request pool, in fixed order.
int32_t decodeRequestBody(const uint8_t* der, int32_t derLength, RequestEntry* list,
                          uint8_t* pool, const int32_t* poolCapacity) {
    // The info has to fit the request's own size and the octets at hand;
    // working buffers of the smaller of the two hold any value of it: the
    // StringPool, and the scratch a BMPString is converted in.
    int32_t total = peekElementSize(cursorOver(der, derLength));
    if (total < 0 || total > derLength) total = derLength < 0 ? 0 : derLength;
    ScratchBuffer scratch(static_cast<size_t>(total));
    ScratchBuffer stringPool(static_cast<size_t>(total));
    if (!scratch.ok() || !stringPool.ok()) return CERTPICK_ERR_NO_MEMORY;
    ItemTable table;
    ExtensionSummary summary;
    clearItemTable(&table);
    std::memset(&summary, 0, sizeof(summary));
    StringPool strings{stringPool.data(), total};
    int32_t position = 0;
    RequestOutput out{list, 0, pool, *poolCapacity < 0 ? 0 : *poolCapacity, 0};
    const RequestWalk walk{&table, &strings, &position, &summary};

    DerCursor info;
    int32_t r = splitRequest(der, derLength, total, &info);
    if (r != CERTPICK_OK) return inStage(CERTPICK_STAGE_REQUEST, r);
    DerCursor body;
    if (!takeTag(info, TAG_SEQUENCE) || !takeContent(info, &body)) return CERTPICK_ERR_REQUEST_MALFORMED;
    if ((r = readRequestVersion(body)) != CERTPICK_OK) return r;
    if ((r = readRequestSubject(body, walk)) != CERTPICK_OK) return r;
    if ((r = readRequestKey(body, out)) != CERTPICK_OK) return r;
    if ((r = readRequestAttributes(body, walk)) != CERTPICK_OK) return r;
    if ((r = publishOtherName(summary, out)) != CERTPICK_OK) return r;

    return publishItems(table, strings, position, out, scratch.data(), total);
}

}  // namespace certpick

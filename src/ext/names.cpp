// The handlers of the name-bearing extensions: subject and issuer
// alternative names, CRL distribution points and authority information
// access. Each walks the list in its value, appends the names it takes to
// the pool and records them in fixed slots; the first element it does not
// take ends its walk, and what it recorded before stays.
//
// Every read is a step of the list's cursor over the value: a name whose
// length runs past the value ends the walk there, so the handlers never read
// outside the value, whatever the lengths claim. The list's own length
// bounds only where the walk stops (moreInList).
#include "der/tags.h"
#include "ext/handlers.h"

namespace certpick {

namespace {

// Names of CRL distribution points and OCSP locations keep at most this many
// octets.
constexpr int32_t LOCATION_MAX_OCTETS = 349;

// GeneralName ::= CHOICE { otherName [0], rfc822Name [1], dNSName [2], ...,
//                          uniformResourceIdentifier [6], iPAddress [7], ... }
constexpr uint8_t GENERAL_NAME_OTHER = contextConstructedTag(0);
constexpr uint8_t GENERAL_NAME_RFC822 = contextTag(1);
constexpr uint8_t GENERAL_NAME_DNS = contextTag(2);
constexpr uint8_t GENERAL_NAME_URI = contextTag(6);
constexpr uint8_t GENERAL_NAME_IP = contextTag(7);

// The separator of the joined dNSNames.
constexpr uint8_t DNS_NAME_SEPARATOR = ';';

// The otherName values of these type identifier lengths are taken.
constexpr int32_t OTHER_NAME_URI_TYPE = 10;    // to ITEM_SAN_URI, with the inner tag
constexpr int32_t OTHER_NAME_VALUE_TYPE = 9;   // to the summary's otherNameValue
constexpr int32_t OTHER_NAME_VALUE_MAX = 254;

// One GeneralName as the walk hands it out: its tag and content. For an
// otherName, `content` is the inner value, with its tag and the number of
// the type identifier's octets beside it.
struct GeneralName {
    uint8_t tag;
    DerCursor content;
    uint8_t innerTag;    // otherName only
    int32_t typeLength;  // otherName only: 9 or 10
};

// otherName [0] { type-id OBJECT IDENTIFIER, value [0] EXPLICIT ANY }, from
// its length octets on: its own length and the identifier's tag are stepped
// over, the identifier's one-octet length must be 9 or 10 and only that
// number decides; the explicit header is stepped over, and the inner value
// is taken whole. False ends the walk.
bool takeOtherName(DerCursor& c, GeneralName* name) {
    DerCursor type;
    if (!skipLengthOctets(c) || !skipTag(c) || !takeShortContent(c, &type)) return false;
    if (type.left != OTHER_NAME_URI_TYPE && type.left != OTHER_NAME_VALUE_TYPE) return false;
    name->typeLength = type.left;
    return skipHeader(c) && takeAnyElement(c, &name->innerTag, &name->content);
}

// The next GeneralName; false (the walk ends) when it is not all there.
inline bool takeGeneralName(DerCursor& c, GeneralName* name) {
    if (!peekIs(c, GENERAL_NAME_OTHER)) return takeAnyElement(c, &name->tag, &name->content);
    DerCursor rest = c;
    GeneralName other{GENERAL_NAME_OTHER, {}, 0, 0};
    if (!skipTag(rest) || !takeOtherName(rest, &other)) return false;
    *name = other;
    c = rest;
    return true;
}

// GeneralNames ::= SEQUENCE OF GeneralName (the header's tag not examined).
// Hands every name to visit(name, list) in order until a name is not all
// there or visit returns false; `list` is what remains of the walk, of which
// a visitor may take the names right after this one itself.
template <typename Visit>
inline void forEachGeneralName(DerCursor value, Visit visit) {
    DerList list;
    if (!openList(value, &list)) return;
    GeneralName name;
    while (moreInList(list) && takeGeneralName(list.rest, &name) && visit(name, list)) {
    }
}

// Appends content and points slot `item` at it, tag left as it is. A value
// the pool has no room for is dropped.
void recordUntyped(ExtensionContext& ctx, int32_t item, const DerCursor& content) {
    storeUntypedItem(ctx.table, ctx.pool, &ctx.poolPosition, item, content.at, content.left);
}

// A location of `length` octets at c: records its first
// LOCATION_MAX_OCTETS in slot `item` and steps c over the whole of it, not
// only over the octets kept; false when its octets are not there.
bool takeLocation(ExtensionContext& ctx, DerCursor& c, int32_t length, int32_t item) {
    const int32_t kept = length < LOCATION_MAX_OCTETS + 1 ? length : LOCATION_MAX_OCTETS;
    DerCursor rest = c;
    DerCursor name;
    if (!takeOctets(rest, kept, &name)) return false;
    recordUntyped(ctx, item, name);
    return skipOctets(c, length);
}

// ---- Subject alternative names -------------------------------------------
// The dNSNames of one extension are joined into ITEM_SAN_DNS_NAMES after
// the extension's other values (write rule 3 of the data model). Those
// values are given their room in the walk and written once the run is
// laid out; of the values of one slot only the last is written, as each
// one replaces the one before in the slot (its tag aside).

// The slots of the other names, and the value each will get.
enum SanSlot { SAN_EMAIL, SAN_URI, SAN_IP, SAN_SLOTS };
constexpr int32_t SAN_SLOT_ITEMS[SAN_SLOTS] = {ITEM_SAN_EMAIL, ITEM_SAN_URI, ITEM_SAN_IP_ADDRESS};

// The last value of a slot, and the tag the last typed value (an
// otherName's) gave the slot: an untyped value leaves the tag as it is.
struct HeldValue {
    bool held;
    bool tagged;
    int32_t tag;
    int32_t offset;
    DerCursor octets;
};

// Gives another name's value its room before the run; a value the pool has
// no room for is dropped.
void holdValue(ExtensionContext& ctx, JoinedRun& dnsNames, HeldValue& v, const DerCursor& octets,
               const int32_t* tag) {
    int32_t offset;
    if (!setAsideBeforeRun(dnsNames, ctx.table, ctx.pool, octets.left, &offset)) return;
    v.held = true;
    v.offset = offset;
    v.octets = octets;
    if (tag) {
        v.tagged = true;
        v.tag = *tag;
    }
}

// One name of the list; false ends the walk.
bool takeSubjectAltName(ExtensionContext& ctx, JoinedRun& dnsNames, HeldValue* held,
                        const GeneralName& name, DerList& rest) {
    SanSlot slot;
    int32_t innerTag = 0;
    const int32_t* tag = nullptr;
    switch (name.tag) {
        case GENERAL_NAME_DNS:
            // This name, then the usual run of dNSNames after it at once.
            appendToRun(dnsNames, ctx.pool, name.content.at, name.content.left);
            appendJoinedElements(dnsNames, ctx.pool, rest, GENERAL_NAME_DNS);
            return true;
        case GENERAL_NAME_RFC822: slot = SAN_EMAIL; break;
        case GENERAL_NAME_URI: slot = SAN_URI; break;
        case GENERAL_NAME_IP: slot = SAN_IP; break;
        case GENERAL_NAME_OTHER:
            if (name.typeLength != OTHER_NAME_URI_TYPE) {
                if (name.content.left <= OTHER_NAME_VALUE_MAX) {
                    copyOctets(name.content, ctx.summary->otherNameValue);
                    ctx.summary->otherNameValueLength = name.content.left;
                }
                return true;
            }
            slot = SAN_URI;
            innerTag = name.innerTag;
            tag = &innerTag;
            break;
        default: return false;
    }
    holdValue(ctx, dnsNames, held[slot], name.content, tag);
    return true;
}

}  // namespace

// SubjectAltName ::= SEQUENCE OF GeneralName
// GeneralName ::= otherName [0] | rfc822Name [1] | dNSName [2] | ... |
//                 uniformResourceIdentifier [6] | iPAddress [7] | ...
void handleSubjectAltName(ExtensionContext& ctx, DerCursor value) {
    JoinedRun dnsNames =
        beginJoinedRun(ctx.table, ctx.pool, ctx.poolPosition, ITEM_SAN_DNS_NAMES, DNS_NAME_SEPARATOR);
    HeldValue held[SAN_SLOTS] = {};
    forEachGeneralName(value, [&](const GeneralName& name, DerList& rest) {
        return takeSubjectAltName(ctx, dnsNames, held, name, rest);
    });
    commitJoinedRun(dnsNames, ctx.table, ctx.pool, &ctx.poolPosition);
    for (int32_t slot = 0; slot < SAN_SLOTS; ++slot) {
        const HeldValue& v = held[slot];
        if (!v.held) continue;
        storeItemAt(ctx.table, ctx.pool, SAN_SLOT_ITEMS[slot], v.tagged ? &v.tag : nullptr, v.offset,
                    v.octets.at, v.octets.left);
    }
}

// IssuerAltName ::= SEQUENCE OF GeneralName; rfc822Name [1] and
// uniformResourceIdentifier [6] are taken.
void handleIssuerAltName(ExtensionContext& ctx, DerCursor value) {
    forEachGeneralName(value, [&](const GeneralName& name, DerList&) {
        if (name.tag != GENERAL_NAME_RFC822 && name.tag != GENERAL_NAME_URI) return false;
        recordUntyped(ctx, name.tag == GENERAL_NAME_RFC822 ? ITEM_ISSUER_ALT_EMAIL : ITEM_ISSUER_ALT_URI,
                      name.content);
        return true;
    });
}

// CRLDistributionPoints ::= SEQUENCE OF DistributionPoint
// DistributionPoint ::= SEQUENCE { distributionPoint [0] { fullName [0]
//                                  { GeneralName, ... } }, ... }
// The first name of each point is its location, whatever its form; the
// three headers before it are stepped over without their tags examined.
void handleCrlDistributionPoints(ExtensionContext& ctx, DerCursor value) {
    DerList list;
    if (!openList(value, &list)) return;
    DerCursor& c = list.rest;
    for (int32_t point = 1; moreInList(list); ++point) {
        int32_t length;
        if (!skipHeaderOf(c, TAG_SEQUENCE) || !skipHeader(c) || !skipHeader(c) || !skipTag(c) ||
            !takeLength(c, &length))
            break;
        const int32_t item = point == 1 ? ITEM_CRL_DISTRIBUTION_POINT : ITEM_CRL_DISTRIBUTION_POINT_LAST;
        if (!takeLocation(ctx, c, length, item)) break;
    }
}

// AuthorityInfoAccessSyntax ::= SEQUENCE OF AccessDescription
// AccessDescription ::= SEQUENCE { accessMethod OBJECT IDENTIFIER,
//                                  accessLocation GeneralName }
// Only id-ad-ocsp with a uniformResourceIdentifier location is taken; the
// first description of another kind ends the walk.
void handleAuthorityInfoAccess(ExtensionContext& ctx, DerCursor value) {
    static const uint8_t OCSP_METHOD[8] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01};
    DerList list;
    if (!openList(value, &list)) return;
    DerCursor& c = list.rest;
    for (int32_t location = 1; moreInList(list); ++location) {
        int32_t length;
        DerCursor method;
        if (!skipHeaderOf(c, TAG_SEQUENCE) || !takeElement(c, TAG_OID, &method) ||
            !isOctets(method, OCSP_METHOD, sizeof(OCSP_METHOD)))
            break;
        if (!takeTag(c, GENERAL_NAME_URI) || !takeLength(c, &length)) break;
        if (!takeLocation(ctx, c, length, location == 1 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST)) break;
    }
}

}  // namespace certpick

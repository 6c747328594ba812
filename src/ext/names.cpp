// The handlers of the name-bearing extensions: subject and issuer
// alternative names, CRL distribution points and authority information
// access. Each steps through the list in its value, appends the names it
// takes to the pool and records them in fixed slots; the first element it
// does not take ends its walk, and what it recorded before stays.
//
// Every length inside the value is read through the cursor over the value:
// a name whose length runs past the value ends the walk there, so the
// handlers never read outside the value, whatever the lengths claim. The
// list's own length bounds only where the walk stops, as the walk tests its
// position against it.
#include <cstring>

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

// A list inside an extension value: the cursor over the rest of the value
// and the number of octets the outer header claims for the list.
struct NameList {
    DerCursor rest;
    int32_t start;   // rest.left when the list began
    int32_t length;  // the list's content length as encoded
};

// SEQUENCE-ish header (tag octet not examined, full length forms), then the
// content; false when the header itself is not there.
bool openList(DerCursor value, NameList* list) {
    int32_t length;
    if (!skipTag(value) || !takeLength(value, &length)) return false;
    *list = NameList{value, value.left, length};
    return true;
}

// True while the walk's position lies inside the list and octets remain.
bool moreInList(const NameList& list) {
    return !atEnd(list.rest) && list.start - list.rest.left < list.length;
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

// ---- The dNSName run ------------------------------------------------------
// ITEM_SAN_DNS_NAMES is one contiguous run of pool octets. The names of one
// extension (each after a ";" unless it starts the run) are added to the
// run at once, after the extension's other values, as extendItem adds them:
// in place when the run already ends the pool, otherwise after a copy of the
// earlier run. A single extension therefore needs no more pool room than its
// names take in the input; when the pool has no room for the whole new run,
// the names of this extension are dropped and the slot keeps the earlier
// run.
//
// The names are gathered straight into the pool's free room, after the room
// that a copy of the earlier run takes (runCopyLength), and claimed at the
// end with no copy between. Another value recorded during the walk would
// land in that room: when one is recorded after names were gathered, those
// names are given up, and once the walk is over the value is walked a second
// time for its dNSNames alone, gathered from the pool position the other
// values left, so the run lands where extendItem would place it. Before any
// name was gathered, the gathering simply begins again at the new position.

struct DnsGather {
    uint8_t* out;      // where the gathered names start
    int32_t room;      // octets free from out
    int32_t length;    // octets gathered at out
    bool begun;        // out and room are those of the current pool position
    bool seen;         // a dNSName was met in this extension
    bool runBegun;     // the slot held a run before this extension
    bool dropped;      // the names outgrew the pool's room: none of them is kept
    bool interrupted;  // another value was recorded after names were gathered
};

void beginDnsGather(ExtensionContext& ctx, DnsGather* g) {
    int32_t room;
    uint8_t* free = poolRoom(ctx.pool, ctx.poolPosition, &room);
    const int32_t copy = runCopyLength(ctx.table, ctx.poolPosition, ITEM_SAN_DNS_NAMES);
    g->begun = true;
    g->runBegun = presentItem(ctx.table, ITEM_SAN_DNS_NAMES) != nullptr;
    if (copy < 0) {
        g->out = free;
        g->room = 0;
        g->dropped = true;  // a run that cannot be extended keeps what it has
        return;
    }
    g->out = free + (copy < room ? copy : room);
    g->room = copy < room ? room - copy : 0;
}

DnsGather newDnsGather() { return DnsGather{nullptr, 0, 0, false, false, false, false, false}; }

// Before another value is recorded: names gathered so far are given up (the
// value would overwrite them) and gathered again in the second walk; with
// none gathered yet, the gathering begins again after the value.
void leavePool(DnsGather* gather) {
    if (gather->seen) {
        gather->interrupted = true;
    } else {
        gather->begun = false;
    }
}

inline void gatherDnsName(ExtensionContext& ctx, DnsGather* gather, const DerCursor& name) {
    if (!gather->begun) beginDnsGather(ctx, gather);
    gather->seen = true;
    if (gather->interrupted || gather->dropped) return;
    const int32_t separator = (gather->runBegun || gather->length > 0) ? 1 : 0;
    if (name.left > gather->room - gather->length - separator) {
        gather->dropped = true;  // the whole run would not fit the pool
        return;
    }
    uint8_t* out = gather->out + gather->length;
    if (separator) *out++ = ';';
    moveOctets(out, name.at, name.left);
    gather->length += separator + name.left;
}

// The usual run of dNSNames with one-octet lengths, gathered into the
// pool's room while the run goes on there: each element is read as the walk
// of handleSubjectAltName reads it and taken as gatherDnsName takes it. The
// first element that is not such a name, or would not fit the room, or
// runs past the value, is left where it is for that walk to read. A name
// copy may write past its own octets into the free room (later names or
// values overwrite them, no reader looks above the pool position) and may
// read past them inside the value.
void gatherShortDnsNames(ExtensionContext& ctx, NameList& list, DnsGather* gather) {
    if (!gather->begun) beginDnsGather(ctx, gather);
    if (gather->interrupted || gather->dropped) return;
    DerCursor& c = list.rest;
    const uint8_t* p = c.at;
    int32_t left = c.left;
    const int32_t stop = list.start - list.length;  // in the list while left > stop
    uint8_t* const begin = gather->out;
    uint8_t* out = begin + gather->length;
    int32_t room = gather->room - gather->length;
    // While the room left holds all the value's remaining octets, names of
    // up to 32 octets that start at least 34 octets before the value's end
    // need no test of their own: each takes no more room than its element
    // takes of the value, so every 32-octet copy stays inside the room, and
    // it reads inside the value.
    const int64_t inList = int64_t{left} - stop;
    const int64_t bulk = inList < int64_t{left} - 33 ? inList : int64_t{left} - 33;
    if (room >= left && bulk > 0) {
        const uint8_t* const start = p;
        const uint8_t* const end = p + bulk;
        if (!gather->runBegun && out == begin) {
            // Until a name lands in the run, a name takes no separator: empty
            // names add nothing, the first other one goes in alone.
            while (p < end && p[0] == GENERAL_NAME_DNS && p[1] == 0) p += 2;
            if (p < end && p[0] == GENERAL_NAME_DNS && p[1] <= 32) {
                const int32_t n = p[1];
                std::memcpy(out, p + 2, 32);
                out += n;
                p += 2 + n;
            }
        }
        // From here every name goes after a separator. Each step waits for
        // the length octet before it: the next element is the length added
        // to the name's start, which is computed beside that load.
        while (p < end && p[0] == GENERAL_NAME_DNS && p[1] <= 32) {
            const int32_t n = p[1];
            const uint8_t* const name = p + 2;
            *out++ = ';';
            std::memcpy(out, name, 32);
            out += n;
            p = name + n;
        }
        if (p != start) gather->seen = true;
        const int32_t consumed = static_cast<int32_t>(p - start);
        left -= consumed;
        room = gather->room - static_cast<int32_t>(out - begin);
    }
    while (left >= 2 && left > stop && p[0] == GENERAL_NAME_DNS && p[1] < 0x80) {
        const int32_t n = p[1];
        const int32_t separator = (gather->runBegun || out != begin) ? 1 : 0;
        if (n > left - 2 || n + separator > room) break;
        if (separator) *out++ = ';';
        moveOctets(out, p + 2, n);
        out += n;
        room -= n + separator;
        p += 2 + n;
        left -= 2 + n;
        gather->seen = true;
    }
    gather->length = static_cast<int32_t>(out - begin);
    c.at = p;
    c.left = left;
}

void layOutDnsRun(ExtensionContext& ctx, const DnsGather& gather) {
    if (!gather.seen || gather.dropped) return;
    claimItemTail(ctx.table, ctx.pool, &ctx.poolPosition, ITEM_SAN_DNS_NAMES, gather.length);
}

// ---- otherName -------------------------------------------------------------
// otherName [0] { type-id OBJECT IDENTIFIER, value [0] EXPLICIT ANY }
// Only the number of the type identifier's octets decides: 10 goes to
// ITEM_SAN_URI with the inner value's tag, 9 to the summary's otherNameValue
// (below 255 octets), anything else ends the walk. False ends the walk.
// Without `record` the element is only stepped over.
bool takeOtherName(ExtensionContext& ctx, DerCursor& c, bool record) {
    int32_t idLength;
    if (!skipLengthOctets(c) || !skipTag(c) || !takeShortLength(c, &idLength)) return false;
    if (idLength != 10 && idLength != 9) return false;
    uint8_t innerTag;
    DerCursor inner;
    if (!skipOctets(c, idLength) || !skipHeader(c) || !takeOctet(c, &innerTag) ||
        !takeContent(c, &inner))
        return false;
    if (!record) return true;
    if (idLength == 10) {
        storeItem(ctx.table, ctx.pool, &ctx.poolPosition, ITEM_SAN_URI, innerTag, inner.at, inner.left);
    } else if (inner.left < 255) {
        if (inner.left > 0) std::memcpy(ctx.summary->otherNameValue, inner.at, static_cast<size_t>(inner.left));
        ctx.summary->otherNameValueLength = inner.left;
    }
    return true;
}

// One walk over a SubjectAltName list: dNSNames go to the gather, the other
// names to their slots when `recordOthers` is set (the first walk) and are
// stepped over alike when it is not (the second walk, for the names alone).
void walkSubjectAltName(ExtensionContext& ctx, DerCursor value, DnsGather* gather, bool recordOthers) {
    NameList list;
    if (!openList(value, &list)) return;
    DerCursor& c = list.rest;
    while (moreInList(list)) {
        gatherShortDnsNames(ctx, list, gather);
        if (!moreInList(list)) break;
        uint8_t tag;
        DerCursor name;
        // The usual run of dNSNames with one-octet lengths is read without
        // the general length reader, as that reader would read it.
        const int shortLength = peekOctet(c, 1);
        if (peekOctet(c, 0) == GENERAL_NAME_DNS && shortLength >= 0 && shortLength < 0x80) {
            tag = GENERAL_NAME_DNS;
            skipOctets(c, 2);
            if (!takeOctets(c, shortLength, &name)) break;
        } else {
            takeOctet(c, &tag);
            if (tag == GENERAL_NAME_OTHER) {
                if (recordOthers) leavePool(gather);
                if (!takeOtherName(ctx, c, recordOthers)) break;
                continue;
            }
            if (tag != GENERAL_NAME_RFC822 && tag != GENERAL_NAME_DNS && tag != GENERAL_NAME_URI &&
                tag != GENERAL_NAME_IP)
                break;
            if (!takeContent(c, &name)) break;
        }
        if (tag == GENERAL_NAME_DNS) {
            gatherDnsName(ctx, gather, name);
            continue;
        }
        if (!recordOthers) continue;
        leavePool(gather);
        if (tag == GENERAL_NAME_RFC822) recordUntyped(ctx, ITEM_SAN_EMAIL, name);
        if (tag == GENERAL_NAME_URI) recordUntyped(ctx, ITEM_SAN_URI, name);
        if (tag == GENERAL_NAME_IP) recordUntyped(ctx, ITEM_SAN_IP_ADDRESS, name);
    }
}

}  // namespace

// SubjectAltName ::= SEQUENCE OF GeneralName
// GeneralName ::= otherName [0] | rfc822Name [1] | dNSName [2] | ... |
//                 uniformResourceIdentifier [6] | iPAddress [7] | ...
void handleSubjectAltName(ExtensionContext& ctx, DerCursor value) {
    DnsGather gather = newDnsGather();
    walkSubjectAltName(ctx, value, &gather, true);
    if (gather.interrupted) {
        gather = newDnsGather();
        walkSubjectAltName(ctx, value, &gather, false);
    }
    layOutDnsRun(ctx, gather);
}

// IssuerAltName ::= SEQUENCE OF GeneralName; rfc822Name [1] and
// uniformResourceIdentifier [6] are taken.
void handleIssuerAltName(ExtensionContext& ctx, DerCursor value) {
    NameList list;
    if (!openList(value, &list)) return;
    DerCursor& c = list.rest;
    while (moreInList(list)) {
        uint8_t tag;
        DerCursor name;
        takeOctet(c, &tag);
        if (tag != GENERAL_NAME_RFC822 && tag != GENERAL_NAME_URI) break;
        if (!takeContent(c, &name)) break;
        recordUntyped(ctx, tag == GENERAL_NAME_RFC822 ? ITEM_ISSUER_ALT_EMAIL : ITEM_ISSUER_ALT_URI,
                      name);
    }
}

// CRLDistributionPoints ::= SEQUENCE OF DistributionPoint
// DistributionPoint ::= SEQUENCE { distributionPoint [0] { fullName [0]
//                                  { GeneralName, ... } }, ... }
// The first name of each point is its location, whatever its form; the
// three headers before it are stepped over without their tags examined.
void handleCrlDistributionPoints(ExtensionContext& ctx, DerCursor value) {
    NameList list;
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
    NameList list;
    if (!openList(value, &list)) return;
    DerCursor& c = list.rest;
    for (int32_t location = 1; moreInList(list); ++location) {
        int32_t length;
        DerCursor method;
        if (!skipHeaderOf(c, TAG_SEQUENCE) || !takeTag(c, TAG_OID) || !takeLength(c, &length)) break;
        if (length != 8 || !takeOctets(c, 8, &method) || std::memcmp(method.at, OCSP_METHOD, 8) != 0)
            break;
        if (!takeTag(c, GENERAL_NAME_URI) || !takeLength(c, &length)) break;
        if (!takeLocation(ctx, c, length, location == 1 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST)) break;
    }
}

}  // namespace certpick

// The extension summary's initial values and the handlers of the
// extensions that fill it: key identifiers, key usage, basic constraints and
// the Netscape certificate type. Each reads one extnValue through its cursor and writes only the
// summary's fields its comment names.
#include <cstring>

#include "der/tags.h"
#include "ext/handlers.h"

namespace certpick {

void initExtensionSummary(ExtensionSummary* summary) {
    std::memset(summary, 0, sizeof(*summary));
    summary->keyUsage = -1;
    summary->authorityKeyIdLength = 20;
    summary->subjectKeyIdLength = 20;
    summary->vendorNumber = -1;
}

namespace {

// Key identifiers longer than this record their length only.
constexpr int32_t EXT_KEY_ID_MAX_OCTETS = 20;

// The elements of an AuthorityKeyIdentifier.
constexpr uint8_t AKI_KEY_IDENTIFIER = contextTag(0);
constexpr uint8_t AKI_ISSUER = contextConstructedTag(1);
constexpr uint8_t AKI_SERIAL_NUMBER = contextTag(2);

// KeyIdentifier ::= OCTET STRING, from its length octets on. An identifier
// of up to 20 octets is copied into field; its length as encoded goes to
// *length, also for a longer one whose octets the value does not all hold
// (none of them is needed). A short identifier that is not all in the value
// records nothing. True when the cursor has moved past the whole identifier.
bool takeKeyId(DerCursor& c, uint8_t* field, int32_t* length) {
    DerCursor probe = c;
    int32_t k;
    DerCursor id;
    if (!takeLength(probe, &k)) return false;
    const bool whole = takeOctets(probe, k, &id);
    if (k <= EXT_KEY_ID_MAX_OCTETS) {
        if (!whole) return false;
        copyOctets(id, field);
    }
    *length = k;
    if (whole) c = probe;
    return whole;
}

}  // namespace

// SubjectKeyIdentifier ::= OCTET STRING (tag not examined).
void handleSubjectKeyId(ExtensionContext& ctx, DerCursor value) {
    if (!skipTag(value)) return;
    takeKeyId(value, ctx.summary->subjectKeyId, &ctx.summary->subjectKeyIdLength);
}

// KeyUsage ::= BIT STRING, taken whole: tag, length, unused bits, then one
// or two octets of bits (the unused-bits count is not applied).
void handleKeyUsage(ExtensionContext& ctx, DerCursor value) {
    if (value.left == 4) ctx.summary->keyUsage = peekOctet(value, 3) << 8;
    if (value.left == 5) ctx.summary->keyUsage = (peekOctet(value, 3) << 8) | peekOctet(value, 4);
}

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, ... }: cA is
// TRUE only when written exactly 01 01 FF right after the header.
void handleBasicConstraints(ExtensionContext& ctx, DerCursor value) {
    const bool header = skipHeader(value);
    const bool ca = header && peekOctet(value, 0) == TAG_BOOLEAN && peekOctet(value, 1) == 0x01 &&
                    peekOctet(value, 2) == 0xFF;
    ctx.summary->basicConstraintsCA = ca ? 1 : 0;
}

// AuthorityKeyIdentifier ::= SEQUENCE {
//     keyIdentifier             [0] KeyIdentifier OPTIONAL,   (0x80)
//     authorityCertIssuer       [1] GeneralNames OPTIONAL,    (0xA1)
//     authorityCertSerialNumber [2] INTEGER OPTIONAL }        (0x82)
// The elements are taken in any order while the position lies inside the
// SEQUENCE's content; the serial number has a one-octet length, and a
// leading zero octet is dropped. A serial number of more octets than
// authoritySerialNumber holds is not recorded. False when the value is not
// a SEQUENCE.
bool handleAuthorityKeyId(ExtensionContext& ctx, DerCursor value) {
    ExtensionSummary* summary = ctx.summary;
    if (!peekIs(value, TAG_SEQUENCE)) return false;
    DerList list;
    if (!openList(value, &list)) return true;
    DerCursor& c = list.rest;
    while (moreInList(list)) {
        DerCursor content;
        if (takeTag(c, AKI_KEY_IDENTIFIER)) {
            if (!takeKeyId(c, summary->authorityKeyId, &summary->authorityKeyIdLength)) return true;
        } else if (takeTag(c, AKI_SERIAL_NUMBER)) {
            if (!takeShortContent(c, &content)) return true;
            skipSignOctet(content);
            if (content.left > static_cast<int32_t>(sizeof(summary->authoritySerialNumber))) continue;
            copyOctets(content, summary->authoritySerialNumber);
            summary->authoritySerialNumberLength = content.left;
        } else if (takeTag(c, AKI_ISSUER)) {
            if (!takeContent(c, &content)) return true;
        } else {
            return true;
        }
    }
    return true;
}

// NetscapeCertType ::= BIT STRING: the first octet of bits, shifted left by
// 8. A value too short to hold that octet leaves the field as it was.
void handleNetscapeCertType(ExtensionContext& ctx, DerCursor value) {
    const int bits = peekOctet(value, 3);
    if (bits >= 0) ctx.summary->netscapeCertType = bits << 8;
}

}  // namespace certpick

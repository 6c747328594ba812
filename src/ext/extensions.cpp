// The extension walk and its dispatch to the handlers (ext/handlers.h).
//
//   Extensions ::= SEQUENCE OF Extension                  (content only here)
//   Extension  ::= SEQUENCE { extnID OBJECT IDENTIFIER,
//                             critical BOOLEAN OPTIONAL,
//                             extnValue OCTET STRING }
//
// The Extension's own length is stepped over; the identifier's length is one
// octet taken as its own value; a critical flag (01 01 xx) is stepped over
// whatever it says; the extnValue's tag is not examined and the handler
// reads its content where it lies. Nothing writes the input while the list
// is decoded, and no working memory is taken: the handlers write only the
// table, the pool and the summary.
//
// Every read is a step of a cursor: over the input for the walk, over one
// value's content for a handler. An extension whose header, identifier or
// value runs past the input makes the list malformed (11). Inside a value,
// an element that runs past the value's end ends that handler's work before
// anything is recorded from it; only a key identifier too long to be copied
// still records its length, which needs none of its octets.
#include "ext/extensions.h"

#include "der/der.h"
#include "der/tags.h"
#include "ext/handlers.h"

namespace certpick {

namespace {

constexpr int32_t EXT_RESULT_MALFORMED = CERTPICK_ERR_MALFORMED;

// The identifier buffer's size: a longer identifier is skipped as
// unrecognised (none of the recognised ones has more than 10 octets).
constexpr int32_t EXT_IDENTIFIER_MAX_OCTETS = 20;

constexpr uint8_t EXT_AIA_OID[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01};
constexpr uint8_t EXT_NETSCAPE_CERT_TYPE_OID[] = {0x60, 0x86, 0x48, 0x01, 0x86,
                                                  0xF8, 0x42, 0x01, 0x01};

// Selecting octets of 2.5.29.x.
constexpr uint8_t EXT_SUBJECT_KEY_ID = 0x0E;
constexpr uint8_t EXT_KEY_USAGE = 0x0F;
constexpr uint8_t EXT_SUBJECT_ALT_NAME = 0x11;
constexpr uint8_t EXT_ISSUER_ALT_NAME = 0x12;
constexpr uint8_t EXT_BASIC_CONSTRAINTS = 0x13;
constexpr uint8_t EXT_CRL_DISTRIBUTION_POINTS = 0x1F;
constexpr uint8_t EXT_AUTHORITY_KEY_ID = 0x23;

constexpr uint8_t EXT_ARC[] = {0x55, 0x1D};  // 2.5.29

// True for the extensions the scope reads: in the summary scope those whose
// handlers write the summary's key usage, basic constraints, key
// identifiers and Netscape certificate type; in the check scope the
// authority key identifier alone, whose handler can fail the whole list.
bool inScope(const DerCursor& id, ExtensionScope scope) {
    if (scope == EXT_SCOPE_ALL) return true;
    if (id.left == 3 && peekOctet(id, 0) == EXT_ARC[0] && peekOctet(id, 1) == EXT_ARC[1]) {
        const int last = peekOctet(id, 2);
        if (last == EXT_AUTHORITY_KEY_ID) return true;
        return scope == EXT_SCOPE_SUMMARY && (last == EXT_SUBJECT_KEY_ID || last == EXT_KEY_USAGE ||
                                              last == EXT_BASIC_CONSTRAINTS);
    }
    return scope == EXT_SCOPE_SUMMARY &&
           isOctets(id, EXT_NETSCAPE_CERT_TYPE_OID, sizeof(EXT_NETSCAPE_CERT_TYPE_OID));
}

// Hands one value to the handler its identifier selects; false when the
// whole call must fail (an authority key identifier that is not a SEQUENCE).
bool dispatchExtension(ExtensionContext& ctx, const DerCursor& id, const DerCursor& value) {
    switch (id.left) {
        case 3:
            if (peekOctet(id, 0) != EXT_ARC[0] || peekOctet(id, 1) != EXT_ARC[1]) return true;
            switch (peekOctet(id, 2)) {
                case EXT_SUBJECT_KEY_ID: handleSubjectKeyId(ctx, value); break;
                case EXT_KEY_USAGE: handleKeyUsage(ctx, value); break;
                case EXT_SUBJECT_ALT_NAME: handleSubjectAltName(ctx, value); break;
                case EXT_ISSUER_ALT_NAME: handleIssuerAltName(ctx, value); break;
                case EXT_BASIC_CONSTRAINTS: handleBasicConstraints(ctx, value); break;
                case EXT_CRL_DISTRIBUTION_POINTS: handleCrlDistributionPoints(ctx, value); break;
                case EXT_AUTHORITY_KEY_ID: return handleAuthorityKeyId(ctx, value);
                default: break;
            }
            return true;
        case 8:
            if (isOctets(id, EXT_AIA_OID, sizeof(EXT_AIA_OID))) {
                handleAuthorityInfoAccess(ctx, value);
                return true;
            }
            handlePrivateExtension(ctx, id, value);
            return true;
        case 5:
        case 10:
            handlePrivateExtension(ctx, id, value);
            return true;
        case 9:
            if (isOctets(id, EXT_NETSCAPE_CERT_TYPE_OID, sizeof(EXT_NETSCAPE_CERT_TYPE_OID))) {
                handleNetscapeCertType(ctx, value);
            }
            return true;
        default:
            return true;
    }
}

// One Extension: the SEQUENCE header (its length stepped over), the
// identifier with a one-octet length, a critical flag (01 01 xx) stepped
// over whatever it says, and the value's content, its tag not examined.
// False when any of them runs past the list.
inline bool takeExtension(DerCursor& rest, DerCursor* id, DerCursor* content) {
    return skipHeaderOf(rest, TAG_SEQUENCE) && takeShortElement(rest, TAG_OID, id) &&
           skipCriticalFlag(rest) && takeAnyElement(rest, nullptr, content);
}

}  // namespace

int32_t decodeExtensions(DerCursor list, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                         ExtensionSummary* summary, ExtensionScope scope) {
    if (list.left < 1) return 0;

    ExtensionContext ctx{table, pool, *poolPosition, summary};
    DerCursor rest = list;
    while (!atEnd(rest)) {
        DerCursor id;
        DerCursor content;
        if (!takeExtension(rest, &id, &content)) return EXT_RESULT_MALFORMED;
        if (id.left > EXT_IDENTIFIER_MAX_OCTETS) continue;
        if (!inScope(id, scope)) continue;

        if (!dispatchExtension(ctx, id, content)) return EXT_RESULT_MALFORMED;
    }
    *poolPosition = ctx.poolPosition;
    return 0;
}

}  // namespace certpick

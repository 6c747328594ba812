// Splitting a certificate into its signed body, signature algorithm OID and
// signature value.
#include "cert/envelope.h"

#include <climits>
#include <cstring>

#include "certpick.h"
#include "der/tags.h"
#include "support/arguments.h"

namespace certpick {

namespace {

// Copies `part` to `out` and records its length; false, with nothing
// written, when it exceeds the output's capacity.
bool putOctets(const DerCursor& part, const OctetOutput& out) {
    if (part.left > out.capacity) return false;
    copyOctets(part, out.data);
    *out.length = part.left;
    return true;
}

}  // namespace

// Certificate ::= SEQUENCE {
//     tbsCertificate       TBSCertificate,     -- the element whole
//     signatureAlgorithm   AlgorithmIdentifier, -- the OID content
//     signatureValue       BIT STRING }        -- zero octets in front dropped
// Read by position: the outer length is stepped over, not compared; the
// algorithm and its OID carry one-octet lengths; the OID and signature tags
// are not examined. Bounds are those of `cert`.
int32_t locateCertificateParts(DerCursor cert, CertificateParts* parts, int32_t* found) {
    *found = 0;
    DerCursor c = cert;
    if (!takeTag(c, TAG_SEQUENCE)) return CERTPICK_ERR_MALFORMED;
    const int outerFirst = peekOctet(c);
    if (outerFirst < 0 || outerFirst > 0x84 || !skipLengthOctets(c)) return CERTPICK_ERR_MALFORMED;

    // The body element whole: tag, length octets, content.
    if (!peekIs(c, TAG_SEQUENCE) || !takeOctets(c, peekElementSize(c), &parts->body))
        return CERTPICK_ERR_MALFORMED;
    *found = 1;

    // AlgorithmIdentifier: SEQUENCE, one-octet length S; the OID right after
    // it (tag unexamined, one-octet length N); then S octets are stepped over
    // from the end of S, whatever the OID took.
    int32_t algorithmLength;
    if (!takeTag(c, TAG_SEQUENCE) || !takeShortLength(c, &algorithmLength)) return CERTPICK_ERR_MALFORMED;
    DerCursor oid = c;
    if (!skipTag(oid) || !takeShortContent(oid, &parts->algorithm) || !skipOctets(c, algorithmLength))
        return CERTPICK_ERR_MALFORMED;
    *found = 2;

    // Signature value: tag unexamined, full length. A leading unused-bits
    // octet of zero goes, with every zero octet directly after it; content of
    // zeros alone leaves an empty signature.
    if (!skipTag(c) || !takeContent(c, &parts->signature)) return CERTPICK_ERR_MALFORMED;
    skipZeroOctets(parts->signature);
    *found = 3;
    return CERTPICK_OK;
}

namespace {

// The parts found are copied in order, each only when it fits its output;
// the first that is missing or does not fit ends the split with 11. Inlined
// into the export, whose whole work is this: a call more is a tenth of it.
[[gnu::always_inline]] inline int32_t copyParts(DerCursor cert, const OctetOutput& body,
                                                const OctetOutput& algorithm, const OctetOutput& signature) {
    CertificateParts parts;
    int32_t found;
    const int32_t r = locateCertificateParts(cert, &parts, &found);
    if (found < 1 || !putOctets(parts.body, body)) return CERTPICK_ERR_MALFORMED;
    if (found < 2 || !putOctets(parts.algorithm, algorithm)) return CERTPICK_ERR_MALFORMED;
    if (found < 3 || !putOctets(parts.signature, signature)) return CERTPICK_ERR_MALFORMED;
    return r;
}

}  // namespace

int32_t expandCertificate(DerCursor cert, const OctetOutput& body, const OctetOutput& algorithm,
                          const OctetOutput& signature) {
    return copyParts(cert, body, algorithm, signature);
}

}  // namespace certpick

using namespace certpick;

namespace {

// The element the certificate's first header states, as getcertlen measures
// it: the tag octet, the length octets and the content they claim. The split
// of the export reads nothing outside it, so a caller whose buffer holds
// those octets is safe whatever they are. Two headers state no size that a
// buffer can hold, and keep the reading that trusts each part's own length:
// the indefinite form 0x80, and a four-octet length whose element would not
// fit a signed 32-bit size.
DerCursor statedElement(const uint8_t* cert) {
    const DerCursor trusted = cursorUnbounded(cert);
    if (peekOctet(trusted, 1) == LENGTH_INDEFINITE) return trusted;
    const int32_t size = peekElementSize(trusted);
    return size < 0 || size > trusted.left ? trusted : cursorOver(cert, size);
}

}  // namespace

extern "C" int32_t CERTPICK_CALL CerExpand(const uint8_t* cert, uint8_t* body, int32_t* bodyLength,
                                           uint8_t* algorithm, int32_t* algorithmLength,
                                           uint8_t* signature, int32_t* signatureLength) {
    // No certificate length and no capacities are passed: the certificate is
    // read inside the element its first header states, and the caller's
    // buffers are taken to be large enough for the parts found there.
    if (anyNull(cert, body, bodyLength, algorithm, algorithmLength, signature, signatureLength))
        return CERTPICK_ERR_ARGUMENT;
    return copyParts(statedElement(cert), OctetOutput{body, INT32_MAX, bodyLength},
                     OctetOutput{algorithm, INT32_MAX, algorithmLength},
                     OctetOutput{signature, INT32_MAX, signatureLength});
}

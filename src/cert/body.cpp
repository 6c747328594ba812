// The one forward pass over a certificate's signed body.
//
// TBSCertificate ::= SEQUENCE {
//     version              [0] EXPLICIT Version DEFAULT v1,
//     serialNumber         CertificateSerialNumber,
//     signature            AlgorithmIdentifier,
//     issuer               Name,
//     validity             Validity,
//     subject              Name,
//     subjectPublicKeyInfo SubjectPublicKeyInfo,
//     issuerUniqueID       [1] IMPLICIT UniqueIdentifier OPTIONAL,
//     subjectUniqueID      [2] IMPLICIT UniqueIdentifier OPTIONAL,
//     extensions           [3] EXPLICIT Extensions OPTIONAL }
//
// The body is read by fixed positions where it lies in the certificate,
// through a cursor over exactly the body element that the envelope split
// finds (the octets a copy of it would hold). Some elements are taken with a
// one-octet length and some tags are stepped over without being examined, as
// each reader says; every read stays inside the body, so a length that
// claims more than remains gives 11, and a field is kept as a view of its
// octets only when it lies within its capacity. A name or extension list
// that claims more is first decoded as far as the body holds it, so that a
// fault within that part is reported by its decoder's own code.
#include "cert/body.h"

#include <cstring>

#include "cert/envelope.h"
#include "cert/name.h"
#include "certpick.h"
#include "der/der.h"
#include "der/tags.h"
#include "support/stage.h"

namespace certpick {
namespace {

// The version field, taken whole: A0 03 02 01 v.
constexpr uint8_t BODY_VERSION_TAG = contextConstructedTag(0);
constexpr int32_t BODY_VERSION_OCTETS = 5;
// The unique identifiers and the extensions.
constexpr uint8_t BODY_ISSUER_UNIQUE_ID = contextTag(1);
constexpr uint8_t BODY_SUBJECT_UNIQUE_ID = contextTag(2);
constexpr uint8_t BODY_EXTENSIONS_TAG = contextConstructedTag(3);

// Everything the walk fills besides the CertBody.
struct WalkTarget {
    ItemTable* table;
    StringPool* pool;
    int32_t* poolPosition;
    ExtensionSummary* summary;
    int32_t nameItem;  // what the name decoder records (decodeName's `only`)
};

// Keeps `part` as a field of at most CERT_FIELD_CAPACITY octets; false
// when it is longer.
bool keepField(const DerCursor& part, const uint8_t** field, int32_t* length) {
    if (part.left > CERT_FIELD_CAPACITY) return false;
    *field = part.at;
    *length = part.left;
    return true;
}

// As keepField for a text field, which keeps room for a zero octet after
// its text: at most CERT_FIELD_CAPACITY - 1 octets.
bool keepTextField(const DerCursor& part, const uint8_t** field, int32_t* length) {
    return part.left <= CERT_FIELD_CAPACITY - 1 && keepField(part, field, length);
}

// version [0] EXPLICIT INTEGER, taken as exactly the five octets
// A0 03 02 01 v, or absent when the body begins with the serial's INTEGER.
// CertificateSerialNumber ::= INTEGER, with a one-octet length; after a
// version field its tag is not examined. One leading zero octet is dropped
// from a serial of more than one octet.
int32_t readVersionAndSerial(DerCursor& c, CertBody* body) {
    DerCursor version;
    if (peekIs(c, TAG_INTEGER)) {
        body->version = 0;
    } else if (peekIs(c, BODY_VERSION_TAG) && takeOctets(c, BODY_VERSION_OCTETS, &version)) {
        body->version = peekOctet(version, BODY_VERSION_OCTETS - 1);
    } else {
        return CERTPICK_ERR_MALFORMED;
    }
    DerCursor serial;
    if (!skipTag(c) || !takeShortContent(c, &serial)) return CERTPICK_ERR_MALFORMED;
    skipSignOctet(serial);
    if (!keepField(serial, &body->serialNumber, &body->serialNumberLength)) {
        return CERTPICK_ERR_MALFORMED;
    }
    return 0;
}

// AlgorithmIdentifier ::= SEQUENCE { algorithm OBJECT IDENTIFIER,
//                                    parameters ANY OPTIONAL }
// The SEQUENCE and the OID have one-octet lengths; the OID is taken to start
// right after the SEQUENCE's length octet, its tag not examined, and the
// walk goes on after the SEQUENCE's content whatever the parameters are.
int32_t readSignatureAlgorithm(DerCursor& c, CertBody* body) {
    int32_t size;
    if (!takeTag(c, TAG_SEQUENCE) || !takeShortLength(c, &size)) return CERTPICK_ERR_MALFORMED;
    DerCursor atOid = c;
    DerCursor oid;
    if (!skipTag(atOid) || !takeShortContent(atOid, &oid)) return CERTPICK_ERR_MALFORMED;
    body->signatureAlgorithmIndex = classifySignatureAlgorithm(oid);
    if (!skipOctets(c, size)) return CERTPICK_ERR_MALFORMED;
    return 0;
}

// Name ::= SEQUENCE OF RelativeDistinguishedName, with a full length; its
// content goes to the name decoder. A length that claims more than the body
// holds hands the decoder what is there: a name malformed within it is
// reported as such (43), and one that reads well up to the body's end
// leaves the walk nothing to go on with (11).
int32_t readName(DerCursor& c, int32_t mode, const WalkTarget& target) {
    DerCursor content;
    bool cut;
    if (!takeTag(c, TAG_SEQUENCE) || !takeHeldContent(c, &content, &cut)) return CERTPICK_ERR_MALFORMED;
    const int32_t r =
        decodeName(content, target.table, target.pool, target.poolPosition, mode, target.nameItem);
    if (r != 0) return inStage(CERTPICK_STAGE_NAME, r);
    return cut ? CERTPICK_ERR_MALFORMED : 0;
}

// Time ::= CHOICE { utcTime UTCTime, generalTime GeneralizedTime }, its tag
// not examined and its length one octet. The text is kept without its last
// character (the Z); an empty time keeps an empty text.
bool readTime(DerCursor& c, const uint8_t** text, int32_t* length) {
    DerCursor time;
    if (!skipTag(c) || !takeShortContent(c, &time)) return false;
    if (time.left > 0) time.left -= 1;
    return keepTextField(time, text, length);
}

// Validity ::= SEQUENCE { notBefore Time, notAfter Time }, its length taken
// as one octet and not used.
int32_t readValidity(DerCursor& c, CertBody* body) {
    if (!takeTag(c, TAG_SEQUENCE) || !takeOctet(c)) return CERTPICK_ERR_MALFORMED;
    if (!readTime(c, &body->notBefore, &body->notBeforeLength) ||
        !readTime(c, &body->notAfter, &body->notAfterLength)) {
        return CERTPICK_ERR_MALFORMED;
    }
    return 0;
}

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier,
//                                     subjectPublicKey BIT STRING }
// The algorithm is stepped over whole. When the key's first octet (the
// unused-bits octet) is zero, it and every zero octet right after it are
// dropped; a key of nothing but zero octets stores an empty key.
int32_t readPublicKey(DerCursor& c, CertBody* body) {
    DerCursor key;
    if (!skipHeaderOf(c, TAG_SEQUENCE)) return CERTPICK_ERR_MALFORMED;
    if (!peekIs(c, TAG_SEQUENCE) || !skipElement(c)) return CERTPICK_ERR_MALFORMED;
    if (!takeTag(c, TAG_BIT_STRING) || !takeContent(c, &key)) return CERTPICK_ERR_MALFORMED;
    skipZeroOctets(key);
    if (!keepField(key, &body->publicKey, &body->publicKeyLength)) return CERTPICK_ERR_MALFORMED;
    return 0;
}

// issuerUniqueID [1] IMPLICIT BIT STRING OPTIONAL,
// subjectUniqueID [2] IMPLICIT BIT STRING OPTIONAL
// One-octet lengths, the unused-bits octet dropped, each kept as a text
// field. At most two are read, in either order; a repeated tag replaces the
// first. An identifier of length 0 keeps an empty value.
int32_t readUniqueIds(DerCursor& c, CertBody* body) {
    for (int i = 0; i < 2; ++i) {
        const int tag = peekOctet(c);
        if (tag != BODY_ISSUER_UNIQUE_ID && tag != BODY_SUBJECT_UNIQUE_ID) return 0;
        DerCursor id;
        if (!skipTag(c) || !takeShortContent(c, &id)) return CERTPICK_ERR_MALFORMED;
        skipOctets(id, 1);
        const bool issuer = tag == BODY_ISSUER_UNIQUE_ID;
        if (!keepTextField(id, issuer ? &body->issuerUniqueId : &body->subjectUniqueId,
                           issuer ? &body->issuerUniqueIdLength : &body->subjectUniqueIdLength)) {
            return CERTPICK_ERR_MALFORMED;
        }
    }
    return 0;
}

// extensions [3] EXPLICIT SEQUENCE SIZE (1..MAX) OF Extension OPTIONAL
// The SEQUENCE's content, with a full length, goes to the extension
// decoder; nothing after it is looked at. As with the names, a list whose
// length claims more than the body holds is decoded as far as it is there,
// and one that reads well up to the body's end gives 11.
int32_t readExtensions(DerCursor& c, const WalkTarget& target, ExtensionScope scope) {
    if (!peekIs(c, BODY_EXTENSIONS_TAG)) return 0;
    DerCursor list;
    bool cut;
    if (!skipHeaderOf(c, BODY_EXTENSIONS_TAG) || !takeTag(c, TAG_SEQUENCE) ||
        !takeHeldContent(c, &list, &cut)) {
        return CERTPICK_ERR_MALFORMED;
    }
    const int32_t r =
        decodeExtensions(list, target.table, target.pool, target.poolPosition, target.summary, scope);
    if (r != 0) return inStage(CERTPICK_STAGE_EXTENSIONS, r);
    return cut ? CERTPICK_ERR_MALFORMED : 0;
}

}  // namespace

void initCertBody(CertBody* body) {
    std::memset(body, 0, sizeof(*body));
    body->version = 2;
    body->signatureAlgorithmIndex = ALGORITHM_SHA1_RSA;
}

int32_t walkCertBody(DerCursor cert, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                     CertBody* body, ExtensionSummary* summary, ExtensionScope scope,
                     int32_t nameItem) {
    // The split as CerExpand makes it, with the capacities of the copies it
    // would fill: the body (any size: it lies inside the certificate), the
    // algorithm OID content (its one-octet length always fits the 255 octets
    // the split allows it) and the signature value, kept as the body's last
    // field. The body is then read in place.
    CertificateParts parts;
    int32_t found;
    int32_t r = locateCertificateParts(cert, &parts, &found);
    if (r == 0 && !keepField(parts.signature, &body->signatureValue, &body->signatureValueLength)) {
        r = CERTPICK_ERR_MALFORMED;
    }
    if (r != 0) return inStage(CERTPICK_STAGE_ENVELOPE, r);

    DerCursor c = parts.body;
    if (!skipHeaderOf(c, TAG_SEQUENCE)) return CERTPICK_ERR_MALFORMED;
    const WalkTarget target{table, pool, poolPosition, summary, nameItem};
    if ((r = readVersionAndSerial(c, body)) != 0) return r;
    if ((r = readSignatureAlgorithm(c, body)) != 0) return r;
    if ((r = readName(c, NAME_MODE_ISSUER, target)) != 0) return r;
    if ((r = readValidity(c, body)) != 0) return r;
    if ((r = readName(c, NAME_MODE_SUBJECT, target)) != 0) return r;
    if ((r = readPublicKey(c, body)) != 0) return r;
    if ((r = readUniqueIds(c, body)) != 0) return r;
    return readExtensions(c, target, scope);
}

}  // namespace certpick

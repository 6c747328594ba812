// The one forward pass over a certificate's signed body.
#ifndef CERTPICK_CERT_BODY_H
#define CERTPICK_CERT_BODY_H

#include <cstdint>

#include "cert/algorithm.h"
#include "cert/name.h"
#include "der/der.h"
#include "ext/extensions.h"
#include "model/items.h"

namespace certpick {

// The most octets a field of the body may hold: a longer serial number,
// public key or signature value, and a time or unique identifier of 1024
// octets or more, make the certificate malformed.
constexpr int32_t CERT_FIELD_CAPACITY = 1024;

// The certificate's scalar fields and its fixed octet strings, each a view
// (first octet and length) of the certificate's own octets: valid while the
// certificate is, and never written through.
struct CertBody {
    int32_t version;
    const uint8_t* serialNumber;
    int32_t serialNumberLength;
    int32_t signatureAlgorithmIndex;
    const uint8_t* notBefore;  // the time without its last character
    int32_t notBeforeLength;
    const uint8_t* notAfter;
    int32_t notAfterLength;
    const uint8_t* publicKey;
    int32_t publicKeyLength;
    const uint8_t* issuerUniqueId;
    int32_t issuerUniqueIdLength;
    const uint8_t* subjectUniqueId;
    int32_t subjectUniqueIdLength;
    const uint8_t* signatureValue;
    int32_t signatureValueLength;
};

// All fields zero (every view null and empty) except version 2 and
// signatureAlgorithmIndex 4.
void initCertBody(CertBody* body);

// Walks the certificate under `cert` (never reading past it) into body,
// table, pool and summary, reading the signed body where it lies in the
// certificate. Returns 0, 11, 16 + r, 32 + r or 64 + r.
// `scope` tells what the caller reads of the extensions (decodeExtensions),
// `nameItem` what it reads of the issuer and the subject (decodeName's
// `only`).
[[nodiscard]] int32_t walkCertBody(DerCursor cert, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                     CertBody* body, ExtensionSummary* summary,
                     ExtensionScope scope = EXT_SCOPE_ALL, int32_t nameItem = NAME_RECORD_EVERY);

}  // namespace certpick

#endif

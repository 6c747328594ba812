// The one forward pass over a certificate's signed body.
#ifndef CERTPICK_CERT_BODY_H
#define CERTPICK_CERT_BODY_H

#include <cstdint>

#include "der/der.h"
#include "ext/extensions.h"
#include "model/items.h"

namespace certpick {

constexpr int32_t CERT_FIELD_CAPACITY = 1024;

// The certificate's scalar fields and fixed octet strings.
struct CertBody {
    int32_t version;
    uint8_t serialNumber[CERT_FIELD_CAPACITY];
    int32_t serialNumberLength;
    int32_t signatureAlgorithmIndex;
    uint8_t notBefore[CERT_FIELD_CAPACITY];  // zero-terminated text
    uint8_t notAfter[CERT_FIELD_CAPACITY];   // zero-terminated text
    uint8_t publicKey[CERT_FIELD_CAPACITY];
    int32_t publicKeyLength;
    uint8_t issuerUniqueId[CERT_FIELD_CAPACITY];
    int32_t issuerUniqueIdLength;
    uint8_t subjectUniqueId[CERT_FIELD_CAPACITY];
    int32_t subjectUniqueIdLength;
    uint8_t signatureValue[CERT_FIELD_CAPACITY];
    int32_t signatureValueLength;
};

// Algorithm indexes of classifySignatureAlgorithm; -1 for any other OID.
enum SignatureAlgorithmIndex : int32_t {
    ALGORITHM_UNKNOWN = -1,
    ALGORITHM_MD2_RSA = 2,
    ALGORITHM_MD5_RSA = 3,
    ALGORITHM_SHA1_RSA = 4,
    ALGORITHM_RSA = 5,
    ALGORITHM_MD4_RSA = 6,
    ALGORITHM_DSA = 7,
    ALGORITHM_DSA_SHA1 = 8,
    ALGORITHM_SM3_SM2 = 27,
};

// All fields zero except version 2 and signatureAlgorithmIndex 4.
void initCertBody(CertBody* body);

// The scalar fields as initCertBody sets them, the octet fields left as they
// are: for a record that is read only after a successful walk, which writes
// the serial number, both times, the public key and the signature before any
// reader looks at them, and a unique identifier only with its length (each
// is read no further than its length).
void prepareCertBody(CertBody* body);

// Maps an OID's content octets to an algorithm index; always 0.
int32_t classifySignatureAlgorithm(const uint8_t* oid, int32_t length, int32_t* index);

// Walks the certificate under `cert` (never reading past it) into body,
// table, pool and summary. Returns 0, 10 (no scratch copy), 11, 16 + r,
// 32 + r or 64 + r.
// `scope` tells what the caller reads of the extensions (decodeExtensions).
int32_t walkCertBody(DerCursor cert, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                     CertBody* body, ExtensionSummary* summary,
                     ExtensionScope scope = EXT_SCOPE_ALL);

}  // namespace certpick

#endif

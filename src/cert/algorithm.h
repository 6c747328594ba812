// The signature algorithms the library tells apart: the index of an
// algorithm identifier and the name the query answers for it.
#ifndef CERTPICK_CERT_ALGORITHM_H
#define CERTPICK_CERT_ALGORITHM_H

#include <cstdint>

#include "der/der.h"

namespace certpick {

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

// The index of the algorithm whose OID content octets `oid` holds, or
// ALGORITHM_UNKNOWN.
int32_t classifySignatureAlgorithm(const DerCursor& oid);

// The name of an algorithm index ("COID__sha1WithRSAEncryption"), or null
// for an index that has no place among the names (below 0 or above 28);
// an index without a name of its own gives an empty text.
const char* algorithmName(int32_t index);

}  // namespace certpick

#endif

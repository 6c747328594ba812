// Splitting a certificate into its signed body, signature algorithm OID and
// signature value.
#ifndef CERTPICK_CERT_ENVELOPE_H
#define CERTPICK_CERT_ENVELOPE_H

#include <cstdint>

#include "der/der.h"

namespace certpick {

// One output of the split: a buffer, its capacity, and the length written.
struct OctetOutput {
    uint8_t* data;
    int32_t capacity;
    int32_t* length;
};

// The three parts of a certificate where they lie: the signed body element
// whole (tag, length octets, content), the signature algorithm OID's content
// and the signature value without its leading zero octets.
struct CertificateParts {
    DerCursor body;
    DerCursor algorithm;
    DerCursor signature;
};

// Finds the parts as expandCertificate reads them, bounded by `cert`, and
// copies nothing. Returns 0, or 11 when the structure is not as required or
// a length claims more than the certificate holds; *found tells how many
// parts, in the order body, algorithm, signature, were found before that.
[[nodiscard]] int32_t locateCertificateParts(DerCursor cert, CertificateParts* parts, int32_t* found);

// The split as the CerExpand export performs it, bounded: every read stays
// inside `cert` and every copy inside its output's capacity. Returns 0, or
// 11 when the structure is not as required or a length claims more than the
// certificate or an output holds. Outputs are written in the order body,
// algorithm, signature; a failure after the body leaves it written, and one
// in the signature leaves the body and the algorithm written. A signature
// whose content is zero octets only gives an empty signature (length 0).
[[nodiscard]] int32_t expandCertificate(DerCursor cert, const OctetOutput& body,
                                        const OctetOutput& algorithm, const OctetOutput& signature);

}  // namespace certpick

#endif

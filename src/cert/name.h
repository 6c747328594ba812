// The distinguished name decoder, shared by the certificate and the
// request paths.
#ifndef CERTPICK_CERT_NAME_H
#define CERTPICK_CERT_NAME_H

#include <cstdint>

#include "der/der.h"
#include "model/items.h"

namespace certpick {

enum NameMode : int32_t {
    NAME_MODE_SUBJECT = 0,
    NAME_MODE_ISSUER = 1,
};

// Decodes the Name content under `name` (the RDNSequence after its tag and
// length) into the issuer's or the subject's items, appending values from
// *poolPosition, which moves on success only. Returns 0, 11 for a malformed
// name, or 5 when mode is neither 0 nor 1 (reported at the first recognised
// attribute).
int32_t decodeName(DerCursor name, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                   int32_t mode);


}  // namespace certpick

#endif

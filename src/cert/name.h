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

// The longest attribute value the decoder records.
constexpr int32_t NAME_VALUE_MAX_OCTETS = 1023;

// Which items decodeName records: every item of the name, or none.
constexpr int32_t NAME_RECORD_EVERY = -1;
constexpr int32_t NAME_RECORD_NONE = -2;

// The organizational unit items, which are joined or numbered from all of a
// name's units: decodeName records one of them only by recording every item.
inline bool isUnitItem(int32_t item) {
    return item == ITEM_ISSUER_ORG_UNITS || item == ITEM_SUBJECT_ORG_UNIT || item >= ITEM_SUBJECT_ORG_UNIT_LIST;
}

// Decodes the Name content under `name` (the RDNSequence after its tag and
// length) into the issuer's or the subject's items, appending values from
// *poolPosition, which moves on success only. Returns 0, 11 for a malformed
// name, or 5 when mode is neither 0 nor 1 (reported at the first recognised
// attribute).
// `only` names the one item a caller reads of the name, for a caller that
// reads no other: NAME_RECORD_EVERY records them all, NAME_RECORD_NONE (or
// an item the name does not fill) none, and an item number that item alone,
// as decoding them all would leave it, in at most NAME_VALUE_MAX_OCTETS
// octets of the pool. Asking for an organizational unit item (isUnitItem)
// records every item.
// The name is read and checked whole in every case.
[[nodiscard]] int32_t decodeName(DerCursor name, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                   int32_t mode, int32_t only = NAME_RECORD_EVERY);

}  // namespace certpick

#endif

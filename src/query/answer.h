// Answering one item from a decoded certificate: the item's value rendered
// into the caller's buffer (the serial number as text, the dates with their
// century, the algorithm name, the summary's numbers and identifiers) or the
// table item converted by its tag.
#ifndef CERTPICK_QUERY_ANSWER_H
#define CERTPICK_QUERY_ANSWER_H

#include <cstdint>

#include "cert/body.h"
#include "certpick.h"
#include "ext/extensions.h"
#include "model/items.h"

namespace certpick {

// The octets of the work area an answer may use (answerItem's `work`).
constexpr int32_t QUERY_WORK_AREA = 1024;

// The longest key identifier answered (items 75 and 76).
constexpr int32_t QUERY_KEY_ID_MAX = 20;

// Where an item goes: the caller's buffer (null when only an integer was
// asked for) with the capacity it passed, the length and the integer.
struct Answer {
    uint8_t* buffer;
    int32_t capacity;
    int32_t* length;
    int32_t* integer;
};

// Everything one call decoded.
struct Decoded {
    const CertBody* body;
    const ExtensionSummary* summary;
    const ItemTable* table;
    const StringPool* pool;
    int32_t poolPosition;
};

// True for the items whose answer is computed from the decoded records (the
// certificate's fields and the extension summary). Every other item number
// answers with its table entry's value, and reads as absent when the table
// has none (so do the numbers beyond the table).
constexpr bool isComputedItem(int32_t item) {
    switch (item) {
        case ITEM_VERSION:
        case ITEM_SERIAL_NUMBER:
        case ITEM_SIGNATURE_ALGORITHM:
        case ITEM_SIGNATURE_ALGORITHM_NAME:
        case ITEM_NOT_BEFORE:
        case ITEM_NOT_AFTER:
        case ITEM_PUBLIC_KEY:
        case ITEM_USER_PUBLIC_KEY:
        case ITEM_ISSUER_UNIQUE_ID:
        case ITEM_SUBJECT_UNIQUE_ID:
        case ITEM_KEY_USAGE:
        case ITEM_VENDOR_NUMBER:
        case ITEM_AUTHORITY_KEY_ID:
        case ITEM_SUBJECT_KEY_ID:
        case ITEM_BASIC_CONSTRAINTS_CA:
        case ITEM_NETSCAPE_CERT_TYPE:
        case ITEM_OTHER_NAME_VALUE: return true;
        default: return false;
    }
}

// The items answered by an integer alone, with an empty value: sets
// *value and returns true for those, false for every other item.
inline bool integerOnlyItem(const Decoded& d, int32_t item, int32_t* value) {
    switch (item) {
        case ITEM_VERSION: *value = d.body->version + 1; return true;
        case ITEM_KEY_USAGE: *value = d.summary->keyUsage; return true;
        case ITEM_VENDOR_NUMBER: *value = d.summary->vendorNumber; return true;
        case ITEM_BASIC_CONSTRAINTS_CA: *value = d.summary->basicConstraintsCA; return true;
        case ITEM_NETSCAPE_CERT_TYPE: *value = d.summary->netscapeCertType; return true;
        default: return false;
    }
}

// Answers the item of `selector` from what was decoded, as GetCertInfo
// answers it before its final length rule, using the QUERY_WORK_AREA octets
// at `work`. Never writes beyond the capacity: a value that does not fit
// reports 2. Returns 0, 2, 5 (no buffer for an item that needs one), 6, or
// a conversion's code in its stage (128 + r, 144 + r).
[[nodiscard]] int32_t answerItem(const Decoded& d, uint32_t selector, const Answer& a, uint8_t* work);

}  // namespace certpick

#endif

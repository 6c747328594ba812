// The fixed RequestRecord, filled from the entry list and the request pool
// that the request decoder delivered.
#include <cstring>

#include "certpick.h"
#include "request/request.h"

namespace certpick {

namespace {

// The record field that carries a text item, and its size; null for items
// that are not text fields.
uint8_t* textField(RequestRecord* record, int32_t item, int32_t* size) {
    *size = REQUEST_TEXT_FIELD_SIZE;
    switch (item) {
        case ITEM_SUBJECT_COUNTRY: return record->country;
        case ITEM_SUBJECT_ORGANIZATION: return record->organization;
        case ITEM_SUBJECT_ORG_UNIT: return record->organizationalUnit;
        case ITEM_SUBJECT_STATE: return record->stateOrProvince;
        case ITEM_SUBJECT_COMMON_NAME: return record->commonName;
        case ITEM_SUBJECT_LOCALITY: return record->locality;
        case ITEM_SUBJECT_EMAIL: return record->emailAddress;
        case ITEM_SAN_IP_ADDRESS: return record->ipAddress;
        case ITEM_SAN_URI: return record->uri;
        case ITEM_SAN_DNS_NAMES: *size = REQUEST_DNS_NAMES_SIZE; return record->dnsNames;
        default: break;
    }
    // The unit list items are numbered consecutively, so the distance from the first is the array
    // index: ITEM_SUBJECT_ORG_UNIT_LIST + 3 gives slot 3. Smaller item numbers give a negative
    // slot and end up as null.
    const int32_t slot = item - ITEM_SUBJECT_ORG_UNIT_LIST;
    if (slot >= 0 && slot < REQUEST_ORG_UNIT_SLOTS) return record->organizationalUnits[slot];
    return nullptr;
}

}  // namespace

// Fields without an entry are left untouched, so the caller zeroes the record beforehand. A
// failure leaves the fields already copied in place, and the caller clears them.
int32_t fillRequestRecord(const RequestEntry* list, const uint8_t* pool, int32_t capacity,
                          RequestRecord* record) {
    for (int32_t i = 0; i < REQUEST_RECORD_LIST_SLOTS && list[i].item != 0; ++i) {
        const RequestEntry& entry = list[i];
        // Subtracting from capacity avoids the overflow that offset + length could cause. With
        // capacity 100, offset 90 and length 20, 20 exceeds the remaining 10 and the entry is
        // skipped; offset 100 with length 0 passes.
        if (entry.offset < 0 || entry.length < 0 || entry.offset > capacity ||
            entry.length > capacity - entry.offset)
            continue;
        const uint8_t* value = pool + entry.offset;
        int32_t size;
        uint8_t* field = textField(record, entry.item, &size);
        if (field) {
            // For a size of 64, a value of 63 octets is copied whole, while one of 64 is cut to
            // 63, leaving the last octet for the NUL.
            const int32_t n = entry.length < size ? entry.length : size - 1;
            std::memcpy(field, value, static_cast<size_t>(n));
            field[n] = 0;
        } else if (entry.item == ITEM_PUBLIC_KEY) {
            if (entry.length > REQUEST_PUBLIC_KEY_SIZE) return CERTPICK_ERR_BUFFER_TOO_SMALL;
            std::memcpy(record->publicKey, value, static_cast<size_t>(entry.length));
            record->publicKeyLength = entry.length;
        } else if (entry.item == ITEM_OTHER_NAME_VALUE) {
            // These octets get no NUL, so they may fill the field; the length stored is the one
            // after cutting.
            const int32_t n = entry.length < REQUEST_TEXT_FIELD_SIZE ? entry.length
                                                                     : REQUEST_TEXT_FIELD_SIZE;
            std::memcpy(record->otherNameValue, value, static_cast<size_t>(n));
            record->otherNameValueLength = n;
        }
    }
    return CERTPICK_OK;
}

}  // namespace certpick

// The request decoder: armour and text (request/armour.cpp), the PKCS#10
// walk (request/body.cpp) and the fixed record (request/record.cpp), below
// the two request exports (request/exports.cpp).
#ifndef CERTPICK_REQUEST_REQUEST_H
#define CERTPICK_REQUEST_REQUEST_H

#include <cstdint>

#include "certpick.h"
#include "der/der.h"
#include "ext/extensions.h"
#include "model/items.h"

namespace certpick {

// Most entries decodeRequestBody writes: the public key, the other-name
// value, twenty name and alternative-name items and the terminator.
constexpr int32_t REQUEST_LIST_MAX_ENTRIES = REQUEST_LIST_MIN_ENTRIES;

// Entries RC_decodep10pemtxt makes room for and fillRequestRecord walks at
// most.
constexpr int32_t REQUEST_RECORD_LIST_SLOTS = 256;

// The text as the NUL-terminated string it is, but never longer than the
// textLength characters the caller vouches for (none when textLength is
// below 1).
DerCursor requestTextView(const char* text, int32_t textLength);

// Finds the armour in the first textLength characters of `text` (up to its
// NUL), gathers and decodes the Base64 lines and hands the DER to
// decodeRequestBody; returns the request path's result code.
[[nodiscard]] int32_t decodeRequestPem(const char* text, int32_t textLength, RequestEntry* list, uint8_t* pool,
                         const int32_t* poolCapacity);

// Characters up to and including the first line feed among the next 88 of
// the `left` that remain at p; 0 when none of them is a line feed.
int32_t lineLength(const char* p, int32_t left);

// Copies the values of the entry list (at most REQUEST_RECORD_LIST_SLOTS,
// up to its terminator) from the pool of `capacity` octets into their record
// fields. A text longer than its field is cut so that its NUL stays inside;
// a public key longer than its field fails the call with 2, since a cut key
// would be a different key. Entries outside the pool are skipped. Returns
// 0 or 2.
[[nodiscard]] int32_t fillRequestRecord(const RequestEntry* list, const uint8_t* pool, int32_t capacity,
                          RequestRecord* record);

// Walks a DER request of `derLength` octets into the entry list (at most
// REQUEST_LIST_MAX_ENTRIES) and the request pool of *poolCapacity octets;
// returns 0, 2 (pool too small), 5, 6, 10, 14, 16 + r, 32 + r, 126 or 128 + r.
[[nodiscard]] int32_t decodeRequestBody(const uint8_t* der, int32_t derLength, RequestEntry* list,
                          uint8_t* pool, const int32_t* poolCapacity);

// Checks the request's outer structure and hands out the
// CertificationRequestInfo element (at most `capacity` octets) where it lies
// in `der`. Returns 0 or 14.
[[nodiscard]] int32_t splitRequest(const uint8_t* der, int32_t derLength, int32_t capacity,
                                   DerCursor* info);

// Walks the attributes content at `attributes`, whose declared `length` may
// pass the `readable` octets at hand: the declared length drives the walk,
// and a read beyond the readable octets fails with 14. Reads every value
// where it lies (an extension request in a BMPString is converted first).
// Returns 0, 5 (a length below 1), 6, 10, 14 or 16 + r.
[[nodiscard]] int32_t decodeRequestAttributesWithin(const uint8_t* attributes, int32_t readable, int32_t length,
                                      ItemTable* table, StringPool* pool, int32_t* poolPosition,
                                      ExtensionSummary* summary);

}  // namespace certpick

#endif

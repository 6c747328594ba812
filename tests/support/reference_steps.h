// Steps that only the tests use, over the library's internal operations:
// the attribute walk over attributes that are all at hand, extendItem, the
// plain form of a joined run that grows after other values, against which
// the data model's own run writers are checked, and the free room that
// claimItemTail claims.
// Header only: it reaches the library's internal headers, which only the
// unit tests see.
#ifndef CERTPICK_TESTS_REFERENCE_STEPS_H
#define CERTPICK_TESTS_REFERENCE_STEPS_H

#include <cstdint>
#include <cstring>

#include "ext/extensions.h"
#include "model/items.h"
#include "request/request.h"

namespace fixture {

// decodeRequestAttributesWithin for `length` octets of attributes content,
// all of them readable. Returns 0, 5, 6, 10, 14 or 16 + r.
inline int32_t decodeRequestAttributes(const uint8_t* attributes, int32_t length, certpick::ItemTable* table,
                                       certpick::StringPool* pool, int32_t* poolPosition,
                                       certpick::ExtensionSummary* summary) {
    return certpick::decodeRequestAttributesWithin(attributes, length, length, table, pool, poolPosition,
                                                   summary);
}

// A joined run that grows after other values were appended: adds n octets
// (separator included) to the end of item's run, which stays contiguous. An
// absent item starts a run of the n octets at *poolPosition; a run that
// already ends the pool grows in place; any other is first copied to the end
// of the pool and the slot moved to the copy. The slot's tag stays as it is.
// False, with nothing changed, when the pool has no room for what is written.
inline bool extendItem(certpick::ItemTable* table, certpick::StringPool* pool, int32_t* poolPosition,
                       int32_t item, const uint8_t* octets, int32_t n) {
    const int32_t at = *poolPosition;
    if (!certpick::isTableItem(item) || n < 0 || at < 0 || at > pool->capacity) return false;
    certpick::ItemEntry& slot = certpick::slotOf(table, item);
    const int32_t room = pool->capacity - at;
    if (slot.length <= 0) {
        if (n > room) return false;
        if (n > 0) std::memmove(pool->data + at, octets, static_cast<size_t>(n));
        slot.offset = at;
        slot.length = n;
        *poolPosition = at + n;
        return true;
    }
    if (n == 0) return true;
    // Only a run that describes pool octets can be extended.
    if (slot.offset < 0 || slot.offset > at - slot.length) return false;
    const bool endsPool = slot.offset + slot.length == at;
    const int32_t moved = endsPool ? 0 : slot.length;
    if (moved > room || n > room - moved) return false;
    uint8_t* out = pool->data + at;
    if (moved) std::memmove(out, pool->data + slot.offset, static_cast<size_t>(moved));
    std::memmove(out + moved, octets, static_cast<size_t>(n));
    if (!endsPool) slot.offset = at;
    slot.length += n;
    *poolPosition = at + moved + n;
    return true;
}

// The free room above poolPosition, where a producer may write parts before
// it claims them (claimItemTail): where it starts and how many octets it
// holds (0 when the position lies outside the pool).
inline uint8_t* poolRoom(certpick::StringPool* pool, int32_t poolPosition, int32_t* room) {
    if (poolPosition < 0 || poolPosition > pool->capacity) {
        *room = 0;
        return pool->data;
    }
    *room = pool->capacity - poolPosition;
    return pool->data + poolPosition;
}

}  // namespace fixture

#endif

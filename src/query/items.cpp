/*
 * Stores values in the pool and points table slots at them. Both store functions go through
 * storeSlot, which appends the octets first and changes the slot only once that has succeeded.
 * presentItem reads under the same stale bits that slotOf clears on first use.
 */
#include "query/items.h"

#include <cstring>

namespace certpick {

void clearItemTable(ItemTable* table) { std::memset(table, 0, sizeof(*table)); }

void resetItemTable(ItemTable* table) { std::memset(table->stale, 0xFF, sizeof(table->stale)); }

bool appendToPool(StringPool* pool, int32_t* poolPosition, const uint8_t* octets, int32_t n,
                  int32_t* offset) {
    const int32_t at = *poolPosition;
    // Subtracting avoids the overflow that at + n could cause. With capacity 100 and at 90, n = 10
    // fits and 11 is refused.
    if (n < 0 || at < 0 || at > pool->capacity || n > pool->capacity - at) return false;
    if (n > 0) std::memmove(pool->data + at, octets, static_cast<size_t>(n));
    *offset = at;
    *poolPosition = at + n;
    return true;
}

bool reservePool(StringPool* pool, int32_t* poolPosition, int32_t n, int32_t* offset) {
    const int32_t at = *poolPosition;
    if (n < 0 || at < 0 || at > pool->capacity || n > pool->capacity - at) return false;
    *offset = at;
    *poolPosition = at + n;
    return true;
}

bool writeToPool(StringPool* pool, int32_t offset, const uint8_t* octets, int32_t n) {
    // The bound is the capacity, not the pool position, so the caller must pass an offset inside
    // room it has reserved.
    if (n < 0 || offset < 0 || offset > pool->capacity || n > pool->capacity - offset) return false;
    if (n > 0) std::memmove(pool->data + offset, octets, static_cast<size_t>(n));
    return true;
}

static bool storeSlot(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                      const int32_t* tag, const uint8_t* octets, int32_t n) {
    if (!isTableItem(item)) return false;
    int32_t offset;
    if (!appendToPool(pool, poolPosition, octets, n, &offset)) return false;
    // slotOf zeroes a stale slot first, so an untyped first write leaves tag 0, not a leftover
    // one.
    ItemEntry& slot = slotOf(table, item);
    if (tag) slot.tag = *tag;
    slot.offset = offset;
    // A length of 0 is stored successfully, yet presentItem then reports the item absent.
    slot.length = n;
    return true;
}

bool storeItem(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
               int32_t tag, const uint8_t* octets, int32_t n) {
    return storeSlot(table, pool, poolPosition, item, &tag, octets, n);
}

bool storeUntypedItem(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                      const uint8_t* octets, int32_t n) {
    return storeSlot(table, pool, poolPosition, item, nullptr, octets, n);
}

const ItemEntry* presentItem(const ItemTable* table, int32_t item) {
    if (!isTableItem(item)) return nullptr;
    // Tested before the length, because a stale slot may still hold old values. Item 37 is bit 5
    // of word 1.
    if ((table->stale[item >> 5] & (uint32_t{1} << (item & 31))) != 0) return nullptr;
    const ItemEntry& slot = table->slots[item];
    return slot.length > 0 ? &slot : nullptr;
}

}  // namespace certpick

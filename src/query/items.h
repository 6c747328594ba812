// The item table and the string pool through which every decoder publishes
// what it finds, and from which the query and the request decoder read.
#ifndef CERTPICK_QUERY_ITEMS_H
#define CERTPICK_QUERY_ITEMS_H

#include <cstdint>

#include "certpick.h"

namespace certpick {

// One slot: the value's tag octet (0 when untyped), its offset in the pool
// and its length; a length of 0 or less means absent.
struct ItemEntry {
    int32_t tag;
    int32_t offset;
    int32_t length;
};

// Exactly ITEM_TABLE_SLOTS slots indexed by item number; all zero when a
// call begins.
struct ItemTable {
    ItemEntry slots[ITEM_TABLE_SLOTS];
};
static_assert(sizeof(ItemTable) == 6144, "the item table is 512 slots of 12 octets");

// The call's value area: `capacity` octets at `data`. Only octets below the
// call's poolPosition are meaningful; values carry no terminating zero.
struct StringPool {
    uint8_t* data;
    int32_t capacity;
};

// Zeroes every slot.
void clearItemTable(ItemTable* table);

// True when item is a slot number of the table (0 to 511).
inline bool isTableItem(int32_t item) { return item >= 0 && item < ITEM_TABLE_SLOTS; }

// Appends n octets at *poolPosition and reports where they start; false,
// with nothing written, when they would pass the pool's capacity.
bool appendToPool(StringPool* pool, int32_t* poolPosition, const uint8_t* octets, int32_t n,
                  int32_t* offset);

// Sets aside n octets at *poolPosition for a value laid out later with
// writeToPool and reports where they start; false, with nothing changed,
// when they would pass the pool's capacity.
bool reservePool(StringPool* pool, int32_t* poolPosition, int32_t n, int32_t* offset);

// Copies n octets to the pool at offset; false, with nothing written, when
// they would fall outside the pool's capacity.
bool writeToPool(StringPool* pool, int32_t offset, const uint8_t* octets, int32_t n);

// Write rule 1: appends the value and sets slot `item` to {tag, offset, n}.
// False, with nothing written, when the item is outside the table or the
// value does not fit the pool.
bool storeItem(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
               int32_t tag, const uint8_t* octets, int32_t n);

// As storeItem, but the slot's tag is left as it is (the untyped producers).
bool storeUntypedItem(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                      const uint8_t* octets, int32_t n);

// Read rule: the entry of a present item (length above 0 and inside the
// table), or null when absent or out of range.
const ItemEntry* presentItem(const ItemTable* table, int32_t item);

}  // namespace certpick

#endif

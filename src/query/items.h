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
// call begins. Bit i of `stale` tells that slot i holds nothing of this
// call and reads as zero: clearItemTable zeroes every slot and bit (so does
// a table initialised to zero), while resetItemTable only sets every bit,
// so that a slot reads as zero until it is first written (slotOf,
// presentItem), without the table's 6 KB being cleared on every call.
struct ItemTable {
    ItemEntry slots[ITEM_TABLE_SLOTS];
    uint32_t stale[ITEM_TABLE_SLOTS / 32];
};
static_assert(sizeof(ItemTable) == 6144 + 64, "the item table is 512 slots of 12 octets and their bits");

// The call's value area: `capacity` octets at `data`. Only octets below the
// call's poolPosition are meaningful; values carry no terminating zero.
struct StringPool {
    uint8_t* data;
    int32_t capacity;
};

// Zeroes every slot.
void clearItemTable(ItemTable* table);

// Makes every slot read as zero through slotOf and presentItem, writing
// only the table's bits: for a table whose slots are read no other way.
void resetItemTable(ItemTable* table);

// True when item is a slot number of the table (0 to 511).
inline bool isTableItem(int32_t item) { return item >= 0 && item < ITEM_TABLE_SLOTS; }

// The slot of a table item (0 to 511) to read or write; a slot not yet
// written since resetItemTable is zero.
inline ItemEntry& slotOf(ItemTable* table, int32_t item) {
    uint32_t& word = table->stale[item >> 5];
    const uint32_t bit = uint32_t{1} << (item & 31);
    if ((word & bit) != 0) {
        table->slots[item] = ItemEntry{0, 0, 0};
        word &= ~bit;
    }
    return table->slots[item];
}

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

// The item table's writers and its read rule.
#include "model/items.h"

#include <cstring>

namespace certpick {

// Zeroing the stale bits too still leaves every item absent, because presentItem also rejects a
// slot of length 0.
void clearItemTable(ItemTable* table) { std::memset(table, 0, sizeof(*table)); }

// Sets every stale bit and leaves the slots' old tags, offsets and lengths in place. presentItem
// hides them by the bit, so reading a slot directly could return values from before the reset.
void resetItemTable(ItemTable* table) { std::memset(table->stale, 0xFF, sizeof(table->stale)); }

void markPresentItems(const ItemTable* table, uint32_t present[ITEM_TABLE_SLOTS / 32]) {
    for (int32_t word = 0; word < ITEM_TABLE_SLOTS / 32; ++word) {
        uint32_t written = ~table->stale[word];
        uint32_t bits = 0;
        while (written != 0) {
            const int32_t bit = __builtin_ctz(written);
            if (table->slots[32 * word + bit].length > 0) bits |= uint32_t{1} << bit;
            written &= written - 1;
        }
        present[word] = bits;
    }
}

bool appendToPool(StringPool* pool, int32_t* poolPosition, const uint8_t* octets, int32_t n,
                  int32_t* offset) {
    const int32_t at = *poolPosition;
    // Once at is known to lie in 0..capacity, the subtraction cannot overflow, whereas at + n
    // could for a huge n. A refusal leaves both the position and *offset untouched.
    if (n < 0 || at < 0 || at > pool->capacity || n > pool->capacity - at) return false;
    moveOctets(pool->data + at, octets, n);
    *offset = at;
    *poolPosition = at + n;
    return true;
}

// Advances the position without writing, so the reserved octets hold whatever was there until
// writeToPool fills them.
bool reservePool(StringPool* pool, int32_t* poolPosition, int32_t n, int32_t* offset) {
    const int32_t at = *poolPosition;
    if (n < 0 || at < 0 || at > pool->capacity || n > pool->capacity - at) return false;
    *offset = at;
    *poolPosition = at + n;
    return true;
}

// Bounded by the capacity, not by the pool position, which it neither reads nor moves.
bool writeToPool(StringPool* pool, int32_t offset, const uint8_t* octets, int32_t n) {
    if (n < 0 || offset < 0 || offset > pool->capacity || n > pool->capacity - offset) return false;
    moveOctets(pool->data + offset, octets, n);
    return true;
}

static bool storeSlot(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                      const int32_t* tag, const uint8_t* octets, int32_t n) {
    if (!isTableItem(item)) return false;
    int32_t offset;
    // The append comes before the slot is touched, so when the pool is full the item keeps its
    // earlier value.
    if (!appendToPool(pool, poolPosition, octets, n, &offset)) return false;
    ItemEntry& slot = slotOf(table, item);
    if (tag) slot.tag = *tag;
    slot.offset = offset;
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

// Both slots then describe the same pool octets; none are duplicated.
bool copyItem(ItemTable* table, int32_t from, int32_t to) {
    if (!isTableItem(from) || !isTableItem(to)) return false;
    slotOf(table, to) = slotOf(table, from);
    return true;
}

bool reserveItemRun(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                    int32_t tag, int32_t room, ItemRun* run) {
    if (!isTableItem(item)) return false;
    int32_t offset;
    if (!reservePool(pool, poolPosition, room, &offset)) return false;
    // Length starts at 0, so the item reads as absent until fillItemRun adds octets, and a partly
    // filled run shows only what was written. The item's earlier value is lost here.
    slotOf(table, item) = ItemEntry{tag, offset, 0};
    *run = ItemRun{item, offset, offset + room};
    return true;
}

bool fillItemRun(ItemTable* table, StringPool* pool, ItemRun* run, const uint8_t* octets,
                 int32_t n) {
    if (n < 0 || run->end - run->fill < n) return false;
    if (!writeToPool(pool, run->fill, octets, n)) return false;
    run->fill += n;
    // Grows in step with run->fill, which holds only while nothing else stores to this item
    // between fills.
    slotOf(table, run->item).length += n;
    return true;
}

// For a run at 10 of length 5, position 15 gives 0, position 40 gives 5, and position 12 gives -1
// because the run would reach past the position. An absent item gives 0.
int32_t runCopyLength(const ItemTable* table, int32_t poolPosition, int32_t item) {
    if (!isTableItem(item)) return -1;
    const ItemEntry* slot = presentItem(table, item);
    if (!slot) return 0;
    if (slot->offset < 0 || slot->offset > poolPosition - slot->length) return -1;
    return slot->offset + slot->length == poolPosition ? 0 : slot->length;
}

// The n octets must already lie at the position plus runCopyLength, computed with the same
// position and slot; here only the earlier run is moved in below them.
bool claimItemTail(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                   int32_t n) {
    const int32_t at = *poolPosition;
    if (n < 0 || at < 0 || at > pool->capacity) return false;
    const int32_t moved = runCopyLength(table, at, item);
    const int32_t room = pool->capacity - at;
    if (moved < 0 || moved > room || n > room - moved) return false;
    ItemEntry& slot = slotOf(table, item);
    if (slot.length <= 0) {
        slot.offset = at;
        slot.length = n;
        *poolPosition = at + n;
        return true;
    }
    if (n == 0) return true;
    if (moved) {
        std::memmove(pool->data + at, pool->data + slot.offset, static_cast<size_t>(moved));
        slot.offset = at;
    }
    slot.length += n;
    *poolPosition = at + moved + n;
    return true;
}

JoinedRun beginJoinedRun(const ItemTable* table, const StringPool* pool, int32_t poolPosition,
                         int32_t item, uint8_t separator) {
    const ItemEntry* slot = presentItem(table, item);
    JoinedRun run{item, separator, poolPosition, 0, slot ? slot->length : 0, 0, 0, false};
    run.room = runRoom(run, table, pool);
    run.dropped = run.room < 0;
    return run;
}

void commitJoinedRun(JoinedRun run, ItemTable* table, StringPool* pool, int32_t* poolPosition) {
    *poolPosition = run.start + run.before;
    if (run.dropped || run.gathered == 0) return;
    // The parts move up past the room set aside and the copy that
    // claimItemTail then makes of the earlier run; runRoom has checked that
    // all of it lies inside the pool.
    const int32_t copy = runCopyLength(table, *poolPosition, run.item);
    if (run.before + copy > 0) {
        std::memmove(pool->data + *poolPosition + copy, pool->data + run.start,
                     static_cast<size_t>(run.gathered));
    }
    claimItemTail(table, pool, poolPosition, run.item, run.gathered);
}

bool storeItemAt(ItemTable* table, StringPool* pool, int32_t item, const int32_t* tag, int32_t offset,
                 const uint8_t* octets, int32_t n) {
    if (!isTableItem(item) || !writeToPool(pool, offset, octets, n)) return false;
    ItemEntry& slot = slotOf(table, item);
    if (tag) slot.tag = *tag;
    slot.offset = offset;
    slot.length = n;
    return true;
}

}  // namespace certpick

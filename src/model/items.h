// The data model: the item table and the string pool through which every
// decoder publishes what it finds, and from which the query and the request
// decoder read.
//
// Producers write only through the writers below, which keep the table's
// invariant: a present slot (length above 0) describes `length` pool octets
// from `offset`, all below the call's poolPosition, which never passes the
// pool's capacity; a joined item is one contiguous run. Readers take values
// through readItem and need no test of their own.
#ifndef CERTPICK_MODEL_ITEMS_H
#define CERTPICK_MODEL_ITEMS_H

#include <cstdint>
#include <cstring>

#include "certpick.h"
#include "der/der.h"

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
// so that a slot reads as zero until it is first written (the writers,
// presentItem, readItem), without the table's 6 KB being cleared on every
// call.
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

// Makes every slot read as zero through the writers and the read rule,
// writing only the table's bits: for a table whose slots are read no other
// way.
void resetItemTable(ItemTable* table);

// One bit per slot (bit i & 31 of word i >> 5), set for each item that
// presentItem finds: written since the table was reset, with a value of one
// octet or more. Only the slots written are looked at.
void markPresentItems(const ItemTable* table, uint32_t present[ITEM_TABLE_SLOTS / 32]);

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

// True when item is a slot number of the table (0 to 511).
inline bool isTableItem(int32_t item) { return item >= 0 && item < ITEM_TABLE_SLOTS; }

// moveOctets' step: the n octets (sizeof(Word) <= n <= 2 * sizeof(Word)) as
// two overlapping words, both read before either is written.
template <typename Word>
inline void moveHeadAndTail(uint8_t* to, const uint8_t* from, int32_t n) {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

struct Octets16 {
    uint8_t octets[16];
};

// memmove for the pool's values, most of them a few octets long: a value of
// up to 32 octets is read whole into locals before any octet is written (so
// the blocks may overlap, as with memmove), without a call. Every octet read
// lies in [from, from + n), every octet written in [to, to + n).
inline void moveOctets(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n > 32) {
        std::memmove(to, from, static_cast<size_t>(n));
    } else if (n > 16) {
        moveHeadAndTail<Octets16>(to, from, n);
    } else if (n >= 8) {
        moveHeadAndTail<uint64_t>(to, from, n);
    } else if (n >= 4) {
        moveHeadAndTail<uint32_t>(to, from, n);
    } else if (n > 0) {
        const uint8_t first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

// ---- The pool's own steps ----------------------------------------------------
// The item writers below are built on these; producers call the writers.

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

// ---- Item writers, write rule 1 ------------------------------------------

// Write rule 1: appends the value and sets slot `item` to {tag, offset, n}.
// False, with nothing written, when the item is outside the table or the
// value does not fit the pool.
bool storeItem(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
               int32_t tag, const uint8_t* octets, int32_t n);

// As storeItem, but the slot's tag is left as it is (the untyped producers).
bool storeUntypedItem(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                      const uint8_t* octets, int32_t n);

// Slot `to` becomes a copy of slot `from`: both then describe the same pool
// octets. False, with nothing changed, when either is outside the table.
bool copyItem(ItemTable* table, int32_t from, int32_t to);

// ---- Joined items, write rule 2 -------------------------------------------
// A joined run whose total size is known before its parts: the room is
// reserved at once, then each part (value or separator) is filled in order.

// A run being filled: the slot it describes and the room still free.
struct ItemRun {
    int32_t item;
    int32_t fill;  // pool offset of the next part
    int32_t end;   // first pool offset after the room
};

// Sets aside `room` octets at *poolPosition for item's run and sets the slot
// to {tag, start of the room, 0}. False, with nothing changed, when the item
// is outside the table or the room does not fit the pool.
bool reserveItemRun(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                    int32_t tag, int32_t room, ItemRun* run);

// Writes the next n octets of the run and adds n to the slot's length. False,
// with nothing written, when they do not fit the room that is left.
bool fillItemRun(ItemTable* table, StringPool* pool, ItemRun* run, const uint8_t* octets,
                 int32_t n);

// ---- Joined items, write rule 3: a run gathered among other values --------
// The parts of one producer's joined run (the dNSNames of one alternative-
// name list) come between other values of that producer (its other names),
// and the run goes after all of them: the other values first, then the run,
// which grows in place when it already ends the pool and is otherwise first
// copied to the end of the pool, the slot moved to the copy. A part goes
// after the separator unless the run holds no octet yet. When the pool has
// no room for everything the run then takes, none of this producer's parts
// is kept and the slot keeps the run it had.
//
// beginJoinedRun, then appendToRun for each part and setAsideBeforeRun for
// each other value in the producer's order, then commitJoinedRun, and only
// then the other values written into the room set aside for them
// (storeItemAt): the parts are gathered in the pool's free room, where those
// values will lie once the run has moved past them.

// Claims the n octets that a producer has written in the free room after
// runCopyLength octets of it as the next part of item's run (commitJoinedRun's
// last step): a run that does not end the pool is copied into the room left
// for it. False, with nothing changed, when the item cannot be extended or
// the pool has no room for what the run then takes.
bool claimItemTail(ItemTable* table, StringPool* pool, int32_t* poolPosition, int32_t item,
                   int32_t n);

// One producer's run while it is being gathered.
struct JoinedRun {
    int32_t item;
    uint8_t separator;
    int32_t start;     // poolPosition when the run began: the parts gather here
    int32_t before;    // octets set aside for other values
    int32_t earlier;   // octets the run held before this producer
    int32_t room;      // octets the gathered parts may take, separators included
    int32_t gathered;  // octets gathered at start
    bool dropped;      // the parts outgrew the room: none of them is kept
};

// The octets of free room that item's run takes before new parts can follow
// it, as write rule 3 lays them out: 0 for a run that is absent or ends right
// at poolPosition (it grows in place), the run's length for one that must
// first be copied to the end of the pool, -1 when the item is outside the
// table or its slot describes no pool octets (it cannot be extended).
int32_t runCopyLength(const ItemTable* table, int32_t poolPosition, int32_t item);

// The octets a run's gathered parts may take once `before` octets are set
// aside: the pool after them, less a copy of the earlier run; -1 when the
// run cannot be extended or the position lies outside the pool.
inline int32_t runRoom(const JoinedRun& run, const ItemTable* table, const StringPool* pool) {
    const int32_t at = run.start + run.before;
    if (run.start < 0 || at > pool->capacity) return -1;
    const int32_t copy = runCopyLength(table, at, run.item);
    if (copy < 0 || copy > pool->capacity - at) return -1;
    return pool->capacity - at - copy;
}

// Begins a run of `item` at poolPosition whose parts are joined by
// `separator`. A slot that describes no pool octets cannot be extended: the
// run is then dropped from the start.
JoinedRun beginJoinedRun(const ItemTable* table, const StringPool* pool, int32_t poolPosition,
                         int32_t item, uint8_t separator);

// Adds the n octets at `octets` (after the separator when the run holds any
// octet) to the run; drops the run when they do not fit its room. Nothing is
// written beyond the room.
inline void appendToRun(JoinedRun& run, StringPool* pool, const uint8_t* octets, int32_t n) {
    if (run.dropped) return;
    const int32_t separator = (run.earlier | run.gathered) != 0 ? 1 : 0;
    if (n < 0 || n > run.room - run.gathered - separator) {
        run.dropped = true;
        return;
    }
    uint8_t* out = pool->data + run.start + run.gathered;
    if (separator) *out++ = run.separator;
    moveOctets(out, octets, n);
    run.gathered += separator + n;
}

// Appends the contents of the consecutive elements of tag `tag` at the
// front of `list` (one-octet lengths, takeJoinedContents) as appendToRun
// would append each, consuming them, while they fit the room; an element
// it leaves is for the caller's own walk. Takes nothing while the run holds
// no octet (the next part goes without a separator) or has been dropped.
inline void appendJoinedElements(JoinedRun& run, StringPool* pool, DerList& list, uint8_t tag) {
    if (run.dropped || (run.earlier | run.gathered) == 0) return;
    run.gathered += takeJoinedContents(list, tag, run.separator, pool->data + run.start + run.gathered,
                                       run.room - run.gathered);
}

// Sets aside n octets before the run for another value of the producer and
// reports the offset where that value will lie; false, with nothing changed,
// when the value does not fit the pool after the values set aside before it
// (it is then dropped, as storeItem drops it). Drops the run when it no
// longer fits after the value.
[[nodiscard]] inline bool setAsideBeforeRun(JoinedRun& run, const ItemTable* table,
                                            const StringPool* pool, int32_t n, int32_t* offset) {
    const int32_t at = run.start + run.before;
    if (n < 0 || run.start < 0 || at > pool->capacity || n > pool->capacity - at) return false;
    *offset = at;
    run.before += n;
    if (!run.dropped) {
        run.room = runRoom(run, table, pool);
        run.dropped = run.room < run.gathered;
    }
    return true;
}

// Lays the run out after the room set aside and moves *poolPosition past
// both: the gathered parts go to their place (after a copy of the earlier
// run when it does not end the pool there) and the slot describes the whole
// run; a dropped run leaves the slot as it was.
void commitJoinedRun(JoinedRun run, ItemTable* table, StringPool* pool, int32_t* poolPosition);

// Writes n octets at `offset` (room that setAsideBeforeRun gave) and points
// slot `item` at them, with `tag` when it is not null (otherwise the slot's
// tag stays). False, with nothing written, when the item is outside the
// table or the octets fall outside the pool's capacity.
bool storeItemAt(ItemTable* table, StringPool* pool, int32_t item, const int32_t* tag, int32_t offset,
                 const uint8_t* octets, int32_t n);

// ---- Reading ---------------------------------------------------------------

// Read rule: the entry of a present item (length above 0 and inside the
// table), or null when absent or out of range. Inline: a list of items
// asks it of every entry.
inline const ItemEntry* presentItem(const ItemTable* table, int32_t item) {
    if (!isTableItem(item)) return nullptr;
    if ((table->stale[item >> 5] & (uint32_t{1} << (item & 31))) != 0) return nullptr;
    const ItemEntry& slot = table->slots[item];
    return slot.length > 0 ? &slot : nullptr;
}

// Read rule with the value: for a present item whose octets lie below
// poolPosition inside the pool, sets *entry and *value (its first octet)
// and returns true; false for an absent item. The writers never leave any
// other kind of slot; the test keeps every read inside the pool all the same.
inline bool readItem(const ItemTable* table, const StringPool* pool, int32_t poolPosition, int32_t item,
                     const ItemEntry** entry, const uint8_t** value) {
    const ItemEntry* e = presentItem(table, item);
    const int32_t used = poolPosition < pool->capacity ? poolPosition : pool->capacity;
    if (!e || e->offset < 0 || e->offset > used - e->length) return false;
    *entry = e;
    *value = pool->data + e->offset;
    return true;
}

}  // namespace certpick

#endif

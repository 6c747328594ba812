// The item table and the string pool: the write rules never pass the table
// or the pool, and a refused write changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "exact_block.h"
#include "model/items.h"
#include "reference_steps.h"

using namespace certpick;

namespace {

// A pool in an exact heap block (a guard page under Wine), so that a write
// past its capacity is caught.
struct ExactPool {
    std::vector<uint8_t> zeros;
    fixture::ExactBlock block;
    StringPool pool;
    explicit ExactPool(int32_t capacity)
        : zeros(static_cast<size_t>(capacity), 0), block(zeros),
          pool{const_cast<uint8_t*>(block.data()), capacity} {}
    std::vector<uint8_t> octets(int32_t from, int32_t n) const {
        return std::vector<uint8_t>(block.data() + from, block.data() + from + n);
    }
};

const uint8_t ABCDEF[] = {'a', 'b', 'c', 'd', 'e', 'f'};

struct AppendCase {
    const char* name;
    int32_t capacity;
    int32_t position;
    int32_t n;
    bool fits;
};

TEST(ItemsTest, AppendToPoolFitsOnlyInsideCapacity) {
    const AppendCase cases[] = {
        {"fills the pool exactly", 6, 0, 6, true},
        {"appends after earlier values up to the end", 6, 2, 4, true},
        {"one octet past the capacity", 6, 3, 4, false},
        {"empty value at the very end", 6, 6, 0, true},
        {"position already past the capacity", 6, 7, 0, false},
        {"negative position", 6, -1, 1, false},
        {"negative length", 6, 0, -1, false},
        {"empty pool, empty value", 0, 0, 0, true},
        {"empty pool, one octet", 0, 0, 1, false},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExactPool p(c.capacity);
        int32_t position = c.position;
        int32_t offset = -7;
        const bool ok = appendToPool(&p.pool, &position, ABCDEF, c.n, &offset);
        EXPECT_EQ(ok, c.fits);
        if (c.fits) {
            EXPECT_EQ(offset, c.position);
            EXPECT_EQ(position, c.position + c.n);
            EXPECT_EQ(p.octets(c.position, c.n), std::vector<uint8_t>(ABCDEF, ABCDEF + c.n));
        } else {
            EXPECT_EQ(offset, -7);
            EXPECT_EQ(position, c.position);
            if (c.capacity > 0) EXPECT_EQ(p.octets(0, c.capacity), std::vector<uint8_t>(static_cast<size_t>(c.capacity), 0));
        }
    }
}

TEST(ItemsTest, StoreItemSetsTheWholeSlotAndAdvances) {
    ExactPool p(10);
    ItemTable table;
    clearItemTable(&table);
    int32_t position = 1;
    ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SUBJECT_COMMON_NAME, 0x0C, ABCDEF, 3));
    EXPECT_EQ(table.slots[ITEM_SUBJECT_COMMON_NAME].tag, 0x0C);
    EXPECT_EQ(table.slots[ITEM_SUBJECT_COMMON_NAME].offset, 1);
    EXPECT_EQ(table.slots[ITEM_SUBJECT_COMMON_NAME].length, 3);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(p.octets(1, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));

    // A later value replaces the entry; the earlier octets stay in the pool.
    ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SUBJECT_COMMON_NAME, 0x13, ABCDEF + 3, 2));
    EXPECT_EQ(table.slots[ITEM_SUBJECT_COMMON_NAME].tag, 0x13);
    EXPECT_EQ(table.slots[ITEM_SUBJECT_COMMON_NAME].offset, 4);
    EXPECT_EQ(table.slots[ITEM_SUBJECT_COMMON_NAME].length, 2);
    EXPECT_EQ(p.octets(1, 5), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
}

TEST(ItemsTest, AResetTableReadsAsAClearedOneWhateverItsSlotsHeld) {
    // A table full of old values: after resetItemTable every slot is absent
    // and reads as zero through slotOf; a value written then is read back,
    // an untyped one with tag 0, and the other slots stay absent.
    ExactPool p(8);
    ItemTable table;
    std::memset(&table, 0x5A, sizeof table);
    resetItemTable(&table);
    for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item) EXPECT_EQ(presentItem(&table, item), nullptr) << item;
    int32_t position = 0;
    ASSERT_TRUE(storeUntypedItem(&table, &p.pool, &position, ITEM_SAN_URI, ABCDEF, 4));
    ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SUBJECT_COMMON_NAME, 0x0C, ABCDEF, 2));
    const ItemEntry* uri = presentItem(&table, ITEM_SAN_URI);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->tag, 0);
    EXPECT_EQ(uri->offset, 0);
    EXPECT_EQ(uri->length, 4);
    ASSERT_NE(presentItem(&table, ITEM_SUBJECT_COMMON_NAME), nullptr);
    EXPECT_EQ(presentItem(&table, ITEM_SUBJECT_COMMON_NAME)->offset, 4);
    const ItemEntry& untouched = slotOf(&table, ITEM_SAN_DNS_NAMES);
    EXPECT_EQ(untouched.tag, 0);
    EXPECT_EQ(untouched.offset, 0);
    EXPECT_EQ(untouched.length, 0);
    for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item) {
        if (item != ITEM_SAN_URI && item != ITEM_SUBJECT_COMMON_NAME) EXPECT_EQ(presentItem(&table, item), nullptr) << item;
    }
}

TEST(ItemsTest, StoreUntypedItemKeepsTheTag) {
    ExactPool p(8);
    ItemTable table;
    clearItemTable(&table);
    table.slots[ITEM_SAN_URI].tag = 0x13;
    int32_t position = 0;
    ASSERT_TRUE(storeUntypedItem(&table, &p.pool, &position, ITEM_SAN_URI, ABCDEF, 4));
    EXPECT_EQ(table.slots[ITEM_SAN_URI].tag, 0x13);
    EXPECT_EQ(table.slots[ITEM_SAN_URI].length, 4);
    EXPECT_EQ(position, 4);
}

// A 4-octet pool and a cleared table for a write that must be refused:
// afterwards the position, the table and the pool are as they were.
struct RefusedWrite {
    ExactPool p{4};
    ItemTable table;
    int32_t start;
    int32_t position;
    explicit RefusedWrite(int32_t at) : start(at), position(at) { clearItemTable(&table); }
    void expectUnchanged() const {
        ItemTable untouched;
        clearItemTable(&untouched);
        EXPECT_EQ(position, start);
        EXPECT_EQ(std::memcmp(&table, &untouched, sizeof(table)), 0);
        EXPECT_EQ(p.octets(0, 4), std::vector<uint8_t>(4, 0));
    }
};

TEST(ItemsTest, RefusedStoresWriteNothing) {
    struct Case {
        const char* name;
        int32_t item;
        int32_t n;
    };
    const Case cases[] = {
        {"item 512 is past the table", ITEM_TABLE_SLOTS, 1},
        {"negative item", -1, 1},
        {"value larger than the room left", ITEM_SUBJECT_COMMON_NAME, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedWrite w(0);
        EXPECT_FALSE(storeItem(&w.table, &w.p.pool, &w.position, c.item, 0x0C, ABCDEF, c.n));
        EXPECT_FALSE(storeUntypedItem(&w.table, &w.p.pool, &w.position, c.item, ABCDEF, c.n));
        w.expectUnchanged();
    }
}

TEST(ItemsTest, ReserveThenWriteStaysInsideThePool) {
    ExactPool p(6);
    int32_t position = 2;
    int32_t offset = -1;
    ASSERT_TRUE(reservePool(&p.pool, &position, 4, &offset));
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(position, 6);
    EXPECT_FALSE(reservePool(&p.pool, &position, 1, &offset));
    EXPECT_EQ(position, 6);

    EXPECT_TRUE(writeToPool(&p.pool, 2, ABCDEF, 4));
    EXPECT_EQ(p.octets(2, 4), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_FALSE(writeToPool(&p.pool, 3, ABCDEF, 4));
    EXPECT_FALSE(writeToPool(&p.pool, -1, ABCDEF, 1));
    EXPECT_FALSE(writeToPool(&p.pool, 0, ABCDEF, -1));
    EXPECT_EQ(p.octets(0, 6), (std::vector<uint8_t>{0, 0, 'a', 'b', 'c', 'd'}));
}

TEST(ItemsTest, PresentItemFollowsTheReadRule) {
    ItemTable table;
    std::memset(&table, 0x5A, sizeof(table));
    clearItemTable(&table);
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        ASSERT_EQ(table.slots[i].tag, 0);
        ASSERT_EQ(table.slots[i].offset, 0);
        ASSERT_EQ(table.slots[i].length, 0);
        ASSERT_EQ(presentItem(&table, i), nullptr);
    }
    table.slots[ITEM_ISSUER_COMMON_NAME] = ItemEntry{0x13, 3, 2};
    table.slots[ITEM_ISSUER_LOCALITY] = ItemEntry{0x13, 3, -4};
    table.slots[ITEM_TABLE_SLOTS - 1] = ItemEntry{0, 0, 1};
    EXPECT_EQ(presentItem(&table, ITEM_ISSUER_COMMON_NAME), &table.slots[ITEM_ISSUER_COMMON_NAME]);
    EXPECT_EQ(presentItem(&table, ITEM_ISSUER_LOCALITY), nullptr);
    EXPECT_EQ(presentItem(&table, ITEM_TABLE_SLOTS - 1), &table.slots[ITEM_TABLE_SLOTS - 1]);
    EXPECT_EQ(presentItem(&table, ITEM_TABLE_SLOTS), nullptr);
    EXPECT_EQ(presentItem(&table, -1), nullptr);
}

// The present items' bits agree with presentItem slot by slot, for a reset
// table with a few values (one of them emptied, slots at both ends of a
// word) and for a cleared one whose slots were written directly.
TEST(ItemsTest, PresentBitsAgreeWithPresentItem) {
    auto expectAgreement = [](const ItemTable& table) {
        uint32_t present[ITEM_TABLE_SLOTS / 32];
        markPresentItems(&table, present);
        for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item)
            EXPECT_EQ(((present[item >> 5] >> (item & 31)) & 1) != 0, presentItem(&table, item) != nullptr) << item;
    };
    ExactPool p(16);
    ItemTable table;
    std::memset(&table, 0x5A, sizeof table);
    resetItemTable(&table);
    expectAgreement(table);
    int32_t position = 0;
    for (int32_t item : {0, 31, 32, ITEM_SUBJECT_COMMON_NAME, ITEM_TABLE_SLOTS - 1})
        ASSERT_TRUE(storeItem(&table, &p.pool, &position, item, 0x0C, ABCDEF, 2));
    slotOf(&table, ITEM_SAN_URI).length = 0;  // written, but empty
    expectAgreement(table);

    clearItemTable(&table);
    table.slots[ITEM_ISSUER_COMMON_NAME] = ItemEntry{0x13, 3, 2};
    table.slots[ITEM_ISSUER_LOCALITY] = ItemEntry{0x13, 3, -4};
    table.slots[ITEM_TABLE_SLOTS - 1] = ItemEntry{0, 0, 1};
    expectAgreement(table);
}

TEST(ItemsTest, CopyItemMakesTwoSlotsDescribeOneValue) {
    ExactPool p(6);
    ItemTable table;
    clearItemTable(&table);
    int32_t position = 0;
    ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SUBJECT_ORG_UNIT_LIST, 0x13, ABCDEF, 3));
    ASSERT_TRUE(copyItem(&table, ITEM_SUBJECT_ORG_UNIT_LIST, ITEM_SUBJECT_ORG_UNIT));
    EXPECT_EQ(std::memcmp(&table.slots[ITEM_SUBJECT_ORG_UNIT], &table.slots[ITEM_SUBJECT_ORG_UNIT_LIST],
                          sizeof(ItemEntry)), 0);
    EXPECT_EQ(position, 3);

    ItemTable before = table;
    EXPECT_FALSE(copyItem(&table, ITEM_TABLE_SLOTS, ITEM_SUBJECT_ORG_UNIT));
    EXPECT_FALSE(copyItem(&table, ITEM_SUBJECT_ORG_UNIT, -1));
    EXPECT_EQ(std::memcmp(&table, &before, sizeof(table)), 0);
}

// A reserved run: the slot starts empty with its tag, each part goes to the
// next place in the room, and a part that does not fit what is left of the
// room writes nothing.
TEST(ItemsTest, ReservedRunIsFilledInOrderInsideItsRoom) {
    ExactPool p(8);
    ItemTable table;
    clearItemTable(&table);
    int32_t position = 1;
    ItemRun run;
    ASSERT_TRUE(reserveItemRun(&table, &p.pool, &position, ITEM_ISSUER_ORG_UNITS, 0x0C, 5, &run));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(table.slots[ITEM_ISSUER_ORG_UNITS].tag, 0x0C);
    EXPECT_EQ(table.slots[ITEM_ISSUER_ORG_UNITS].offset, 1);
    EXPECT_EQ(table.slots[ITEM_ISSUER_ORG_UNITS].length, 0);

    const uint8_t separator[] = {'|', '|'};
    EXPECT_TRUE(fillItemRun(&table, &p.pool, &run, ABCDEF, 1));
    EXPECT_TRUE(fillItemRun(&table, &p.pool, &run, separator, 2));
    EXPECT_FALSE(fillItemRun(&table, &p.pool, &run, ABCDEF + 1, 3));
    EXPECT_TRUE(fillItemRun(&table, &p.pool, &run, ABCDEF + 1, 2));
    EXPECT_FALSE(fillItemRun(&table, &p.pool, &run, ABCDEF, 1));
    EXPECT_EQ(table.slots[ITEM_ISSUER_ORG_UNITS].length, 5);
    EXPECT_EQ(p.octets(0, 8), (std::vector<uint8_t>{0, 'a', '|', '|', 'b', 'c', 0, 0}));

    // Room the pool does not have is not reserved.
    ItemTable before = table;
    EXPECT_FALSE(reserveItemRun(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, 0, 3, &run));
    EXPECT_FALSE(reserveItemRun(&table, &p.pool, &position, ITEM_TABLE_SLOTS, 0, 1, &run));
    EXPECT_EQ(position, 6);
    EXPECT_EQ(std::memcmp(&table, &before, sizeof(table)), 0);
}

struct ExtendCase {
    const char* name;
    int32_t capacity;
    bool otherValueBetween;  // a value appended after the first part
    int32_t secondLength;
    bool fits;
    std::vector<uint8_t> pool;  // the pool afterwards
    int32_t offset;             // the run's offset afterwards
};

// A run that grows after other values: in place when it ends the pool,
// otherwise copied to the end first; refused whole when there is no room.
TEST(ItemsTest, ExtendItemKeepsTheRunContiguous) {
    const ExtendCase cases[] = {
        {"run ends the pool: grows in place", 6, false, 2, true, {'a', 'b', 'c', 'd', 0, 0}, 0},
        {"run ends the pool: fills it exactly", 4, false, 2, true, {'a', 'b', 'c', 'd'}, 0},
        {"run ends the pool: one octet too many", 3, false, 2, false, {'a', 'b', 0}, 0},
        {"value between: run copied to the end", 8, true, 2, true, {'a', 'b', 'x', 'a', 'b', 'c', 'd', 0}, 3},
        {"value between: no room for the copy", 6, true, 2, false, {'a', 'b', 'x', 0, 0, 0}, 0},
        {"value between: the copy alone does not fit", 4, true, 1, false, {'a', 'b', 'x', 0}, 0},
        {"empty addition changes nothing", 3, true, 0, true, {'a', 'b', 'x'}, 0},
    };
    const uint8_t x = 'x';
    for (const ExtendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExactPool p(c.capacity);
        ItemTable table;
        clearItemTable(&table);
        table.slots[ITEM_SAN_DNS_NAMES].tag = 0x16;
        int32_t position = 0;
        ASSERT_TRUE(fixture::extendItem(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, ABCDEF, 2));
        EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].offset, 0);
        if (c.otherValueBetween) ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SAN_URI, 0, &x, 1));
        const int32_t start = position;
        EXPECT_EQ(fixture::extendItem(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, ABCDEF + 2, c.secondLength), c.fits);
        const ItemEntry& run = table.slots[ITEM_SAN_DNS_NAMES];
        EXPECT_EQ(run.tag, 0x16);
        EXPECT_EQ(run.offset, c.offset);
        EXPECT_EQ(run.length, c.fits ? 2 + c.secondLength : 2);
        EXPECT_EQ(position, c.fits ? start + (c.offset ? 2 : 0) + c.secondLength : start);
        EXPECT_LE(run.offset + run.length, position);
        EXPECT_EQ(p.octets(0, c.capacity), c.pool);
    }
}

// The first part of a run starts at the pool position, even when empty.
TEST(ItemsTest, ExtendItemStartsAnAbsentRunAtThePosition) {
    ExactPool p(4);
    ItemTable table;
    clearItemTable(&table);
    int32_t position = 3;
    ASSERT_TRUE(fixture::extendItem(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, ABCDEF, 0));
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].offset, 3);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].length, 0);
    EXPECT_FALSE(fixture::extendItem(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, ABCDEF, 2));
    EXPECT_EQ(position, 3);
    ASSERT_TRUE(fixture::extendItem(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, ABCDEF, 1));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(p.octets(3, 1), (std::vector<uint8_t>{'a'}));
    EXPECT_FALSE(fixture::extendItem(&table, &p.pool, &position, ITEM_TABLE_SLOTS, ABCDEF, 0));
}

// readItem gives the value of a present item and refuses a slot whose
// octets do not all lie below the position inside the pool.
TEST(ItemsTest, ReadItemGivesOnlyValuesInsideThePool) {
    struct Case {
        const char* name;
        ItemEntry slot;
        int32_t position;
        bool present;
    };
    const Case cases[] = {
        {"value below the position", {0x0C, 1, 2}, 4, true},
        {"value ends at the position", {0x0C, 1, 3}, 4, true},
        {"value passes the position", {0x0C, 2, 3}, 4, false},
        {"negative offset", {0x0C, -1, 2}, 4, false},
        {"absent: length 0", {0x0C, 0, 0}, 4, false},
        {"position past the capacity bounds the read", {0x0C, 4, 3}, 9, false},
    };
    ExactPool p(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemTable table;
        clearItemTable(&table);
        table.slots[ITEM_SUBJECT_COMMON_NAME] = c.slot;
        const ItemEntry* entry = nullptr;
        const uint8_t* value = nullptr;
        EXPECT_EQ(readItem(&table, &p.pool, c.position, ITEM_SUBJECT_COMMON_NAME, &entry, &value), c.present);
        if (c.present) {
            EXPECT_EQ(entry, &table.slots[ITEM_SUBJECT_COMMON_NAME]);
            EXPECT_EQ(value, p.block.data() + c.slot.offset);
        } else {
            EXPECT_EQ(entry, nullptr);
        }
    }
}

// Every writer refuses a size or position that would reach outside the
// pool, and then changes nothing: no producer passes one today, so only
// these cases keep the refusals from being lost.
TEST(ItemsTest, WritersRefuseSizesAndPositionsOutsideThePool) {
    struct Case {
        const char* name;
        int32_t position;
        int32_t n;
    };
    const Case cases[] = {
        {"negative size", 1, -1},
        {"negative position", -1, 1},
        {"position past the capacity", 5, 0},
        {"size past the room", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusedWrite w(c.position);
        int32_t offset = -7;
        EXPECT_FALSE(reservePool(&w.p.pool, &w.position, c.n, &offset));
        EXPECT_FALSE(fixture::extendItem(&w.table, &w.p.pool, &w.position, ITEM_SAN_DNS_NAMES, ABCDEF, c.n));
        EXPECT_FALSE(claimItemTail(&w.table, &w.p.pool, &w.position, ITEM_SAN_DNS_NAMES, c.n));
        ItemRun run;
        EXPECT_FALSE(reserveItemRun(&w.table, &w.p.pool, &w.position, ITEM_SAN_DNS_NAMES, 0x16, c.n, &run));
        EXPECT_EQ(offset, -7);
        w.expectUnchanged();
    }
}

// A slot that does not describe octets below the position (as no writer
// leaves one) is neither extended nor claimed.
TEST(ItemsTest, OnlyARunInsideThePoolGrows) {
    ExactPool p(8);
    ItemTable table;
    clearItemTable(&table);
    table.slots[ITEM_SAN_DNS_NAMES] = ItemEntry{0x16, 5, 2};  // ends past position 4
    int32_t position = 4;
    EXPECT_FALSE(fixture::extendItem(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, ABCDEF, 1));
    EXPECT_EQ(runCopyLength(&table, position, ITEM_SAN_DNS_NAMES), -1);
    EXPECT_FALSE(claimItemTail(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, 1));
    EXPECT_FALSE(claimItemTail(&table, &p.pool, &position, ITEM_TABLE_SLOTS, 1));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].length, 2);
    EXPECT_EQ(p.octets(0, 8), std::vector<uint8_t>(8, 0));
}

// Octets written into the room above the position become the run's tail
// without a copy of them; a run that no longer ends the pool is first copied
// into the room left for it, as extendItem lays it out. The room is reported
// only inside the pool.
TEST(ItemsTest, ClaimItemTailTakesOctetsWrittenInTheRoom) {
    ExactPool p(12);
    ItemTable table;
    clearItemTable(&table);
    int32_t position = 1;
    int32_t room = -1;
    uint8_t* at = fixture::poolRoom(&p.pool, position, &room);
    ASSERT_EQ(room, 11);
    ASSERT_EQ(runCopyLength(&table, position, ITEM_SAN_DNS_NAMES), 0);
    std::memcpy(at, ABCDEF, 3);
    ASSERT_TRUE(claimItemTail(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, 3));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].offset, 1);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].length, 3);
    ASSERT_TRUE(claimItemTail(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, 0));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].length, 3);

    // Another value now lies between: the run's three octets move first.
    const uint8_t x = 'x';
    ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SAN_URI, 0, &x, 1));
    const int32_t moved = runCopyLength(&table, position, ITEM_SAN_DNS_NAMES);
    ASSERT_EQ(moved, 3);
    at = fixture::poolRoom(&p.pool, position, &room);
    ASSERT_EQ(room, 7);
    std::memcpy(at + moved, ABCDEF + 3, 2);
    ASSERT_TRUE(claimItemTail(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, 2));
    EXPECT_EQ(position, 10);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].offset, 5);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].length, 5);
    EXPECT_EQ(p.octets(0, 12), (std::vector<uint8_t>{0, 'a', 'b', 'c', 'x', 'a', 'b', 'c', 'd', 'e', 0, 0}));
    // No room for the copy and three more: nothing changes.
    ASSERT_TRUE(storeItem(&table, &p.pool, &position, ITEM_SAN_EMAIL, 0, &x, 1));
    EXPECT_FALSE(claimItemTail(&table, &p.pool, &position, ITEM_SAN_DNS_NAMES, 0));
    EXPECT_EQ(position, 11);
    EXPECT_EQ(table.slots[ITEM_SAN_DNS_NAMES].offset, 5);

    for (int32_t outside : {-1, 13}) {
        room = -1;
        EXPECT_EQ(fixture::poolRoom(&p.pool, outside, &room), p.pool.data);
        EXPECT_EQ(room, 0);
    }
}

}  // namespace

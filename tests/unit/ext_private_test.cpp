// The private and national string extensions: every member's slot, the
// string, number and composite forms, and what a non-member leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "der_builder.h"
#include "exact_block.h"
#include "ext/handlers.h"
#include "handler_harness.h"

using namespace certpick;
using fixture::Bytes;
using fixture::cat;
using fixture::oidContent;
using fixture::text;
using fixture::tlv;
using fixture::tlvRaw;

namespace {

using Harness = fixture::HandlerHarness;

// A whole DER value: tag 0x0C, which is 12, length 3, then three content octets. It takes five
// octets while a string member stores just the three, so a pool of ABC.size() leaves two octets
// free.
const Bytes ABC = {0x0C, 0x03, 'a', 'b', 'c'};

// Pairs a dotted identifier with the slot the handler must fill for it. A slot need not belong to
// the private extensions alone: 1.3.6.1.4.1.5315.100.5.5 shares ITEM_SAN_IP_ADDRESS with the
// subject alternative name handler.
struct Member {
    const char* identifier;
    int32_t item;
};

// Every string member and its slot.
const Member STRING_MEMBERS[] = {
    {"1.2.86.11.7.1", ITEM_EXT_86_11_7_1},
    {"1.2.86.11.7.2", ITEM_EXT_86_11_7_2},
    {"1.2.86.11.7.3", ITEM_EXT_86_11_7_3},
    {"1.2.86.11.7.4", ITEM_EXT_86_11_7_4},
    {"1.2.86.11.7.5", ITEM_EXT_86_11_7_5},
    {"1.2.86.11.7.9", ITEM_EXT_86_11_7_9},
    {"1.2.86.11.7.11", ITEM_EXT_86_11_7_11},
    {"1.3.6.1.4.1.5315.100.5.1", ITEM_EXT_5315_5_1},
    {"1.3.6.1.4.1.5315.100.5.2", ITEM_EXT_5315_5_2},
    {"1.3.6.1.4.1.5315.100.5.3", ITEM_EXT_5315_5_3},
    {"1.3.6.1.4.1.5315.100.5.5", ITEM_SAN_IP_ADDRESS},
    {"1.3.6.1.4.1.5315.100.5.6", ITEM_EXT_5315_5_6},
    {"1.3.6.1.4.1.5315.100.5.8", ITEM_EXT_5315_5_8},
    {"1.3.6.1.4.1.5315.100.5.9", ITEM_EXT_5315_5_9},
    {"1.3.6.1.4.1.5315.100.5.11", ITEM_EXT_5315_5_11},
    {"1.3.6.1.4.1.5315.100.5.12", ITEM_EXT_5315_5_12},
    {"1.3.6.1.4.1.5315.100.2.1", ITEM_EXT_5315_2_1},
    {"1.3.6.1.4.1.5315.100.2.3", ITEM_EXT_5315_2_3},
    {"1.3.6.1.4.1.5315.100.2.4", ITEM_EXT_5315_2_4},
    {"2.16.840.1.113731.9", ITEM_EXT_113731_9},
    {"2.16.840.1.113731.10", ITEM_EXT_113731_10},
    {"2.16.840.1.113731.11", ITEM_EXT_113731_11},
    {"2.16.840.1.113731.14", ITEM_EXT_113731_14},
    {"2.16.840.1.113731.15", ITEM_EXT_113731_15},
    {"2.16.840.1.113731.16", ITEM_EXT_113731_16},
    {"2.16.840.1.113731.17", ITEM_EXT_113731_17},
    {"2.16.840.1.113731.22", ITEM_EXT_113731_22},
    {"2.16.840.1.113731.23", ITEM_EXT_113731_23},
    {"2.16.840.1.113731.24", ITEM_EXT_113731_24},
    {"2.16.840.1.113731.25", ITEM_EXT_113731_25},
    {"2.16.840.1.113731.29", ITEM_EXT_113731_29},
    {"1.2.156.10260.4.1.2", ITEM_EXT_10260_2},
    {"1.2.156.10260.4.1.3", ITEM_EXT_10260_3},
    {"1.2.156.10260.4.1.4", ITEM_EXT_10260_4},
    {"1.2.156.10260.4.1.5", ITEM_EXT_10260_5},
};

// Identifiers the handler must refuse: unlisted members, neighbours of the
// families and other lengths.
const char* const NON_MEMBERS[] = {
    "1.2.86.11.7.6",  "1.2.86.11.7.10", "1.2.86.11.7.12", "1.2.86.11.8.1",  "1.2.86.12.7.1",
    "1.3.6.1.4.1.5315.100.5.4", "1.3.6.1.4.1.5315.100.5.7", "1.3.6.1.4.1.5315.100.5.10",
    "1.3.6.1.4.1.5315.100.5.13", "1.3.6.1.4.1.5315.100.2.5", "1.3.6.1.4.1.5315.100.2.0",
    "1.3.6.1.4.1.5315.100.3.1", "1.3.6.1.4.1.5315.101.5.1", "1.3.6.1.4.1.5316.100.5.1",
    "2.16.840.1.113731.8", "2.16.840.1.113731.12", "2.16.840.1.113731.13", "2.16.840.1.113731.18",
    "2.16.840.1.113731.21", "2.16.840.1.113731.26", "2.16.840.1.113731.28", "2.16.840.1.113731.30",
    "2.16.840.1.113730.9", "2.16.840.1.113732.9",
    "1.2.156.10260.4.1.0", "1.2.156.10260.4.1.6", "1.2.156.10260.4.2.1", "1.2.156.10261.4.1.1",
    "1.3.6.1.5.5.7.1.1", "2.5.29.17", "1.2.86.11.7.1.1", "1.2.156.10260.4.1.1.1",
};

}  // namespace

// The same well-formed string goes through every member, so a failure points at the identifier's
// mapping and not at the value. A new harness per member keeps an earlier member's slot out of the
// present count.
TEST(ExtPrivate, EveryStringMemberFillsItsSlotWithTheValueTag) {
    for (const Member& m : STRING_MEMBERS) {
        SCOPED_TRACE(m.identifier);
        Harness h(ABC.size());
        ASSERT_TRUE(h.run(m.identifier, ABC));
        EXPECT_EQ(h.slot(m.item).tag, 12);
        EXPECT_EQ(h.slot(m.item).length, 3);
        EXPECT_EQ(h.valueOf(m.item), "abc");
        EXPECT_EQ(h.presentCount(), 1) << "only the member's own slot";
        // The three content octets are all that is appended: the tag is kept in the slot and the
        // length octet is not stored.
        EXPECT_EQ(h.ctx.poolPosition, 3);
    }
}

// The value is a valid string, so a refusal can come from the identifier alone. The list also
// holds the neighbours of the number member 1.3.6.1.4.1.5315.100.2.2, which is why the vendor
// number is checked beside the slots.
TEST(ExtPrivate, NonMembersAreRefusedAndLeaveNoTrace) {
    for (const char* dotted : NON_MEMBERS) {
        SCOPED_TRACE(dotted);
        Harness h(ABC.size());
        EXPECT_FALSE(h.run(dotted, ABC));
        EXPECT_EQ(h.presentCount(), 0);
        EXPECT_EQ(h.ctx.poolPosition, 0);
        // The initial value, -1, must survive; 0 would be a recorded number, as an empty content
        // gives 0.
        EXPECT_EQ(h.summary.vendorNumber, -1);
    }
}

// The handler returns true for a member even when the value is empty or cut short: the result
// tells whether the identifier is a member's, not whether a string was recorded. All rows
// therefore assert true and differ in the slot they leave.
TEST(ExtPrivate, StringValues) {
    struct Row {
        const char* name;
        Bytes value;
        // Whether the slot's length ends above 0. An empty string and a malformed value are both
        // false here, and the tag tells them apart: 0x0C is still written for the empty string,
        // while a malformed value leaves 0.
        bool recorded;
        int32_t tag;
        std::string text;
    } rows[] = {
        {"UTF8String of three letters", ABC, true, 12, "abc"},
        {"any tag is taken as the value's type", tlv(0x1E, {0x00, 0x41}), true, 0x1E, std::string("\0A", 2)},
        {"a context tag too", tlv(0xA5, text("xy")), true, 0xA5, "xy"},
        {"long-form length", tlvRaw(0x13, {0x82, 0x00, 0x02}, text("PS")), true, 0x13, "PS"},
        {"empty string records an absent slot", tlv(0x0C, Bytes{}), false, 0x0C, ""},
        {"length past the value records nothing", tlvRaw(0x0C, {0x09}, text("abc")), false, 0, ""},
        {"header cut after the tag records nothing", Bytes{0x0C}, false, 0, ""},
        {"empty value records nothing", Bytes{}, false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A pool as large as the encoding has room for the content, as header octets are not
        // stored. The empty value gets a pool of no octets at all.
        Harness h(row.value.size());
        ASSERT_TRUE(h.run("2.16.840.1.113731.14", row.value));
        EXPECT_EQ(h.slot(ITEM_EXT_113731_14).length > 0, row.recorded);
        EXPECT_EQ(h.slot(ITEM_EXT_113731_14).tag, row.tag);
        EXPECT_EQ(h.valueOf(ITEM_EXT_113731_14), row.text);
    }
}

// The pool only grows: "abc" takes octets 0 to 2, "XY" is appended at 3 and 4, and the slot is
// redirected to offset 3 with the new tag. The first string's octets stay behind, unreferenced.
TEST(ExtPrivate, LaterOccurrenceWinsAndBothStayInThePool) {
    Harness h(16);
    ASSERT_TRUE(h.run("1.2.86.11.7.1", ABC));
    ASSERT_TRUE(h.run("1.2.86.11.7.1", tlv(0x13, text("XY"))));
    EXPECT_EQ(h.valueOf(ITEM_EXT_86_11_7_1), "XY");
    EXPECT_EQ(h.slot(ITEM_EXT_86_11_7_1).tag, 0x13);
    EXPECT_EQ(h.slot(ITEM_EXT_86_11_7_1).offset, 3);
    EXPECT_EQ(h.ctx.poolPosition, 5);
}

// Both handlers write one slot in different forms: the alternative name stores four raw octets
// with tag 0, the private extension stores readable text with the tag of its own value. The tag
// lets a reader of the slot tell which form it holds, so the replacement must change tag and
// content together.
TEST(ExtPrivate, IpAddressExtensionReplacesTheAlternativeNameAddress) {
    const Bytes san = fixture::seq({tlv(0x87, {192, 0, 2, 1})});
    const Bytes ext = fixture::printable("10.1.2.3");
    Harness h(san.size() + ext.size());
    handleSubjectAltName(h.ctx, cursorOver(san.data(), static_cast<int32_t>(san.size())));
    // Shows that the slot was filled by the first handler, so that the checks below prove a
    // replacement and not a first write.
    ASSERT_EQ(h.slot(ITEM_SAN_IP_ADDRESS).length, 4);
    EXPECT_EQ(h.slot(ITEM_SAN_IP_ADDRESS).tag, 0);
    ASSERT_TRUE(h.run("1.3.6.1.4.1.5315.100.5.5", ext));
    EXPECT_EQ(h.valueOf(ITEM_SAN_IP_ADDRESS), "10.1.2.3");
    EXPECT_EQ(h.slot(ITEM_SAN_IP_ADDRESS).tag, 0x13);
}

// The number goes to the summary and not to a slot. Two content octets are combined as 0x01 * 256
// + 0x2C = 300; with three, the first octet alone is used. The row tagged 0x04 shows that the
// value's tag is not examined.
TEST(ExtPrivate, VendorNumber) {
    struct Row {
        const char* name;
        Bytes value;
        // -1 means that the number was left at its initial value, as opposed to the 0 recorded for
        // empty content.
        int32_t expected;
    } rows[] = {
        {"two octets are big-endian", {0x02, 0x02, 0x01, 0x2C}, 300},
        {"one octet", {0x02, 0x01, 0x07}, 7},
        {"three octets give the first", {0x02, 0x03, 0x01, 0x02, 0x03}, 1},
        {"empty content gives 0", {0x02, 0x00}, 0},
        {"two octets of 0xFF", {0x04, 0x02, 0xFF, 0xFF}, 65535},
        {"content past the value leaves the number", {0x02, 0x05, 0x01}, -1},
        {"no length octet leaves the number", {0x02}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h(row.value.size());
        ASSERT_TRUE(h.run("1.3.6.1.4.1.5315.100.2.2", row.value));
        EXPECT_EQ(h.summary.vendorNumber, row.expected);
        EXPECT_EQ(h.ctx.poolPosition, 0) << "the number appends nothing";
        EXPECT_EQ(h.presentCount(), 0);
    }
}

// The outer tag's last hexadecimal digit becomes a one-letter string, so 0xA1 gives "1". The inner
// value is stored as a string, and a third item joins the two. With l = 5 inner octets that makes
// 1 + 5 + 6 = 12 pool octets.
TEST(ExtPrivate, CompositeDigitAndValue) {
    const Bytes value = cat({Bytes{0xA1, 0x07, 0x13, 0x05}, text("HELLO")});
    // Four octets for the two strings stored beforehand and 12 for the composite, so the pool ends
    // exactly full.
    Harness h(4 + 12);
    // An eleventh and twelfth subject unit already hold the shared slots.
    const uint8_t units[] = {'O', 'U', 'o', 'u'};
    // The earlier entries have nonzero tags, 0x0C and 0x1E, so that the tag checks below show the
    // handler overwriting tag as well as content.
    ASSERT_TRUE(storeItem(&h.table, &h.stringPool, &h.ctx.poolPosition, ITEM_EXT_10260_1_DIGIT, 0x0C, units, 2));
    ASSERT_TRUE(storeItem(&h.table, &h.stringPool, &h.ctx.poolPosition, ITEM_EXT_10260_1_VALUE, 0x1E, units + 2, 2));
    ASSERT_TRUE(h.run("1.2.156.10260.4.1.1", value));
    EXPECT_EQ(h.ctx.poolPosition, 4 + 12) << "the pool grows by 12";
    EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1_DIGIT), "1");
    // The digit is derived from a tag and has no type of its own, so it is recorded with tag 0.
    // The joined item takes the inner value's tag.
    EXPECT_EQ(h.slot(ITEM_EXT_10260_1_DIGIT).tag, 0);
    EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1_VALUE), "HELLO");
    EXPECT_EQ(h.slot(ITEM_EXT_10260_1_VALUE).tag, 0x13);
    EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1), "1HELLO");
    EXPECT_EQ(h.slot(ITEM_EXT_10260_1).tag, 0x13);
    // Fixes the order in the pool: digit, inner value, then the joined copy, all after the four
    // octets that were there before.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.pool.data()) + 4, 12), "1HELLO1HELLO");
}

TEST(ExtPrivate, CompositeForms) {
    struct Row {
        const char* name;
        Bytes value;
        // Set apart from the value's size so that one cause is tested at a time: 64 where the
        // lengths must cause the refusal, and 11 or 12 around the exact need of five inner octets.
        size_t poolCapacity;
        // False means that none of the three items is present and the pool has not moved; a
        // composite is recorded whole or not at all.
        bool recorded;
        std::string digit;
        std::string inner;
    } rows[] = {
        {"digit of a UTF8String tag is c", {0x0C, 0x04, 0x0C, 0x02, 'h', 'i'}, 6, true, "c", "hi"},
        {"digit of a SEQUENCE tag is 0", {0x30, 0x03, 0x16, 0x01, 'z'}, 4, true, "0", "z"},
        {"digit of 0x1F is f", {0x1F, 0x03, 0x16, 0x01, 'z'}, 4, true, "f", "z"},
        {"empty inner value keeps the digit", {0xA2, 0x02, 0x13, 0x00}, 2, true, "2", ""},
        {"inner length past the outer content records nothing",
         {0xA1, 0x04, 0x13, 0x05, 'a', 'b', 'c', 'd', 'e'}, 64, false, "", ""},
        {"inner length past the value records nothing", {0xA1, 0x07, 0x13, 0x05, 'a', 'b'}, 64, false, "", ""},
        {"outer content of one octet reads the copy's zero as an empty inner length", {0xA1, 0x01, 0x13},
         64, true, "1", ""},
        {"inner value may end with the copy's terminating zero", {0xA1, 0x03, 0x13, 0x02, 'a'}, 64, true, "1",
         std::string("a\0", 2)},
        {"inner length past the copy's zero records nothing", {0xA1, 0x03, 0x13, 0x03, 'a'}, 64, false, "", ""},
        {"pool one octet short of 2l + 2 records nothing", {0xA1, 0x07, 0x13, 0x05, 'a', 'b', 'c', 'd', 'e'},
         11, false, "", ""},
        {"pool of exactly 2l + 2", {0xA1, 0x07, 0x13, 0x05, 'a', 'b', 'c', 'd', 'e'}, 12, true, "1", "abcde"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h(row.poolCapacity);
        ASSERT_TRUE(h.run("1.2.156.10260.4.1.1", row.value));
        if (!row.recorded) {
            EXPECT_EQ(h.presentCount(), 0);
            EXPECT_EQ(h.ctx.poolPosition, 0);
            continue;
        }
        EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1_DIGIT), row.digit);
        EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1_VALUE), row.inner);
        EXPECT_EQ(h.slot(ITEM_EXT_10260_1_VALUE).length, static_cast<int32_t>(row.inner.size()));
        // Compared as std::string with its length, so the row whose inner value is 'a' and a zero
        // must give three octets, "1", "a" and the zero.
        EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1), row.digit + row.inner);
        // Digit and inner value take l + 1 octets and the joined item l + 1 more. For "hi" that is
        // 2 * 2 + 2 = 6, the capacity of its row.
        EXPECT_EQ(h.ctx.poolPosition, static_cast<int32_t>(2 * row.inner.size() + 2));
    }
}

// Every prefix of every member's value (and of the composite) in a block of
// exactly its size, with a pool of exactly that size.
TEST(ExtPrivate, PrefixesInExactBlocks) {
    // Each value is passed to each identifier below, so a composite also meets plain strings and
    // the number member meets a composite. The forms include a five-octet length header and a
    // content of 300 octets.
    const Bytes values[] = {
        ABC,
        cat({Bytes{0xA1, 0x07, 0x13, 0x05}, text("HELLO")}),
        {0x02, 0x02, 0x01, 0x2C},
        tlvRaw(0x1E, {0x84, 0x00, 0x00, 0x00, 0x04}, {0x00, 0x41, 0x00, 0x42}),
        tlv(0x0C, fixture::repeat('x', 300)),
    };
    const char* identifiers[] = {"1.2.86.11.7.1", "1.2.156.10260.4.1.1", "1.3.6.1.4.1.5315.100.2.2",
                                 "2.16.840.1.113731.29", "1.3.6.1.4.1.5315.100.5.12"};
    for (const Bytes& value : values) {
        fixture::forEachPrefix(value, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& block) {
            const size_t n = block.size();
            for (const char* dotted : identifiers) {
                SCOPED_TRACE(dotted);
                Harness h(n);
                // The identifier gets a block of its own size too, so an overrun of either cursor
                // leaves its block.
                const Bytes id = oidContent(dotted);
                fixture::ExactBlock idBlock(id);
                handlePrivateExtension(h.ctx, cursorOver(idBlock.data(), static_cast<int32_t>(id.size())),
                                       cursorOver(block.data(), static_cast<int32_t>(n)));
                ASSERT_LE(h.ctx.poolPosition, static_cast<int32_t>(n));
                // A present slot must end at or before the pool position, which means that it
                // refers to octets already appended and not to the untouched rest of the pool.
                for (const ItemEntry& e : h.table.slots)
                    if (e.length > 0) ASSERT_LE(e.offset + e.length, h.ctx.poolPosition);
            }
        });
    }
}

// Identifiers of every length up to 10 octets, each prefix of a member's
// identifier in an exact block: classification never reads past it.
TEST(ExtPrivate, IdentifierPrefixesInExactBlocks) {
    // The value is a valid string and the prefix is shorter than the member's identifier, so false
    // can come from the classification alone.
    for (const Member& m : STRING_MEMBERS) {
        const Bytes id = oidContent(m.identifier);
        fixture::forEachPrefix(id, fixture::Prefixes::Proper, [&](const fixture::ExactBlock& idBlock) {
            Harness h(ABC.size());
            const bool member = handlePrivateExtension(h.ctx, cursorOver(idBlock.data(), fixture::lengthOf(idBlock)),
                                                       cursorOver(ABC.data(), static_cast<int32_t>(ABC.size())));
            EXPECT_FALSE(member) << m.identifier;
        });
    }
}

// The composite needs 2l + 2 pool octets, more than its own encoding once l
// passes 16: a pool sized to the extension list has no room for a long one.
TEST(ExtPrivate, CompositeThroughTheWalkWithAPoolSizedToTheList) {
    // With one-octet lengths the list takes l + 18 octets: l plus 2 each for the inner value, the
    // 0xA1 element, the OCTET STRING and the SEQUENCE, and 10 for the identifier. The composite
    // needs 2l + 2, and both are 34 at l = 16. At l = 40 the list has 58 and the need is 82, hence
    // the 24 extra octets.
    struct Row {
        const char* name;
        size_t innerLength;
        size_t extraPool;
        bool recorded;
    } rows[] = {
        {"short inner value fits the list's own room", 5, 0, true},
        {"inner value of 16 octets needs exactly what it occupies", 16, 0, true},
        {"inner value of 40 octets does not fit", 40, 0, false},
        {"the same with the missing room added", 40, 24, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes inner = fixture::repeat('v', row.innerLength);
        const Bytes list = fixture::extension("1.2.156.10260.4.1.1", tlv(0xA1, {fixture::printable(std::string(inner.begin(), inner.end()))}));
        Harness h(list.size() + row.extraPool);
        initExtensionSummary(&h.summary);
        // The walk returns 0 in every row: a composite that finds no room is left out and does not
        // make the list malformed.
        ASSERT_EQ(decodeExtensions(cursorOver(list.data(), static_cast<int32_t>(list.size())), &h.table, &h.stringPool,
                                   &h.ctx.poolPosition, &h.summary),
                  0);
        EXPECT_EQ(h.slot(ITEM_EXT_10260_1).length > 0, row.recorded);
        EXPECT_EQ(h.slot(ITEM_EXT_10260_1_DIGIT).length > 0, row.recorded);
        EXPECT_EQ(h.slot(ITEM_EXT_10260_1_VALUE).length > 0, row.recorded);
        EXPECT_EQ(h.ctx.poolPosition, row.recorded ? static_cast<int32_t>(2 * row.innerLength + 2) : 0);
        if (row.recorded) EXPECT_EQ(h.valueOf(ITEM_EXT_10260_1), "1" + std::string(inner.begin(), inner.end()));
    }
}

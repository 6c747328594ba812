// Length octets, the bounded cursor and single-element reading and writing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "certpick.h"
#include "der/der.h"
#include "der/tlv.h"
#include "der_builder.h"
#include "exact_block.h"
#include "support/memory.h"

using fixture::Bytes;
using fixture::hex;
using namespace certpick;

namespace {

// ---- Length octets ------------------------------------------------------

struct LengthRow {
    const char* name;
    const char* octets;
    int32_t count;
    int32_t value;
};

// In these rows only 81, 82 and 84 announce further octets; 80, 83, 85 and FF stand for
// themselves. So 83 01 00 00 is 131 in one octet, not 65,536, and 82 01 0A is 1 * 256 + 10 = 266.
const LengthRow LENGTH_ROWS[] = {
    {"short form zero", "00", 1, 0},
    {"short form largest", "7F", 1, 127},
    {"0x80 is a length of its own value", "80", 1, 128},
    {"one further octet", "81 80", 2, 128},
    {"two further octets", "82 01 0A", 3, 266},
    {"two further octets largest", "82 FF FF", 3, 65535},
    {"0x83 is a one-octet length of 131", "83 01 00 00", 1, 131},
    {"four further octets for 65,536", "84 00 01 00 00", 5, 65536},
    {"four further octets largest signed", "84 7F FF FF FF", 5, INT32_MAX},
    {"0x85 is a one-octet length", "85 00 00 00 00 00", 1, 0x85},
    {"0xFF is a one-octet length", "FF", 1, 255},
};

TEST(DerLength, CountAndDecodeAgreeOnEveryForm) {
    for (const LengthRow& row : LENGTH_ROWS) {
        SCOPED_TRACE(row.name);
        const Bytes octets = hex(row.octets);
        int32_t count = -1, value = -1;
        EXPECT_EQ(countLenOctets(octets.data()), row.count);
        decodeLen(octets.data(), &count, &value);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(value, row.value);

        // The bounded form reads the same, consumes the same octets, and
        // refuses every shorter view without moving.
        DerCursor c = cursorOver(octets.data(), static_cast<int32_t>(octets.size()));
        int32_t bounded = -1;
        ASSERT_TRUE(takeLength(c, &bounded));
        EXPECT_EQ(bounded, row.value);
        EXPECT_EQ(c.at, octets.data() + row.count);
        // Only the row.count octets that form the length are cut, not the whole row: 83 01 00 00
        // is already complete after one octet, and a cut at 2 would rightly succeed.
        fixture::forEachPrefix(octets.data(), static_cast<size_t>(row.count), fixture::Prefixes::Proper,
                               [&](const fixture::ExactBlock& block) {
                                   DerCursor cut = cursorOver(block.data(), fixture::lengthOf(block));
                                   EXPECT_FALSE(takeLength(cut, &bounded));
                                   EXPECT_EQ(cut.left, fixture::lengthOf(block));
                               });
    }
}

TEST(DerLength, BoundedFormRefusesLengthsBeyondSigned32BitsButStepsOverThem) {
    const Bytes octets = hex("84 80 00 00 00 AA");
    DerCursor c = cursorOver(octets.data(), 6);
    int32_t value;
    // 84 80 00 00 00 is 2^31, one more than an int32_t holds. takeLength refuses it for its value,
    // while skipLengthOctets needs only the five octets to be there and leaves AA, 1 of 6.
    EXPECT_FALSE(takeLength(c, &value));
    EXPECT_EQ(c.left, 6);
    EXPECT_TRUE(skipLengthOctets(c));
    EXPECT_EQ(c.left, 1);
    // A length of INT32_MAX is valid by itself, but 1 tag octet and 5 length octets on top of it
    // overflow the size, which is reported as -1. The temporary from hex lives until the whole
    // call is over, so its pointer holds that long.
    EXPECT_EQ(peekElementSize(cursorOver(hex("04 84 7F FF FF FF").data(), 6)), -1)
        << "header plus content does not fit a signed length";
}

struct EncodeLengthRow {
    int32_t length;
    // Size of tag plus length octets, so one more than encodeLen writes.
    int32_t header;
    const char* octets;
};

// The values lie on both sides of each change of form. There is no form with three further octets:
// 65536 goes straight from 82 to 84, with a leading zero octet, because a first octet of 83 would
// read back as the length 131.
const EncodeLengthRow ENCODE_LENGTH_ROWS[] = {
    {0, 2, "00"},          {127, 2, "7F"},          {128, 3, "81 80"},
    {255, 3, "81 FF"},     {256, 4, "82 01 00"},    {65535, 4, "82 FF FF"},
    {65536, 6, "84 00 01 00 00"},                   {16777215, 6, "84 00 FF FF FF"},
    {16777216, 6, "84 01 00 00 00"},                {INT32_MAX, 6, "84 7F FF FF FF"},
};

TEST(DerLength, EncodeLenUsesTheFormSizeTVLHeaderChose) {
    for (const EncodeLengthRow& row : ENCODE_LENGTH_ROWS) {
        SCOPED_TRACE(row.length);
        uint8_t out[8];
        // The longest length takes 5 octets, so at least 3 of the 8 keep the 0xEE fill and
        // out[written] is a marker in every row.
        std::memset(out, 0xEE, sizeof out);
        const int32_t header = sizeTVLHeader(row.length);
        EXPECT_EQ(header, row.header);
        const int32_t written = encodeLen(out, row.length);
        EXPECT_EQ(written, row.header - 1);
        EXPECT_EQ(Bytes(out, out + written), hex(row.octets));
        EXPECT_EQ(out[written], 0xEE) << "nothing written after the length octets";
        // What was written reads back as the same length.
        int32_t count, value;
        decodeLen(out, &count, &value);
        EXPECT_EQ(count, written);
        EXPECT_EQ(value, row.length);
    }
    EXPECT_EQ(sizeTVLHeader(-1), 2) << "a negative length compares below 128";
}

// ---- Cursor primitives ----------------------------------------------------

TEST(DerCursor, FailedReadsLeaveTheCursorWhereItWas) {
    const Bytes in = hex("30 05 02 01 07 04 10");  // the OCTET STRING claims 16 octets
    DerCursor c = cursorOver(in.data(), static_cast<int32_t>(in.size()));
    DerCursor content;
    EXPECT_FALSE(takeTag(c, 0x31));
    ASSERT_TRUE(takeTag(c, 0x30));
    ASSERT_TRUE(takeContent(c, &content));
    EXPECT_EQ(content.left, 5);
    EXPECT_EQ(c.left, 0) << "the sequence claims exactly what remains";

    DerCursor inner = content;
    EXPECT_TRUE(skipElement(inner));  // 02 01 07
    const DerCursor before = inner;   // 04 10: claims 16, holds none
    DerCursor part;
    // Each refusal has its own cause. skipElement wants 18 octets where 2 remain; takeContent
    // starts at 04 and so takes that as a length of 4 with only 1 octet behind it; takeOctets asks
    // for 3, skipOctets for a negative count, and takeTag for a tag that is not there.
    EXPECT_FALSE(skipElement(inner));
    EXPECT_FALSE(takeContent(inner, &part));
    EXPECT_FALSE(takeOctets(inner, 3, &part));
    EXPECT_FALSE(skipOctets(inner, -1));
    EXPECT_FALSE(takeTag(inner, 0x05));
    EXPECT_EQ(inner.at, before.at);
    EXPECT_EQ(inner.left, before.left);
    EXPECT_EQ(peekElementSize(inner), 18) << "the size is reported even when the content is missing";
    EXPECT_EQ(peekOctet(inner, 1), 0x10);
    EXPECT_EQ(peekOctet(inner, 2), -1);
    EXPECT_EQ(peekOctet(inner, -1), -1);
    ASSERT_TRUE(takeOctet(inner));
    ASSERT_TRUE(takeShortLength(inner, &part.left));
    EXPECT_EQ(part.left, 16);
    EXPECT_TRUE(atEnd(inner));
}

TEST(DerCursor, ANegativeSizeIsAnEmptyView) {
    const uint8_t octet = 0x30;
    DerCursor c = cursorOver(&octet, -5);
    EXPECT_TRUE(atEnd(c));
    EXPECT_EQ(peekOctet(c), -1);
    EXPECT_FALSE(takeOctet(c));
}

// The cursor of the exports that receive no length never reaches beyond the
// end of the address space: at a high address its remaining size is the
// distance to that end. Built without being read, at addresses where
// nothing may be mapped.
TEST(DerCursor, UnboundedCursorStopsAtTheEndOfTheAddressSpace) {
    const struct {
        const char* name;
        // Distance from the address to UINTPTR_MAX, which the cursor treats as its end, so an
        // address 1 below it has 1 octet left.
        uintptr_t toEnd;
    } rows[] = {
        {"last octet", 1},
        {"six octets from the end", 6},
        {"just under 2 GiB from the end", 0x7FFFFFF0u},
        {"exactly INT32_MAX from the end", uintptr_t{INT32_MAX}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(UINTPTR_MAX - row.toEnd);
        DerCursor c = cursorUnbounded(p);
        ASSERT_EQ(c.left, static_cast<int32_t>(row.toEnd));
        // A claimed length of 0x7FFFFFF9, as 04 84 7F FF FF F9 declares, or
        // one octet more than remains, does not move the cursor.
        DerCursor probe = c;
        // The INT32_MAX row is left out because 0x7FFFFFF9 octets do fit there, 6 fewer than
        // remain.
        if (row.toEnd < 0x7FFFFFF9u) EXPECT_FALSE(skipOctets(probe, 0x7FFFFFF9));
        // One more than INT32_MAX cannot be written as an int32_t, so the last row has no step
        // that is one too long.
        if (row.toEnd < uintptr_t{INT32_MAX}) {
            EXPECT_FALSE(skipOctets(probe, static_cast<int32_t>(row.toEnd) + 1));
        }
        EXPECT_EQ(probe.at, p);
        EXPECT_EQ(peekOctet(c, static_cast<int32_t>(row.toEnd)), -1);
        // Up to the end itself it may step.
        EXPECT_TRUE(skipOctets(probe, static_cast<int32_t>(row.toEnd)));
        EXPECT_TRUE(atEnd(probe));
    }
    // Anywhere with more room the cursor allows INT32_MAX octets.
    const uint8_t octet = 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(&octet);
    // The expected size repeats the clamp, since where the local octet lies is up to the platform:
    // in a 32-bit address space it may be less than INT32_MAX from the end.
    const int32_t expected =
        UINTPTR_MAX - address < uintptr_t{INT32_MAX} ? static_cast<int32_t>(UINTPTR_MAX - address) : INT32_MAX;
    EXPECT_EQ(cursorUnbounded(&octet).left, expected);
}

// ---- readTVL, bounded -----------------------------------------------------

struct ReadRow {
    const char* name;
    Bytes element;
    bool ok;
    // Octets handed out once a dropped leading zero is taken off: 02 02 00 80 gives 1.
    int32_t valueLength;
    // The whole element with tag and length octets, the dropped zero included, so the same 02 02
    // 00 80 gives 4: the distance to the next element.
    int32_t elementSize;
    Bytes value;
};

// Tags 02 and 03 lose one leading zero octet and the others keep theirs. The zero goes even when
// it is all the content, so 02 01 00 yields an empty value, where skipSignOctet would keep a lone
// zero. The sizes count the actual length form: the 0x84 row is 1 + 5 + 65536 = 65542.
std::vector<ReadRow> readRows() {
    return {
        {"empty INTEGER", hex("02 00"), true, 0, 2, {}},
        {"INTEGER of a dropped zero only", hex("02 01 00"), true, 0, 3, {}},
        {"positive INTEGER loses its sign zero", hex("02 02 00 80"), true, 1, 4, hex("80")},
        {"negative INTEGER copied whole", hex("02 01 80"), true, 1, 3, hex("80")},
        {"INTEGER keeps a second zero", hex("02 03 00 00 01"), true, 2, 5, hex("00 01")},
        {"BIT STRING loses a zero unused-bits octet", hex("03 03 00 AB CD"), true, 2, 5, hex("AB CD")},
        {"BIT STRING with unused bits copied whole", hex("03 02 07 80"), true, 2, 4, hex("07 80")},
        {"OCTET STRING keeps its leading zero", hex("04 02 00 01"), true, 2, 4, hex("00 01")},
        {"context tag keeps its leading zero", hex("A2 02 00 01"), true, 2, 4, hex("00 01")},
        {"long-form zero length on an INTEGER", hex("02 81 00"), true, 0, 3, {}},
        {"four-octet zero length on a BIT STRING", hex("03 84 00 00 00 00"), true, 0, 6, {}},
        {"0x81 form", fixture::tlvRaw(0x04, hex("81 80"), fixture::repeat(0x11, 128)), true, 128, 131,
         fixture::repeat(0x11, 128)},
        {"0x84 form", fixture::tlvRaw(0x04, hex("84 00 01 00 00"), fixture::repeat(0x22, 65536)), true,
         65536, 65542, fixture::repeat(0x22, 65536)},
        {"0x83 read as 131 content octets", fixture::tlvRaw(0x04, hex("83"), fixture::repeat(0x33, 131)),
         true, 131, 133, fixture::repeat(0x33, 131)},
        {"empty element followed by more", hex("05 00 FF FF"), true, 0, 2, {}},
        {"nothing at all", {}, false, 0, 0, {}},
        {"tag without length", hex("02"), false, 0, 0, {}},
        {"content shorter than its length", hex("04 03 01 02"), false, 0, 0, {}},
        {"long length octets cut short", hex("04 82 01"), false, 0, 0, {}},
        {"length beyond signed 32 bits", hex("04 84 80 00 00 00 01"), false, 0, 0, {}},
    };
}

TEST(ReadTVL, ReadsEachElementInsideItsBoundsOnly) {
    for (const ReadRow& row : readRows()) {
        SCOPED_TRACE(row.name);
        fixture::ExactBlock block(row.element);
        std::vector<uint8_t> out(row.element.size() + 4, 0xEE);
        int32_t valueLength = -7, elementSize = -7;
        const bool ok = readTVL(cursorOver(block.data(), static_cast<int32_t>(block.size())), out.data(),
                                static_cast<int32_t>(out.size()), &valueLength, &elementSize);
        ASSERT_EQ(ok, row.ok);
        if (!ok) {
            // A refusal leaves no trace: -7 is a length that no row expects, so any write to an
            // output shows.
            EXPECT_EQ(valueLength, -7);
            EXPECT_EQ(elementSize, -7);
            EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
            continue;
        }
        EXPECT_EQ(valueLength, row.valueLength);
        EXPECT_EQ(elementSize, row.elementSize);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + valueLength), row.value);
        EXPECT_EQ(out[static_cast<size_t>(valueLength)], 0xEE);

        // A null destination reports the same lengths.
        int32_t nullLength = -7, nullSize = -7;
        // Capacity 0 is no obstacle when the destination is null, so such a call can size a buffer
        // before the real read.
        EXPECT_TRUE(readTVL(cursorOver(block.data(), static_cast<int32_t>(block.size())), nullptr, 0,
                            &nullLength, &nullSize));
        EXPECT_EQ(nullLength, row.valueLength);
        EXPECT_EQ(nullSize, row.elementSize);
    }
}

TEST(ReadTVL, CapacityExactlyEnoughFitsOneLessRefuses) {
    // The content is 4 octets and its leading zero is dropped, so capacity is measured against 3:
    // 2 is refused, 3 is enough and the fourth octet of out stays 0xEE.
    const Bytes element = hex("02 04 00 11 22 33");
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t valueLength = -7, elementSize = -7;
    const DerCursor c = cursorOver(element.data(), 6);
    EXPECT_FALSE(readTVL(c, out, 2, &valueLength, &elementSize));
    EXPECT_EQ(valueLength, -7);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(readTVL(c, out, 3, &valueLength, &elementSize));
    EXPECT_EQ(Bytes(out, out + 4), hex("11 22 33 EE"));
    EXPECT_EQ(elementSize, 6);
}

TEST(ReadTVL, EveryPrefixOfAnElementIsRefusedWithoutReadingPastIt) {
    const std::vector<Bytes> elements = {
        hex("02 02 00 80"), hex("03 03 00 AB CD"), hex("02 81 00"),
        fixture::tlvRaw(0x04, hex("82 01 00"), fixture::repeat(0x44, 256)),
        fixture::tlvRaw(0x03, hex("84 00 00 01 00"), fixture::cat({Bytes{0x00}, fixture::repeat(0x55, 255)})),
    };
    for (const Bytes& element : elements) {
        fixture::forEachPrefix(element, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& block) {
            // Larger than the longest value, 256 octets, so a refusal can come only from the cut
            // and never from lack of capacity.
            uint8_t out[300];
            int32_t valueLength, elementSize;
            const bool ok = readTVL(cursorOver(block.data(), fixture::lengthOf(block)), out, sizeof out,
                                    &valueLength, &elementSize);
            EXPECT_EQ(ok, block.size() == element.size()) << fixture::toHex(element).substr(0, 12);
        });
    }
}

// ---- encodeTVL working memory ----------------------------------------------

TEST(EncodeTVL, ScratchMemoryFailureReturns10WritesNothingAndLeaksNothing) {
    // The first octet has its top bit set, so under tag 02 a zero octet is put ahead of it: 3
    // value octets become 4 of content and 6 in all. readTVL drops that octet again.
    const Bytes value = hex("80 01 02");
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    // Capacity on the way in, octets written on the way out, so it is set anew before each later
    // call.
    int32_t length = sizeof out;
    const int held = blocksHeld();
    const int allocations = fixture::forEachFailingAllocation(
        [&] { return encodeTVL(0x02, value.data(), 3, out, &length); },
        [&](const fixture::AllocationRun& run, int32_t result) {
            if (!run.failed) {
                EXPECT_EQ(result, CERTPICK_OK);
                return;
            }
            EXPECT_EQ(result, CERTPICK_ERR_NO_MEMORY);
            // These checks rely on the failing run coming before the successful one, which sets
            // length to 6 and fills out.
            EXPECT_EQ(length, 16);
            EXPECT_EQ(Bytes(out, out + 16), fixture::repeat(0xEE, 16));
        });
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(blocksHeld(), held);

    // The capacity test comes after the scratch memory: released there too.
    length = 3;
    // Three octets would hold the value but not the 6 of the element, so the call fails after its
    // scratch block is taken, and blocksHeld shows whether that path gives it back.
    EXPECT_EQ(encodeTVL(0x02, value.data(), 3, out, &length), CERTPICK_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(blocksHeld(), held);
    length = sizeof out;
    EXPECT_EQ(encodeTVL(0x02, value.data(), 3, out, &length), CERTPICK_OK);
    EXPECT_EQ(blocksHeld(), held);
    EXPECT_EQ(Bytes(out, out + length), hex("02 04 00 80 01 02"));
}

// A value of no octets may come with a null pointer. Every run has to succeed, as there is no
// allocation to fail, and 05 00 exactly fills the 2-octet buffer.
TEST(EncodeTVL, EmptyValueNeedsNoScratchMemory) {
    uint8_t out[2];
    int32_t length = 2;
    const int allocations = fixture::forEachFailingAllocation(
        [&] { return encodeTVL(0x05, nullptr, 0, out, &length); },
        [](const fixture::AllocationRun&, int32_t result) { EXPECT_EQ(result, CERTPICK_OK); });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(Bytes(out, out + 2), hex("05 00"));
}

}  // namespace

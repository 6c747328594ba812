// getcertlen, getTVL and encodeTVL through the shipped library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "certpick.h"
#include "der_builder.h"

using fixture::Bytes;
using fixture::hex;

namespace {

// The element with enough content behind its header for what it claims.
Bytes withContent(const char* header, size_t contentLength, uint8_t fill = 0x5C) {
    // Nothing checks the header against contentLength, so the caller must pass the count the
    // header claims: 30 82 01 0A goes with 266 because 0x010A is 266. The functions under test get
    // a pointer and no input size, so a shorter count would let them read past the end of the
    // vector.
    return fixture::cat({hex(header), fixture::repeat(fill, contentLength)});
}

// The expected size is the header's octets plus the content's: 30 82 01 0A is 4 + 266 = 270, and
// 30 81 80 is 3 + 128 = 131. A first length octet of 0x83 is taken as the length itself, giving 2
// + 131 = 133.
TEST(Getcertlen, MeasuresHeaderPlusContentInEveryLengthForm) {
    struct Row {
        const char* name;
        Bytes element;
        int32_t size;
    } rows[] = {
        {"two-octet length", withContent("30 82 01 0A", 266), 270},
        {"one further octet", withContent("30 81 80", 128), 131},
        {"short form", withContent("30 05", 5), 7},
        {"0x83 is a one-octet length of 131", withContent("30 83", 131), 133},
        {"four further octets", withContent("30 84 00 01 00 00", 65536), 65542},
        {"empty", hex("05 00"), 2},
        {"any tag", withContent("A3 03", 3), 5},
    };
    for (const Row& row : rows) EXPECT_EQ(getcertlen(row.element.data()), row.size) << row.name;
}

struct GetRow {
    const char* name;
    Bytes element;
    // Counts the octets handed to the caller, after a leading zero has been dropped, while
    // elementSize counts what the element takes up in the input. For 02 02 00 80 they are 1 and 4,
    // so the size of an element can't be worked out from its value length.
    int32_t valueLength;
    int32_t elementSize;
    Bytes value;
};

// One leading zero content octet is dropped for tags 02 and 03 only, and the whole tag octet
// decides, so 82 keeps its zero. In the 0x84 form INTEGER the header takes 6 octets and the
// content is 00 FF 01, which gives a value of 2 and a size of 9. The AA after the empty INTEGER
// lies outside the element and must not be taken for content.
TEST(GetTVL, ReportsLengthsAndCopiesTheValue) {
    const GetRow rows[] = {
        {"empty INTEGER", hex("02 00 AA"), 0, 2, {}},
        {"INTEGER of one zero", hex("02 01 00"), 0, 3, {}},
        {"sign zero dropped", hex("02 02 00 80"), 1, 4, hex("80")},
        {"negative INTEGER whole", hex("02 01 80"), 1, 3, hex("80")},
        {"zero unused bits dropped", hex("03 03 00 AB CD"), 2, 5, hex("AB CD")},
        {"unused bits not zero kept", hex("03 02 07 80"), 2, 4, hex("07 80")},
        {"zero kept for an OCTET STRING", hex("04 02 00 01"), 2, 4, hex("00 01")},
        {"zero kept for an ENUMERATED", hex("0A 02 00 01"), 2, 4, hex("00 01")},
        {"zero kept for a context tag of INTEGER's number", hex("82 02 00 01"), 2, 4, hex("00 01")},
        {"long-form zero length INTEGER", hex("02 81 00"), 0, 3, {}},
        {"0x81 form", withContent("04 81 80", 128), 128, 131, fixture::repeat(0x5C, 128)},
        {"0x84 form", withContent("04 84 00 01 00 00", 65536), 65536, 65542, fixture::repeat(0x5C, 65536)},
        {"0x84 form INTEGER", fixture::cat({hex("02 84 00 00 00 03 00"), hex("FF 01")}), 2, 9, hex("FF 01")},
        {"0x83 form is 131 octets", withContent("04 83", 131), 131, 133, fixture::repeat(0x5C, 131)},
    };
    for (const GetRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The extra octet and the 0xEE fill leave a marker right behind the longest possible
        // value, so the check at out[valueLength] stays in range.
        std::vector<uint8_t> out(row.element.size() + 1, 0xEE);
        // No row expects -7, so an output that is never written shows up as a mismatch.
        int32_t valueLength = -7, elementSize = -7;
        EXPECT_EQ(getTVL(row.element.data(), out.data(), &valueLength, &elementSize), 0);
        EXPECT_EQ(valueLength, row.valueLength);
        EXPECT_EQ(elementSize, row.elementSize);
        // A negative length would make the range and the index below invalid, so the test stops
        // here instead of going on.
        ASSERT_GE(valueLength, 0);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + valueLength), row.value);
        EXPECT_EQ(out[static_cast<size_t>(valueLength)], 0xEE) << "nothing copied past the value";

        // With a null output the call only measures, and it must report the same lengths as the
        // copying call, since a caller may size its buffer from them.
        int32_t nullLength = -7, nullSize = -7;
        EXPECT_EQ(getTVL(row.element.data(), nullptr, &nullLength, &nullSize), 0);
        EXPECT_EQ(nullLength, row.valueLength);
        EXPECT_EQ(nullSize, row.elementSize);
    }
}

// The claimed length 0x80000000 is one more than INT32_MAX. The return code is still 0, so a
// caller can tell this case only by the element size of zero, and a loop that steps by that size
// would not move on. The input ends after its header, so no content may be read.
TEST(GetTVL, LengthBeyondASigned32BitSizeReportsAnEmptyElementOfSizeZero) {
    const Bytes element = hex("04 84 80 00 00 00");
    uint8_t out[1] = {0xEE};
    int32_t valueLength = -7, elementSize = -7;
    EXPECT_EQ(getTVL(element.data(), out, &valueLength, &elementSize), 0);
    EXPECT_EQ(valueLength, 0);
    EXPECT_EQ(elementSize, 0);
    EXPECT_EQ(out[0], 0xEE);
}

struct EncodeRow {
    const char* name;
    int32_t tag;
    Bytes value;
    Bytes encoding;
};

// The added zero is counted in the length octet: 02 with value 80 becomes 02 02 00 80. An INTEGER
// gains it only when its first octet is 0x80 or more, a BIT STRING in every case. The choice goes
// by the low octet of the tag, so 0x1202 behaves as 02.
TEST(EncodeTVL, WritesTagLengthAndValue) {
    const EncodeRow rows[] = {
        {"INTEGER with its high bit set gains a zero", 0x02, hex("80"), hex("02 02 00 80")},
        {"INTEGER below 0x80 as it is", 0x02, hex("7F"), hex("02 01 7F")},
        {"INTEGER leading zeros not trimmed", 0x02, hex("00 00 05"), hex("02 03 00 00 05")},
        {"BIT STRING always gains a zero unused-bits octet", 0x03, hex("AB"), hex("03 02 00 AB")},
        {"BIT STRING value of zero", 0x03, hex("00"), hex("03 02 00 00")},
        {"OCTET STRING high bit gains nothing", 0x04, hex("80"), hex("04 01 80")},
        {"only the tag's low octet is used", 0x1202, hex("80"), hex("02 02 00 80")},
        {"high bit of a tag other than INTEGER", 0x82, hex("80"), hex("82 01 80")},
    };
    for (const EncodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        // The length argument works both ways: it brings in the capacity of out and comes back as
        // the number of octets written.
        int32_t length = sizeof out;
        EXPECT_EQ(encodeTVL(row.tag, row.value.data(), static_cast<int32_t>(row.value.size()), out, &length), 0);
        ASSERT_EQ(length, static_cast<int32_t>(row.encoding.size()));
        EXPECT_EQ(Bytes(out, out + length), row.encoding);
        EXPECT_EQ(out[length], 0xEE);
    }
}

// The length form is picked after the added zero is counted. A BIT STRING value of 127 has 128
// content octets and so needs 81 80, and one of 65535 has 65536 and moves on to the 84 form. No
// three-octet length is written, in keeping with the readers, which take 0x83 as a plain length.
TEST(EncodeTVL, LengthFormsAtEveryBoundary) {
    struct Row {
        int32_t tag;
        int32_t valueLength;
        const char* header;
    } rows[] = {
        {0x04, 127, "04 7F"},           {0x04, 128, "04 81 80"},       {0x04, 255, "04 81 FF"},
        {0x04, 256, "04 82 01 00"},     {0x04, 65535, "04 82 FF FF"},  {0x04, 65536, "04 84 00 01 00 00"},
        {0x03, 126, "03 7F 00"},        {0x03, 127, "03 81 80 00"},    {0x03, 65535, "03 84 00 01 00 00 00"},
        {0x02, 1 << 20, "02 84 00 10 00 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.valueLength);
        // 0x31 has its high bit clear, so the INTEGER row gains no zero and its length stays
        // 0x00100000.
        const Bytes value = fixture::repeat(0x31, static_cast<size_t>(row.valueLength));
        const Bytes header = hex(row.header);
        // The longest header listed is 7 octets, the BIT STRING one with its zero included, so 8
        // spare octets are enough for each row.
        std::vector<uint8_t> out(value.size() + 8, 0xEE);
        int32_t length = static_cast<int32_t>(out.size());
        ASSERT_EQ(encodeTVL(row.tag, value.data(), row.valueLength, out.data(), &length), 0);
        ASSERT_EQ(length, static_cast<int32_t>(header.size() + value.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(header.size())), header);
        EXPECT_EQ(Bytes(out.begin() + static_cast<long>(header.size()), out.begin() + length), value);
        // What was written reads back whole.
        int32_t valueLength = -7, elementSize = -7;
        getTVL(out.data(), nullptr, &valueLength, &elementSize);
        EXPECT_EQ(elementSize, length);
        EXPECT_EQ(getcertlen(out.data()), length);
    }
}

TEST(EncodeTVL, CapacityExactlyEnoughFitsOneLessReturns2) {
    const Bytes value = fixture::repeat(0xA5, 200);  // 02 81 C9 00 + 200: 204 octets
    for (int32_t capacity : {204, 203, 0, -1}) {
        SCOPED_TRACE(capacity);
        // The buffer is larger than each capacity passed in, so a write beyond the stated capacity
        // lands in the 0xEE fill and is seen by the comparisons.
        std::vector<uint8_t> out(210, 0xEE);
        int32_t length = capacity;
        const int32_t code = encodeTVL(0x02, value.data(), 200, out.data(), &length);
        if (capacity == 204) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(length, 204);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), hex("02 81 C9 00"));
            EXPECT_EQ(out[204], 0xEE);
        } else {
            EXPECT_EQ(code, CERTPICK_ERR_BUFFER_TOO_SMALL);
            EXPECT_EQ(length, capacity) << "length output keeps its entry value";
            // Comparing the whole buffer shows that the capacity is tested before even the tag is
            // written.
            EXPECT_EQ(out, std::vector<uint8_t>(210, 0xEE));
        }
    }
}

// A null value or a length of 0 encodes tag and 00, tested against the
// capacity like every other encoding: below 2 it is refused with 2, nothing
// written and the length output left as it was.
TEST(EncodeTVL, EmptyValueWritesTwoOctetsWhenTheyFit) {
    const uint8_t some = 0x77;
    struct Row {
        const char* name;
        const uint8_t* value;
        // Ignored when value is null: a null value with length 5 still encodes as empty.
        int32_t valueLength;
        int32_t capacity;
        int32_t expected;
    } rows[] = {
        {"null value, capacity 0", nullptr, 5, 0, 2},
        {"zero length, capacity 1", &some, 0, 1, 2},
        {"zero length, negative capacity", &some, 0, -3, 2},
        {"null value, capacity 2", nullptr, 5, 2, 0},
        {"zero length, capacity 3", &some, 0, 3, 0},
        {"null and zero, capacity 100", nullptr, 0, 100, 0},
    };
    for (const Row& row : rows) {
        // The third octet guards the end. A capacity of 100 is harmless here because an empty
        // encoding writes just two octets.
        uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        int32_t length = row.capacity;
        EXPECT_EQ(encodeTVL(0x305, row.value, row.valueLength, out, &length), row.expected) << row.name;
        if (row.expected == 0) {
            EXPECT_EQ(length, 2) << row.name;
            EXPECT_EQ(Bytes(out, out + 3), hex("05 00 EE")) << row.name;
        } else {
            EXPECT_EQ(length, row.capacity) << row.name;
            EXPECT_EQ(Bytes(out, out + 3), hex("EE EE EE")) << row.name;
        }
    }
}

// A negative length, or one whose working copy would pass a signed 32-bit
// size, is refused before a value octet is read.
TEST(EncodeTVL, ValueLengthOutsideTheEncodableRangeReturns2WithNothingWritten) {
    const uint8_t value[4] = {1, 2, 3, 4};
    // INT32_MAX - 15 is refused like INT32_MAX itself. The array behind value holds four octets,
    // so reading by the claimed length would run far outside it.
    for (int32_t valueLength : {-1, INT32_MIN, INT32_MAX - 15, INT32_MAX}) {
        SCOPED_TRACE(valueLength);
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int32_t length = 4;
        EXPECT_EQ(encodeTVL(0x04, value, valueLength, out, &length), CERTPICK_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(Bytes(out, out + 4), hex("EE EE EE EE"));
    }
}

// The value has to end up at index 4, behind 02 81 C9 00. From offset 0 a plain front-to-back copy
// would put 80 at index 4 and then read it again as the fifth octet, so the value must be saved or
// moved with overlap in mind before the header is written. At offset 4 it already lies in place.
TEST(EncodeTVL, OutputMayOverlapTheValue) {
    // The value sits where the encoding goes: at the same start, and two
    // octets further on (the header then overwrites its first octets).
    for (size_t offset : {0u, 1u, 2u, 4u}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> buffer(300, 0xEE);
        // Kept apart from the buffer because the call overwrites its input there. The leading 80
        // makes the added zero necessary and marks where the value starts.
        const Bytes value = fixture::cat({hex("80"), fixture::repeat(0x42, 199)});
        std::copy(value.begin(), value.end(), buffer.begin() + static_cast<long>(offset));
        int32_t length = 300;
        ASSERT_EQ(encodeTVL(0x02, buffer.data() + offset, 200, buffer.data(), &length), 0);
        ASSERT_EQ(length, 204);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 204), fixture::cat({hex("02 81 C9 00"), value}));
    }
}

}  // namespace

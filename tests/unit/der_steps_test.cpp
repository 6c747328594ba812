// The fixed-position steps over the cursor and the stage rule of the result
// codes: each step moves the cursor only when the whole of what it steps
// over is there.
#include <gtest/gtest.h>

#include <cstdint>

#include "certpick.h"
#include "der/der.h"
#include "der/tags.h"
#include "der_builder.h"
#include "exact_block.h"
#include "support/stage.h"

using fixture::Bytes;
using fixture::hex;
using namespace certpick;

namespace {

struct StepRow {
    const char* name;
    const char* octets;
    int32_t skipHeaderMoves;  // octets skipHeader steps over, -1 when it fails
};

// No row needs the content to be present: 04 82 01 00 claims 256 octets and holds none, yet its
// tag and three length octets are stepped over. The expected distance is 1 plus the number of
// length octets.
const StepRow STEP_ROWS[] = {
    {"short length", "30 03 02 01 05", 2},
    {"one further length octet", "A3 81 80", 3},
    {"two further length octets, content absent", "04 82 01 00", 4},
    {"four further octets beyond a signed length are still stepped over", "04 84 80 00 00 00", 6},
    {"0x83 is a length of its own value", "31 83", 2},
    {"length octets cut short", "30 82 01", -1},
    {"tag alone", "30", -1},
    {"nothing", "", -1},
};

TEST(DerSteps, SkipHeaderStepsOverTagAndLengthOctetsOrNothing) {
    for (const StepRow& row : STEP_ROWS) {
        SCOPED_TRACE(row.name);
        const Bytes octets = hex(row.octets);
        fixture::ExactBlock block(octets);
        const DerCursor start = cursorOver(block.data(), static_cast<int32_t>(block.size()));
        DerCursor c = start;
        EXPECT_EQ(skipHeader(c), row.skipHeaderMoves >= 0);
        // What left lost is the distance moved. A failing row counts as 0, so 30 82 01 must still
        // show all 3 octets and not stop behind the tag.
        EXPECT_EQ(start.left - c.left, row.skipHeaderMoves >= 0 ? row.skipHeaderMoves : 0);

        // skipHeaderOf takes the same header only under its own tag.
        const int first = peekOctet(start);
        DerCursor d = start;
        // On empty input peekOctet gives -1, which the cast turns into 0xFF, so first >= 0 has to
        // be part of the expectation.
        EXPECT_EQ(skipHeaderOf(d, static_cast<uint8_t>(first)), first >= 0 && row.skipHeaderMoves >= 0);
        EXPECT_EQ(d.left, c.left);
        DerCursor e = start;
        // The tag one higher never matches: 0x30 is asked for as 0x31, and empty input has nothing
        // to match.
        EXPECT_FALSE(skipHeaderOf(e, static_cast<uint8_t>(first + 1)));
        EXPECT_EQ(e.left, start.left);
    }
}

TEST(DerSteps, SkipTagStepsOverAnyOctetButNotTheEnd) {
    const Bytes octets = hex("FF");
    fixture::ExactBlock block(octets);
    DerCursor c = cursorOver(block.data(), 1);
    EXPECT_TRUE(skipTag(c));
    EXPECT_TRUE(atEnd(c));
    // With nothing left the step has to fail and keep left at 0, not take it to -1.
    EXPECT_FALSE(skipTag(c));
    EXPECT_EQ(c.left, 0);
}

TEST(DerSteps, LeadingZeroOctetsAreDroppedAsEachRuleSays) {
    struct Case {
        const char* content;
        size_t allZerosDropped;  // skipZeroOctets
        size_t signDropped;      // skipSignOctet
    };
    // skipZeroOctets drops every leading zero, even a sole one. skipSignOctet drops at most one,
    // and only if an octet follows it: 00 00 05 loses 2 and 1, a single 00 loses 1 and 0.
    const Case cases[] = {
        {"00 00 05", 2, 1}, {"00 80", 1, 1}, {"00", 1, 0}, {"05 00", 0, 0}, {"00 00", 2, 1}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const Bytes octets = hex(c.content);
        fixture::ExactBlock block(octets);
        DerCursor zeros = cursorOver(block.data(), static_cast<int32_t>(block.size()));
        skipZeroOctets(zeros);
        EXPECT_EQ(block.size() - static_cast<size_t>(zeros.left), c.allZerosDropped);
        DerCursor sign = cursorOver(block.data(), static_cast<int32_t>(block.size()));
        skipSignOctet(sign);
        EXPECT_EQ(block.size() - static_cast<size_t>(sign.left), c.signDropped);
    }
}

TEST(DerTags, ContextTagsCarryTheirClassBits) {
    EXPECT_EQ(contextTag(0), 0x80);
    EXPECT_EQ(contextTag(7), 0x87);
    // The constructed form adds 0x20 to the 0x80 of the class, so 3 becomes 0x80 + 0x20 + 3 =
    // 0xA3.
    EXPECT_EQ(contextConstructedTag(0), 0xA0);
    EXPECT_EQ(contextConstructedTag(3), 0xA3);
    EXPECT_EQ(TAG_UTF8_STRING, 12);
    EXPECT_EQ(TAG_T61_STRING, 20);
    EXPECT_EQ(TAG_BMP_STRING, 30);
}

TEST(StageRule, SuccessStaysZeroAndAFailureCarriesTheStage) {
    EXPECT_EQ(inStage(CERTPICK_STAGE_NAME, CERTPICK_OK), CERTPICK_OK);
    // The stage is added on top of the code, so one error reads differently per stage: a malformed
    // name gives 43 and a malformed envelope 75. The nested case below takes that 43 and adds 16
    // for the extensions, giving 59.
    EXPECT_EQ(inStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED), 43);
    EXPECT_EQ(inStage(CERTPICK_STAGE_EXTENSIONS, CERTPICK_ERR_NO_MEMORY), 26);
    EXPECT_EQ(inStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_ERR_MALFORMED), 75);
    EXPECT_EQ(inStage(CERTPICK_STAGE_REQUEST, CERTPICK_ERR_REQUEST_MALFORMED), 126);
    EXPECT_EQ(inStage(CERTPICK_STAGE_UTF8_TO_ANSI, CERTPICK_ERR_BUFFER_TOO_SMALL), 130);
    EXPECT_EQ(inStage(CERTPICK_STAGE_BMP_TO_UTF8, CERTPICK_ERR_BUFFER_TOO_SMALL), 146);
    // Stages nest: a name failure inside the extensions of a request.
    EXPECT_EQ(inStage(CERTPICK_STAGE_EXTENSIONS, inStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED)), 59);
}

}  // namespace

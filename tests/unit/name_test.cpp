// The distinguished name decoder: which attributes fill which items in
// issuer and subject mode, the joined issuer units, the result codes, and
// bounded reads and writes (input and pool in exact blocks).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cert/name.h"
#include "decoder_run.h"
#include "der_builder.h"
#include "item_checks.h"
#include "exact_block.h"

using namespace certpick;
using fixture::Bytes;
using fixture::bmp;
using fixture::cat;
using fixture::hex;
using fixture::ia5;
using fixture::printable;
using fixture::rdn;
using fixture::repeat;
using fixture::seq;
using fixture::set;
using fixture::oid;
using fixture::tlv;
using fixture::tlvRaw;
using fixture::utf8;

namespace {

// Some tests also pass 2, 3 or -1 as the mode. Those values are refused with result 5, but only
// once the decoder reaches an attribute type it recognises.
constexpr int32_t ISSUER = NAME_MODE_ISSUER;
constexpr int32_t SUBJECT = NAME_MODE_SUBJECT;

// One decodeName call (fixture::runDecoder).
using NameRun = fixture::DecoderRun;

// Each call gets its own table and pool, so runs never affect one another. A capacity of -1 asks
// for a pool as large as the content; start is the pool position handed to the decoder, and only
// narrows what is recorded to one item, to none, or to everything by default.
NameRun runName(const Bytes& content, int32_t mode, int32_t capacity = -1, int32_t start = 0,
                int32_t only = NAME_RECORD_EVERY) {
    NameRun run;
    // The lambda only reorders the arguments into what decodeName expects and adds mode and only,
    // so the runner itself needs to know nothing about names.
    fixture::runDecoder(run, content, capacity, start,
                        [&](DerCursor input, ItemTable* table, StringPool* pool, int32_t* position) {
                            return decodeName(input, table, pool, position, mode, only);
                        });
    return run;
}

// The pool position moves on success only and never passes the pool; every
// present slot lies below it (and, after a success, at or after the start).
void expectConsistent(const NameRun& run) {
    fixture::expectPoolConsistent(*run.table, run.result, run.start, run.position, run.capacity);
}

// One slot a case expects to find written. The tag is that of the attribute's value as encoded:
// 0x13 from printable, 0x0C from utf8, 0x16 from ia5, 0x1E from bmp.
struct Filled {
    int32_t item;
    int32_t tag;
    // Octets, not text, so zeros may occur. Such a value needs an explicit length: U+00E9 and A
    // are 00 E9 00 41, built with length 4. The literal is split before the A because a hex escape
    // takes every hex digit after it, and would turn the last zero and the A into the single octet
    // 0A.
    std::string value;
};

// One row of input and outcome. Rows that fail also list in filled what was written before the
// failure: a common name followed by a bad element ends with 11, yet its slot still holds "x".
struct NameCase {
    const char* name;
    Bytes content;
    int32_t mode;
    // The cases use three codes: 0 for success, 5 for a bad mode met at a recognised attribute,
    // and 11 for a malformed encoding.
    int32_t result;
    std::vector<Filled> filled;  // every other slot stays zero
};

// These helpers each build a whole RDN, a SET with one SEQUENCE of type and value, so they can be
// strung together with cat to form a name.
Bytes cn(const std::string& s) { return rdn("2.5.4.3", printable(s)); }
Bytes ou(const std::string& s) { return rdn("2.5.4.11", printable(s)); }
Bytes email(const std::string& s) { return rdn("1.2.840.113549.1.9.1", ia5(s)); }
// str gives raw octets for tlvRaw, where a case writes the length octets by hand; s gives the same
// run as a string, for the expected value or for the helpers that encode the length themselves.
Bytes str(size_t n, char c) { return Bytes(n, static_cast<uint8_t>(c)); }
std::string s(size_t n, char c) { return std::string(n, c); }

// The same octets serve both modes: the issuer joins the two units into one item, while the
// subject keeps them as separate list entries. The units are neighbours here; other cases put
// attributes between them.
const Bytes DEV_OPS = cat({rdn("2.5.4.6", printable("DE")), rdn("2.5.4.10", printable("Org")), ou("Dev"),
                           ou("Ops"), cn("Name")});

// Two tests walk these rows: one checks them against filled, the other uses only content and mode
// and compares decodings with each other. A row added here is therefore also decoded once for each
// item of the table.
std::vector<NameCase> nameCases() {
    // A SEQUENCE where a SET is expected ends the name with success. After the first attribute of
    // a multi-valued RDN the decoder meets the second attribute's SEQUENCE, so it stops there and
    // the organization behind it is never read. Any other tag in that place, such as A0 or 32,
    // gives 11. Length octets by hand: 82 01 2C is 256 + 44 = 300, 84 00 00 00 02 is 2, and 84 80
    // 00 00 00 is 2^31, one more than an int32_t can hold.
    return {
        {"issuer with two units joins them", DEV_OPS, ISSUER, 0,
         {{ITEM_ISSUER_COUNTRY, 0x13, "DE"}, {ITEM_ISSUER_ORGANIZATION, 0x13, "Org"},
          {ITEM_ISSUER_ORG_UNITS, 0x13, "Dev||Ops"}, {ITEM_ISSUER_COMMON_NAME, 0x13, "Name"}}},
        {"subject with two units lists them", DEV_OPS, SUBJECT, 0,
         {{ITEM_SUBJECT_COUNTRY, 0x13, "DE"}, {ITEM_SUBJECT_ORGANIZATION, 0x13, "Org"},
          {ITEM_SUBJECT_ORG_UNIT, 0x13, "Dev"}, {ITEM_SUBJECT_ORG_UNIT_LIST, 0x13, "Dev"},
          {ITEM_SUBJECT_ORG_UNIT_LIST + 1, 0x13, "Ops"}, {ITEM_SUBJECT_COMMON_NAME, 0x13, "Name"}}},
        {"issuer units apart keep one run and the first unit's tag",
         cat({rdn("2.5.4.11", utf8("A")), cn("X"), ou("B")}), ISSUER, 0,
         {{ITEM_ISSUER_ORG_UNITS, 0x0C, "A||B"}, {ITEM_ISSUER_COMMON_NAME, 0x13, "X"}}},
        {"issuer units apart three times",
         cat({ou("A"), cn("X"), ou("BB"), rdn("2.5.4.10", printable("Y")), ou("C")}), ISSUER, 0,
         {{ITEM_ISSUER_ORG_UNITS, 0x13, "A||BB||C"}, {ITEM_ISSUER_COMMON_NAME, 0x13, "X"},
          {ITEM_ISSUER_ORGANIZATION, 0x13, "Y"}}},
        {"issuer empty first unit still starts the run", cat({ou(""), ou("B")}), ISSUER, 0,
         {{ITEM_ISSUER_ORG_UNITS, 0x13, "||B"}}},
        {"two common names keep the second", cat({cn("first"), cn("second")}), SUBJECT, 0,
         {{ITEM_SUBJECT_COMMON_NAME, 0x13, "second"}}},
        {"multi-valued first RDN ends the name after its first attribute",
         cat({set({seq({oid("2.5.4.3"), printable("cn")}), seq({oid("1.2.840.113549.1.9.1"), ia5("a@b")})}),
              rdn("2.5.4.10", printable("O"))}),
         SUBJECT, 0, {{ITEM_SUBJECT_COMMON_NAME, 0x13, "cn"}}},
        {"multi-valued later RDN ends the name",
         cat({rdn("2.5.4.6", printable("DE")),
              set({seq({oid("2.5.4.3"), printable("cn")}), seq({oid("2.5.4.7"), printable("L")})}),
              rdn("2.5.4.10", printable("O"))}),
         ISSUER, 0, {{ITEM_ISSUER_COUNTRY, 0x13, "DE"}, {ITEM_ISSUER_COMMON_NAME, 0x13, "cn"}}},
        {"SEQUENCE where the first SET is expected ends the name at once", cat({seq({cn("x")}), cn("y")}),
         SUBJECT, 0, {}},
        {"street address, domain component and user id are stepped over",
         cat({rdn("2.5.4.9", printable("Street 1")), rdn("0.9.2342.19200300.100.1.25", ia5("example")),
              rdn("0.9.2342.19200300.100.1.1", utf8("uid")), rdn("2.5.4.15", utf8("biz")), cn("after")}),
         SUBJECT, 0, {{ITEM_SUBJECT_COMMON_NAME, 0x13, "after"}}},
        {"value with a one-octet long-form length",
         rdn("2.5.4.3", tlvRaw(0x0C, {0x81, 0xC8}, str(200, 'q'))), SUBJECT, 0,
         {{ITEM_SUBJECT_COMMON_NAME, 0x0C, s(200, 'q')}}},
        {"value with a two-octet long-form length", rdn("2.5.4.3", tlvRaw(0x0C, {0x82, 0x01, 0x2C}, str(300, 'w'))),
         ISSUER, 0, {{ITEM_ISSUER_COMMON_NAME, 0x0C, s(300, 'w')}}},
        {"value with a long form for a short length", rdn("2.5.4.3", tlvRaw(0x13, {0x84, 0, 0, 0, 2}, {'h', 'i'})),
         ISSUER, 0, {{ITEM_ISSUER_COMMON_NAME, 0x13, "hi"}}},
        {"BMPString kept raw with its tag", rdn("2.5.4.3", bmp(u"\u00e9A")), SUBJECT, 0,
         {{ITEM_SUBJECT_COMMON_NAME, 0x1E, std::string("\x00\xe9\x00" "A", 4)}}},
        {"any value tag is recorded as it stands", rdn("2.5.4.3", tlv(0x04, Bytes{0x00, 0x01})), SUBJECT, 0,
         {{ITEM_SUBJECT_COMMON_NAME, 0x04, std::string("\x00\x01", 2)}}},
        {"empty name", Bytes{}, SUBJECT, 0, {}},
        {"X.520 types are told by their last identifier octet alone",
         cat({set({seq({tlv(0x06, {0x2A, 0x03, 0x03}), printable("three")})})}), SUBJECT, 0,
         {{ITEM_SUBJECT_COMMON_NAME, 0x13, "three"}}},
        {"unknown last octet of a three-octet identifier", rdn("2.5.4.99", printable("x")), ISSUER, 0, {}},
        {"emailAddress needs all nine identifier octets", email("a@b.c"), ISSUER, 0,
         {{ITEM_ISSUER_EMAIL, 0x16, "a@b.c"}}},
        {"emailAddress in the subject", email("a@b.c"), SUBJECT, 0, {{ITEM_SUBJECT_EMAIL, 0x16, "a@b.c"}}},
        {"nine-octet identifier differing in its last octet is stepped over",
         rdn("1.2.840.113549.1.9.2", ia5("unstructured")), SUBJECT, 0, {}},
        {"ten-octet identifier beginning with the emailAddress one",
         set({seq({tlv(0x06, hex("2A 86 48 86 F7 0D 01 09 01 01")), ia5("x")})}), SUBJECT, 0, {}},
        {"serial number and description fill nothing in the issuer",
         cat({rdn("2.5.4.5", printable("123")), rdn("2.5.4.13", utf8("desc")), cn("c")}), ISSUER, 0,
         {{ITEM_ISSUER_COMMON_NAME, 0x13, "c"}}},
        {"serial number and description in the subject",
         cat({rdn("2.5.4.5", printable("123")), rdn("2.5.4.13", utf8("desc"))}), SUBJECT, 0,
         {{ITEM_SUBJECT_SERIAL_NUMBER, 0x13, "123"}, {ITEM_SUBJECT_DESCRIPTION, 0x0C, "desc"}}},
        {"value of 1023 octets is recorded", rdn("2.5.4.3", utf8(s(1023, 'a'))), SUBJECT, 0,
         {{ITEM_SUBJECT_COMMON_NAME, 0x0C, s(1023, 'a')}}},
        {"value of 1024 octets is stepped over, the next attribute is read",
         cat({rdn("2.5.4.3", utf8(s(1024, 'a'))), rdn("2.5.4.7", utf8("L"))}), SUBJECT, 0,
         {{ITEM_SUBJECT_LOCALITY, 0x0C, "L"}}},
        {"oversized issuer unit is left out of the join",
         cat({ou("A"), rdn("2.5.4.11", utf8(s(1024, 'x'))), ou("B")}), ISSUER, 0,
         {{ITEM_ISSUER_ORG_UNITS, 0x13, "A||B"}}},
        {"oversized subject unit takes no list slot",
         cat({ou("A"), rdn("2.5.4.11", utf8(s(1024, 'x'))), ou("B")}), SUBJECT, 0,
         {{ITEM_SUBJECT_ORG_UNIT, 0x13, "A"}, {ITEM_SUBJECT_ORG_UNIT_LIST, 0x13, "A"},
          {ITEM_SUBJECT_ORG_UNIT_LIST + 1, 0x13, "B"}}},
        {"mode 2 at the first recognised attribute", cat({rdn("2.5.4.9", printable("st")), cn("x")}), 2, 5, {}},
        {"mode -1 refused at a serial number, recognised though it fills nothing", rdn("2.5.4.5", printable("1")), -1, 5, {}},
        {"mode 2 with no recognised attribute succeeds", rdn("2.5.4.9", printable("st")), 2, 0, {}},
        {"bad mode after a malformed element is still 11", cat({rdn("2.5.4.9", printable("st")), hex("32 00")}),
         2, 11, {}},
        {"element inside the SET is not a SEQUENCE", hex("31 03 02 01 00"), SUBJECT, 11, {}},
        {"octet other than SET or SEQUENCE where a SET is expected", cat({cn("x"), hex("A0 00")}), SUBJECT, 11,
         {{ITEM_SUBJECT_COMMON_NAME, 0x13, "x"}}},
        {"attribute type is not an OID", hex("31 07 30 05 04 01 03 13 00"), ISSUER, 11, {}},
        {"SET tag alone at the end", cat({cn("x"), hex("31")}), SUBJECT, 11, {{ITEM_SUBJECT_COMMON_NAME, 0x13, "x"}}},
        {"SET length octets cut short", hex("31 82 00"), SUBJECT, 11, {}},
        {"identifier runs past the name", hex("31 09 30 07 06 09 55 04 03"), SUBJECT, 11, {}},
        {"value tag missing", hex("31 05 30 03 06 01 03"), SUBJECT, 11, {}},
        {"value runs past the name", hex("31 0A 30 08 06 03 55 04 03 13 05 61"), SUBJECT, 11, {}},
        {"value length octets cut short", hex("31 0A 30 08 06 03 55 04 03 13 82 01"), SUBJECT, 11, {}},
        {"value length of 2^31 or more", hex("31 0D 30 0B 06 03 55 04 03 13 84 80 00 00 00"), SUBJECT, 11, {}},
    };
}

// Checks both directions for each row: every listed item has its value and tag, and no slot
// outside the list was touched. The second half catches an attribute that lands in the wrong
// mode's item as well as the right one.
TEST(NameTest, AttributesFillTheirItems) {
    for (const NameCase& c : nameCases()) {
        SCOPED_TRACE(c.name);
        const NameRun run = runName(c.content, c.mode);
        EXPECT_EQ(run.result, c.result);
        expectConsistent(run);
        std::vector<bool> expected(ITEM_TABLE_SLOTS, false);
        // This runs for failing rows too, since values recorded before an error remain in the
        // table.
        for (const Filled& f : c.filled) {
            expected[f.item] = true;
            EXPECT_EQ(run.value(f.item), f.value) << "item " << f.item;
            EXPECT_EQ(run.tag(f.item), f.tag) << "item " << f.item;
        }
        fixture::expectOnlyItemsWritten(*run.table, expected);
    }
}

// A decoding for one item alone, in a pool of no more than one value,
// gives the whole decoding's result and leaves that item as the whole
// decoding does and nothing else: for every item a name may fill but the
// organizational units (which record every item), and for none.
TEST(NameTest, OneItemAloneIsWhatTheWholeDecodingLeaves) {
    // NAME_RECORD_NONE stands for the run that should write nothing; the loop below relies on it
    // being negative, because it has no slot to look up.
    std::vector<int32_t> items{NAME_RECORD_NONE};
    // All slots are tried, not just those a name can fill. For an item no name attribute maps to,
    // the expected outcome is an untouched table.
    for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item) {
        // Unit items are left out because asking for one makes the decoder record everything, so
        // the check that nothing else was written would fail. They get their own loop below.
        if (!isUnitItem(item)) items.push_back(item);
    }
    const int32_t units[] = {ITEM_ISSUER_ORG_UNITS, ITEM_SUBJECT_ORG_UNIT, ITEM_SUBJECT_ORG_UNIT_LIST,
                             ITEM_SUBJECT_ORG_UNIT_LIST + 1};
    for (const NameCase& c : nameCases()) {
        SCOPED_TRACE(c.name);
        // The full decoding is the reference here; the row's own filled list is not consulted.
        const NameRun whole = runName(c.content, c.mode);
        // A unit item records every item, as the whole decoding does.
        for (int32_t unit : units) {
            // The -1 and 0 repeat the defaults, only to reach the last parameter.
            const NameRun all = runName(c.content, c.mode, -1, 0, unit);
            EXPECT_EQ(all.result, whole.result);
            for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
                EXPECT_EQ(all.value(i), whole.value(i)) << unit << " " << i;
                EXPECT_EQ(all.tag(i), whole.tag(i)) << unit << " " << i;
            }
        }
        // One value can be no longer than the content it sits in, nor than the longest value
        // recorded, so the smaller of the two is room enough. A decoder that still spent pool
        // space on the items not asked for could run out here and lose the wanted one.
        const int32_t capacity = std::min<int32_t>(static_cast<int32_t>(c.content.size()), NAME_VALUE_MAX_OCTETS + 1);
        for (int32_t item : items) {
            SCOPED_TRACE(item);
            const NameRun one = runName(c.content, c.mode, capacity, 0, item);
            // Stops the test when the results differ, as comparing slots would then say nothing.
            ASSERT_EQ(one.result, whole.result);
            expectConsistent(one);
            // After a failure only the result and the pool bounds are compared; what a failed
            // decoding leaves in the slots may depend on the item asked for.
            if (whole.result != 0) continue;
            std::vector<bool> expected(ITEM_TABLE_SLOTS, false);
            const ItemEntry* w = item >= 0 ? &whole.table->slots[item] : nullptr;
            // A slot counts as written if any field is set. Length alone would not do: an empty
            // value has length 0 but still leaves its tag.
            if (w && (w->tag != 0 || w->offset != 0 || w->length != 0)) {
                expected[item] = true;
                // Offsets are deliberately not compared. In the whole decoding a subject's common
                // name may lie behind its country and organization, while alone it has no such
                // values before it.
                EXPECT_EQ(one.table->slots[item].length, w->length);
                EXPECT_EQ(one.value(item), whole.value(item));
                EXPECT_EQ(one.tag(item), whole.tag(item));
            }
            fixture::expectOnlyItemsWritten(*one.table, expected);
        }
    }
}

// Every recognised X.520 type and emailAddress, in both modes.
TEST(NameTest, EveryRecognisedTypeHasItsItemInEachMode) {
    struct Type {
        const char* oid;
        int32_t issuer;  // -1: fills nothing
        int32_t subject;
    };
    // The serial number and description have an item in the subject only. The issuer's unit item
    // is the joined one, but a single unit gets no separator, so it too must read "val".
    const Type types[] = {
        {"2.5.4.6", ITEM_ISSUER_COUNTRY, ITEM_SUBJECT_COUNTRY},
        {"2.5.4.10", ITEM_ISSUER_ORGANIZATION, ITEM_SUBJECT_ORGANIZATION},
        {"2.5.4.11", ITEM_ISSUER_ORG_UNITS, ITEM_SUBJECT_ORG_UNIT},
        {"2.5.4.8", ITEM_ISSUER_STATE, ITEM_SUBJECT_STATE},
        {"2.5.4.3", ITEM_ISSUER_COMMON_NAME, ITEM_SUBJECT_COMMON_NAME},
        {"2.5.4.7", ITEM_ISSUER_LOCALITY, ITEM_SUBJECT_LOCALITY},
        {"2.5.4.12", ITEM_ISSUER_TITLE, ITEM_SUBJECT_TITLE},
        {"2.5.4.4", ITEM_ISSUER_SURNAME, ITEM_SUBJECT_SURNAME},
        {"2.5.4.42", ITEM_ISSUER_GIVEN_NAME, ITEM_SUBJECT_GIVEN_NAME},
        {"1.2.840.113549.1.9.1", ITEM_ISSUER_EMAIL, ITEM_SUBJECT_EMAIL},
        {"2.5.4.16", ITEM_ISSUER_POSTAL_ADDRESS, ITEM_SUBJECT_POSTAL_ADDRESS},
        {"2.5.4.18", ITEM_ISSUER_POST_OFFICE_BOX, ITEM_SUBJECT_POST_OFFICE_BOX},
        {"2.5.4.17", ITEM_ISSUER_POSTAL_CODE, ITEM_SUBJECT_POSTAL_CODE},
        {"2.5.4.20", ITEM_ISSUER_TELEPHONE, ITEM_SUBJECT_TELEPHONE},
        {"2.5.4.21", ITEM_ISSUER_TELEX, ITEM_SUBJECT_TELEX},
        {"2.5.4.5", -1, ITEM_SUBJECT_SERIAL_NUMBER},
        {"2.5.4.13", -1, ITEM_SUBJECT_DESCRIPTION},
        {"2.5.4.44", ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_GENERATION_QUALIFIER},
    };
    for (const Type& t : types) {
        SCOPED_TRACE(t.oid);
        // The value must not be empty, because filled slots are counted below by a length above
        // zero.
        const Bytes content = rdn(t.oid, utf8("val"));
        for (int32_t mode : {ISSUER, SUBJECT}) {
            const NameRun run = runName(content, mode);
            ASSERT_EQ(run.result, 0);
            const int32_t item = mode == ISSUER ? t.issuer : t.subject;
            int32_t filled = 0;
            for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) filled += run.table->slots[i].length > 0 ? 1 : 0;
            if (item < 0) {
                // The type is recognised but has no issuer item: decoding still succeeds, and no
                // slot may have a length.
                EXPECT_EQ(filled, 0);
                continue;
            }
            EXPECT_EQ(run.value(item), "val");
            EXPECT_EQ(run.tag(item), 0x0C);
            // A subject unit is also the first of the list.
            EXPECT_EQ(filled, item == ITEM_SUBJECT_ORG_UNIT ? 2 : 1);
            if (item == ITEM_SUBJECT_ORG_UNIT) EXPECT_EQ(run.value(ITEM_SUBJECT_ORG_UNIT_LIST), "val");
        }
    }
}

TEST(NameTest, ValuesAreAppendedFromThePoolPosition) {
    const Bytes content = cat({cn("abc"), rdn("2.5.4.6", printable("DE"))});
    // Starting at 7 of 40, "abc" takes octets 7 to 9 and "DE" takes 10 and 11, which leaves the
    // position at 12. Offsets count from the beginning of the pool, not from the start position.
    const NameRun run = runName(content, SUBJECT, 40, 7);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.table->slots[ITEM_SUBJECT_COMMON_NAME].offset, 7);
    EXPECT_EQ(run.table->slots[ITEM_SUBJECT_COUNTRY].offset, 10);
    EXPECT_EQ(run.position, 12);
    EXPECT_EQ(run.value(ITEM_SUBJECT_COMMON_NAME), "abc");
    EXPECT_EQ(run.value(ITEM_SUBJECT_COUNTRY), "DE");
    // 0xEE is the filler the pool holds before decoding, so finding it just below the start shows
    // that earlier contents were not overwritten.
    EXPECT_EQ(run.pool[6], 0xEE);
    EXPECT_EQ(run.pool[12], 0xEE);  // no terminator after the values
}

TEST(NameTest, FailuresLeaveThePoolPositionAlone) {
    // The second element is a SET holding an INTEGER where a SEQUENCE belongs. By then "abc" lies
    // at octets 5 to 7, but the position stays at 5 instead of moving to 8.
    const NameRun malformed = runName(cat({cn("abc"), hex("31 03 02 01 00")}), SUBJECT, 60, 5);
    EXPECT_EQ(malformed.result, 11);
    EXPECT_EQ(malformed.position, 5);
    // What was written before the failure stays; the caller discards it.
    EXPECT_EQ(malformed.value(ITEM_SUBJECT_COMMON_NAME), "abc");
    EXPECT_EQ(malformed.table->slots[ITEM_SUBJECT_COMMON_NAME].offset, 5);

    // The mode is refused before the value is recorded, so unlike the malformed name above this
    // leaves the common name slot with length 0.
    const NameRun badMode = runName(cn("abc"), 3, 60, 5);
    EXPECT_EQ(badMode.result, 5);
    EXPECT_EQ(badMode.position, 5);
    EXPECT_EQ(badMode.table->slots[ITEM_SUBJECT_COMMON_NAME].length, 0);
}

TEST(NameTest, IssuerJoinFitsAPoolAsLargeAsTheName) {
    // Many one-octet units, each apart from the next: the joined run needs
    // two separator octets per unit and must still fit the content's size.
    Bytes content;
    std::string joined;
    // Each pass adds two RDNs of 12 octets, 1440 in all, and the finished run is 60 + 59 * 2 = 178
    // octets. The common names in between keep each unit from directly following the last. A join
    // that left a full copy of the run behind for every unit would need 1 + 4 + ... + 178 = 5370
    // octets and no longer fit.
    for (int i = 0; i < 60; ++i) {
        const std::string unit(1, static_cast<char>('a' + i % 26));
        content = cat({content, ou(unit), cn(unit)});
        // Separators stand between units only, so the first one gets none.
        joined += (i ? "||" : "") + unit;
    }
    const NameRun run = runName(content, ISSUER);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.value(ITEM_ISSUER_ORG_UNITS), joined);
    EXPECT_EQ(run.value(ITEM_ISSUER_COMMON_NAME), "h");  // 'a' + 59 % 26
    expectConsistent(run);
}

// As the body walk calls it: the issuer, then the subject, into one table
// and one pool, the second continuing where the first stopped; the units are
// counted apart.
TEST(NameTest, IssuerThenSubjectShareTableAndPool) {
    const Bytes issuer = cat({ou("A"), cn("I"), ou("B")});
    const Bytes subject = cat({ou("C"), cn("S")});
    // decodeName is called directly because runName would give each name its own table and pool.
    // Both inputs sit in blocks of their own, so reading past the issuer cannot quietly run on
    // into the subject.
    fixture::ExactBlock issuerBlock(issuer), subjectBlock(subject);
    const int32_t capacity = static_cast<int32_t>(issuer.size() + subject.size());
    fixture::ExactBlock poolBlock(Bytes(static_cast<size_t>(capacity), 0));
    // The pool only points at the block's octets, so poolBlock has to outlive it. The cast is
    // needed because the block hands out its data as const while the decoder writes there.
    StringPool pool{const_cast<uint8_t*>(poolBlock.data()), capacity};
    std::unique_ptr<ItemTable> table(new ItemTable);
    // Cleared once, before the first name. Clearing again between the calls would lose the
    // issuer's items, which are checked at the end.
    clearItemTable(table.get());
    int32_t position = 0;
    ASSERT_EQ(decodeName(cursorOver(issuerBlock.data(), static_cast<int32_t>(issuer.size())), table.get(), &pool, &position,
                         ISSUER), 0);
    EXPECT_EQ(position, 5);  // "A||B" and "I"
    ASSERT_EQ(decodeName(cursorOver(subjectBlock.data(), static_cast<int32_t>(subject.size())), table.get(), &pool, &position,
                         SUBJECT), 0);
    // "C" and "S" add just two octets although "C" fills both the single unit item and the first
    // list slot: the two entries share the same pool octet.
    EXPECT_EQ(position, 7);
    const auto text = [&](int32_t item) {
        const ItemEntry& e = table->slots[item];
        return std::string(poolBlock.data() + e.offset, poolBlock.data() + e.offset + e.length);
    };
    EXPECT_EQ(text(ITEM_ISSUER_ORG_UNITS), "A||B");
    EXPECT_EQ(text(ITEM_ISSUER_COMMON_NAME), "I");
    // The subject's unit takes the first list slot even though the issuer had two units, so the
    // count does not carry over from one call to the next.
    EXPECT_EQ(text(ITEM_SUBJECT_ORG_UNIT_LIST), "C");
    EXPECT_EQ(table->slots[ITEM_SUBJECT_ORG_UNIT_LIST + 1].length, 0);
    EXPECT_EQ(text(ITEM_SUBJECT_COMMON_NAME), "S");
}

TEST(NameTest, PoolTooSmallDropsValuesButNeverOverruns) {
    // Room for "DE" only: the common name is dropped, the country kept.
    const NameRun small = runName(cat({rdn("2.5.4.6", printable("DE")), cn("abcd")}), SUBJECT, 3);
    ASSERT_EQ(small.result, 0);
    EXPECT_EQ(small.value(ITEM_SUBJECT_COUNTRY), "DE");
    EXPECT_EQ(small.table->slots[ITEM_SUBJECT_COMMON_NAME].length, 0);
    EXPECT_EQ(small.position, 2);

    // The issuer's joined units need 8 octets; with 6 the units are left
    // out as a whole and the other values still fit.
    const NameRun join = runName(cat({ou("Dev"), ou("Ops"), cn("N")}), ISSUER, 6);
    ASSERT_EQ(join.result, 0);
    EXPECT_EQ(join.table->slots[ITEM_ISSUER_ORG_UNITS].length, 0);
    EXPECT_EQ(join.value(ITEM_ISSUER_COMMON_NAME), "N");
    expectConsistent(join);
}

TEST(NameTest, SubjectUnitsBeyondTheTableAreDropped) {
    Bytes content;
    // Has to exceed the number of list slots, or nothing would be dropped and the loop below would
    // meet slots that were never filled.
    const int units = 300;
    for (int i = 0; i < units; ++i) content = cat({content, ou(std::to_string(i))});
    content = cat({content, cn("last")});
    const NameRun run = runName(content, SUBJECT);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.value(ITEM_SUBJECT_ORG_UNIT), "0");
    const int32_t lastSlot = ITEM_TABLE_SLOTS - 1;
    // Each unit's text is its own index, so slot k must read k. This shows both that the order is
    // kept and that surplus units do not overwrite the last slot.
    for (int32_t item = ITEM_SUBJECT_ORG_UNIT_LIST; item <= lastSlot; ++item) {
        ASSERT_EQ(run.value(item), std::to_string(item - ITEM_SUBJECT_ORG_UNIT_LIST));
    }
    // The common name comes after the dropped units, so reading it shows that a full list does not
    // end the decoding.
    EXPECT_EQ(run.value(ITEM_SUBJECT_COMMON_NAME), "last");
    expectConsistent(run);
}

// Each prefix of valid names in an exact block, in every mode, with a pool
// as large as the prefix: any result, never a read or write out of bounds.
TEST(NameTest, EveryPrefixStaysInBounds) {
    // Chosen so that cuts fall in different places: between and inside neighbouring units, inside
    // a join with its units apart, within the length octets 82 01 00 (256), and inside a
    // multi-valued RDN.
    const std::vector<Bytes> fixtures = {
        DEV_OPS,
        cat({ou("A"), cn("X"), ou("B"), email("e@x"), rdn("2.5.4.3", tlvRaw(0x0C, {0x82, 0x01, 0x00}, str(256, 'z')))}),
        cat({rdn("2.5.4.6", printable("DE")),
             set({seq({oid("2.5.4.3"), printable("cn")}), seq({oid("2.5.4.7"), printable("L")})})}),
    };
    for (const Bytes& whole : fixtures) {
        fixture::forEachPrefix(whole, fixture::Prefixes::AndWhole, [](const fixture::ExactBlock& prefix) {
            // Mode 2 takes the decoder down the refusal path on cut input as well.
            for (int32_t mode : {ISSUER, SUBJECT, 2}) {
                const NameRun run = runName(fixture::bytesOf(prefix), mode);
                // The exact code depends on where the cut falls. The first RDN of DEV_OPS is 13
                // octets long: in a valid mode a prefix of 13 succeeds, one of 12 cuts the country
                // short and gives 11, and mode 2 gives 5 at 13.
                EXPECT_TRUE(run.result == 0 || run.result == 11 || run.result == 5);
                expectConsistent(run);
            }
        });
    }
}

}  // namespace

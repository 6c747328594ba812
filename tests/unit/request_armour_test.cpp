// The request text: header search, line gathering, the record, and the
// bounds of the text and of the caller's pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "certpick.h"
#include "der/der.h"
#include "der/tlv.h"
#include "der_builder.h"
#include "exact_block.h"
#include "request/request.h"
#include "request_fixtures.h"
#include "support/memory.h"
#include "support/stage.h"

using namespace fixture;
using certpick::inStage;
using certpick::lineLength;

namespace {

// Refusals passed on from the stages the armour's decoder calls: the
// request walk, the UTF-8 conversion.
constexpr int32_t REQUEST_MALFORMED = inStage(CERTPICK_STAGE_REQUEST, CERTPICK_ERR_REQUEST_MALFORMED);
// The base code is the same as for a plain copy that does not fit, but the stage is added. A test
// can therefore tell a failed UTF-8 conversion from a failed copy, which gives the bare 2.
constexpr int32_t UTF8_TO_ANSI_TOO_SMALL = inStage(CERTPICK_STAGE_UTF8_TO_ANSI, CERTPICK_ERR_BUFFER_TOO_SMALL);

// Built from iterators and not from a C string, so a NUL inside the text is kept.
// TheSearchStopsAtTheTextsNul depends on that.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The text in an exact block without a NUL, its length as given.
int32_t decodeA(const std::string& text, std::vector<Value>* values, int32_t capacity = 8192) {
    ExactBlock block(bytesOf(text));
    // An entry the decoder never wrote keeps item -1, which cannot be mistaken for the item 0 that
    // ends a list.
    std::vector<RequestEntry> list(64, RequestEntry{-1, -1, -1});
    std::vector<uint8_t> pool(static_cast<size_t>(capacity));
    // capacity is this function's own copy, so passing its address cannot change a variable of the
    // caller.
    const int32_t r = RC_decodep10pemtxtA(reinterpret_cast<const char*>(block.data()),
                                          static_cast<int32_t>(text.size()), list.data(), pool.data(), &capacity);
    bool backToBack;
    *values = valuesOf(list.data(), pool.data(), &backToBack);
    // The values are collected whatever the result was, so a caller has to check the code before
    // it relies on them.
    return r;
}

// Keeps the code and the record of one call together, so a test can check what a failure left
// behind as well as its number.
struct Record {
    int32_t result;
    RequestRecord record;
    // Looks at the object octet by octet, padding included. Because decodeRecord fills the record
    // with 0xA5 first, this holds only when every octet was cleared during the call; one octet
    // left alone makes it false.
    bool allZero() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
        for (size_t i = 0; i < sizeof(record); ++i)
            if (p[i] != 0) return false;
        return true;
    }
};

// Runs the record variant on a text that is followed by a NUL the length does not count: a text of
// 40 characters lies in a block of 41 and is passed with length 40. decodeA covers the case with
// no NUL at all.
Record decodeRecord(const std::string& text) {
    std::string withNul = text;
    withNul.push_back('\0');
    ExactBlock block(bytesOf(withNul));
    Record r;
    // Without this fill, a decoder that left the record alone on failure could pass the allZero
    // checks by luck.
    std::memset(&r.record, 0xA5, sizeof(r.record));
    r.result = RC_decodep10pemtxt(reinterpret_cast<const char*>(block.data()), static_cast<int32_t>(text.size()),
                                  &r.record);
    return r;
}

// Reads up to the first zero octet, so it suits text fields only. The key, the address and the
// other-name value are binary and are compared by length instead.
std::string field(const uint8_t* f) { return reinterpret_cast<const char*>(f); }

// Replaces the subject alone and leaves the other parts at their defaults. The common name then
// shows which of several requests in a text was decoded.
RequestFields named(const std::string& cn) {
    RequestFields s;
    s.subject = name({rdn("2.5.4.3", printable(cn))});
    return s;
}

// ---- lineLength -------------------------------------------------------------

TEST(LineLength, CountsToTheFirstLineFeedWithin88Characters) {
    // The count includes the line feed itself, which leaves 0 free to mean that none was found.
    // "AB\r\nCD\n" gives 4 for A, B, CR and LF; 87 letters and a line feed give 88, while one
    // letter more puts the line feed out of reach and gives 0.
    struct Row {
        const char* name;
        std::string text;
        int32_t expected;
    } rows[] = {
        {"a lone line feed", "\n", 1},
        {"CR LF counts the CR", "AB\r\nCD\n", 4},
        {"line feed as the 88th character", std::string(87, 'A') + "\n", 88},
        {"line feed as the 89th character", std::string(88, 'A') + "\n", 0},
        {"no line feed before the end", "ABC", 0},
        {"empty text", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExactBlock block(bytesOf(row.text));
        EXPECT_EQ(lineLength(reinterpret_cast<const char*>(block.data()), static_cast<int32_t>(row.text.size())),
                  row.expected);
    }
}

// ---- The armour ------------------------------------------------------------

struct ArmourRow {
    const char* name;
    std::string text;
    // Both entry points have to give this code, the list variant through decodeA and the record
    // variant through decodeRecord.
    int32_t expected;
    const char* commonName;  // expected when the result is 0
};

// Most rows start from one request and differ only in the text around or inside its Base64, so a
// differing result comes from the armour and not from the DER.
std::vector<ArmourRow> armourRows() {
    const Bytes der = request(named("Armoured"));
    Armour crlf;
    crlf.lineEnd = "\r\n";
    Armour before;
    // Holds a complete BEGIN line of another kind, which the header search has to pass over
    // without stopping.
    before.before = "Title line\nsome other text -----BEGIN X-----\n\n";
    Armour width87;
    // With its line feed such a line is 88 characters long, the most lineLength accepts. The next
    // width, 88, moves the line feed to place 89 and gives 14.
    width87.width = 87;
    Armour width88;
    width88.width = 88;
    Armour spacedHeader;
    spacedHeader.header += "  \r";
    // The two requests carry different names, so the rows that join them show which was taken. The
    // NEW header wins in both orders, even when the plain one comes first.
    const std::string plain = armour(request(named("Plain")), plainHeader());
    const std::string fresh = armour(request(named("New")));
    const std::string body = fixture::encodeBase64Text(der);
    std::string spaced = armour(der);
    // The first line feed ends the header line, so this replaces the tenth character of the first
    // body line. The line keeps its length, and only the character itself can be the reason for
    // the 12.
    spaced.replace(spaced.find('\n') + 10, 1, " ");
    std::string tabbed = armour(der);
    tabbed.replace(tabbed.find('\n') + 10, 1, "\t");
    Armour dashes;
    // A search that jumps behind a failed partial match would step over the real start of the
    // header here. It has to try again from the next dash.
    dashes.before = "-- ----";  // the header's own dashes follow more of them
    std::string carriageReturns = armour(der);
    // Carriage returns are tolerated anywhere in a body line, unlike the space and the tab above.
    // The second insertion lies before the first, so it does not disturb the place where these two
    // went.
    carriageReturns.insert(carriageReturns.find('\n') + 10, "\r\r");
    carriageReturns.insert(carriageReturns.find('\n') + 1, "\r");
    std::string noFooter = armour(der);
    // Cuts from the END line to the end of the text but keeps the line feed of the last body line,
    // which is what lets this row decode.
    noFooter.erase(noFooter.rfind("-----END"));
    // Sixty characters are well within the limit of a line, so the 14 this gives is due to the
    // missing line feed alone.
    const std::string lastLineOpen = "-----BEGIN NEW CERTIFICATE REQUEST-----\n" + body.substr(0, 60);
    // Among the failing rows, 5 means no header was found, 12 a character that does not belong in
    // the body, and 14 a body line without a line feed in reach. A body that gathers and decodes
    // but holds no request gets the request stage's code.
    return {
        {"NEW header", armour(der), 0, "Armoured"},
        {"plain header", armour(der, plainHeader()), 0, "Armoured"},
        {"CR LF line ends", armour(der, crlf), 0, "Armoured"},
        {"text before the header", armour(der, before), 0, "Armoured"},
        {"dashes right before the header", armour(der, dashes), 0, "Armoured"},
        {"carriage returns inside and at the start of a body line", carriageReturns, 0, "Armoured"},
        {"plain header first, NEW header later", plain + fresh, 0, "New"},
        {"NEW header first, plain header later", fresh + plain, 0, "New"},
        {"spaces and CR after the header literal", armour(der, spacedHeader), 0, "Armoured"},
        {"body lines of 87 characters", armour(der, width87), 0, "Armoured"},
        {"no END line: the text ends after the last body line", noFooter, 0, "Armoured"},
        {"no header", "MIIBsomething\n-----END NEW CERTIFICATE REQUEST-----\n", 5, nullptr},
        {"header in lower case", "-----begin new certificate request-----\nAAAA\n-----END-----\n", 5, nullptr},
        {"header cut short", "-----BEGIN NEW CERTIFICATE REQUES", 5, nullptr},
        {"a space in a body line", spaced, 12, nullptr},
        {"a tab in a body line", tabbed, 12, nullptr},
        {"a body line of 88 characters before its line feed", armour(der, width88), 14, nullptr},
        {"the last body line has no line feed", lastLineOpen, 14, nullptr},
        {"Base64 of something that is no request", armour(Bytes{0x04, 0x01, 0x00}), REQUEST_MALFORMED, nullptr},
    };
}

TEST(RequestArmour, FindsAndGathersTheBody) {
    for (const ArmourRow& row : armourRows()) {
        SCOPED_TRACE(row.name);
        std::vector<Value> values;
        EXPECT_EQ(decodeA(row.text, &values), row.expected);
        const Record rec = decodeRecord(row.text);
        EXPECT_EQ(rec.result, row.expected);
        if (row.expected == 0) {
            EXPECT_EQ(field(rec.record.commonName), row.commonName);
        } else {
            // A failure must clear the record completely, so a caller never sees fields of a
            // request that was refused.
            EXPECT_TRUE(rec.allZero());
        }
    }
}

// No body lines hand an empty text to the Base64 decoder, which gives no
// octets; an empty request is malformed as a whole.
TEST(RequestArmour, EmptyBodiesAreMalformedRequests) {
    // In the last text the header line takes 35 characters and 100 spaces before its line feed,
    // more than the 88 characters lineLength looks at.
    const std::string texts[] = {
        "-----BEGIN NEW CERTIFICATE REQUEST-----\n-----END NEW CERTIFICATE REQUEST-----\n",
        "-----BEGIN NEW CERTIFICATE REQUEST-----\n",
        "-----BEGIN NEW CERTIFICATE REQUEST-----",  // no line feed: the body ends on the header's "-"
        "-----BEGIN CERTIFICATE REQUEST-----" + std::string(100, ' ') + "\nAAAA\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Record rec = decodeRecord(text);
        // The header was found in each of these texts, so the refusal comes from the request walk
        // and is not the search's 5.
        EXPECT_EQ(rec.result, REQUEST_MALFORMED);
        EXPECT_TRUE(rec.allZero());
    }
}

TEST(RequestArmour, TheSearchStopsAtTheTextsNul) {
    const std::string text = armour(request(RequestFields{}));
    std::string hidden = "title\n";
    // The NUL has to be appended as a character, since a string literal would end at it. The
    // length passed later covers the whole text, so only the NUL at index 6 can keep the search
    // from the valid request behind it.
    hidden.push_back('\0');
    hidden += text;
    const Record rec = decodeRecord(hidden);
    EXPECT_EQ(rec.result, 5);
    EXPECT_TRUE(rec.allZero());
}

TEST(RequestArmour, TheSearchStopsAtTheTextLength) {
    const std::string text = armour(request(RequestFields{}));
    std::vector<Value> values;
    // A length that ends inside the END line still decodes; one that ends
    // inside the body leaves its last line without a line feed.
    const size_t footer = text.rfind("-----END");
    // Three dashes of the END line are left, and they are enough to close the body.
    ExactBlock inFooter(bytesOf(text.substr(0, footer + 3)));
    RequestRecord record;
    EXPECT_EQ(RC_decodep10pemtxt(reinterpret_cast<const char*>(inFooter.data()),
                                 static_cast<int32_t>(footer + 3), &record),
              0);
    // Drops the last line feed and the two characters before it, so the last line is open and the
    // result is 14.
    ExactBlock inBody(bytesOf(text.substr(0, footer - 3)));
    EXPECT_EQ(RC_decodep10pemtxt(reinterpret_cast<const char*>(inBody.data()), static_cast<int32_t>(footer - 3),
                                 &record),
              14);
    // A length of zero or below is answered like a text without a header and not with a code of
    // its own.
    EXPECT_EQ(RC_decodep10pemtxt("", 0, &record), 5);
    EXPECT_EQ(RC_decodep10pemtxt("", -1, &record), 5);
}

// ---- The record --------------------------------------------------------------

TEST(RequestRecordFill, PlacesEveryFieldAtItsOffset) {
    RequestFields s;
    // The attributes stand in another order than the record's fields, so a value lands in the
    // right field only if it is placed by its type.
    s.subject = name({rdn("2.5.4.6", printable("DE")), rdn("2.5.4.10", printable("Org")),
                      rdn("2.5.4.11", printable("Unit A")), rdn("2.5.4.11", printable("Unit B")),
                      rdn("2.5.4.11", printable("Unit C")), rdn("2.5.4.8", printable("State")),
                      rdn("2.5.4.7", printable("Town")), rdn("2.5.4.3", printable("Name")),
                      rdn("1.2.840.113549.1.9.1", ia5("mail@example.org"))});
    // The two DNS names are to be joined with a semicolon, while the address, the URI and the
    // other-name value each have their own field.
    s.attributes = extensionRequest({subjectAltName(
        {dnsName("a.example"), dnsName("b.example"), ipName({10, 0, 0, 1}), uriName("http://c.example/"),
         otherName("1.3.6.1.4.1.54321.1", utf8("nine"))})});
    const Record rec = decodeRecord(armour(request(s)));
    ASSERT_EQ(rec.result, 0);
    const RequestRecord& r = rec.record;
    EXPECT_EQ(r.publicKeyLength, static_cast<int32_t>(defaultKey().size()));
    // Compared over the stated length because a key may contain zero octets, at which a text
    // comparison would stop.
    EXPECT_EQ(Bytes(r.publicKey, r.publicKey + r.publicKeyLength), defaultKey());
    EXPECT_EQ(field(r.country), "DE");
    EXPECT_EQ(field(r.organization), "Org");
    // The first unit is stored twice, in its own field and in slot 0 of the list. The remaining
    // slots, here 3 to 9, stay empty.
    EXPECT_EQ(field(r.organizationalUnit), "Unit A");
    EXPECT_EQ(field(r.organizationalUnits[0]), "Unit A");
    EXPECT_EQ(field(r.organizationalUnits[1]), "Unit B");
    EXPECT_EQ(field(r.organizationalUnits[2]), "Unit C");
    for (int slot = 3; slot < 10; ++slot) EXPECT_EQ(r.organizationalUnits[slot][0], 0) << slot;
    EXPECT_EQ(field(r.stateOrProvince), "State");
    EXPECT_EQ(field(r.locality), "Town");
    EXPECT_EQ(field(r.commonName), "Name");
    EXPECT_EQ(field(r.emailAddress), "mail@example.org");
    EXPECT_EQ(field(r.dnsNames), "a.example;b.example");
    // The fifth octet is compared too, to show that nothing was written behind the four octets of
    // the address. The other-name value is checked in the same way.
    EXPECT_EQ(Bytes(r.ipAddress, r.ipAddress + 5), (Bytes{10, 0, 0, 1, 0}));
    EXPECT_EQ(field(r.uri), "http://c.example/");
    EXPECT_EQ(r.otherNameValueLength, 4);
    EXPECT_EQ(Bytes(r.otherNameValue, r.otherNameValue + 5), (Bytes{'n', 'i', 'n', 'e', 0}));
}

TEST(RequestRecordFill, AbsentItemsLeaveTheirFieldsZero) {
    const Record rec = decodeRecord(armour(request(RequestFields{})));
    ASSERT_EQ(rec.result, 0);
    // The expected record is zero but for the key, its length and the common name. Comparing it
    // whole finds a stray octet in any field, also in those no other test names.
    RequestRecord expected;
    std::memset(&expected, 0, sizeof(expected));
    const Bytes key = defaultKey();
    std::memcpy(expected.publicKey, key.data(), key.size());
    expected.publicKeyLength = static_cast<int32_t>(key.size());
    std::memcpy(expected.commonName, "Test", 4);
    EXPECT_EQ(std::memcmp(&rec.record, &expected, sizeof(expected)), 0);
}

TEST(RequestRecordFill, LongValuesAreCutInsideTheirFields) {
    RequestFields s;
    // The three lengths lie well above, one above and exactly at the 255 characters a field can
    // show. The first two are cut to 255 and the third comes through whole.
    s.subject = name({rdn("2.5.4.3", printable(std::string(300, 'c'))), rdn("2.5.4.11", printable(std::string(256, 'u'))),
                      rdn("2.5.4.10", printable(std::string(255, 'o')))});
    Bytes list;
    // The names take 5590 characters and 299 separators, 5889 in all, which is more than the 4095
    // that dnsNames can show. The cut falls wherever the room ends and not at a separator.
    for (int i = 0; i < 300; ++i) {
        const Bytes one = dnsName("host" + std::to_string(i) + ".example.org");
        list.insert(list.end(), one.begin(), one.end());
    }
    s.attributes = extensionRequest({extension("2.5.29.17", tlv(0x30, list))});
    const Record rec = decodeRecord(armour(request(s)));
    ASSERT_EQ(rec.result, 0);
    EXPECT_EQ(field(rec.record.commonName), std::string(255, 'c'));
    EXPECT_EQ(field(rec.record.organizationalUnit), std::string(255, 'u'));
    EXPECT_EQ(field(rec.record.organizationalUnits[0]), std::string(255, 'u'));
    EXPECT_EQ(field(rec.record.organization), std::string(255, 'o'));
    EXPECT_EQ(rec.record.dnsNames[4095], 0);
    EXPECT_EQ(field(rec.record.dnsNames).size(), 4095u);
    EXPECT_EQ(field(rec.record.dnsNames).substr(0, 22), "host0.example.org;host");
    EXPECT_EQ(rec.record.ipAddress[0], 0);  // the field after dnsNames is untouched
}

TEST(RequestRecordFill, AKeyLargerThanItsFieldFailsTheRecordOnly) {
    RequestFields s;
    // The four header octets and 0x40A, or 1034, octets of content make the 1038.
    const Bytes key = cat({hex("30 82 04 0A"), repeat(0x33, 0x40A)});  // 1038 octets, as RSA-8192
    s.keyBits = bitString(key);
    const std::string text = armour(request(s));
    const Record rec = decodeRecord(text);
    EXPECT_EQ(rec.result, 2);
    EXPECT_TRUE(rec.allZero());
    std::vector<Value> values;
    // The same text succeeds here because the list variant writes into a pool of 8192 octets and
    // has no fixed key field to overrun.
    ASSERT_EQ(decodeA(text, &values), 0);
    EXPECT_EQ(values[0], (Value{ITEM_PUBLIC_KEY, str(key)}));
}

// The first organizational unit is listed twice, so a subject whose first
// unit takes most of the request does not fit a pool as large as the text.
TEST(RequestRecordFill, APoolAsLargeAsTheTextCanBeTooSmall) {
    // Two copies of the unit need 2000 octets beside the key, while Base64 makes the text only
    // about a third longer than the request. The string type decides the code: a plain copy gives
    // 2, a conversion the UTF-8 stage's code.
    const struct {
        Bytes unit;
        int32_t expected;
    } rows[] = {{printable(std::string(1000, 'u')), 2}, {utf8(std::string(1000, 'u')), UTF8_TO_ANSI_TOO_SMALL}};
    for (const auto& row : rows) {
        RequestFields s;
        s.subject = name({rdn("2.5.4.11", row.unit)});
        const Record rec = decodeRecord(armour(request(s)));
        EXPECT_EQ(rec.result, row.expected);
        EXPECT_TRUE(rec.allZero());
    }
}

// ---- The caller's pool ---------------------------------------------------------

TEST(RequestPoolCapacity, ListVariantNeverWritesPastThePool) {
    RequestFields s;
    s.subject = name({rdn("2.5.4.6", printable("DE")), rdn("2.5.4.10", bmp(u"Org")), rdn("2.5.4.3", utf8("Name"))});
    s.attributes = extensionRequest({subjectAltName({otherName("1.3.6.1.4.1.54321.1", utf8("ov")), dnsName("d.example")})});
    const std::string text = armour(request(s));
    std::vector<Value> full;
    ASSERT_EQ(decodeA(text, &full), 0);
    int32_t needed = 0;
    // The sum of the value lengths is the exact need, as the pool holds no separators or
    // terminators between values.
    for (const Value& value : full) needed += static_cast<int32_t>(value.octets.size());
    // Tries each capacity from none to two octets beyond the need, so the limit is met at every
    // value and also in the middle of values.
    for (int32_t capacity = 0; capacity <= needed + 2; ++capacity) {
        SCOPED_TRACE(capacity);
        ExactBlock pool(Bytes(static_cast<size_t>(capacity), 0));
        RequestEntry list[32];
        // The loop counter itself is passed by address. The sweep relies on the decoder only
        // reading it.
        const int32_t r = RC_decodep10pemtxtA(text.c_str(), static_cast<int32_t>(text.size()), list,
                                              const_cast<uint8_t*>(pool.data()), &capacity);
        // Checks both directions: too small a pool must fail, and one that is just large enough
        // must not.
        EXPECT_EQ(r == 0, capacity >= needed) << r;
        if (r != 0) EXPECT_TRUE(r == CERTPICK_ERR_BUFFER_TOO_SMALL || r == UTF8_TO_ANSI_TOO_SMALL) << r;
    }
}

TEST(RequestPoolCapacity, CommonNameOnlyListIsKeyNameTerminator) {
    const std::string text = armour(request(RequestFields{}));
    RequestEntry list[23];
    // Fills the list with a pattern that is not zero, so the terminator checked below must have
    // been written by the call.
    std::memset(list, 0xEE, sizeof(list));
    uint8_t pool[256];
    int32_t capacity = sizeof(pool);
    ASSERT_EQ(RC_decodep10pemtxtA(text.c_str(), static_cast<int32_t>(text.size()), list, pool, &capacity), 0);
    const int32_t keyLength = static_cast<int32_t>(defaultKey().size());
    EXPECT_EQ(capacity, 256);  // only read
    EXPECT_EQ(list[0].item, ITEM_PUBLIC_KEY);
    EXPECT_EQ(list[0].offset, 0);
    EXPECT_EQ(list[0].length, keyLength);
    EXPECT_EQ(list[1].item, ITEM_SUBJECT_COMMON_NAME);
    // The name starts at the octet after the key, with no gap and no zero between them; the
    // entry's length is the only mark of where a value ends.
    EXPECT_EQ(list[1].offset, keyLength);
    EXPECT_EQ(list[1].length, 4);
    EXPECT_EQ(list[2].item, 0);
    EXPECT_EQ(list[2].length, 0);
    EXPECT_EQ(std::memcmp(pool + keyLength, "Test", 4), 0);
}

// ---- Working memory ---------------------------------------------------------------

TEST(RequestMemory, EveryFailedAllocationIsReportedAndNothingLeaks) {
    RequestFields s;
    s.attributes = extensionRequest({subjectAltName({dnsName("d.example")})});
    const std::string text = armour(request(s));
    // Declared outside both functions so that the check can look at the record of the run that has
    // just ended.
    Record rec;
    const int allocations = fixture::forEachFailingAllocation(
        [&] {
            rec = decodeRecord(text);
            return rec.result;
        },
        [&](const fixture::AllocationRun& run, int32_t result) {
            // The pool, the two text buffers, the BMPString scratch and the
            // StringPool.
            if (run.failing < 5) EXPECT_EQ(result, 10);
            // For failures after the fifth allocation no particular code is demanded, but a run
            // that does fail must still leave a cleared record.
            if (result != 0) EXPECT_TRUE(rec.allZero());
            if (!run.failed) EXPECT_EQ(result, 0) << "decoding never succeeded";
        },
        64);
    EXPECT_GE(allocations, 5);
    EXPECT_EQ(certpick::blocksHeld(), 0);
}

// ---- Bounded reads ---------------------------------------------------------------

TEST(RequestBounds, EveryPrefixOfTheTextIsSafe) {
    RequestFields s;
    s.subject = name({rdn("2.5.4.3", utf8("Name")), rdn("2.5.4.11", bmp(u"Unit"))});
    s.attributes = extensionRequest({subjectAltName({dnsName("d.example"), ipName({1, 2, 3, 4})})});
    Armour crlf;
    crlf.lineEnd = "\r\n";
    crlf.before = "before\n";
    const std::string texts[] = {armour(request(s)), armour(request(s), crlf)};
    for (const std::string& text : texts) {
        fixture::forEachPrefix(text, fixture::Prefixes::AndWhole, [](const fixture::ExactBlock& block) {
            const std::string prefix(reinterpret_cast<const char*>(block.data()), block.size());
            std::vector<Value> values;
            // The code is not checked, since a prefix may decode or fail. What counts is that the
            // decoder stays within an exact block that has no NUL to stop it.
            decodeA(prefix, &values);  // no NUL within the length
            const Record rec = decodeRecord(prefix);
            if (rec.result != 0) EXPECT_TRUE(rec.allZero());
        });
    }
}

TEST(RequestBounds, EveryPrefixOfTheDerInArmourIsSafe) {
    RequestFields s;
    s.attributes = extensionRequest({subjectAltName({dnsName("d.example"), otherName("1.3.6.1.4.1.54321.1", utf8("ov"))})});
    // Each prefix of this DER is put into complete armour of its own, so the text is always well
    // formed and only the request inside is cut short.
    const Bytes der = request(s);
    // A request cut inside its info fails; one cut behind it, in the
    // signature part that is not validated, fails or decodes as the whole.
    const size_t infoEnd = 1 + static_cast<size_t>(certpick::countLenOctets(der.data() + 1)) +
                           static_cast<size_t>(getcertlen(der.data() + 1 + certpick::countLenOctets(der.data() + 1)));
    const Record whole = decodeRecord(armour(der));
    ASSERT_EQ(whole.result, 0);
    fixture::forEachPrefix(der, fixture::Prefixes::Proper, [&](const fixture::ExactBlock& block) {
        const Record rec = decodeRecord(armour(fixture::bytesOf(block)));
        // infoEnd is the outer header plus the whole info element, so any shorter prefix lacks
        // part of the info and cannot succeed.
        if (block.size() < infoEnd) EXPECT_NE(rec.result, 0);
        if (rec.result != 0) EXPECT_TRUE(rec.allZero());
        else EXPECT_EQ(std::memcmp(&rec.record, &whole.record, sizeof whole.record), 0);
    });
}

}  // namespace

// The name and location handlers: subject and issuer alternative names, CRL
// distribution points and authority information access, called directly
// over an item table and an exactly sized pool.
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
using fixture::hex;
using fixture::oid;
using fixture::repeat;
using fixture::seq;
using fixture::text;
using fixture::tlv;
using fixture::tlvRaw;

namespace {

using Handler = void (*)(ExtensionContext&, DerCursor);

using Harness = fixture::HandlerHarness;

// Every present slot describes octets below the pool position, and the
// position never passes the pool.
void expectTableConsistent(const Harness& h) {
    // An ASSERT leaves only this helper, not the test that called it, so a bad position skips the
    // slot checks and the caller runs on with the failure recorded.
    ASSERT_GE(h.ctx.poolPosition, 0);
    ASSERT_LE(h.ctx.poolPosition, h.stringPool.capacity);
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        const ItemEntry& e = h.table.slots[i];
        // A length of 0 or less marks a slot with no value; its offset means nothing and is not
        // tested.
        if (e.length <= 0) continue;
        EXPECT_GE(e.offset, 0) << "item " << i;
        EXPECT_LE(e.offset + e.length, h.ctx.poolPosition) << "item " << i;
    }
}

Bytes ia5Name(uint8_t tag, const std::string& s) { return tlv(tag, text(s)); }
Bytes dns(const std::string& s) { return ia5Name(0x82, s); }
Bytes email(const std::string& s) { return ia5Name(0x81, s); }
Bytes uri(const std::string& s) { return ia5Name(0x86, s); }
Bytes ip(const Bytes& octets) { return tlv(0x87, octets); }

// otherName [0] { type-id, [0] { value } } with a type identifier of the
// given number of content octets.
Bytes otherName(size_t idOctets, const Bytes& innerValue) {
    // The identifier is 2B repeated, because the rows differ only in how many octets it has: 8
    // ends the walk, 9 sends the value to the summary and 10 to the pool.
    return tlv(0xA0, {tlv(0x06, repeat(0x2B, idOctets)), tlv(0xA0, innerValue)});
}

// `element` appended to a list's content.
void append(Bytes& content, const Bytes& element) { content.insert(content.end(), element.begin(), element.end()); }

// The dNSName run as the handler joins it: `before`, then each name with a
// ";" ahead of it once the run holds anything.
std::string joinedRun(std::string before, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // The test is on the run and not on the name's place in the list: "" and "b" give "b",
        // while "a" and "" give "a;".
        if (!before.empty()) before += ';';
        before += name;
    }
    return before;
}

Bytes directoryName() {
    // A distinguished name under tag A4, a form the alternative name walk does not go past: the
    // row that puts it first expects the dNSName and rfc822Name behind it to stay unrecorded.
    return tlv(0xA4, {seq({fixture::set({seq({oid("2.5.4.3"), fixture::utf8("dir")})})})});
}

// DistributionPoint with a fullName of the given names.
Bytes crlPoint(std::initializer_list<Bytes> names) { return seq({tlv(0xA0, {tlv(0xA0, cat(names))})}); }

Bytes accessDescription(const std::string& method, const Bytes& location) {
    return seq({oid(method), location});
}
const char* const OCSP = "1.3.6.1.5.5.7.48.1";
const char* const CA_ISSUERS = "1.3.6.1.5.5.7.48.2";

struct Expect {
    int32_t item;
    std::string value;
    int32_t tag;  // the slot's tag (0 for untyped names)
};

struct Row {
    const char* name;
    Handler handler;
    Bytes value;
    std::vector<Expect> present;
    // Slots that have to stay empty, listed for the reader; the test also checks that no slot
    // outside present was filled.
    std::vector<int32_t> absent;
    int32_t otherNameLength;  // expected otherNameValueLength
};

const std::vector<int32_t> SAN_ITEMS = {ITEM_SAN_EMAIL, ITEM_SAN_DNS_NAMES, ITEM_SAN_IP_ADDRESS, ITEM_SAN_URI};
const std::vector<int32_t> LOCATION_ITEMS = {ITEM_CRL_DISTRIBUTION_POINT, ITEM_CRL_DISTRIBUTION_POINT_LAST,
                                             ITEM_OCSP_URL, ITEM_OCSP_URL_LAST, ITEM_ISSUER_ALT_EMAIL,
                                             ITEM_ISSUER_ALT_URI};

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Each row states how far one handler gets. A walk that ends early keeps what was recorded before
// and reports no error, as the handlers return void, so several rows put one name before the point
// of the stop and another after it.
std::vector<Row> rows() {
    // These three lie around the 349 octets a location may keep: 400 and 350 are cut to 349, and
    // 349 stays whole.
    const std::string long400(400, 'u');
    const std::string long350(350, 'v');
    const std::string long349(349, 'w');
    // A 10-octet otherName and a URI share ITEM_SAN_URI, and a URI writes offset and length but no
    // tag, so a URI after an otherName carries that one's 0x0C. The list length can only end a
    // walk early: 04 stops it right after dns("ab"), which takes 4 octets, while 7F, more than the
    // value holds, is cut to the value.
    return {
        {"two dNSNames of 5 and 7 octets join into 13", handleSubjectAltName,
         seq({dns("a.com"), dns("b.co.uk")}), {{ITEM_SAN_DNS_NAMES, "a.com;b.co.uk", 0}}, {}, 0},
        {"rfc822Name between two dNSNames leaves the run whole", handleSubjectAltName,
         seq({dns("a.com"), email("x@y.z"), dns("b.co.uk")}),
         {{ITEM_SAN_DNS_NAMES, "a.com;b.co.uk", 0}, {ITEM_SAN_EMAIL, "x@y.z", 0}}, {}, 0},
        {"names of every form interleaved with three dNSNames", handleSubjectAltName,
         seq({email("m@e"), dns("one"), uri("http://u"), dns("two"), ip({10, 0, 0, 1}), dns("three")}),
         {{ITEM_SAN_DNS_NAMES, "one;two;three", 0}, {ITEM_SAN_EMAIL, "m@e", 0},
          {ITEM_SAN_URI, "http://u", 0}, {ITEM_SAN_IP_ADDRESS, str({10, 0, 0, 1}), 0}},
         {}, 0},
        {"second rfc822Name replaces the first", handleSubjectAltName,
         seq({email("first@a"), email("second@b")}), {{ITEM_SAN_EMAIL, "second@b", 0}}, {}, 0},
        {"sixteen-octet iPAddress is stored raw", handleSubjectAltName, seq({ip(repeat(0xFE, 16))}),
         {{ITEM_SAN_IP_ADDRESS, std::string(16, '\xFE'), 0}}, {}, 0},
        {"empty dNSName after a name adds a lone separator", handleSubjectAltName,
         seq({dns("a"), dns("")}), {{ITEM_SAN_DNS_NAMES, "a;", 0}}, {}, 0},
        {"empty first dNSName leaves the run to the next name", handleSubjectAltName,
         seq({dns(""), dns("b")}), {{ITEM_SAN_DNS_NAMES, "b", 0}}, {}, 0},
        {"directoryName first records nothing", handleSubjectAltName,
         seq({directoryName(), dns("after.example"), email("a@b")}), {}, SAN_ITEMS, 0},
        {"registeredID ends the walk after the names before it", handleSubjectAltName,
         seq({dns("kept"), tlv(0x88, {0x2A, 0x03}), dns("lost"), email("lost@x")}),
         {{ITEM_SAN_DNS_NAMES, "kept", 0}}, {ITEM_SAN_EMAIL}, 0},
        {"otherName of 10 then URI: URI offset and length, otherName tag", handleSubjectAltName,
         seq({otherName(10, fixture::utf8("upn@realm")), uri("http://after")}),
         {{ITEM_SAN_URI, "http://after", 0x0C}}, {}, 0},
        {"URI then otherName of 10: the otherName value with its tag", handleSubjectAltName,
         seq({uri("http://before"), otherName(10, fixture::printable("PRINT"))}),
         {{ITEM_SAN_URI, "PRINT", 0x13}}, {}, 0},
        {"otherName of 9 with 254 octets fills the summary", handleSubjectAltName,
         seq({otherName(9, fixture::utf8(std::string(254, 'n'))), dns("next")}),
         {{ITEM_SAN_DNS_NAMES, "next", 0}}, {ITEM_SAN_URI}, 254},
        {"otherName of 9 with 255 octets records nothing but the walk goes on", handleSubjectAltName,
         seq({otherName(9, fixture::utf8(std::string(255, 'n'))), dns("next")}),
         {{ITEM_SAN_DNS_NAMES, "next", 0}}, {ITEM_SAN_URI}, 0},
        {"otherName of 8 ends the walk", handleSubjectAltName,
         seq({dns("kept"), otherName(8, fixture::utf8("v")), dns("lost")}),
         {{ITEM_SAN_DNS_NAMES, "kept", 0}}, {ITEM_SAN_URI}, 0},
        {"name claiming more octets than the value holds ends the walk", handleSubjectAltName,
         tlvRaw(0x30, {0x0C}, cat({dns("ok"), tlvRaw(0x81, {0x32}, text("abcdef"))})),
         {{ITEM_SAN_DNS_NAMES, "ok", 0}}, {ITEM_SAN_EMAIL}, 0},
        {"list length ends the walk before names inside the value", handleSubjectAltName,
         tlvRaw(0x30, {0x04}, cat({dns("ab"), email("not@listed")})), {{ITEM_SAN_DNS_NAMES, "ab", 0}},
         {ITEM_SAN_EMAIL}, 0},
        {"list length beyond the value: names inside it are still read", handleSubjectAltName,
         tlvRaw(0x30, {0x7F}, cat({dns("ab"), email("c@d")})),
         {{ITEM_SAN_DNS_NAMES, "ab", 0}, {ITEM_SAN_EMAIL, "c@d", 0}}, {}, 0},
        {"long-form list and name lengths", handleSubjectAltName,
         tlvRaw(0x30, {0x82, 0x00, 0x0A}, cat({tlvRaw(0x82, {0x81, 0x03}, text("abc")), dns("de")})),
         {{ITEM_SAN_DNS_NAMES, "abc;de", 0}}, {}, 0},

        {"issuerAltName rfc822Name then dNSName: the dNSName ends the walk", handleIssuerAltName,
         seq({email("ca@issuer"), dns("x.example"), uri("http://lost")}),
         {{ITEM_ISSUER_ALT_EMAIL, "ca@issuer", 0}}, {ITEM_ISSUER_ALT_URI, ITEM_SAN_DNS_NAMES}, 0},
        {"issuerAltName URI and the last rfc822Name", handleIssuerAltName,
         seq({email("a@1"), uri("http://issuer"), email("b@2")}),
         {{ITEM_ISSUER_ALT_EMAIL, "b@2", 0}, {ITEM_ISSUER_ALT_URI, "http://issuer", 0}}, {ITEM_SAN_EMAIL}, 0},

        {"one CRL distribution point", handleCrlDistributionPoints,
         seq({crlPoint({uri("http://crl/one")})}), {{ITEM_CRL_DISTRIBUTION_POINT, "http://crl/one", 0}},
         {ITEM_CRL_DISTRIBUTION_POINT_LAST}, 0},
        {"400-octet CRL URI keeps 349 octets and the next point is read", handleCrlDistributionPoints,
         seq({crlPoint({uri(long400)}), crlPoint({uri("http://second")})}),
         {{ITEM_CRL_DISTRIBUTION_POINT, long400.substr(0, 349), 0},
          {ITEM_CRL_DISTRIBUTION_POINT_LAST, "http://second", 0}}, {}, 0},
        {"350-octet CRL URI keeps 349, 349 keeps all", handleCrlDistributionPoints,
         seq({crlPoint({uri(long350)}), crlPoint({uri(long349)})}),
         {{ITEM_CRL_DISTRIBUTION_POINT, long350.substr(0, 349), 0}, {ITEM_CRL_DISTRIBUTION_POINT_LAST, long349, 0}},
         {}, 0},
        {"three points: first in 45, third in 79", handleCrlDistributionPoints,
         seq({crlPoint({uri("http://1")}), crlPoint({uri("http://2")}), crlPoint({uri("http://3")})}),
         {{ITEM_CRL_DISTRIBUTION_POINT, "http://1", 0}, {ITEM_CRL_DISTRIBUTION_POINT_LAST, "http://3", 0}}, {}, 0},
        {"first name of any form is the location", handleCrlDistributionPoints,
         seq({crlPoint({dns("not.a.uri")})}), {{ITEM_CRL_DISTRIBUTION_POINT, "not.a.uri", 0}}, {}, 0},
        {"second name in a point ends the walk after the first", handleCrlDistributionPoints,
         seq({crlPoint({uri("http://a"), uri("http://b")}), crlPoint({uri("http://c")})}),
         {{ITEM_CRL_DISTRIBUTION_POINT, "http://a", 0}}, {ITEM_CRL_DISTRIBUTION_POINT_LAST}, 0},
        {"point that is not a SEQUENCE ends the walk", handleCrlDistributionPoints,
         seq({tlv(0x31, {tlv(0xA0, {tlv(0xA0, {uri("http://a")})})}), crlPoint({uri("http://b")})}),
         {}, {ITEM_CRL_DISTRIBUTION_POINT, ITEM_CRL_DISTRIBUTION_POINT_LAST}, 0},
        {"CRL name claiming more than the value holds records nothing", handleCrlDistributionPoints,
         seq({seq({tlv(0xA0, {tlv(0xA0, {tlvRaw(0x86, {0x40}, text("http://short"))})})})}), {},
         {ITEM_CRL_DISTRIBUTION_POINT}, 0},
        {"400-octet CRL name cut short: 349 kept, then the walk ends", handleCrlDistributionPoints,
         tlvRaw(0x30, {0x82, 0x01, 0x70},
                tlvRaw(0x30, {0x82, 0x01, 0x6C},
                       tlvRaw(0xA0, {0x82, 0x01, 0x68},
                              tlvRaw(0xA0, {0x82, 0x01, 0x64},
                                     tlvRaw(0x86, {0x82, 0x01, 0x90}, text(std::string(360, 'q'))))))),
         {{ITEM_CRL_DISTRIBUTION_POINT, std::string(349, 'q'), 0}}, {ITEM_CRL_DISTRIBUTION_POINT_LAST}, 0},

        {"OCSP first and caIssuers second records the OCSP location", handleAuthorityInfoAccess,
         seq({accessDescription(OCSP, uri("http://ocsp")), accessDescription(CA_ISSUERS, uri("http://ca"))}),
         {{ITEM_OCSP_URL, "http://ocsp", 0}}, {ITEM_OCSP_URL_LAST}, 0},
        {"caIssuers before OCSP records nothing", handleAuthorityInfoAccess,
         seq({accessDescription(CA_ISSUERS, uri("http://ca")), accessDescription(OCSP, uri("http://ocsp"))}),
         {}, {ITEM_OCSP_URL, ITEM_OCSP_URL_LAST}, 0},
        {"three OCSP locations: first in 77, last in 78", handleAuthorityInfoAccess,
         seq({accessDescription(OCSP, uri("http://o1")), accessDescription(OCSP, uri("http://o2")),
              accessDescription(OCSP, uri("http://o3"))}),
         {{ITEM_OCSP_URL, "http://o1", 0}, {ITEM_OCSP_URL_LAST, "http://o3", 0}}, {}, 0},
        {"OCSP location of another form ends the walk", handleAuthorityInfoAccess,
         seq({accessDescription(OCSP, dns("ocsp.example")), accessDescription(OCSP, uri("http://o"))}), {},
         {ITEM_OCSP_URL, ITEM_OCSP_URL_LAST}, 0},
        {"400-octet OCSP location keeps 349 and the next is read", handleAuthorityInfoAccess,
         seq({accessDescription(OCSP, uri(long400)), accessDescription(OCSP, uri("http://o2"))}),
         {{ITEM_OCSP_URL, long400.substr(0, 349), 0}, {ITEM_OCSP_URL_LAST, "http://o2", 0}}, {}, 0},
        {"access method that is not an identifier ends the walk", handleAuthorityInfoAccess,
         seq({seq({tlv(0x04, fixture::oidContent(OCSP)), uri("http://o")})}), {}, {ITEM_OCSP_URL}, 0},
    };
}

}  // namespace

TEST(ExtNames, TableOfValues) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // A pool as large as the value is enough for these rows: a name has at least two header
        // octets in the input and needs at most one separator in the pool.
        Harness h(row.value.size());
        h.run(row.handler, row.value);
        expectTableConsistent(h);
        for (const Expect& e : row.present) {
            EXPECT_EQ(h.valueOf(e.item), e.value) << "item " << e.item;
            EXPECT_EQ(h.slot(e.item).length, static_cast<int32_t>(e.value.size())) << "item " << e.item;
            EXPECT_EQ(h.slot(e.item).tag, e.tag) << "item " << e.item;
        }
        for (int32_t item : row.absent) EXPECT_LE(h.slot(item).length, 0) << "item " << item;
        EXPECT_EQ(h.summary.otherNameValueLength, row.otherNameLength);
        // No handler writes a slot outside its own set.
        for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
            bool expected = false;
            for (const Expect& e : row.present) expected = expected || e.item == i;
            if (!expected) EXPECT_LE(h.slot(i).length, 0) << "unexpected item " << i;
        }
    }
}

TEST(ExtNames, OtherNameValueHoldsTheInnerContent) {
    const std::string value(254, 'z');
    Bytes san = seq({otherName(9, fixture::utf8(value))});
    Harness h(san.size());
    h.run(handleSubjectAltName, san);
    ASSERT_EQ(h.summary.otherNameValueLength, 254);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.summary.otherNameValue), 254), value);
    // 254 octets are the most the summary takes, and the octet behind a full value is still zero,
    // so the text ends in a terminator.
    EXPECT_EQ(h.summary.otherNameValue[254], 0);
    EXPECT_EQ(h.ctx.poolPosition, 0) << "the 9-octet form appends nothing to the pool";
}

TEST(ExtNames, TagsOfSlotsAreLeftAsTheCallerHadThem) {
    Bytes san = seq({email("a@b"), uri("http://u"), ip({1, 2, 3, 4}), dns("d")});
    Harness h(san.size());
    // A mark set before the run. Each name form in the list has to write offset and length and
    // leave this alone, so a slot's tag can come from an earlier writer.
    for (int32_t item : SAN_ITEMS) h.table.slots[item].tag = 0x1E;
    h.run(handleSubjectAltName, san);
    for (int32_t item : SAN_ITEMS) {
        EXPECT_EQ(h.slot(item).tag, 0x1E) << "item " << item;
        EXPECT_GT(h.slot(item).length, 0) << "item " << item;
    }
}

// The names of one extension take exactly their octets and separators of
// pool room, wherever the other names lie: an extension never needs more
// pool than it occupies in the input.
TEST(ExtNames, DnsNamesTakeOnlyTheirOwnRoom) {
    // The same names in three orders, with the e-mail behind, before and between the dNSNames. In
    // the last one the run could end up in two parts or leave a dead copy behind; the position
    // shows that neither happens.
    const Bytes layouts[] = {seq({dns("abcde"), dns("fghijkl"), email("e@x")}),
                             seq({email("e@x"), dns("abcde"), dns("fghijkl")}),
                             seq({dns("abcde"), email("e@x"), dns("fghijkl")})};
    for (const Bytes& san : layouts) {
        Harness h(san.size());
        h.run(handleSubjectAltName, san);
        EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), "abcde;fghijkl");
        EXPECT_EQ(h.valueOf(ITEM_SAN_EMAIL), "e@x");
        // 5 + 1 + 7 = 13 for the two names and their separator, then 3 for e@x.
        EXPECT_EQ(h.ctx.poolPosition, 13 + 3);
    }
}

// dNSNames of every copy length (empty, short, 16 to 32, longer) in pools of
// every size: the run is kept whole when the pool holds it after whatever
// was recorded before it, and not at all otherwise; nothing is written
// outside the pool, whether the names stay where they were gathered or, with
// a name of another form after them, are gathered again after it.
TEST(ExtNames, DnsRunIsKeptWholeOrNotAtAllInEveryPoolSize) {
    // The lengths 1, 0, 20, 40, 17 and 9 add up to 87, and 5 separators make a run of 92 octets.
    // The empty name still costs its separator, because a name stands before it.
    const std::vector<std::string> names = {"a", "", std::string(20, 'b'), std::string(40, 'c'),
                                            std::string(17, 'd'), std::string(9, 'e')};
    Bytes content;
    for (const std::string& name : names) append(content, dns(name));
    const std::string run = joinedRun("", names);  // the first name is not empty
    const Bytes alone = tlv(0x30, content);
    append(content, email("e@x"));
    const Bytes withEmail = tlv(0x30, content);
    // From no pool at all to one as large as the longer value, so both lists meet a pool one octet
    // too small and one that just fits: 91 and 92 without the e-mail, 94 and 95 with it.
    for (size_t capacity = 0; capacity <= withEmail.size(); ++capacity) {
        SCOPED_TRACE(capacity);
        const int32_t room = static_cast<int32_t>(capacity);
        const int32_t total = static_cast<int32_t>(run.size());
        Harness a(capacity);
        a.run(handleSubjectAltName, alone);
        expectTableConsistent(a);
        // A run that does not fit takes nothing: the position is 0 and not somewhere behind the
        // names that would have fitted.
        EXPECT_EQ(a.valueOf(ITEM_SAN_DNS_NAMES), total <= room ? run : std::string());
        EXPECT_EQ(a.ctx.poolPosition, total <= room ? total : 0);

        Harness b(capacity);
        b.run(handleSubjectAltName, withEmail);
        expectTableConsistent(b);
        // The e-mail comes last in the list but has first claim on the pool: with 50 octets it is
        // recorded and the run, which needs 92, is not. From 95 octets on both are kept.
        const int32_t email = room >= 3 ? 3 : 0;
        EXPECT_EQ(b.valueOf(ITEM_SAN_EMAIL), email ? "e@x" : "");
        EXPECT_EQ(b.valueOf(ITEM_SAN_DNS_NAMES), total <= room - email ? run : std::string());
        EXPECT_EQ(b.ctx.poolPosition, email + (total <= room - email ? total : 0));
    }
}

// A long run of names of every length from 0 to 40 octets, after a run that
// ends the pool or with none before it, in a pool of exactly the room the
// names need and in larger ones (room for the whole value lets the names go
// without a test of their own): the joined run is the names in order.
TEST(ExtNames, LongDnsRunJoinsEveryNameInOrder) {
    Bytes content;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        // 7 has no factor in common with 41, so each block of 41 names goes through all lengths
        // from 0 to 40, and i / 41 shifts the order from block to block. Name 0 is empty, which
        // tests a list that opens with no octets to copy.
        const size_t length = static_cast<size_t>((i * 7 + i / 41) % 41);
        std::string name(length, static_cast<char>('a' + i % 26));
        if (length > 1) name[length / 2] = '.';
        names.push_back(name);
        append(content, dns(name));
    }
    const Bytes san = tlv(0x30, content);
    const Bytes earlier = seq({dns("first")});
    for (bool runBefore : {false, true}) {
        const std::string run = joinedRun(runBefore ? "first" : "", names);
        // Each name has 2 header octets in the input and at most 1 separator in the pool, so a
        // pool made to fit the run is some 300 octets smaller than the value. Slack 0 thus leaves
        // too little room for the whole value, while 400 and 1000 leave enough.
        for (size_t slack : {size_t{0}, size_t{400}, size_t{1000}}) {
            SCOPED_TRACE(std::to_string(runBefore) + " " + std::to_string(slack));
            Harness h(run.size() + slack);
            // The same harness runs twice, so the second list finds "first" in its slot at the end
            // of the pool and adds to it in place.
            if (runBefore) h.run(handleSubjectAltName, earlier);
            h.run(handleSubjectAltName, san);
            expectTableConsistent(h);
            EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), run);
            // Nothing but the run is in the pool; a position above its size would mean that
            // "first" had been copied and left behind.
            EXPECT_EQ(h.ctx.poolPosition, static_cast<int32_t>(run.size()));
        }
    }
}

// Long runs of short names, read without a test of their own while the
// room holds the value: names whose octets look like name headers (a
// dNSName tag and a small length), runs that begin with empty names or
// hold nothing else, and runs ended by a longer name or by a name of
// another form all join as the names one by one would, in pools of exactly
// the room the names need and in larger ones.
TEST(ExtNames, LongRunsOfShortNamesJoinAsOneWalkJoinsThem) {
    struct Row {
        const char* name;
        int emptyFirst;   // empty names at the start
        bool lookalikes;  // names whose octets hold 82 xx 82
        const char* after;  // what follows the names: "", "long", "email"
    } rows[] = {
        {"plain names", 0, false, ""},
        {"names whose octets look like name headers", 0, true, ""},
        {"empty names first", 5, false, ""},
        {"empty names first and lookalikes", 3, true, ""},
        {"empty names only", 400, false, ""},
        {"a long name after the run", 0, true, "long"},
        {"an e-mail name after the run", 0, true, "email"},
    };
    for (const Row& row : rows) {
        Bytes content;
        std::vector<std::string> names;
        for (int i = 0; i < 400; ++i) {
            size_t length = i < row.emptyFirst ? 0 : static_cast<size_t>((i * 11 + i / 7) % 33);
            std::string name(length, static_cast<char>('a' + i % 26));
            // Six octets are needed to reach index 5. Octets 1 and 2 then read as a dNSName header
            // of length 2, octets 3 and 4 as its content, and octet 5 as the tag of the next name,
            // so a search for headers by their look would be led astray.
            if (row.lookalikes && length >= 6 && i % 3 == 0) {
                // 82 02 .. 82 inside the name: octets that read like a header.
                name[1] = '\x82';
                name[2] = '\x02';
                name[5] = '\x82';
            }
            names.push_back(name);
            append(content, dns(name));
            // The interruption comes in the middle, behind the name at index 250. The long name
            // joins the run and so goes into names as well, while the e-mail has its own slot and
            // goes only into the content.
            if (i == 250 && row.after[0] == 'l') {
                names.push_back(std::string(60, 'L'));
                append(content, dns(names.back()));
            }
            if (i == 250 && row.after[0] == 'e') append(content, email("e@x"));
        }
        const Bytes san = tlv(0x30, content);
        for (bool runBefore : {false, true}) {
            // With 400 empty names and no earlier run the result is empty, as no separator is ever
            // added; after "first" the same names add 400 separators and make 405 octets.
            const std::string run = joinedRun(runBefore ? "first" : "", names);
            // An e-mail name after an earlier run leaves that run behind it:
            // the run is copied after the e-mail before the names follow.
            const size_t mail = row.after[0] == 'e' ? 3 : 0;
            // 5 is the length of "first", which stays in front of the e-mail as dead octets when
            // the run moves behind it.
            const size_t copy = mail && runBefore ? 5 : 0;
            for (size_t slack : {size_t{0}, size_t{100}, size_t{5000}}) {
                SCOPED_TRACE(std::string(row.name) + " " + std::to_string(runBefore) + " " + std::to_string(slack));
                Harness h(run.size() + mail + slack);
                if (runBefore) h.run(handleSubjectAltName, seq({dns("first")}));
                h.run(handleSubjectAltName, san);
                expectTableConsistent(h);
                EXPECT_EQ(h.valueOf(ITEM_SAN_EMAIL), mail ? "e@x" : "");
                // The pool has room for run, e-mail and slack, so the second copy of "first" has
                // to come out of the slack. At slack 0 it is 5 octets short: the slot keeps
                // "first", the new names are all dropped and the position ends at 5 + 3 = 8.
                const bool fits = copy <= slack;
                EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), fits ? run : "first");
                EXPECT_EQ(h.ctx.poolPosition, static_cast<int32_t>(fits ? copy + run.size() + mail : 5 + mail));
            }
        }
    }
}

TEST(ExtNames, SecondSubjectAltNameExtendsTheRunInPlaceWhenItEndsThePool) {
    Bytes first = seq({email("e@x"), dns("one")});
    Bytes second = seq({dns("two")});
    Harness h(first.size() + second.size());
    h.run(handleSubjectAltName, first);
    // The e-mail comes first in its list, so "one" lies at offset 3 and ends the pool, and ";two"
    // can be added right behind it. An unchanged offset proves that the run was not moved.
    const int32_t offset = h.slot(ITEM_SAN_DNS_NAMES).offset;
    h.run(handleSubjectAltName, second);
    expectTableConsistent(h);
    EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), "one;two");
    EXPECT_EQ(h.slot(ITEM_SAN_DNS_NAMES).offset, offset);
}

TEST(ExtNames, RunThatNoLongerEndsThePoolMovesWhole) {
    Bytes first = seq({dns("one")});
    Bytes between = seq({email("e@x")});
    Bytes second = seq({dns("two"), dns("three")});
    Harness h(64);
    h.run(handleSubjectAltName, first);
    h.run(handleSubjectAltName, between);
    // "one" lies at 0 with e@x behind it, so ";two" cannot follow it. The run is written anew
    // after the e-mail, 13 octets from offset 6, and the first three octets stay in the pool with
    // no slot that points to them.
    h.run(handleSubjectAltName, second);
    expectTableConsistent(h);
    EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), "one;two;three");
    EXPECT_EQ(h.valueOf(ITEM_SAN_EMAIL), "e@x");
    EXPECT_EQ(h.slot(ITEM_SAN_DNS_NAMES).offset, 3 + 3);
    EXPECT_EQ(h.ctx.poolPosition, 3 + 3 + 13);
}

TEST(ExtNames, RunWithoutRoomToMoveKeepsTheEarlierNames) {
    Bytes first = seq({dns("one")});
    Bytes between = seq({email("e@x")});
    Bytes second = seq({dns("two")});
    // Room for one, e@x and the new names, but not for a copy of "one" too.
    Harness h(3 + 3 + 4 + 2);
    h.run(handleSubjectAltName, first);
    h.run(handleSubjectAltName, between);
    // 6 of the 12 octets are taken and "one;two" needs 7, so the move fails as a whole. The slot
    // still holds the earlier run, and "two" is lost rather than stored apart from it.
    h.run(handleSubjectAltName, second);
    expectTableConsistent(h);
    EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), "one");
    EXPECT_EQ(h.ctx.poolPosition, 6);
}

TEST(ExtNames, FullPoolDropsValuesButNeverOverruns) {
    Bytes san = seq({email("first@example"), dns("abc"), uri("http://x")});
    for (size_t capacity = 0; capacity <= san.size(); ++capacity) {
        SCOPED_TRACE(capacity);
        Harness h(capacity);
        h.run(handleSubjectAltName, san);
        expectTableConsistent(h);
        // "first@example" has 13 octets, so below that its slot must be empty. For the other names
        // only the bounds are checked, since what they get depends on what the earlier ones left.
        if (capacity < 13) EXPECT_LE(h.slot(ITEM_SAN_EMAIL).length, 0);
    }
}

TEST(ExtNames, ThreePointsAppendEverySecondPointToo) {
    Bytes crl = seq({crlPoint({uri("http://1")}), crlPoint({uri("http://22")}), crlPoint({uri("http://333")})});
    Harness h(crl.size());
    h.run(handleCrlDistributionPoints, crl);
    EXPECT_EQ(h.ctx.poolPosition, 8 + 9 + 10) << "the second point stays in the pool, unreferenced";
    EXPECT_EQ(h.slot(ITEM_CRL_DISTRIBUTION_POINT).offset, 0);
    // 8 + 9 = 17 lies behind the first two URIs. The last-point slot moves on to the third one,
    // and the pool is not wound back when a value is replaced.
    EXPECT_EQ(h.slot(ITEM_CRL_DISTRIBUTION_POINT_LAST).offset, 17);
}

// A1 and 31 stand where A0 and A0 belong. The table has the counterpart: 31 in place of the
// point's own 30 ends the walk there.
TEST(ExtNames, CrlHeadersAreSteppedOverWithoutTheirTags) {
    // A point whose distributionPoint and fullName tags are unusual is read
    // all the same: only the outer 0x30 is tested.
    Bytes crl = seq({seq({tlv(0xA1, {tlv(0x31, {uri("http://odd")})})})});
    Harness h(crl.size());
    h.run(handleCrlDistributionPoints, crl);
    EXPECT_EQ(h.valueOf(ITEM_CRL_DISTRIBUTION_POINT), "http://odd");
}

// Each prefix of each valid value in a block of exactly its size, with a pool
// of exactly that size: every handler may stop anywhere, but never reads or
// writes outside its blocks.
TEST(ExtNames, PrefixesInExactBlocks) {
    // Each value is given to all four handlers and not only to the one it was made for, so each
    // also meets names and shapes it does not expect.
    const Handler handlers[] = {handleSubjectAltName, handleIssuerAltName, handleCrlDistributionPoints,
                                handleAuthorityInfoAccess};
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        fixture::forEachPrefix(row.value, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& block) {
            for (Handler handler : handlers) {
                Harness h(block.size());
                // Called on the harness's context with a cursor over the exact block itself, so a
                // read past the cut would leave the block.
                handler(h.ctx, cursorOver(block.data(), fixture::lengthOf(block)));
                expectTableConsistent(h);
                ASSERT_LE(h.summary.otherNameValueLength, 254);
            }
        });
    }
}

// ---- Through the extension walk -------------------------------------------

namespace {

// Extensions one after another with no SEQUENCE around them: the walk starts at the first
// extension itself.
Bytes extensionList(std::initializer_list<Bytes> extensions) { return cat(extensions); }

// Runs the whole extension walk over the same table, pool, position and summary that the base
// otherwise hands to a single handler.
struct WalkHarness : Harness {
    explicit WalkHarness(size_t poolCapacity) : Harness(poolCapacity) { initExtensionSummary(&summary); }
    int32_t walk(const Bytes& list) {
        // The position goes in by pointer and is moved on by a successful walk; the cursor only
        // borrows list, which has to outlive the call.
        return decodeExtensions(cursorOver(list.data(), static_cast<int32_t>(list.size())), &table, &stringPool,
                                &ctx.poolPosition, &summary);
    }
};

// One list that reaches all four name handlers. In the first extension an e-mail stands between
// the two dNSNames, and the 9-octet otherName goes to the summary and not to the pool.
Bytes everyKind() {
    return extensionList({
        fixture::extension("2.5.29.17", seq({dns("a.example"), email("e@example"), dns("b.example"),
                                             ip({192, 0, 2, 1}), otherName(9, fixture::utf8("nine"))}),
                           true),
        fixture::extension("2.5.29.18", seq({uri("http://issuer/")})),
        fixture::extension("2.5.29.31", seq({crlPoint({uri("http://crl/1")}), crlPoint({uri("http://crl/2")})})),
        fixture::extension("1.3.6.1.5.5.7.1.1", seq({accessDescription(OCSP, uri("http://ocsp/1")),
                                                     accessDescription(OCSP, uri("http://ocsp/2"))})),
    });
}

}  // namespace

TEST(ExtNames, EveryHandlerThroughTheWalkInAnExactPool) {
    const Bytes list = everyKind();
    // The list's own size is enough for the pool, as tags, lengths and identifiers take more room
    // than the separators.
    WalkHarness h(list.size());
    ASSERT_EQ(h.walk(list), 0);
    expectTableConsistent(h);
    EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), "a.example;b.example");
    EXPECT_EQ(h.valueOf(ITEM_SAN_EMAIL), "e@example");
    EXPECT_EQ(h.valueOf(ITEM_SAN_IP_ADDRESS), str({192, 0, 2, 1}));
    EXPECT_EQ(h.valueOf(ITEM_ISSUER_ALT_URI), "http://issuer/");
    EXPECT_EQ(h.valueOf(ITEM_CRL_DISTRIBUTION_POINT), "http://crl/1");
    EXPECT_EQ(h.valueOf(ITEM_CRL_DISTRIBUTION_POINT_LAST), "http://crl/2");
    EXPECT_EQ(h.valueOf(ITEM_OCSP_URL), "http://ocsp/1");
    EXPECT_EQ(h.valueOf(ITEM_OCSP_URL_LAST), "http://ocsp/2");
    EXPECT_EQ(h.summary.otherNameValueLength, 4);
}

TEST(ExtNames, LaterWriterOfTheAddressSlotWins) {
    const Bytes san = fixture::extension("2.5.29.17", seq({ip({10, 0, 0, 9})}));
    // This extension stores its text in the same slot as the iPAddress and, unlike the alternative
    // name, sets the slot's tag: 0x13, a PrintableString.
    const Bytes national = fixture::extension("1.3.6.1.4.1.5315.100.5.5", fixture::printable("10.0.0.1"));
    {
        const Bytes list = cat({san, national});
        WalkHarness h(list.size());
        ASSERT_EQ(h.walk(list), 0);
        EXPECT_EQ(h.valueOf(ITEM_SAN_IP_ADDRESS), "10.0.0.1");
        EXPECT_EQ(h.slot(ITEM_SAN_IP_ADDRESS).tag, 0x13);
    }
    {
        // The alternative name writes no tag: the national extension's stays.
        const Bytes list = cat({national, san});
        WalkHarness h(list.size());
        ASSERT_EQ(h.walk(list), 0);
        // Value and tag now come from different writers: the raw octets 0A 00 00 09 under a tag of
        // 0x13 left from the text before. The tag alone therefore does not tell which form the
        // slot holds.
        EXPECT_EQ(h.valueOf(ITEM_SAN_IP_ADDRESS), str({10, 0, 0, 9}));
        EXPECT_EQ(h.slot(ITEM_SAN_IP_ADDRESS).tag, 0x13);
    }
}

TEST(ExtNames, DnsRunOfTwoAlternativeNameExtensionsStaysContiguous) {
    // When the second subjectAltName is read, the issuer's e-mail lies behind "first.example", so
    // the run has to move before it grows. The slot must come out with one unbroken run of 13 + 1
    // + 14 + 1 + 13 = 42 octets.
    const Bytes list = extensionList({
        fixture::extension("2.5.29.17", seq({dns("first.example"), email("a@b")})),
        fixture::extension("2.5.29.18", seq({email("issuer@x")})),
        fixture::extension("2.5.29.17", seq({dns("second.example"), dns("third.example")})),
    });
    WalkHarness h(list.size());
    ASSERT_EQ(h.walk(list), 0);
    expectTableConsistent(h);
    EXPECT_EQ(h.valueOf(ITEM_SAN_DNS_NAMES), "first.example;second.example;third.example");
    EXPECT_EQ(h.valueOf(ITEM_ISSUER_ALT_EMAIL), "issuer@x");
}

TEST(ExtNames, PrefixesOfAnExtensionListInExactBlocks) {
    const Bytes list = everyKind();
    fixture::forEachPrefix(list, fixture::Prefixes::AndWhole, [](const fixture::ExactBlock& block) {
        WalkHarness h(block.size());
        const int32_t result = decodeExtensions(cursorOver(block.data(), fixture::lengthOf(block)), &h.table,
                                                &h.stringPool, &h.ctx.poolPosition, &h.summary);
        // A cut that falls between two extensions leaves a shorter list that is whole, so success
        // is not tied to the full length, and the table has to be consistent wherever it occurs.
        if (result == 0) {
            expectTableConsistent(h);
            return;
        }
        // A failed walk keeps the caller's position; what it wrote still lies
        // inside the pool.
        EXPECT_EQ(result, 11);
        EXPECT_EQ(h.ctx.poolPosition, 0);
        // expectTableConsistent would not do here: it compares with the position, which is 0
        // although slots may be filled. The bound is the pool's capacity instead.
        for (const ItemEntry& e : h.table.slots)
            if (e.length > 0) EXPECT_LE(e.offset + e.length, h.stringPool.capacity);
    });
}

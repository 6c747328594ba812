// The body walk, the algorithm classifier and the query's working memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "ca_bundle.h"
#include "cert/body.h"
#include "certpick.h"
#include "der_builder.h"
#include "exact_block.h"
#include "ext/extensions.h"
#include "model/items.h"
#include "support/memory.h"
#include "support/stage.h"

using fixture::Bytes;
using fixture::CertFields;
using fixture::bitString;
using fixture::cat;
using fixture::extension;
using fixture::hex;
using fixture::integer;
using fixture::name;
using fixture::octetString;
using fixture::oid;
using fixture::oidContent;
using fixture::printable;
using fixture::rdn;
using fixture::seq;
using fixture::text;
using fixture::tlv;
using fixture::tlvRaw;
using fixture::utcTime;
using namespace certpick;

namespace {

// ---- Algorithm classification ---------------------------------------------

struct ClassifyRow {
    const char* name;
    // The identifier's content octets alone, without tag and length, since that is what the
    // classifier is given.
    Bytes oid;
    // The index expected, or -1 for an identifier the classifier does not know.
    int32_t index;
};

TEST(ClassifySignatureAlgorithm, KnownAndUnknownIdentifiers) {
    // The rows with -1 stand close to known ones. The identifier of SHA-1 with RSA is nine octets,
    // 2A 86 48 86 F7 0D 01 01 05: one octet more, or the arc without its last octet, must not
    // match, so neither a shared prefix nor a length alone may decide.
    const ClassifyRow rows[] = {
        {"MD2 with RSA", oidContent("1.2.840.113549.1.1.2"), 2},
        {"MD5 with RSA", oidContent("1.2.840.113549.1.1.4"), 3},
        {"SHA-1 with RSA", oidContent("1.2.840.113549.1.1.5"), 4},
        {"rsaEncryption", oidContent("1.2.840.113549.1.1.1"), 5},
        {"MD4 with RSA", oidContent("1.2.840.113549.1.1.3"), 6},
        {"DSA", oidContent("1.2.840.10040.4.1"), 7},
        {"DSA with SHA-1", oidContent("1.2.840.10040.4.3"), 8},
        {"SM2 with SM3", oidContent("1.2.156.10197.1.501"), 27},
        {"SHA-256 with RSA", oidContent("1.2.840.113549.1.1.11"), -1},
        {"ECDSA with SHA-256 has eight octets too", oidContent("1.2.840.10045.4.3.2"), -1},
        {"another member of the DSA arc", oidContent("1.2.840.10040.4.2"), -1},
        {"the PKCS #1 arc itself", oidContent("1.2.840.113549.1.1"), -1},
        {"PKCS #1 prefix with a tenth octet", cat({oidContent("1.2.840.113549.1.1.5"), Bytes{0x00}}), -1},
        {"SM2 identifier with its last octet changed", hex("2A 81 1C CF 55 01 83 76"), -1},
        {"empty identifier", Bytes{}, -1},
    };
    for (const ClassifyRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The block has exactly the identifier's size, so the cursor's end is also the end of the
        // memory. For the empty identifier the cursor has no octet at all, and the answer must
        // come from the length.
        fixture::ExactBlock block(row.oid);
        const int32_t index = classifySignatureAlgorithm(cursorOver(block.data(), static_cast<int32_t>(block.size())));
        EXPECT_EQ(index, row.index);
    }
}

TEST(InitCertBody, VersionTwoAndSha1IndexEverythingElseZero) {
    std::unique_ptr<CertBody> body(new CertBody);
    // The record is filled with a pattern first, so that any octet initCertBody leaves unwritten
    // still holds 0xA5 and shows in the comparison at the end.
    std::memset(body.get(), 0xA5, sizeof(CertBody));
    initCertBody(body.get());
    EXPECT_EQ(body->version, 2);
    EXPECT_EQ(body->signatureAlgorithmIndex, 4);
    // The expected record is built from zeros and compared as raw memory. This covers padding
    // between fields too: an initCertBody that set the fields one by one without clearing the
    // whole record could fail here.
    CertBody expected;
    std::memset(&expected, 0, sizeof expected);
    expected.version = 2;
    expected.signatureAlgorithmIndex = 4;
    EXPECT_EQ(std::memcmp(body.get(), &expected, sizeof expected), 0);
}

// ---- The walk -----------------------------------------------------------------

// One walk over a certificate held in an exact-size block, with fresh
// records initialised as the query initialises them. The block lives as
// long as the walk: the body's fields are views of its octets.
struct Walk {
    // Declared first, and so initialised before the constructor's body runs the walk over it. The
    // pointers kept in the body lead into this block.
    fixture::ExactBlock block;
    std::unique_ptr<CertBody> body{new CertBody};
    std::unique_ptr<ExtensionSummary> summary{new ExtensionSummary};
    std::unique_ptr<ItemTable> table{new ItemTable};
    // Holds one octet more than the capacity told to the pool, so that a pool of capacity 0 still
    // has a valid address.
    std::vector<uint8_t> poolOctets;
    // Handed to the walk by address and starting at 0, the beginning of an unused pool.
    int32_t poolPosition = 0;
    int32_t result = -100;

    // A pool of `poolCapacity` octets, or of the certificate's length.
    explicit Walk(const Bytes& cert, ExtensionScope scope = EXT_SCOPE_ALL, int32_t nameItem = NAME_RECORD_EVERY,
                  int32_t poolCapacity = -1)
        : block(cert), poolOctets(cert.size() + 1) {
        // The three records must be prepared before the walk, because it leaves some of them as
        // they are. A certificate without extensions, for example, keeps the key usage of -1 that
        // initExtensionSummary sets.
        initCertBody(body.get());
        initExtensionSummary(summary.get());
        clearItemTable(table.get());
        // A negative argument asks for the certificate's own length. 0 is a real capacity, a pool
        // that can take nothing, and the walks that record no name use it.
        const int32_t capacity = poolCapacity >= 0 ? poolCapacity : static_cast<int32_t>(cert.size());
        // Resized before the pool is made, because resizing may move the octets and the pool keeps
        // their address.
        poolOctets.resize(static_cast<size_t>(capacity) + 1);
        StringPool pool{poolOctets.data(), capacity};
        // The walk runs inside the constructor, so a test can build a Walk and read `result` and
        // the records at once. It never throws or asserts on a refusal; the caller checks `result`
        // before trusting the fields.
        result = walkCertBody(cursorOver(block.data(), static_cast<int32_t>(block.size())), table.get(), &pool,
                              &poolPosition, body.get(), summary.get(), scope, nameItem);
    }

    // A time as the query reads it: up to its first zero octet.
    static std::string textOf(const uint8_t* text, int32_t length) {
        // The pointer is read only when the length is above 0, so an unset field gives an empty
        // text. Without a zero octet find gives npos, and substr then keeps the whole text.
        const std::string kept = length > 0 ? std::string(text, text + length) : std::string();
        return kept.substr(0, kept.find('\0'));
    }
    std::string notBefore() const { return textOf(body->notBefore, body->notBeforeLength); }
    std::string notAfter() const { return textOf(body->notAfter, body->notAfterLength); }
    static Bytes octetsOf(const uint8_t* field, int32_t length) {
        // A length of 0 or less gives no octets and leaves the pointer unread.
        return length > 0 ? Bytes(field, field + length) : Bytes{};
    }
    Bytes serial() const { return octetsOf(body->serialNumber, body->serialNumberLength); }
    Bytes key() const { return octetsOf(body->publicKey, body->publicKeyLength); }
    Bytes issuerId() const { return octetsOf(body->issuerUniqueId, body->issuerUniqueIdLength); }
    Bytes subjectId() const { return octetsOf(body->subjectUniqueId, body->subjectUniqueIdLength); }
    // True when a kept field lies inside the certificate's block.
    bool inCertificate(const uint8_t* field, int32_t length) const {
        // The length is compared with the octets left from the field to the block's end, so no
        // address beyond the block is formed. An empty field passes whatever its pointer is,
        // because nothing is read through it.
        return length == 0 || (field >= block.data() && length <= block.data() + block.size() - field);
    }
};

// Builds the default certificate after the caller has changed its fields. Lengths around the
// changed field are written afterwards and stay consistent, so a refusal comes from the change
// itself and not from a broken outer length.
Bytes certWith(const std::function<void(CertFields&)>& change) {
    CertFields fields;
    change(fields);
    return fixture::certificate(fields);
}

// A certificate around a hand-made body content.
Bytes certAround(const Bytes& bodyContent) {
    // Only the outer algorithm and the signature are taken from the defaults. The body's own
    // length fits the content given, so a length inside that content can run past the body while
    // the envelope stays sound.
    CertFields fields;
    return seq({tlv(0x30, bodyContent), fields.outerAlgorithm, fields.signature});
}

// The default body's elements up to and including `count` of them
// (version, serial, algorithm, issuer, validity, subject, key).
Bytes bodyPrefix(int count) {
    // `count` must be from 0 to 7, the number of parts below. bodyPrefix(2), for example, ends
    // after the serial, so the octets a test appends stand where the signature algorithm is
    // expected.
    CertFields s;
    const Bytes parts[] = {s.version, s.serial, s.signatureAlgorithm, s.issuer, s.validity, s.subject, s.publicKeyInfo};
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), parts[i].begin(), parts[i].end());
    return out;
}

// The key algorithm rsaEncryption with NULL parameters (05 00), for rows that build the key info
// by hand.
Bytes rsaAlgorithm() { return seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, Bytes{})}); }

struct WalkRow {
    const char* name;
    Bytes cert;
    int32_t result;
};

// The walk's refusals passed on from the stages it calls: the envelope, a
// name, the extension list.
constexpr int32_t ENVELOPE_MALFORMED = inStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_ERR_MALFORMED);
constexpr int32_t NAME_MALFORMED = inStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED);
constexpr int32_t EXTENSIONS_MALFORMED = inStage(CERTPICK_STAGE_EXTENSIONS, CERTPICK_ERR_MALFORMED);

// The walk's own refusals are 11; a fault found inside the envelope, a name or the extension list
// carries that stage's code. The rows also fix which fault wins when there are two. An issuer of
// 30 82 10 00 claims 4096 octets: with a whole attribute after it the result is 11, but with a
// malformed first element it is the name's code, so the content is read before the overrun is
// reported.
TEST(WalkCertBody, ResultCodes) {
    CertFields fields;
    Bytes outerSet = fixture::certificate(fields);
    // Turns the outer SEQUENCE tag 0x30 into that of a SET and leaves the length and content as
    // they were, so that only the tag can be refused.
    outerSet[0] = 0x31;
    // Each row breaks one place, in the order in which the walk meets the fields. The two keys of
    // 0x11 octets mark the limit, 1024 accepted and 1025 refused; their octets are not zero
    // because leading zeros are dropped and would shorten the key.
    const WalkRow rows[] = {
        {"a small v3 certificate", fixture::certificate(fields), 0},
        {"a v1 certificate without version, identifiers and extensions",
         certWith([](CertFields& s) { s.version.clear(); }), 0},
        {"outer tag is not a SEQUENCE", outerSet, ENVELOPE_MALFORMED},
        {"first element is neither version nor serial", certAround(cat({tlv(0x04, {0x01}), bodyPrefix(7)})), 11},
        {"version field shorter than five octets", certAround(hex("A0 03 02 01")), 11},
        {"body ends after the version field", certAround(hex("A0 03 02 01 02")), 11},
        {"serial length claims more octets than remain", certAround(hex("02 7F 01 02")), 11},
        {"signature algorithm is not a SEQUENCE",
         certWith([](CertFields& s) { s.signatureAlgorithm = oid("1.2.840.113549.1.1.5"); }), 11},
        {"signature algorithm OID runs past the body", certAround(cat({bodyPrefix(2), hex("30 05 06 7F 2A")})), 11},
        {"signature algorithm length runs past the body", certAround(cat({bodyPrefix(2), hex("30 7F 06 01 2A")})), 11},
        {"issuer is not a SEQUENCE", certWith([](CertFields& s) { s.issuer = fixture::set({}); }), 11},
        {"issuer length runs past the body after a whole attribute",
         certAround(cat({bodyPrefix(3), hex("30 82 10 00"), rdn("2.5.4.3", fixture::printable("AB"))})), 11},
        {"issuer length runs past the body and its first element is not a SET",
         certAround(cat({bodyPrefix(3), hex("30 84 31 0B 30 09 06 03 55 04 03")})), NAME_MALFORMED},
        {"subject length runs past the body and its content is malformed",
         certAround(cat({bodyPrefix(5), hex("30 82 10 00 31 03 02 01 00")})), NAME_MALFORMED},
        {"issuer's first element is not a SET",
         certWith([](CertFields& s) { s.issuer = seq({tlv(0x04, text("x"))}); }), NAME_MALFORMED},
        {"validity is not a SEQUENCE",
         certWith([](CertFields& s) { s.validity = fixture::set({utcTime("240101000000Z"), utcTime("340101000000Z")}); }),
         11},
        {"body ends inside the validity", certAround(cat({bodyPrefix(4), hex("30 1E"), utcTime("240101000000Z")})), 11},
        {"end time runs past the body", certAround(cat({bodyPrefix(4), hex("30 1E"), utcTime("240101000000Z"), hex("17 0D 33")})), 11},
        {"subject is not a SEQUENCE", certWith([](CertFields& s) { s.subject = fixture::set({}); }), 11},
        {"subject's first element is not a SET",
         certWith([](CertFields& s) { s.subject = seq({tlv(0x02, {0x01})}); }), NAME_MALFORMED},
        {"subject public key info is not a SEQUENCE",
         certWith([](CertFields& s) { s.publicKeyInfo = fixture::set({rsaAlgorithm(), bitString({0x01})}); }), 11},
        {"key algorithm is not a SEQUENCE",
         certWith([](CertFields& s) { s.publicKeyInfo = seq({oid("1.2.840.113549.1.1.1"), bitString({0x01})}); }), 11},
        {"key algorithm runs past the body", certAround(cat({bodyPrefix(6), hex("30 10 30 7F 06 01 2A")})), 11},
        {"key is not a BIT STRING",
         certWith([](CertFields& s) { s.publicKeyInfo = seq({rsaAlgorithm(), octetString({0x01})}); }), 11},
        {"key runs past the body",
         certAround(cat({bodyPrefix(6), seq({rsaAlgorithm(), tlvRaw(0x03, {0x82, 0x01, 0x00}, {0x00, 0x01})})})), 11},
        {"key longer than its field",
         certWith([](CertFields& s) { s.publicKeyInfo = seq({rsaAlgorithm(), bitString(fixture::repeat(0x11, 1025))}); }),
         11},
        {"key of exactly the field's size",
         certWith([](CertFields& s) { s.publicKeyInfo = seq({rsaAlgorithm(), bitString(fixture::repeat(0x11, 1024))}); }),
         0},
        {"unique identifier runs past the body", certWith([](CertFields& s) { s.uniqueIds = hex("81 05 00 01"); }), 11},
        {"second unique identifier runs past the body",
         certWith([](CertFields& s) { s.uniqueIds = hex("81 02 00 01 82 09 00"); }), 11},
        {"another element after the key ends the walk", certWith([](CertFields& s) { s.uniqueIds = hex("04 01 00"); }), 0},
        {"content of [3] is not a SEQUENCE",
         certWith([](CertFields& s) { s.uniqueIds = tlv(0xA3, {octetString({0x01})}); }), 11},
        {"[3] is empty", certWith([](CertFields& s) { s.uniqueIds = hex("A3 00"); }), 11},
        {"extension list runs past the body after a whole extension",
         certWith([](CertFields& s) { s.uniqueIds = cat({hex("A3 0D 30 7F"), extension("2.5.29.19", seq({}))}); }), 11},
        {"extension list runs past the body and holds something that is not an extension",
         certWith([](CertFields& s) { s.uniqueIds = hex("A3 04 30 7F 31 00"); }), EXTENSIONS_MALFORMED},
        {"extension list holds something that is not an extension",
         certWith([](CertFields& s) { s.extensions = {tlv(0x04, Bytes{0x00})}; }), EXTENSIONS_MALFORMED},
        {"octets after the extensions are not looked at",
         certAround(cat({bodyPrefix(7), tlv(0xA3, {seq({extension("2.5.29.19", seq({}))})}), hex("FF FF FF")})), 0},
        {"an empty extension list", certWith([](CertFields& s) { s.uniqueIds = hex("A3 02 30 00"); }), 0},
    };
    for (const WalkRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Walk(row.cert).result, row.result);
    }
}

TEST(WalkCertBody, FieldsOfTheSmallCertificate) {
    CertFields fields;
    Walk w(fixture::certificate(fields));
    // The checks below read through pointers and offsets that mean something only after a walk
    // that succeeded, hence an assertion that ends the test.
    ASSERT_EQ(w.result, 0);
    EXPECT_EQ(w.body->version, 2);
    EXPECT_EQ(fixture::toHex(w.serial()), "0102ab");
    EXPECT_EQ(w.body->signatureAlgorithmIndex, 4);
    EXPECT_EQ(w.notBefore(), "240101000000");
    EXPECT_EQ(w.notAfter(), "341231235959");
    // The stored key is the SEQUENCE inside the BIT STRING. The unused-bits octet in front of it
    // is 0 and goes with the leading zeros.
    EXPECT_EQ(w.key(), seq({integer({0x00, 0xC1, 0x02}), integer({0x01, 0x00, 0x01})}));
    EXPECT_EQ(w.body->issuerUniqueIdLength, 0);
    EXPECT_EQ(w.body->subjectUniqueIdLength, 0);
    EXPECT_EQ(fixture::toHex(Walk::octetsOf(w.body->signatureValue, w.body->signatureValueLength)), "5a5a5a5a");
    // Without extensions the summary keeps what the query prepared.
    EXPECT_EQ(w.summary->keyUsage, -1);
    // 20 here is the prepared length and not that of an identifier found, as this certificate has
    // no extensions.
    EXPECT_EQ(w.summary->subjectKeyIdLength, 20);
    // Issuer values go to the pool before subject values.
    const ItemEntry& issuerName = w.table->slots[ITEM_ISSUER_COMMON_NAME];
    const ItemEntry& subjectName = w.table->slots[ITEM_SUBJECT_COMMON_NAME];
    // The lengths are asserted before the offsets are used, so that the seven octets read below
    // are known to be a recorded value.
    ASSERT_EQ(issuerName.length, 6);
    ASSERT_EQ(subjectName.length, 7);
    EXPECT_LT(issuerName.offset, subjectName.offset);
    // Slots hold offsets into the pool and not pointers, so the text is found by adding the offset
    // to the pool's start.
    EXPECT_EQ(std::string(w.poolOctets.begin() + subjectName.offset, w.poolOctets.begin() + subjectName.offset + 7),
              "Subject");
}

TEST(WalkCertBody, VersionField) {
    // initCertBody sets the version to 2, so the 0 expected here must be written by the walk when
    // the field is missing.
    EXPECT_EQ(Walk(certWith([](CertFields& s) { s.version.clear(); })).body->version, 0);
    // The five octets are taken by position: the value octet is not tested.
    Walk seven(certWith([](CertFields& s) { s.version = hex("A0 03 02 01 07"); }));
    EXPECT_EQ(seven.result, 0);
    // The last of the five octets is stored as it is: A0 03 02 01 07 gives 7, although no such
    // certificate version is defined.
    EXPECT_EQ(seven.body->version, 7);
    // After a version field the serial's tag is not examined.
    Walk otherTag(certWith([](CertFields& s) { s.serial = tlv(0x04, {0x09}); }));
    // The tag matters only when there is no version field: ResultCodes has a body that begins with
    // tag 0x04, and that one is refused with 11.
    EXPECT_EQ(otherTag.result, 0);
    EXPECT_EQ(fixture::toHex(otherTag.serial()), "09");
}

struct SerialRow {
    const char* name;
    // The INTEGER's content in hex, without tag and length.
    const char* content;
    // The octets expected in the body, as lower-case hex without blanks.
    const char* stored;
};

// A leading zero is dropped only if another octet follows it. 00 8F ... loses its sign octet and
// 00 00 becomes 00, but a single 00 stays, so a serial of zero does not turn into an empty one.
TEST(WalkCertBody, SerialNumberDropsOneLeadingZero) {
    const SerialRow rows[] = {
        {"a single zero octet stays", "00", "00"},
        {"a sign octet before a high bit is dropped", "00 8F 01 02 03 04 05 06 07", "8f01020304050607"},
        {"only one of two zeros is dropped", "00 00", "00"},
        {"no leading zero", "7F 01", "7f01"},
        {"an empty serial", "", ""},
    };
    for (const SerialRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The version field is left at its default, so the serial is read after a version here.
        Walk w(certWith([&](CertFields& s) { s.serial = integer(hex(row.content)); }));
        ASSERT_EQ(w.result, 0);
        EXPECT_EQ(fixture::toHex(w.serial()), row.stored);
    }
}

struct TimeRow {
    const char* name;
    Bytes validity;
    const char* notBefore;
    const char* notAfter;
};

// The last character is dropped whatever it is, with no test for Z: "ABCZ" gives "ABC" and "XYZ"
// gives "XY". Both an empty time and a lone "Z" end as an empty text.
TEST(WalkCertBody, ValidityTimesLoseTheirLastCharacter) {
    // In the row with a validity length of 0 the times are still found, because the walk steps
    // into the SEQUENCE and reads two elements on from there. The body's end is what limits them,
    // as the rows of ResultCodes that end inside the validity show.
    const TimeRow rows[] = {
        {"UTCTime", seq({utcTime("240101000000Z"), utcTime("341231235959Z")}), "240101000000", "341231235959"},
        {"GeneralizedTime", seq({fixture::generalizedTime("20500101000000Z"), utcTime("491231235959Z")}),
         "20500101000000", "491231235959"},
        {"the times' tags are not examined", seq({tlv(0x04, text("ABCZ")), tlv(0x13, text("XYZ"))}), "ABC", "XY"},
        {"the validity's own length is not used",
         tlvRaw(0x30, {0x00}, cat({utcTime("240101000000Z"), utcTime("341231235959Z")})), "240101000000",
         "341231235959"},
        {"an empty time stores an empty text", seq({utcTime(""), utcTime("Z")}), "", ""},
    };
    for (const TimeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Walk w(certWith([&](CertFields& s) { s.validity = row.validity; }));
        ASSERT_EQ(w.result, 0);
        EXPECT_EQ(w.notBefore(), row.notBefore);
        EXPECT_EQ(w.notAfter(), row.notAfter);
    }
}

struct KeyRow {
    const char* name;
    // The whole BIT STRING element, with tag, length and unused-bits octet.
    Bytes bitStringElement;
    Bytes stored;
};

// Zeros are dropped from the front of the BIT STRING's content, unused-bits octet included, up to
// the first octet that is not zero. 00 00 00 05 00 becomes 05 00, while 07 AA 80 stays whole
// because its first octet already stops the search.
TEST(WalkCertBody, PublicKeyWithoutLeadingZeroOctets) {
    // The modulus is 256 octets behind a sign octet, so its INTEGER takes 4 + 257 = 261 octets and
    // the exponent's takes 5. The SEQUENCE then holds 266 (0x010A) and is 270 octets long with its
    // header.
    Bytes rsaKey = seq({integer(cat({Bytes{0x00}, fixture::repeat(0xC5, 256)})), integer({0x01, 0x00, 0x01})});
    // An uncompressed point, 0x04 and two coordinates of 32 octets: 65 octets, or 66 (0x42) in the
    // BIT STRING with the unused-bits octet.
    Bytes point = cat({Bytes{0x04}, fixture::repeat(0x3C, 64)});
    const KeyRow rows[] = {
        {"RSA key 03 82 01 0F 00 30 82 01 0A", bitString(rsaKey), rsaKey},
        {"elliptic-curve point 03 42 00 04", bitString(point), point},
        {"every zero after the unused-bits octet goes too", hex("03 05 00 00 00 05 00"), hex("05 00")},
        {"a non-zero unused-bits octet is kept with the key", hex("03 03 07 AA 80"), hex("07 AA 80")},
        {"a key of zero octets only is empty", hex("03 03 00 00 00"), Bytes{}},
        {"an empty BIT STRING is an empty key", hex("03 00"), Bytes{}},
    };
    // Makes sure the key really has the header the first row names: a BIT STRING of 271 octets
    // (0x010F), the unused-bits octet, then a SEQUENCE of 266.
    ASSERT_EQ(fixture::toHex(fixture::truncated(bitString(rsaKey), 9)), "0382010f003082010a");
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        Walk w(certWith([&](CertFields& s) { s.publicKeyInfo = seq({rsaAlgorithm(), row.bitStringElement}); }));
        ASSERT_EQ(w.result, 0);
        EXPECT_EQ(w.key(), row.stored);
    }
    // The stored length is the 271 octets of the BIT STRING's content less the one unused-bits
    // octet.
    EXPECT_EQ(Walk(certWith([&](CertFields& s) { s.publicKeyInfo = seq({rsaAlgorithm(), bitString(rsaKey)}); }))
                  .body->publicKeyLength,
              270);
}

struct IdRow {
    const char* name;
    // The octets placed after the key info, as one or more whole elements.
    const char* octets;
    const char* issuerId;
    const char* subjectId;
};

// At most two identifiers are read after the key, and the tag, not the place, decides which field
// each fills: 0x81 the issuer's, 0x82 the subject's. That is why the order is free and why a
// second 0x81 replaces the first. The unused-bits octet is left out, so 81 02 00 01 gives 01.
TEST(WalkCertBody, UniqueIdentifiers) {
    const IdRow rows[] = {
        {"subject identifier alone", "82 05 00 AA BB CC DD", "", "aabbccdd"},
        {"issuer then subject", "81 02 00 01 82 03 00 02 03", "01", "0203"},
        {"subject before issuer is accepted", "82 03 00 02 03 81 02 00 01", "01", "0203"},
        {"a repeated tag replaces the first", "81 02 00 01 81 02 00 09", "09", ""},
        {"a third identifier is not read", "81 02 00 01 82 02 00 02 81 02 00 03", "01", "02"},
        {"an identifier of length 0 is empty", "81 00 82 02 00 07", "", "07"},
        {"an identifier of the unused-bits octet alone is empty", "82 01 00", "", ""},
    };
    for (const IdRow& row : rows) {
        SCOPED_TRACE(row.name);
        Walk w(certWith([&](CertFields& s) { s.uniqueIds = hex(row.octets); }));
        ASSERT_EQ(w.result, 0);
        EXPECT_EQ(fixture::toHex(w.issuerId()), row.issuerId);
        EXPECT_EQ(fixture::toHex(w.subjectId()), row.subjectId);
        // The identifiers are kept as views, so each must lie within the block the walk read. One
        // that is absent or empty passes by its length of 0.
        EXPECT_TRUE(w.inCertificate(w.body->issuerUniqueId, w.body->issuerUniqueIdLength));
        EXPECT_TRUE(w.inCertificate(w.body->subjectUniqueId, w.body->subjectUniqueIdLength));
    }
}

TEST(WalkCertBody, ExtensionsAfterUniqueIdentifiers) {
    Walk w(certWith([](CertFields& s) {
        s.uniqueIds = hex("81 02 00 01 82 02 00 02");
        s.extensions = {extension("2.5.29.15", bitString({0xA0}, 5))};
    }));
    ASSERT_EQ(w.result, 0);
    // The first octet of the key usage is kept in the upper half of the value: A0 gives 0xA000.
    EXPECT_EQ(w.summary->keyUsage, 0xA000);
    // A third identifier stands where [3] is looked for: the extensions
    // after it are not read.
    Walk third(certWith([](CertFields& s) {
        s.uniqueIds = hex("81 02 00 01 82 02 00 02 81 02 00 03");
        s.extensions = {extension("2.5.29.15", bitString({0xA0}, 5))};
    }));
    // The walk still succeeds: an element other than [3] at that place ends it without a fault,
    // and the key usage keeps its prepared -1.
    ASSERT_EQ(third.result, 0);
    EXPECT_EQ(third.summary->keyUsage, -1);
}

TEST(WalkCertBody, EveryPrefixInAnExactBlock) {
    Bytes full = certWith([](CertFields& s) {
        s.uniqueIds = hex("81 02 00 01");
        s.extensions = {extension("2.5.29.15", bitString({0xA0}, 5)), extension("2.5.29.14", octetString({1, 2, 3}))};
    });
    // The whole certificate must pass first; otherwise the refusals of its prefixes would prove
    // nothing.
    ASSERT_EQ(Walk(full).result, 0);
    // The prefixes end inside the envelope, the names, the identifier and the extensions in turn.
    // The outer length always claims more octets than a proper prefix holds, so none may be
    // accepted. The Walk puts each prefix in an exact block of its own.
    fixture::forEachPrefix(full, fixture::Prefixes::Proper, [](const fixture::ExactBlock& prefix) {
        EXPECT_NE(Walk(fixture::bytesOf(prefix)).result, 0);
    });
}

// ---- Working memory -----------------------------------------------------------

int32_t queryCommonName(const Bytes& cert, uint32_t selector = ITEM_SUBJECT_COMMON_NAME) {
    // The value and its length are thrown away, since the memory tests look at the result code
    // alone. `length` starts as the size of `buffer`, and the two must be changed together.
    // Despite the name, other items can be asked for through `selector`.
    int32_t integer = 0;
    int32_t length = 64;
    uint8_t buffer[64];
    return GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &integer, &length, buffer);
}

// Both walks kept the same fields of the body.
void expectSameFields(const Walk& all, const Walk& other) {
    EXPECT_EQ(other.body->version, all.body->version);
    EXPECT_EQ(other.serial(), all.serial());
    EXPECT_EQ(other.body->signatureAlgorithmIndex, all.body->signatureAlgorithmIndex);
    EXPECT_EQ(other.notBefore(), all.notBefore());
    EXPECT_EQ(other.notAfter(), all.notAfter());
    EXPECT_EQ(other.key(), all.key());
    EXPECT_EQ(other.issuerId(), all.issuerId());
    EXPECT_EQ(other.subjectId(), all.subjectId());
}

// Slot `item` of both walks describes the same value.
void expectSameItem(const Walk& all, const Walk& other, int32_t item) {
    SCOPED_TRACE(item);
    const ItemEntry& x = all.table->slots[item];
    const ItemEntry& y = other.table->slots[item];
    EXPECT_EQ(y.tag, x.tag);
    EXPECT_EQ(y.length, x.length);
    // Octets are compared only when both slots hold a value of the same length. With unequal
    // lengths, already reported above, the comparison could read beyond the shorter value.
    if (x.length > 0 && y.length == x.length) {
        // The offsets themselves may differ: a walk that records a single item places it elsewhere
        // in its pool than a walk that records them all.
        EXPECT_EQ(std::memcmp(other.poolOctets.data() + y.offset, all.poolOctets.data() + x.offset,
                              static_cast<size_t>(x.length)),
                  0);
    }
}

// The issuer and subject items that need nothing of the extensions: every
// one below the organizational unit list but the subject's emailAddress,
// and four above it.
std::vector<int32_t> nameItemsOutsideExtensions() {
    std::vector<int32_t> items{ITEM_SUBJECT_SERIAL_NUMBER, ITEM_SUBJECT_DESCRIPTION,
                               ITEM_SUBJECT_GENERATION_QUALIFIER, ITEM_ISSUER_GENERATION_QUALIFIER};
    // Item numbers are also the slot numbers, so this range follows their order in the table. An
    // item added below ITEM_SUBJECT_UNIQUE_ID is compared from then on without a change here.
    for (int32_t item = 0; item <= ITEM_SUBJECT_UNIQUE_ID; ++item) {
        if (item != ITEM_SUBJECT_EMAIL) items.push_back(item);
    }
    return items;
}

// The items a summary-only walk serves: the body's fields, the summary's
// key usage, basic constraints, key identifiers and Netscape type, and the
// issuer and subject attributes other than the subject's emailAddress.
void expectSameSummaryItems(const Walk& all, const Walk& summaryOnly) {
    // The result must agree for refused certificates as well: a narrower scope may record less,
    // but it may not accept more or report another code.
    ASSERT_EQ(summaryOnly.result, all.result);
    // After a refusal the records may be filled only in part, so nothing but the code is compared.
    if (all.result != 0) return;
    expectSameFields(all, summaryOnly);
    const ExtensionSummary& a = *all.summary;
    const ExtensionSummary& s = *summaryOnly.summary;
    EXPECT_EQ(s.keyUsage, a.keyUsage);
    EXPECT_EQ(s.basicConstraintsCA, a.basicConstraintsCA);
    EXPECT_EQ(s.netscapeCertType, a.netscapeCertType);
    EXPECT_EQ(s.authorityKeyIdLength, a.authorityKeyIdLength);
    EXPECT_EQ(s.subjectKeyIdLength, a.subjectKeyIdLength);
    EXPECT_EQ(std::memcmp(s.authorityKeyId, a.authorityKeyId, sizeof a.authorityKeyId), 0);
    EXPECT_EQ(std::memcmp(s.subjectKeyId, a.subjectKeyId, sizeof a.subjectKeyId), 0);
    for (int32_t item : nameItemsOutsideExtensions()) expectSameItem(all, summaryOnly, item);
}

// The CA bundle's certificates, each also with octets changed at random and
// cut short inside its extensions.
std::vector<Bytes> bundleVariants() {
    std::vector<Bytes> variants;
    // A fixed start value gives the same variants in each run, so a failure can be repeated.
    uint32_t seed = 12;
    for (const Bytes& cert : fixture::caBundleCertificates()) {
        variants.push_back(cert);
        // Each round adds two variants, one changed and one cut, so a certificate gives 1 + 8 * 2
        // = 17.
        for (int k = 0; k < 8; ++k) {
            Bytes changed = cert;
            // A linear congruential step; the unsigned product wraps at 32 bits, which is well
            // defined.
            seed = seed * 1103515245u + 12345u;
            // Flips exactly one bit. The upper bits of the seed choose the octet and the lowest
            // three choose the bit in it.
            changed[(seed >> 8) % changed.size()] ^= static_cast<uint8_t>(1u << (seed % 8));
            variants.push_back(changed);
            // Drops from 1 to 200 octets at the end, which needs certificates longer than 200
            // octets.
            variants.push_back(Bytes(cert.begin(), cert.end() - static_cast<long>(1 + (seed >> 16) % 200)));
        }
    }
    return variants;
}

TEST(WalkCertBody, ASummaryOnlyWalkGivesTheSameResultAndSummaryItemsOnRealAndChangedCertificates) {
    // The bundle belongs to the machine the tests run on, so its absence skips the test and does
    // not fail it.
    if (!fixture::caBundlePath()) GTEST_SKIP() << "no CA bundle";
    const std::vector<Bytes> variants = bundleVariants();
    for (const Bytes& variant : variants) expectSameSummaryItems(Walk(variant), Walk(variant, EXT_SCOPE_SUMMARY));
    // Guards against a bundle that was found but hardly read: at 17 variants each, it takes 59
    // certificates to pass 1000.
    EXPECT_GT(variants.size(), 1000u);
}

// A walk that checks the extensions without recording them and records one
// name item, or none, in a pool of no more than one name value, gives the
// whole walk's result, fields and that item.
TEST(WalkCertBody, AWalkForOneNameItemGivesTheSameResultAndItemOnRealAndChangedCertificates) {
    if (!fixture::caBundlePath()) GTEST_SKIP() << "no CA bundle";
    const std::vector<Bytes> variants = bundleVariants();
    // Room for the longest name value and one octet more.
    const int32_t onePool = NAME_VALUE_MAX_OCTETS + 1;
    for (const Bytes& variant : variants) {
        // The reference for the walks below: full scope, every name item recorded, and a pool as
        // large as the certificate.
        const Walk all(variant);
        // With a capacity of 0 nothing can be stored, so this also shows that the walk's result
        // does not depend on room in the pool when no name is recorded.
        const Walk none(variant, EXT_SCOPE_CHECK, NAME_RECORD_NONE, 0);
        ASSERT_EQ(none.result, all.result);
        if (all.result != 0) continue;
        expectSameFields(all, none);
        for (int32_t item : nameItemsOutsideExtensions()) {
            // The units are joined or numbered from each other: asking for
            // one of them records every item (the query's full pool).
            if (item == ITEM_ISSUER_ORG_UNITS || item == ITEM_SUBJECT_ORG_UNIT) continue;
            // The one-value pool is never made larger than the reference walk's. The size less 1
            // is that walk's capacity, as a Walk keeps one octet more than it tells the pool.
            const Walk one(variant, EXT_SCOPE_CHECK, item, std::min<int32_t>(onePool, all.poolOctets.size() - 1));
            ASSERT_EQ(one.result, all.result);
            expectSameItem(all, one, item);
            // The other slots must hold no value, which shows that the walk recorded the requested
            // item only and that the small pool is enough for it.
            for (int32_t other = 0; other < ITEM_TABLE_SLOTS; ++other) {
                if (other != item) EXPECT_LE(one.table->slots[other].length, 0) << other;
            }
        }
    }
    EXPECT_GT(variants.size(), 1000u);
}

// The working records and the item table live in the query's frame, and so
// does the pool when the certificate fits its room or the items asked for
// record one name value at most; only a larger pool comes from the heap,
// and a call that cannot have it reports 10.
TEST(QueryMemory, OnlyAPoolLargerThanTheFrameComesFromTheHeap) {
    const Bytes small = certWith([](CertFields& s) {
        s.extensions = {extension("2.5.29.15", bitString({0xA0}, 5)),
                        extension("2.5.29.17", seq({tlv(0x82, text("a.example"))}))};
    });
    // The same as the small certificate apart from an unknown extension of some 5000 octets, which
    // makes it large without adding to the items.
    const Bytes large = certWith([](CertFields& s) {
        s.extensions = {extension("2.5.29.15", bitString({0xA0}, 5)),
                        extension("2.5.29.17", seq({tlv(0x82, text("a.example"))})),
                        extension("1.2.3.4", tlv(0x04, Bytes(5000, 0x41)))};
    });
    struct Row {
        const Bytes* cert;
        uint32_t selector;
        // The entry at i is the result when allocation i fails, and the last entry that of the
        // undisturbed run. {0} therefore means no allocation, and {10, 0} one allocation whose
        // failure gives 10.
        std::vector<int32_t> results;  // by the allocation that fails, then with none failing
    };
    // The large certificate needs the heap only for the alternative names and the organizational
    // unit. The unit is a single item to the caller, but units are joined or numbered from each
    // other, so the query records every name item for it.
    const Row rows[] = {
        {&small, ITEM_SUBJECT_COMMON_NAME, {0}},
        {&small, ITEM_SAN_DNS_NAMES, {0}},
        {&large, ITEM_SUBJECT_COMMON_NAME, {0}},
        {&large, ITEM_KEY_USAGE, {0}},
        {&large, ITEM_SERIAL_NUMBER, {0}},
        {&large, ITEM_SAN_DNS_NAMES, {10, 0}},
        {&large, ITEM_SUBJECT_ORG_UNIT, {10, 0}},
    };
    // The rows that expect an allocation depend on this size, so it is checked and not left to the
    // fixture's encoding.
    ASSERT_GT(large.size(), 4096u);
    // Starting from zero makes the counts below those of this test's own calls.
    ASSERT_EQ(blocksHeld(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        // Runs the query again and again with another allocation failing each time, then once with
        // none failing, and returns how many allocations there were.
        const int allocations = fixture::forEachFailingAllocation(
            [&] { return queryCommonName(*row.cert, row.selector); },
            [&](const fixture::AllocationRun& run, int32_t result) {
                // Checked before the results are indexed, because a query that allocates more
                // often than expected would read past the row. The assertion leaves only this
                // lambda; the count below reports the difference as well.
                ASSERT_LT(static_cast<size_t>(run.failing), row.results.size());
                EXPECT_EQ(result, row.results[run.failing]);
            });
        // One entry belongs to the run without a failure, so the number of allocations is one less
        // than the entries.
        EXPECT_EQ(allocations, static_cast<int>(row.results.size()) - 1);
        EXPECT_EQ(blocksHeld(), 0);
    }
}

TEST(QueryMemory, ConversionWorkAreasAreReleased) {
    // The conversion's own work area comes after the query's and the walk's
    // blocks; whatever a failure there reports, nothing stays held.
    const Bytes values[] = {tlv(0x1E, hex("00 41 00 42")), fixture::utf8("AB")};
    // Both values read AB, the first as a BMPString of two-octet characters (00 41 00 42), the
    // second as UTF-8, so that the conversion starts from different encodings.
    for (const Bytes& value : values) {
        Bytes cert = certWith([&](CertFields& s) { s.subject = name({rdn("2.5.4.3", value)}); });
        // The braces give the first selector the same type as the second; a list for a range loop
        // must have elements of one type.
        for (uint32_t selector : {uint32_t{ITEM_SUBJECT_COMMON_NAME}, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8}) {
            fixture::forEachFailingAllocation(
                [&] { return queryCommonName(cert, selector); },
                [](const fixture::AllocationRun& run, int32_t result) {
                    // Only the undisturbed run has a fixed result. The codes of the failing runs
                    // are left open, and what counts is the number of blocks held afterwards.
                    if (!run.failed) EXPECT_EQ(result, 0);
                });
            EXPECT_EQ(blocksHeld(), 0);
            // One more plain call shows that the failed ones left nothing behind that disturbs a
            // later query.
            EXPECT_EQ(queryCommonName(cert, selector), 0);
        }
    }
}

TEST(QueryMemory, TheWalkTakesNoWorkingMemory) {
    // With names, extensions and alternative names, the walk reads the
    // certificate where it lies and takes no block of its own.
    Bytes cert = certWith([](CertFields& s) {
        s.extensions = {extension("2.5.29.15", bitString({0xA0}, 5)),
                        extension("2.5.29.17", seq({tlv(0x82, text("a.example")), tlv(0x81, text("m@x")),
                                                    tlv(0x82, text("b.example"))}))};
    });
    // The records and the pool are made here, outside the function that is run below, so that the
    // allocations counted are the walk's alone.
    std::unique_ptr<CertBody> body(new CertBody);
    std::unique_ptr<ExtensionSummary> summary(new ExtensionSummary);
    std::unique_ptr<ItemTable> table(new ItemTable);
    std::vector<uint8_t> poolOctets(cert.size());
    StringPool pool{poolOctets.data(), static_cast<int32_t>(cert.size())};
    int32_t position = 0;
    const int allocations = fixture::forEachFailingAllocation(
        [&] {
            // The function may be run more than once, so it prepares the records and the position
            // anew each time. Otherwise a second run would start with the items and the pool
            // position of the first.
            initCertBody(body.get());
            initExtensionSummary(summary.get());
            clearItemTable(table.get());
            position = 0;
            return walkCertBody(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), table.get(), &pool,
                                &position, body.get(), summary.get());
        },
        [&](const fixture::AllocationRun& run, int32_t result) {
            // No run may have had an allocation to fail, which together with the count of 0 below
            // shows that the walk asked for none.
            EXPECT_FALSE(run.failed);
            EXPECT_EQ(result, 0);
        });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(summary->keyUsage, 0xA000);
    // The DNS names are joined by a semicolon in their order, 9 + 1 + 9 = 19 octets. The e-mail
    // name (tag 0x81) that stands between them is not part of this item.
    EXPECT_EQ(table->slots[ITEM_SAN_DNS_NAMES].length, static_cast<int32_t>(std::strlen("a.example;b.example")));
    EXPECT_EQ(blocksHeld(), 0);
}

}  // namespace

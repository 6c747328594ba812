// The PKCS#10 walk: outer structure, CertificationRequestInfo, attributes,
// and the entry list over the request pool.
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
#include "model/items.h"
#include "request/request.h"
#include "reference_steps.h"
#include "request_fixtures.h"
#include "support/memory.h"
#include "support/stage.h"

using namespace fixture;
using certpick::decodeRequestBody;
using certpick::inStage;
using certpick::splitRequest;

namespace {

// The walk's refusals passed on from the stages it calls: the request
// envelope, a name, the extension request's list, the UTF-8 conversion.
constexpr int32_t REQUEST_MALFORMED = inStage(CERTPICK_STAGE_REQUEST, CERTPICK_ERR_REQUEST_MALFORMED);
// This and the next constant wrap the same base code in different stages. They show whether a name
// or an extension list was refused; the bare 14 is the walk's own refusal.
constexpr int32_t NAME_MALFORMED = inStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED);
constexpr int32_t EXTENSIONS_MALFORMED = inStage(CERTPICK_STAGE_EXTENSIONS, CERTPICK_ERR_MALFORMED);
// Tells a UTF-8 value that found no room from a plain or BMPString value, for which the walk gives
// the bare 2.
constexpr int32_t UTF8_TO_ANSI_TOO_SMALL = inStage(CERTPICK_STAGE_UTF8_TO_ANSI, CERTPICK_ERR_BUFFER_TOO_SMALL);

// What one call left behind: its code, the values its list names, and two facts about the layout
// that a comparison of values alone would not show.
struct Decoded {
    int32_t result;
    std::vector<Value> values;
    bool backToBack;
    // True when the entry right after the last value has both item 0 and length 0.
    bool terminated;
};

// Runs decodeRequestBody over an exact copy of der with a pool of capacity
// octets; the list starts filled with a sentinel so that a missing
// terminator shows.
Decoded decodeBody(const Bytes& der, int32_t capacity = 8192) {
    ExactBlock input(der);
    std::vector<RequestEntry> list(64, RequestEntry{-1, -1, -1});
    // The extra octet keeps the vector from being empty at capacity 0. The decoder is told only of
    // capacity and must not use it.
    std::vector<uint8_t> pool(static_cast<size_t>(capacity) + 1);
    Decoded d;
    d.result = decodeRequestBody(input.data(), static_cast<int32_t>(der.size()), list.data(), pool.data(),
                                 &capacity);
    // Collected after a failure as well, so a test can see which values were stored before the one
    // that did not fit.
    d.values = valuesOf(list.data(), pool.data(), &d.backToBack);
    d.terminated = list[d.values.size()].item == 0 && list[d.values.size()].length == 0;
    return d;
}

// Two overloads, so expected lists can mix text values and binary ones such as the key or an
// address.
Value v(int32_t item, const std::string& octets) { return Value{item, octets}; }
Value v(int32_t item, const Bytes& octets) { return Value{item, str(octets)}; }

// Replaces the subject and keeps the default key, version and signature, so a test changes one
// part only. Without a common name among the rdns the request has none.
RequestFields withSubject(std::initializer_list<Bytes> rdns) {
    RequestFields s;
    s.subject = name(rdns);
    return s;
}

// Takes the complete attributes element with its A0 tag, not just the content. Empty octets leave
// the field out, which is not the same input as A0 00.
RequestFields withAttributes(const Bytes& attributes) {
    RequestFields s;
    s.attributes = attributes;
    return s;
}

// ---- splitRequest -----------------------------------------------------------

struct SplitRow {
    const char* name;
    Bytes der;
    int32_t expected;
};

// The default info as it lies inside a request. The tests have local variables of the same name,
// which hide this function, hence the ::info() there.
Bytes info() { return requestInfo(RequestFields{}); }

std::vector<SplitRow> splitRows() {
    // Three shapes of algorithm: a NULL parameter, no parameter, and a SEQUENCE as parameter. The
    // first two are accepted and the third is refused with 14.
    const Bytes rsaAlg = seq({oid("1.2.840.113549.1.1.11"), tlv(0x05, Bytes{})});
    const Bytes ecAlg = seq({oid("1.2.840.10045.4.3.2")});
    const Bytes pssAlg = seq({oid("1.2.840.113549.1.1.10"), seq({tlv(0xA0, {seq({oid("2.16.840.1.101.3.4.2.1")})})})});
    const Bytes sig = bitString(repeat(0x11, 20));
    // What follows the info is examined only when it is more than ten octets: ten octets of 0xEE
    // pass, eleven must begin a SEQUENCE and fail. The signature OID row has exactly eleven (30 0B
    // 06 7F and seven zeros); it is a SEQUENCE, and an OID length that leaves the request does not
    // make it fail.
    return {
        {"RSA signature algorithm with NULL parameter", seq({info(), rsaAlg, sig}), 0},
        {"ECDSA signature algorithm without parameters", seq({info(), ecAlg, sig}), 0},
        {"signature algorithm parameters are a SEQUENCE", seq({info(), pssAlg, sig}), 14},
        {"signature value is not a BIT STRING", seq({info(), rsaAlg, octetString(repeat(1, 20))}), 14},
        {"signature algorithm is not a SEQUENCE", seq({info(), set({oid("1.2.3.4")}), sig}), 14},
        {"ten octets after the info are not examined", seq({info(), repeat(0xEE, 10)}), 0},
        {"eleven octets after the info that are no SEQUENCE", seq({info(), repeat(0xEE, 11)}), 14},
        {"nothing after the info", seq({info()}), 0},
        {"signature OID length runs past the request", seq({info(), hex("30 0B 06 7F"), repeat(0, 7)}), 0},
        {"octets after the request are ignored", cat({seq({info(), rsaAlg, sig}), repeat(0xFF, 9)}), 0},
        {"request is a SET", tlv(0x31, {info(), rsaAlg, sig}), 14},
        {"request length claims more than was decoded", truncated(seq({info(), rsaAlg, sig}), 60), 14},
        // The request's own size decides what is examined; a request cut
        // short behind the octets examined still splits.
        {"request cut right after the signature's tag",
         truncated(seq({info(), rsaAlg, sig}), seq({info(), rsaAlg, sig}).size() - sig.size() + 1), 0},
        {"request cut just before the signature's tag",
         truncated(seq({info(), rsaAlg, sig}), seq({info(), rsaAlg, sig}).size() - sig.size()), 14},
        {"request claims ten octets more than the info it holds",
         tlvRaw(0x30, derLength(info().size() + 10), info()), 0},
        {"info claims more than the request holds", seq({truncated(info(), 20)}), 14},
        {"request header without its length octets", hex("30 82 01"), 14},
        {"empty input", Bytes{}, 14},
    };
}

// Gives each row to splitRequest in a block of exactly its size. The third argument, the limit for
// the info, is as large as the request here, so it never decides a result.
TEST(SplitRequest, ChecksTheOuterStructureAndHandsOutTheInfo) {
    for (const SplitRow& row : splitRows()) {
        SCOPED_TRACE(row.name);
        ExactBlock input(row.der);
        // Starts with a null pointer and -1, values no accepted request can give, so an output
        // that was not set shows.
        certpick::DerCursor info{nullptr, -1};
        EXPECT_EQ(splitRequest(input.data(), static_cast<int32_t>(row.der.size()),
                               static_cast<int32_t>(row.der.size()), &info),
                  row.expected);
        if (row.expected == 0) {
            ASSERT_EQ(info.left, static_cast<int32_t>(::info().size()));
            // The info is handed out as a whole element, its tag and length octets included.
            EXPECT_EQ(Bytes(info.at, info.at + info.left), ::info());
        }
    }
}

// The limit includes the exact size: one octet less is refused, an equal capacity is enough.
TEST(SplitRequest, RefusesAnInfoLargerThanItsCapacity) {
    const Bytes der = request(RequestFields{});
    const int32_t infoSize = static_cast<int32_t>(info().size());
    certpick::DerCursor info{nullptr, -1};
    EXPECT_EQ(splitRequest(der.data(), static_cast<int32_t>(der.size()), infoSize - 1, &info), 14);
    EXPECT_EQ(splitRequest(der.data(), static_cast<int32_t>(der.size()), infoSize, &info), 0);
}

// ---- decodeRequestBody: result codes ----------------------------------------

struct CodeRow {
    const char* name;
    Bytes der;
    int32_t expected;
};

// Each row spoils one part of a request that is otherwise the default. The expected code then
// tells which check refused it and in which stage.
std::vector<CodeRow> codeRows() {
    auto req = [](RequestFields s) { return request(s); };
    RequestFields twoOctetVersion;
    // The value is still zero, but the version is accepted only as a single content octet.
    twoOctetVersion.version = integer({0x00, 0x00});
    RequestFields versionNotInteger;
    // The content is that of a valid version under the tag of an ENUMERATED, so only the tag can
    // be the reason for the refusal.
    versionNotInteger.version = tlv(0x0A, Bytes{0x00});
    RequestFields subjectNotSequence;
    // A proper RDN inside the wrong outer tag. The walk refuses it before the name is decoded,
    // hence 14 and not the name stage's code.
    subjectNotSequence.subject = set({rdn("2.5.4.3", printable("x"))});
    RequestFields subjectMalformed;
    // The outer SEQUENCE is right and the SET inside holds an INTEGER. The fault is found only
    // while the name is decoded, so the code carries the name stage.
    subjectMalformed.subject = seq({hex("31 03 02 01 00")});
    RequestFields keyAlgorithmNotSequence;
    keyAlgorithmNotSequence.keyAlgorithm = oid("1.2.840.113549.1.1.1");
    RequestFields keyNotBitString;
    keyNotBitString.keyBits = octetString({0x00, 0x04});
    RequestFields keyRunsPast;
    // Claims 127 content octets where two are present.
    keyRunsPast.keyBits = hex("03 7F 00 04");
    RequestFields attributesRunPast;
    attributesRunPast.attributes = hex("A0 40 30 00");
    RequestFields outerAlgorithmParams;
    // The fault lies behind the info, in the part splitRequest examines, so it is reported before
    // anything in the info is decoded.
    outerAlgorithmParams.signatureAlgorithm = seq({oid("1.2.840.113549.1.1.10"), seq({})});

    // The RDN without a SEQUENCE header, so a row can put any length before it. After a first
    // length octet of 0x84, the first four octets here, 31 0D 30 0B, are taken as the length; the
    // name then begins at 06, which is no SET.
    const Bytes subjectContent = rdn("2.5.4.3", printable("Test"));
    const auto withSubjectOctets = [](const Bytes& subject) {
        RequestFields s;
        s.subject = subject;
        return s;
    };
    // An info of the version and a subject alone, the subject last.
    const auto requestInfoEndingWith = [](const Bytes& subject) {
        return seq({RequestFields{}.version, subject});
    };
    // One octet more than the longest attribute type the walk accepts. oid20 below is exactly at
    // the limit and is stepped over as an unknown type.
    const Bytes longOid = cat({hex("06 15"), repeat(0x2A, 21)});
    const Bytes password = attribute(OID_CHALLENGE_PASSWORD, {utf8("secret")});
    const Bytes oid20 = cat({hex("06 14"), repeat(0x2A, 20)});
    // A refusal by splitRequest, which is a bare 14 when called directly, comes out of
    // decodeRequestBody with the request stage added. Code 6 stands for a size over a limit: a
    // type of more than 20 octets, or a value set that claims more than all the attributes, such
    // as 240 octets (81 F0) in a few dozen.
    return {
        {"version in two octets (02 02 00 00)", req(twoOctetVersion), 14},
        {"version is not an INTEGER", req(versionNotInteger), 14},
        {"subject is not a SEQUENCE", req(subjectNotSequence), 14},
        {"subject holds a SET without SEQUENCE", req(subjectMalformed), NAME_MALFORMED},
        {"key algorithm is not a SEQUENCE", req(keyAlgorithmNotSequence), 14},
        {"subject key is not a BIT STRING", req(keyNotBitString), 14},
        {"subject key claims more octets than the info holds", req(keyRunsPast), 14},
        {"attributes claim more octets than the info holds", req(attributesRunPast), 14},
        {"request is not a SEQUENCE", tlv(0x31, {info()}), REQUEST_MALFORMED},
        {"signature algorithm parameters are a SEQUENCE", req(outerAlgorithmParams), REQUEST_MALFORMED},
        {"empty input", Bytes{}, REQUEST_MALFORMED},
        {"attribute type of 21 octets", req(withAttributes(tlv(0xA0, {seq({longOid, set({})})}))), 6},
        {"attribute type of 20 octets is stepped over",
         req(withAttributes(tlv(0xA0, {seq({oid20, set({utf8("x")})})}))), 0},
        {"attribute is not a SEQUENCE", req(withAttributes(tlv(0xA0, {set({oid("1.2.3"), set({})})}))), 14},
        {"attribute type is not an OID",
         req(withAttributes(tlv(0xA0, {seq({utf8("1.2.3"), set({utf8("x")})})}))), 14},
        {"value set longer than all attributes",
         req(withAttributes(tlv(0xA0, {seq({oid("1.2.3.4"), tlvRaw(0x31, hex("81 F0"), repeat(1, 3))})}))), 6},
        {"empty attributes (A0 00)", req(withAttributes(hex("A0 00"))), 0},
        // The attributes are walked by their own length: with no more than
        // five of its octets left the walk stops, whatever the info holds.
        {"attributes claim three octets the info does not hold", req(withAttributes(hex("A0 03"))), 0},
        {"attributes claim five octets more than their attribute",
         req(withAttributes(tlvRaw(0xA0, derLength(password.size() + 5), password))), 0},
        {"attributes claim six octets more than their attribute",
         req(withAttributes(tlvRaw(0xA0, derLength(password.size() + 6), password))), 14},
        {"attributes length of 2^31 or more reads as negative: none",
         req(withAttributes(hex("A0 84 80 00 00 00"))), 0},
        {"attribute type of 21 octets in attributes claiming more than the info",
         req(withAttributes(tlvRaw(0xA0, {0x7F}, seq({longOid, set({})})))), 6},
        {"no attributes field", req(withAttributes(Bytes{})), 0},
        // A subject that claims more than the info holds is decoded as far
        // as it is there, as the certificate path reads a name.
        {"subject length octet 0x84 before a name that starts without a SET",
         req(withSubjectOctets(tlvRaw(0x30, hex("84"), subjectContent))), NAME_MALFORMED},
        {"subject claims one octet of the key too, too short to be read as an RDN",
         req(withSubjectOctets(tlvRaw(0x30, derLength(subjectContent.size() + 1), subjectContent))), 14},
        {"subject claims one octet more than the info holds and reads well",
         seq({requestInfoEndingWith(tlvRaw(0x30, derLength(subjectContent.size() + 1), subjectContent)),
              RequestFields{}.signatureAlgorithm, RequestFields{}.signature}),
         14},
        {"something other than attributes after the key", req(withAttributes(hex("A1 02 05 00"))), 0},
    };
}

// Besides the code this checks that the list is closed only on success. After a failure there is
// no terminator to stop at, so a caller must not walk the list.
TEST(DecodeRequestBody, ReportsWhereARequestIsMalformed) {
    for (const CodeRow& row : codeRows()) {
        SCOPED_TRACE(row.name);
        const Decoded d = decodeBody(row.der);
        EXPECT_EQ(d.result, row.expected);
        EXPECT_EQ(d.terminated, row.expected == 0);
    }
}

// ---- decodeRequestBody: the entry list ---------------------------------------

// The subject's length read as the certificate query reads a name's: for
// each value of its first length octet, a fault inside the name gives the
// name stage's code on both paths, and a name that reads well but claims more than there is
// gives the path's own code for a structure cut short (11, 14).
TEST(DecodeRequestBody, SubjectLengthReadAsTheCertificatePathReadsIt) {
    // Fifteen octets, so a first length octet of 0x0F is the true one. Smaller values cut the name
    // short, larger ones claim octets that follow it, and from 0x80 on the value says how the
    // length itself is written.
    const Bytes content = rdn("2.5.4.3", printable("Test"));
    int faultsInside = 0;
    for (int first = 0; first <= 0xFF; ++first) {
        SCOPED_TRACE(first);
        // The same subject goes into a certificate and into a request, so any difference between
        // the codes comes from the two paths.
        const Bytes subject = cat({Bytes{0x30, static_cast<uint8_t>(first)}, content});
        RequestFields requestFields;
        requestFields.subject = subject;
        CertFields fields;
        fields.subject = subject;
        const Bytes cert = certificate(fields);
        ExactBlock certBlock(cert);
        uint8_t buffer[64];
        int32_t integer = 0, length = sizeof buffer;
        const int32_t certCode = GetCertInfo(static_cast<int32_t>(cert.size()), certBlock.data(),
                                             ITEM_SUBJECT_COMMON_NAME, &integer, &length, buffer);
        const int32_t requestCode = decodeBody(request(requestFields)).result;
        // Counted so that the loop cannot pass without ever meeting a fault inside a name.
        if (certCode == NAME_MALFORMED) ++faultsInside;
        // Holds both ways: as soon as one path reports the name stage, the other has to report it
        // too.
        if (certCode == NAME_MALFORMED ||
            requestCode == NAME_MALFORMED) {
            EXPECT_EQ(requestCode, certCode);
        }
        // The two paths use different codes for a structure cut short, so these are paired and not
        // compared for equality.
        if (certCode == CERTPICK_ERR_MALFORMED) EXPECT_EQ(requestCode, CERTPICK_ERR_REQUEST_MALFORMED);
    }
    EXPECT_GE(faultsInside, 10);
}

// The smallest list a default request gives: the key comes first although it stands behind the
// subject in the request.
TEST(DecodeRequestBody, CommonNameOnlyGivesKeyNameAndTerminator) {
    const Decoded d = decodeBody(request(RequestFields{}));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.terminated);
    EXPECT_TRUE(d.backToBack);
    EXPECT_EQ(d.values, (std::vector<Value>{v(ITEM_PUBLIC_KEY, defaultKey()), v(ITEM_SUBJECT_COMMON_NAME, "Test")}));
}

TEST(DecodeRequestBody, ListsSubjectItemsInFixedOrder) {
    const RequestFields s = withSubject({
        rdn("2.5.4.3", printable("Name")), rdn("1.2.840.113549.1.9.1", ia5("a@b.example")),
        rdn("2.5.4.7", printable("Town")), rdn("2.5.4.11", printable("OU1")),
        rdn("2.5.4.8", printable("State")), rdn("2.5.4.11", printable("OU2")),
        rdn("2.5.4.10", printable("Org")), rdn("2.5.4.11", printable("OU3")),
        rdn("2.5.4.6", printable("DE")), rdn("2.5.4.9", printable("Street 1")),
    });
    const Decoded d = decodeBody(request(s));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.backToBack);
    EXPECT_EQ(d.values, (std::vector<Value>{
                            v(ITEM_PUBLIC_KEY, defaultKey()), v(ITEM_SUBJECT_COMMON_NAME, "Name"),
                            v(ITEM_SUBJECT_COUNTRY, "DE"), v(ITEM_SUBJECT_ORGANIZATION, "Org"),
                            v(ITEM_SUBJECT_ORG_UNIT, "OU1"), v(ITEM_SUBJECT_ORG_UNIT_LIST, "OU1"),
                            v(ITEM_SUBJECT_ORG_UNIT_LIST + 1, "OU2"), v(ITEM_SUBJECT_ORG_UNIT_LIST + 2, "OU3"),
                            v(ITEM_SUBJECT_STATE, "State"), v(ITEM_SUBJECT_LOCALITY, "Town"),
                            v(ITEM_SUBJECT_EMAIL, "a@b.example"),
                        }));
}

// Units after the tenth are dropped without an error: unit10 and unit11 appear nowhere and the
// result is still 0.
TEST(DecodeRequestBody, CopiesTheFirstTenOfTwelveOrgUnits) {
    RequestFields s;
    Bytes rdns;
    for (int i = 0; i < 12; ++i) {
        const Bytes one = rdn("2.5.4.11", printable("unit" + std::to_string(i)));
        rdns.insert(rdns.end(), one.begin(), one.end());
    }
    s.subject = tlv(0x30, rdns);
    const Decoded d = decodeBody(request(s));
    ASSERT_EQ(d.result, 0);
    std::vector<Value> expected{v(ITEM_PUBLIC_KEY, defaultKey()), v(ITEM_SUBJECT_ORG_UNIT, "unit0")};
    // Slot i of the list has the item number ITEM_SUBJECT_ORG_UNIT_LIST + i, so ten consecutive
    // numbers belong to it.
    for (int i = 0; i < 10; ++i) expected.push_back(v(ITEM_SUBJECT_ORG_UNIT_LIST + i, "unit" + std::to_string(i)));
    EXPECT_EQ(d.values, expected);
    EXPECT_EQ(d.values.size() + 1, 13u);  // list with terminator stays within 23 entries
}

// The parameter is the attribute type under which the extension request is stored.
class ExtensionRequestTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(ExtensionRequestTypes, DeliverTheAlternativeNames) {
    // The names are given as DNS, DNS, address and URI. The list has the address and the URI first
    // and then both DNS names joined into one value.
    const Bytes san = subjectAltName({dnsName("a.example"), dnsName("bb.example"), ipName({1, 2, 3, 4}),
                                      uriName("http://u.example/x")});
    const Decoded d = decodeBody(request(withAttributes(extensionRequest({san}, GetParam()))));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.backToBack);
    EXPECT_EQ(d.values, (std::vector<Value>{
                            v(ITEM_PUBLIC_KEY, defaultKey()), v(ITEM_SUBJECT_COMMON_NAME, "Test"),
                            v(ITEM_SAN_IP_ADDRESS, Bytes{1, 2, 3, 4}), v(ITEM_SAN_URI, "http://u.example/x"),
                            v(ITEM_SAN_DNS_NAMES, "a.example;bb.example"),
                        }));
}

// Both types must lead to the same list. A further identifier added here would run through the
// same test.
INSTANTIATE_TEST_SUITE_P(BothIdentifiers, ExtensionRequestTypes,
                         ::testing::Values(OID_EXTENSION_REQUEST, OID_EXTENSION_REQUEST_MS));

// Shows that the other-name value is stored before the subject's values, although the attributes
// stand behind the subject in the request.
TEST(DecodeRequestBody, OtherNameOfNineOctetTypeFollowsTheKey) {
    // 1.3.6.1.4.1.54321.1 has nine content octets.
    const Bytes san = subjectAltName({otherName("1.3.6.1.4.1.54321.1", utf8("other value"))});
    const Decoded d = decodeBody(request(withAttributes(extensionRequest({san}))));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.backToBack);
    EXPECT_EQ(d.values, (std::vector<Value>{v(ITEM_PUBLIC_KEY, defaultKey()), v(ITEM_OTHER_NAME_VALUE, "other value"),
                                            v(ITEM_SUBJECT_COMMON_NAME, "Test")}));
}

TEST(DecodeRequestBody, ChallengePasswordLeavesNoTrace) {
    const Bytes san = subjectAltName({dnsName("x.example")});
    const Bytes password = attribute(OID_CHALLENGE_PASSWORD, {utf8("secret")});
    // The password stands before and after the extension request, so stepping over it must neither
    // end the walk early nor disturb what was already found.
    const Bytes withPassword = tlv(0xA0, {password, attribute(OID_EXTENSION_REQUEST, {seq({san})}), password});
    const Decoded plain = decodeBody(request(withAttributes(extensionRequest({san}))));
    const Decoded d = decodeBody(request(withAttributes(withPassword)));
    ASSERT_EQ(plain.result, 0);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.values, plain.values);
    const Decoded only = decodeBody(request(withAttributes(tlv(0xA0, {password}))));
    EXPECT_EQ(only.result, 0);
    // A request whose only attribute is a password gives the same list as one without any
    // attributes field.
    EXPECT_EQ(only.values, decodeBody(request(RequestFields{})).values);
}

TEST(DecodeRequestBody, WithoutAlternativeNamesNoNameItems) {
    // The extension request holds a key usage only. It is decoded without error, and nothing from
    // it may reach the list.
    const Decoded d = decodeBody(request(withAttributes(extensionRequest({extension("2.5.29.15", hex("03 02 05 A0"))}))));
    ASSERT_EQ(d.result, 0);
    for (const Value& value : d.values)
        EXPECT_TRUE(value.item == ITEM_PUBLIC_KEY || value.item == ITEM_SUBJECT_COMMON_NAME) << value.item;
}

struct KeyRow {
    const char* name;
    Bytes bits;  // the BIT STRING element
    // The octets expected in the pool, after the BIT STRING header and all leading zeros are gone.
    Bytes key;
};

// The unused-bits octet is not treated specially: it disappears because it is a leading zero. That
// is why 07 80 keeps its first octet, and why zeros at the start of the key itself go as well.
TEST(DecodeRequestBody, DropsLeadingZeroOctetsOfTheKey) {
    // Four header octets and 0x10A, or 266, octets of content, 270 in all.
    const Bytes rsa = cat({hex("30 82 01 0A"), repeat(0x11, 0x10A)});
    const Bytes ec = cat({Bytes{0x04}, repeat(0x22, 64)});
    const KeyRow rows[] = {
        {"RSA key after a zero unused-bits octet", bitString(rsa), rsa},
        {"EC point after a zero unused-bits octet", bitString(ec), ec},
        {"further zero octets go too", bitString(cat({hex("00 00"), ec})), ec},
        {"non-zero unused-bits octet stays", hex("03 02 07 80"), hex("07 80")},
        {"a BIT STRING of only zeros gives an empty key", hex("03 03 00 00 00"), Bytes{}},
        {"an empty BIT STRING gives an empty key", hex("03 00"), Bytes{}},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        RequestFields s;
        s.keyBits = row.bits;
        const Decoded d = decodeBody(request(s));
        ASSERT_EQ(d.result, 0);
        ASSERT_FALSE(d.values.empty());
        EXPECT_EQ(d.values[0], v(ITEM_PUBLIC_KEY, row.key));
        // An empty key still takes its entry. Its length is 0 but its item is not, so the list
        // does not end there and the name follows.
        EXPECT_EQ(d.values.back(), v(ITEM_SUBJECT_COMMON_NAME, "Test"));
    }
}

TEST(DecodeRequestBody, TextTypesComeOutAsText) {
    // UTF8String, BMPString, PrintableString and, under tag 14 hex, TeletexString. The BMPString
    // takes two octets for each character in the request and one in the pool.
    const Bytes names[] = {utf8("Plain Name"), bmp(u"Plain Name"), printable("Plain Name"),
                           tlv(0x14, text("Plain Name"))};
    for (const Bytes& cn : names) {
        SCOPED_TRACE(toHex(cn));
        const Decoded d = decodeBody(request(withSubject({rdn("2.5.4.3", cn)})));
        ASSERT_EQ(d.result, 0);
        // With neither other subject items nor alternative names, the common name is the last
        // entry.
        EXPECT_EQ(d.values.back(), v(ITEM_SUBJECT_COMMON_NAME, "Plain Name"));
    }
}

// ---- The request pool's capacity -------------------------------------------

// A request whose values take every way into the pool: the key, the
// other-name value, UTF-8, BMPString and plain copies.
Bytes everyKindOfValue() {
    // One plain, one BMPString and one UTF-8 value in the subject; the attributes below add an
    // other-name value and a DNS name.
    RequestFields s = withSubject({rdn("2.5.4.6", printable("DE")), rdn("2.5.4.10", bmp(u"Org")),
                                 rdn("2.5.4.3", utf8("Name"))});
    s.attributes = extensionRequest(
        {subjectAltName({otherName("1.3.6.1.4.1.54321.1", utf8("ov")), dnsName("d.example")})});
    return request(s);
}

TEST(DecodeRequestBody, NeverWritesPastThePoolCapacity) {
    const Bytes der = everyKindOfValue();
    const Decoded full = decodeBody(der);
    ASSERT_EQ(full.result, 0);
    int32_t needed = 0;
    // Beside the key these are "ov", "Name", "DE", "Org" and "d.example": 2 + 4 + 2 + 3 + 9 = 20
    // octets. The BMPString counts with its three converted characters and not with the six octets
    // it has in the request.
    for (const Value& value : full.values) needed += static_cast<int32_t>(value.octets.size());
    // Covers every capacity up to one beyond the need, so each value in turn is the one that does
    // not fit.
    for (int32_t capacity = 0; capacity <= needed + 1; ++capacity) {
        SCOPED_TRACE(capacity);
        // The pool has exactly the capacity the decoder is told, so there is no spare room in
        // which a write too far could go unnoticed.
        ExactBlock pool(Bytes(static_cast<size_t>(capacity), 0));
        std::vector<RequestEntry> list(32);
        const int32_t r = decodeRequestBody(der.data(), static_cast<int32_t>(der.size()), list.data(),
                                            const_cast<uint8_t*>(pool.data()), &capacity);
        // The last value is a plain copy, so the sum of the values is enough
        // (a UTF-8 value needs room for its zero only while it is converted).
        if (capacity >= needed) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(list[full.values.size()].item, 0);
        } else {
            // Which of the two codes comes depends on the value that ran out of room, so both are
            // accepted here. The next test ties each kind to its code.
            EXPECT_TRUE(r == CERTPICK_ERR_BUFFER_TOO_SMALL || r == UTF8_TO_ANSI_TOO_SMALL) << r;
        }
    }
}

TEST(DecodeRequestBody, AValueThatDoesNotFitNamesItsKind) {
    const int32_t keyLength = static_cast<int32_t>(defaultKey().size());
    const struct {
        const char* name;
        Bytes commonName;
        int32_t expected;
    } rows[] = {
        {"copied as it stands", printable("Name"), 2},
        {"BMPString conversion", bmp(u"Name"), 2},
        {"UTF-8 conversion", utf8("Name"), UTF8_TO_ANSI_TOO_SMALL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The key fits and leaves three octets for a name of four, so each row fails at its second
        // value by a single octet.
        const Decoded d = decodeBody(request(withSubject({rdn("2.5.4.3", row.commonName)})), keyLength + 3);
        EXPECT_EQ(d.result, row.expected);
        // The key stays listed although the call failed: entries written before the failure are
        // not taken back.
        EXPECT_EQ(d.values, (std::vector<Value>{v(ITEM_PUBLIC_KEY, defaultKey())}));
        EXPECT_FALSE(d.terminated);
    }
    // One octet too few for the key itself, so the very first value fails.
    EXPECT_EQ(decodeBody(request(RequestFields{}), keyLength - 1).result, 2);
}

TEST(DecodeRequestBody, NegativePoolCapacityIsNoRoom) {
    const Bytes der = request(RequestFields{});
    // Must count as no room at all. Taken as an unsigned size it would be a huge capacity, and the
    // key would be written past the one octet of pool.
    int32_t capacity = -5;
    uint8_t pool[1];
    RequestEntry list[4];
    EXPECT_EQ(decodeRequestBody(der.data(), static_cast<int32_t>(der.size()), list, pool, &capacity), 2);
}

// ---- Working memory ----------------------------------------------------------

TEST(DecodeRequestBody, EveryFailedAllocationIsReportedAndNothingLeaks) {
    const Bytes der = everyKindOfValue();
    // Its own two buffers come first: the BMPString scratch and the
    // StringPool (the request is read where it lies).
    const int allocations = fixture::forEachFailingAllocation(
        [&] { return decodeBody(der).result; },
        [](const fixture::AllocationRun& run, int32_t result) {
            // Only the first two allocations have a fixed outcome. For a later one that fails the
            // code is left open, and the check after the loop still demands that no block is held.
            if (run.failing < 2) EXPECT_EQ(result, 10);
            if (!run.failed) EXPECT_EQ(result, 0) << "decoding never succeeded";
        },
        64);
    EXPECT_GE(allocations, 2);
    EXPECT_EQ(certpick::blocksHeld(), 0);
}

// ---- Bounded reads -----------------------------------------------------------

TEST(DecodeRequestBody, EveryPrefixInAnExactBlockIsSafe) {
    // A request with every kind of value, one without attributes, and one with the second
    // extension request type, so that cuts fall into each of these structures.
    const Bytes fixtures[] = {everyKindOfValue(), request(RequestFields{}),
                              request(withAttributes(extensionRequest({subjectAltName({dnsName("x")})},
                                                                      OID_EXTENSION_REQUEST_MS)))};
    for (const Bytes& der : fixtures) {
        // Cut inside the info: a failure; cut behind it, in the signature
        // part, a failure or the whole request's values.
        const int32_t header = 1 + certpick::countLenOctets(der.data() + 1);
        // getcertlen gives the size of the whole element, header included. With an outer header of
        // four octets and an info of 300, infoEnd is 304.
        const size_t infoEnd = static_cast<size_t>(header + getcertlen(der.data() + header));
        const Decoded whole = decodeBody(der);
        ASSERT_EQ(whole.result, 0);
        fixture::forEachPrefix(der, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& prefix) {
            const Decoded d = decodeBody(fixture::bytesOf(prefix));
            if (prefix.size() < infoEnd) EXPECT_NE(d.result, 0);
            // A prefix that succeeds must give the full list. A shortened list with result 0 would
            // hide the cut from the caller.
            if (d.result == 0) EXPECT_EQ(d.values, whole.values);
        });
    }
}

// ---- decodeRequestAttributes ------------------------------------------------

struct AttributeRow {
    const char* name;
    Bytes content;  // the [0] content
    int32_t expected;
};

// These rows call the attribute walk directly, so false lengths can be set without the lengths of
// an enclosing request getting in the way.
std::vector<AttributeRow> attributeRows() {
    const Bytes password = attribute(OID_CHALLENGE_PASSWORD, {utf8("secret")});
    const Bytes extReq = oid(OID_EXTENSION_REQUEST);
    // A complete extension that reads well, used below inside values whose claimed length is one
    // too large. The only fault is then the cut at the end, which gives 14 and not the extension
    // stage's code.
    const Bytes san = subjectAltName({dnsName("x")});
    // The walk reads another attribute only while more than five octets are left, hence five stray
    // octets pass and six fail. A set that runs past the end gives 14 or 6 by its size: in a
    // content of 11 octets a claim of 5 with two present gives 14, while a claim of 127 exceeds
    // the whole content and gives 6.
    return {
        {"challengePassword alone", password, 0},
        {"five stray octets after the last attribute are not read", cat({password, repeat(0xEE, 5)}), 0},
        {"six stray octets are read as an attribute", cat({password, repeat(0xEE, 6)}), 14},
        {"a BOOLEAN after the type is stepped over",
         seq({oid("1.2.3.4"), hex("01 01 FF"), set({utf8("x")})}), 0},
        {"type of 21 octets", seq({cat({hex("06 15"), repeat(0x2A, 21)}), set({})}), 6},
        {"type runs past the attributes", hex("30 10 06 10 2A 2A 2A"), 14},
        {"value set runs past the attributes", cat({hex("30 0A"), oid("1.2.3.4"), hex("31 05 0C 01")}), 14},
        {"value set longer than all attributes", cat({hex("30 0A"), oid("1.2.3.4"), hex("31 7F 00 00")}), 6},
        {"value set length octets cut short", hex("30 00 06 01 2A 31 84 00 00"), 14},
        {"extension request with an empty value set", seq({extReq, set({})}), 14},
        {"extension request value claims more than twice all attributes",
         seq({extReq, tlv(0x31, {tlvRaw(0x30, hex("82 01 00"), Bytes{})})}), 6},
        {"BMPString extension request longer than all attributes",
         seq({extReq, tlv(0x31, {tlvRaw(0x1E, hex("81 80"), Bytes{})})}), 6},
        // A value that claims more than its set holds is decoded as far as it
        // is there: a fault inside is the extension decoder's, and one that
        // reads well up to the end is cut short.
        {"extension request value claims more than its set, malformed inside",
         seq({extReq, tlv(0x31, {hex("30 05 30 00")})}), EXTENSIONS_MALFORMED},
        {"extension request value claims one octet more than its set holds",
         seq({extReq, tlv(0x31, {cat({Bytes{0x30, static_cast<uint8_t>(san.size() + 1)}, san})})}), 14},
        {"value set claims one octet more than the attributes hold",
         cat({hex("30 00"), extReq, Bytes{0x31, static_cast<uint8_t>(seq({san}).size() + 1)}, seq({san})}),
         14},
        {"value set claims more than the attributes hold, malformed extensions inside",
         cat({hex("30 10"), extReq, hex("31 05 30 02 31 00")}), EXTENSIONS_MALFORMED},
        {"extension request with a malformed extension list", seq({extReq, set({seq({hex("31 00")})})}),
         EXTENSIONS_MALFORMED},
    };
}

TEST(DecodeRequestAttributes, WalksOnlyWhatIsThere) {
    for (const AttributeRow& row : attributeRows()) {
        SCOPED_TRACE(row.name);
        ExactBlock input(row.content);
        certpick::ItemTable table;
        // Table, summary, pool and position are made anew for each row, so what a failing row
        // stored before it stopped cannot affect the next one.
        certpick::clearItemTable(&table);
        certpick::ExtensionSummary summary{};
        std::vector<uint8_t> strings(row.content.size() + 1);
        // The pool is told the size of the content. The extra octet in strings only keeps the
        // vector from being empty and is not offered.
        certpick::StringPool pool{strings.data(), static_cast<int32_t>(row.content.size())};
        int32_t position = 0;
        EXPECT_EQ(decodeRequestAttributes(input.data(), static_cast<int32_t>(row.content.size()), &table, &pool,
                                          &position, &summary),
                  row.expected);
        // Checked after every row, since the walk can leave at many points and each of them has to
        // release its working memory.
        EXPECT_EQ(certpick::blocksHeld(), 0);
    }
}

TEST(DecodeRequestAttributes, EmptyAttributesAreAnArgumentError) {
    certpick::ItemTable table;
    certpick::ExtensionSummary summary{};
    // Neither the input nor the pool has any storage here, so the call has to return before it
    // touches them.
    certpick::StringPool pool{nullptr, 0};
    int32_t position = 0;
    // A direct call with length 0 is an argument error, although decodeRequestBody accepts an
    // attributes field that is present but empty (A0 00).
    EXPECT_EQ(decodeRequestAttributes(nullptr, 0, &table, &pool, &position, &summary), 5);
    EXPECT_EQ(decodeRequestAttributes(nullptr, -1, &table, &pool, &position, &summary), 5);
}

}  // namespace

// The request exports over the public header only: real requests made by the
// openssl command line (tests/data/request), requests built from parts, and
// the local code page of the converted names.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "certpick.h"
#include "data_files.h"
#include "der_builder.h"
#include "request_fixtures.h"
#include "result_codes.h"

using namespace fixture;

namespace {

std::string readFixture(const std::string& file) { return readFileText(dataPath("request/" + file)); }

std::string field(const uint8_t* f) { return reinterpret_cast<const char*>(f); }

struct Decoded {
    int32_t result;
    RequestRecord record;
};

Decoded decode(const std::string& text) {
    Decoded d;
    std::memset(&d.record, 0x5A, sizeof(d.record));
    d.result = RC_decodep10pemtxt(text.c_str(), static_cast<int32_t>(text.size()), &d.record);
    return d;
}

bool sameRecord(const RequestRecord& a, const RequestRecord& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// ---- Real requests -------------------------------------------------------------

TEST(RequestExports, RsaRequestWithThreeOrgUnits) {
    const std::string text = readFixture("rsa_subject.pem");
    ASSERT_FALSE(text.empty());
    const Decoded d = decode(text);
    ASSERT_EQ(d.result, 0);
    const RequestRecord& r = d.record;
    EXPECT_EQ(r.publicKeyLength, 270);  // RSAPublicKey of a 2048-bit key
    EXPECT_EQ(Bytes(r.publicKey, r.publicKey + 4), hex("30 82 01 0A"));
    EXPECT_EQ(field(r.country), "DE");
    EXPECT_EQ(field(r.organization), "Example Org");
    EXPECT_EQ(field(r.organizationalUnit), "Development");
    EXPECT_EQ(field(r.organizationalUnits[0]), "Development");
    EXPECT_EQ(field(r.organizationalUnits[1]), "Operations");
    EXPECT_EQ(field(r.organizationalUnits[2]), "Quality");
    EXPECT_EQ(r.organizationalUnits[3][0], 0);
    EXPECT_EQ(field(r.stateOrProvince), "Bayern");
    EXPECT_EQ(field(r.locality), "Muenchen");
    EXPECT_EQ(field(r.commonName), "rsa.example.com");
    EXPECT_EQ(field(r.emailAddress), "admin@example.com");
    // No subjectAltName: the name fields stay zero.
    EXPECT_EQ(r.dnsNames[0], 0);
    EXPECT_EQ(r.ipAddress[0], 0);
    EXPECT_EQ(r.uri[0], 0);
    EXPECT_EQ(r.otherNameValue[0], 0);
    EXPECT_EQ(r.otherNameValueLength, 0);

    const Decoded crlf = decode(readFixture("rsa_subject_crlf.pem"));
    ASSERT_EQ(crlf.result, 0);
    EXPECT_TRUE(sameRecord(crlf.record, r));
}

TEST(RequestExports, EcRequestWithAlternativeNames) {
    const Decoded d = decode(readFixture("ec_san.pem"));
    ASSERT_EQ(d.result, 0);
    const RequestRecord& r = d.record;
    EXPECT_EQ(r.publicKeyLength, 65);  // uncompressed P-256 point
    EXPECT_EQ(r.publicKey[0], 0x04);
    EXPECT_EQ(field(r.commonName), "ec.example.com");
    EXPECT_EQ(field(r.organization), "Example Org");
    EXPECT_EQ(field(r.dnsNames), "a.example.com;b.example.com");
    EXPECT_EQ(Bytes(r.ipAddress, r.ipAddress + 5), hex("0A 00 00 01 00"));
    EXPECT_EQ(field(r.uri), "https://example.com/ca");
    EXPECT_EQ(r.otherNameValueLength, 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.otherNameValue), 15), "nine-octet-type");

    const Decoded fresh = decode(readFixture("ec_san_new_header.pem"));
    ASSERT_EQ(fresh.result, 0);
    EXPECT_TRUE(sameRecord(fresh.record, r));
}

TEST(RequestExports, TenOctetOtherNameTakesTheUriField) {
    const Decoded d = decode(readFixture("rsa_upn.pem"));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(field(d.record.commonName), "upn user");
    EXPECT_EQ(field(d.record.uri), "user@example.com");
    EXPECT_EQ(field(d.record.dnsNames), "upn.example.com");
    EXPECT_EQ(d.record.otherNameValueLength, 0);
}

TEST(RequestExports, ChallengePasswordLeavesNoTrace) {
    const std::string text = readFixture("ec_challenge.pem");
    const Decoded d = decode(text);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(field(d.record.commonName), "challenge.example.com");
    EXPECT_EQ(field(d.record.dnsNames), "challenge.example.com");
    // Nothing but the key, the name and the DNS name in the list.
    RequestEntry list[23];
    std::vector<uint8_t> pool(text.size());
    int32_t capacity = static_cast<int32_t>(pool.size());
    ASSERT_EQ(RC_decodep10pemtxtA(text.c_str(), static_cast<int32_t>(text.size()), list, pool.data(), &capacity), 0);
    EXPECT_EQ(list[0].item, ITEM_PUBLIC_KEY);
    EXPECT_EQ(list[1].item, ITEM_SUBJECT_COMMON_NAME);
    EXPECT_EQ(list[2].item, ITEM_SAN_DNS_NAMES);
    EXPECT_EQ(list[3].item, 0);
    const std::string all(reinterpret_cast<const char*>(pool.data()), static_cast<size_t>(list[2].offset + list[2].length));
    EXPECT_EQ(all.find("secret-pass"), std::string::npos);
}

TEST(RequestExports, PrintableStringNamesAreCopied) {
    const Decoded d = decode(readFixture("printable_cn.pem"));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(field(d.record.country), "DE");
    EXPECT_EQ(field(d.record.commonName), "printable.example.com");
}

// ---- Requests built from parts -------------------------------------------------------

TEST(RequestExports, ResultCodesOfThePath) {
    RequestFields twoOctetVersion;
    twoOctetVersion.version = integer({0x00, 0x00});
    std::string spaced = armour(request(RequestFields{}));
    spaced.replace(spaced.find('\n') + 5, 1, " ");
    const struct {
        const char* name;
        std::string text;
        int32_t expected;
    } rows[] = {
        {"valid request", armour(request(RequestFields{})), 0},
        {"plain header", armour(request(RequestFields{}), plainHeader()), 0},
        {"no header", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 5},
        {"a space in a body line", spaced, 12},
        {"version in two octets", armour(request(twoOctetVersion)), 14},
        {"not a request", armour(octetString({1, 2, 3})),
         codeInStage(CERTPICK_STAGE_REQUEST, CERTPICK_ERR_REQUEST_MALFORMED)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded d = decode(row.text);
        EXPECT_EQ(d.result, row.expected);
        if (row.expected != 0) {
            RequestRecord zero;
            std::memset(&zero, 0, sizeof(zero));
            EXPECT_TRUE(sameRecord(d.record, zero));
        }
    }
}

// ---- The local code page -----------------------------------------------------------

// U+4E2D U+6587 as UTF8String and as BMPString, in built and in real requests.
std::vector<std::string> chineseNames() {
    const Bytes asUtf8 = utf8("\xE4\xB8\xAD\xE6\x96\x87");
    const Bytes asBmp = bmp(u"\u4E2D\u6587");
    std::vector<std::string> names;
    for (const Bytes& cn : {asUtf8, asBmp}) {
        RequestFields s;
        s.subject = name({rdn("2.5.4.3", cn)});
        const Decoded d = decode(armour(request(s)));
        EXPECT_EQ(d.result, 0);
        names.push_back(field(d.record.commonName));
    }
    for (const char* file : {"utf8_cn.pem", "bmp_cn.pem"}) {
        const Decoded d = decode(readFixture(file));
        EXPECT_EQ(d.result, 0) << file;
        names.push_back(field(d.record.commonName));
    }
    return names;
}

TEST(RequestExports, ChineseCommonNameInTheLocalCodePage) {
#ifdef _WIN32
    std::string expected;
    if (GetACP() == 936) {
        expected = "\xD6\xD0\xCE\xC4";
    } else if (GetACP() == 1252) {
        expected = "??";
    } else {
        GTEST_SKIP() << "code page " << GetACP();
    }
    for (const std::string& n : chineseNames()) EXPECT_EQ(n, expected);
#else
    // The narrow code set of the environment's locale stands in for the
    // ANSI code page: ASCII in the C locale, UTF-8 in C.UTF-8.
    const std::string codeSet = fixture::expectedNarrowCodeSet();
    if (codeSet.empty()) GTEST_SKIP() << "CERTPICK_EXPECT_CODESET is not set";
    if (codeSet == "UTF-8") {
        const std::vector<std::string> names = chineseNames();
        // Only the UTF8String names: a BMPString converts into at most as
        // many octets as it has, which UTF-8 text of CJK characters exceeds.
        EXPECT_EQ(names[0], "\xE4\xB8\xAD\xE6\x96\x87");
        EXPECT_EQ(names[2], "\xE4\xB8\xAD\xE6\x96\x87");
    } else {
        for (const std::string& n : chineseNames()) EXPECT_EQ(n, "??");
    }
#endif
}

// The working memory is sized by the text as read, up to its NUL: a caller
// who passes the largest textLength for a NUL-terminated text gets what the
// text's own length gives, in the 32-bit DLL as natively.
TEST(RequestExports, NulTerminatedTextWithTheLargestTextLengthDecodes) {
    const std::string text = armour(request(RequestFields{}));
    const int32_t own = static_cast<int32_t>(text.size());
    for (int32_t textLength : {own, own + 1, own + 4096, INT32_MAX}) {
        SCOPED_TRACE(textLength);
        RequestRecord exact, large;
        std::memset(&exact, 0x5A, sizeof exact);
        std::memset(&large, 0x5A, sizeof large);
        ASSERT_EQ(RC_decodep10pemtxt(text.c_str(), own, &exact), CERTPICK_OK);
        ASSERT_EQ(RC_decodep10pemtxt(text.c_str(), textLength, &large), CERTPICK_OK);
        EXPECT_TRUE(sameRecord(exact, large));
        EXPECT_EQ(field(large.commonName), "Test");

        std::vector<RequestEntry> list(32, RequestEntry{-1, -1, -1});
        std::vector<uint8_t> pool(256, 0xA5);
        const int32_t capacity = static_cast<int32_t>(pool.size());
        ASSERT_EQ(RC_decodep10pemtxtA(text.c_str(), textLength, list.data(), pool.data(), &capacity),
                  CERTPICK_OK);
        bool backToBack = false;
        const std::vector<Value> values = valuesOf(list.data(), pool.data(), &backToBack);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[1], (Value{ITEM_SUBJECT_COMMON_NAME, "Test"}));
        EXPECT_TRUE(backToBack);
    }
}

// A subject length that claims more than the request holds: the name is
// decoded as far as it is there, as the certificate query decodes one.
TEST(RequestExports, SubjectClaimingMoreIsDecodedAsFarAsItIsThere) {
    const Bytes content = rdn("2.5.4.3", printable("Test"));
    RequestFields withoutSet;  // length octet 0x84, the name then starts without a SET
    withoutSet.subject = tlvRaw(0x30, hex("84"), content);
    CertFields certWithoutSet;
    certWithoutSet.subject = withoutSet.subject;
    const Bytes cert = certificate(certWithoutSet);
    uint8_t buffer[64];
    int32_t integer = 0, length = sizeof buffer;
    const int32_t nameMalformed = codeInStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED);
    EXPECT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_SUBJECT_COMMON_NAME, &integer,
                          &length, buffer),
              nameMalformed);
    EXPECT_EQ(decode(armour(request(withoutSet))).result, nameMalformed);
}

}  // namespace

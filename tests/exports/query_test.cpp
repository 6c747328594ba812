// GetCertInfo through the shipped library: one item per call, every result
// code, the buffer rules, text conversion, bounded reads and the CA bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "ca_bundle.h"
#include "certpick.h"
#include "data_files.h"
#include "der_builder.h"
#include "exact_block.h"
#include "result_codes.h"

using fixture::Bytes;
using fixture::CertFields;
using fixture::bitString;
using fixture::codeInStage;
using fixture::extension;
using fixture::hex;
using fixture::integer;
using fixture::name;
using fixture::octetString;
using fixture::oid;
using fixture::printable;
using fixture::rdn;
using fixture::seq;
using fixture::text;
using fixture::tlv;

namespace {

// A marker the tests do not expect as an answer: an integer that still holds it was left alone by
// the call. This matters because some items write 0 and others write nothing.
constexpr int32_t UNTOUCHED_INTEGER = 0x5EED;
// Not zero, so an octet the call cleared can be told from one it did not touch.
constexpr uint8_t FILL = 0xEE;

struct Reply {
    int32_t code;
    int32_t integer;
    // Holds the capacity before the call and the reported length after it. Refused queries leave
    // the capacity here, so text() and octets() mean something only after code 0.
    int32_t length;
    Bytes buffer;  // the whole buffer after the call
    std::string text() const {
        const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
        return std::string(buffer.begin(), buffer.begin() + static_cast<long>(n));
    }
    Bytes octets() const { return Bytes(buffer.begin(), buffer.begin() + (length > 0 ? length : 0)); }
};

// One query with a buffer of `capacity` octets filled with FILL beforehand.
Reply ask(const Bytes& cert, uint32_t selector, int32_t capacity = 256) {
    // A capacity of 0 or less still gets a buffer of one octet, so that the call receives a real
    // pointer and a refusal comes from the capacity.
    Reply r{0, UNTOUCHED_INTEGER, capacity, Bytes(static_cast<size_t>(capacity > 0 ? capacity : 1), FILL)};
    r.code = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &r.integer, &r.length,
                         r.buffer.data());
    return r;
}

Bytes certWith(const std::function<void(CertFields&)>& change) {
    // The change is made on the fields before anything is encoded, so the enclosing lengths always
    // fit the changed element.
    CertFields fields;
    change(fields);
    return fixture::certificate(fields);
}

Bytes standardCert() { return fixture::certificate(CertFields{}); }

uint32_t serialForm(uint32_t form) { return ITEM_SERIAL_NUMBER | (form << SELECTOR_SERIAL_FORM_SHIFT); }

Bytes algorithmId(const std::string& dotted) { return seq({oid(dotted), tlv(0x05, Bytes{})}); }

bool allZero(const Bytes& b, size_t from = 0) {
    // Starting at or beyond the end checks nothing and gives true, as for an answer that fills the
    // whole buffer.
    for (size_t i = from; i < b.size(); ++i)
        if (b[i] != 0) return false;
    return true;
}

// ---- Computed items -------------------------------------------------------

TEST(QueryVersion, ReportsVersionPlusOneWithLengthZero) {
    // The certificate stores version 3 as the number 2, and the query adds one. The answer is in
    // the integer alone, yet the buffer is still cleared.
    Reply v3 = ask(standardCert(), ITEM_VERSION);
    EXPECT_EQ(v3.code, 0);
    EXPECT_EQ(v3.integer, 3);
    EXPECT_EQ(v3.length, 0);
    EXPECT_TRUE(allZero(v3.buffer));

    // With the version element left out the default of the standard applies, version 1, stored as
    // 0.
    Reply v1 = ask(certWith([](CertFields& s) { s.version.clear(); }), ITEM_VERSION);
    EXPECT_EQ(v1.code, 0);
    EXPECT_EQ(v1.integer, 1);
}

struct SerialRow {
    const char* name;
    const char* serialContent;
    uint32_t form;
    // The octets as toHex prints them. A text form therefore appears encoded twice: the serial
    // octet 8F becomes the text "8f", which is 38 66 here.
    const char* expectedHex;  // of the reported octets
    int32_t expectedInteger;
};

// The integer is built from the last four octets as a signed 32-bit number. For 00 FF FF FF FE
// these are FF FF FF FE, which is -2. It covers the full serial number even where the raw form
// ends early: 05 00 07 reports one octet but the integer 0x050007.
const SerialRow SERIAL_ROWS[] = {
    {"form 0 is lower-case hexadecimal", "01 02 AB", 0, "303130326162", 0x0102AB},
    {"form 2 is upper-case hexadecimal", "01 02 AB", SERIAL_FORM_HEX_UPPER, "303130324142", 0x0102AB},
    {"form 3 is lower-case hexadecimal", "01 02 AB", SERIAL_FORM_HEX_LOWER, "303130326162", 0x0102AB},
    {"an unlisted form is lower-case hexadecimal", "01 02 AB", 0x7F, "303130326162", 0x0102AB},
    {"form 1 gives the raw octets", "01 02 AB", SERIAL_FORM_RAW, "0102ab", 0x0102AB},
    {"raw form stops at a zero inside", "05 00 07", SERIAL_FORM_RAW, "05", 0x050007},
    {"one leading zero is dropped", "00 8F", 0, "3866", 0x8F},
    {"only one leading zero is dropped", "00 00", 0, "3030", 0},
    {"a single zero octet stays", "00", 0, "3030", 0},
    {"only the last four octets count", "01 00 00 00 00 00 00 00 05", 0,
     "303130303030303030303030303030303035", 5},
    {"a value above 2^31 wraps to a negative integer", "00 FF FF FF FE", SERIAL_FORM_RAW, "fffffffe", -2},
};

TEST(QuerySerial, FormsAndIntegerValue) {
    for (const SerialRow& row : SERIAL_ROWS) {
        SCOPED_TRACE(row.name);
        Bytes cert = certWith([&](CertFields& s) { s.serial = integer(hex(row.serialContent)); });
        Reply r = ask(cert, serialForm(row.form));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(fixture::toHex(r.octets()), row.expectedHex);
        EXPECT_EQ(r.integer, row.expectedInteger);
        // The octet after the answer is zero in the raw form as well, so room for it is part of
        // the required capacity.
        EXPECT_EQ(r.buffer[static_cast<size_t>(r.length)], 0);
    }
}

TEST(QuerySerial, RawFormKeepsTheOctetsAfterAZero) {
    Bytes cert = certWith([](CertFields& s) { s.serial = integer(hex("05 00 07")); });
    Reply r = ask(cert, serialForm(SERIAL_FORM_RAW), 8);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.length, 1);
    // The serial number is copied whole and only the reported length ends at the first zero. A
    // caller who trusts the length sees 05 and misses 00 07.
    EXPECT_EQ(fixture::toHex(r.buffer), "0500070000000000");
}

TEST(QuerySerial, TextAndZeroMustFitTheCapacity) {
    // "0102ab" and its zero need 7 octets; the raw form 4.
    Reply hex6 = ask(standardCert(), serialForm(0), 6);
    // A refusal for lack of room leaves length and integer as the caller set them, but the buffer
    // has been cleared by then, so its old content is lost.
    EXPECT_EQ(hex6.code, 2);
    EXPECT_EQ(hex6.length, 6);
    EXPECT_EQ(hex6.integer, UNTOUCHED_INTEGER);
    EXPECT_TRUE(allZero(hex6.buffer));
    Reply hex7 = ask(standardCert(), serialForm(0), 7);
    EXPECT_EQ(hex7.code, 0);
    EXPECT_EQ(hex7.text(), "0102ab");
    // Three raw octets do not fit a buffer of three, because the closing zero is demanded for this
    // form too.
    EXPECT_EQ(ask(standardCert(), serialForm(SERIAL_FORM_RAW), 3).code, 2);
    EXPECT_EQ(ask(standardCert(), serialForm(SERIAL_FORM_RAW), 4).length, 3);
}

struct AlgorithmRow {
    const char* name;
    const char* algorithm;
    const char* expectedName;
    int32_t expectedIndex;  // UNTOUCHED_INTEGER: left as the caller set it
};

// An algorithm missing from the library's table is not an error: the call returns 0 with an empty
// name and leaves the integer alone. A caller has to preset the integer to notice this.
const AlgorithmRow ALGORITHM_ROWS[] = {
    {"SHA-1 with RSA", "1.2.840.113549.1.1.5", "COID__sha1WithRSAEncryption", 4},
    {"rsaEncryption has no prefix", "1.2.840.113549.1.1.1", "RSAEncryption", 5},
    {"MD2 with RSA", "1.2.840.113549.1.1.2", "COID__md2WithRSAEncryption", 2},
    {"MD5 with RSA", "1.2.840.113549.1.1.4", "COID__md5WithRSAEncryption", 3},
    {"MD4 with RSA", "1.2.840.113549.1.1.3", "COID__md4WithRSAEncryption", 6},
    {"DSA", "1.2.840.10040.4.1", "COID__dsa", 7},
    {"DSA with SHA-1", "1.2.840.10040.4.3", "COID__dsa_with_sha", 8},
    {"SM2 with SM3", "1.2.156.10197.1.501", "COID__SM3WithSM2Encryption", 27},
    {"SHA-256 with RSA is unknown", "1.2.840.113549.1.1.11", "", UNTOUCHED_INTEGER},
    {"ECDSA with SHA-256 is unknown", "1.2.840.10045.4.3.2", "", UNTOUCHED_INTEGER},
};

TEST(QueryAlgorithm, NameAndIndexByAlgorithm) {
    for (const AlgorithmRow& row : ALGORITHM_ROWS) {
        SCOPED_TRACE(row.name);
        // Only the algorithm inside the body is changed, while the one after the body keeps its
        // default. The differing answers therefore show that the query reads the inner one.
        Bytes cert = certWith([&](CertFields& s) { s.signatureAlgorithm = algorithmId(row.algorithm); });
        Reply withIndex = ask(cert, ITEM_SIGNATURE_ALGORITHM);
        ASSERT_EQ(withIndex.code, 0);
        EXPECT_EQ(withIndex.text(), row.expectedName);
        EXPECT_EQ(withIndex.length, static_cast<int32_t>(std::strlen(row.expectedName)));
        EXPECT_EQ(withIndex.integer, row.expectedIndex);
        EXPECT_TRUE(allZero(withIndex.buffer, static_cast<size_t>(withIndex.length)));

        Reply nameOnly = ask(cert, ITEM_SIGNATURE_ALGORITHM_NAME);
        ASSERT_EQ(nameOnly.code, 0);
        EXPECT_EQ(nameOnly.text(), row.expectedName);
        // This item gives the same name but leaves the integer alone, even for an algorithm that
        // has an index.
        EXPECT_EQ(nameOnly.integer, UNTOUCHED_INTEGER);
    }
}

TEST(QueryAlgorithm, NameAndZeroMustFit) {
    // "COID__sha1WithRSAEncryption" is 27 characters.
    Reply tight = ask(standardCert(), ITEM_SIGNATURE_ALGORITHM, 27);
    EXPECT_EQ(tight.code, 2);
    EXPECT_EQ(tight.integer, UNTOUCHED_INTEGER);
    EXPECT_EQ(ask(standardCert(), ITEM_SIGNATURE_ALGORITHM, 28).length, 27);
}

TEST(QueryAlgorithm, ParametersOfAnyFormAreSteppedOver) {
    Bytes cert = certWith([](CertFields& s) {
        // DSA parameters given as a SEQUENCE of two numbers in place of the usual NULL.
        s.signatureAlgorithm = seq({oid("1.2.840.10040.4.3"), seq({integer({0x01}), integer({0x02})})});
    });
    Reply r = ask(cert, ITEM_SIGNATURE_ALGORITHM);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.integer, 8);
    // The subject lies behind the algorithm in the body, so reading it correctly shows that the
    // walk went on at the right place after the parameters.
    EXPECT_EQ(ask(cert, ITEM_SUBJECT_COMMON_NAME).text(), "Subject");
}

struct DateRow {
    const char* name;
    Bytes time;
    const char* expected;
};

// A UTCTime of 13 characters loses its Z and gains a century, which makes 14 digits. The last row
// has 11 characters, so it is passed on as the 10 before the Z, without a century.
TEST(QueryDates, CenturyRuleAndGeneralizedTime) {
    const DateRow rows[] = {
        {"UTCTime year 49 belongs to 20", fixture::utcTime("491231235959Z"), "20491231235959"},
        {"UTCTime year 50 belongs to 19", fixture::utcTime("500101000000Z"), "19500101000000"},
        {"UTCTime year 00 belongs to 20", fixture::utcTime("000101000000Z"), "20000101000000"},
        {"GeneralizedTime passes through", fixture::generalizedTime("20500101000000Z"), "20500101000000"},
        {"a time of another length is copied less its last character",
         fixture::utcTime("2401010000Z"), "2401010000"},
    };
    for (const DateRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The same time stands at both ends, so a row tests the rule for both items. Whether the
        // ends are mixed up is left to the next test.
        Bytes cert = certWith([&](CertFields& s) { s.validity = seq({row.time, row.time}); });
        for (uint32_t item : {ITEM_NOT_BEFORE, ITEM_NOT_AFTER}) {
            Reply r = ask(cert, item, 100);
            ASSERT_EQ(r.code, 0);
            EXPECT_EQ(r.text(), row.expected);
            EXPECT_EQ(r.buffer[static_cast<size_t>(r.length)], 0);
            EXPECT_EQ(r.integer, UNTOUCHED_INTEGER);
        }
    }
}

TEST(QueryDates, BothEndsComeFromTheirOwnTime) {
    // The two default times differ, so an answer taken from the wrong end would show here.
    EXPECT_EQ(ask(standardCert(), ITEM_NOT_BEFORE).text(), "20240101000000");
    EXPECT_EQ(ask(standardCert(), ITEM_NOT_AFTER).text(), "20341231235959");
    // Fourteen digits and the zero need 15 octets.
    EXPECT_EQ(ask(standardCert(), ITEM_NOT_BEFORE, 14).code, 2);
    EXPECT_EQ(ask(standardCert(), ITEM_NOT_BEFORE, 15).length, 14);
}

TEST(QueryPublicKey, RsaKeyIsTheRsaPublicKeySequence) {
    Bytes rsaKey = seq({integer(fixture::cat({Bytes{0x00}, fixture::repeat(0xC5, 256)})), integer({0x01, 0x00, 0x01})});
    // The modulus takes 4 + 257 octets, the exponent 2 + 3, and the header of the SEQUENCE 4,
    // together 270.
    ASSERT_EQ(rsaKey.size(), 270u);
    Bytes cert = certWith([&](CertFields& s) {
        s.publicKeyInfo = seq({algorithmId("1.2.840.113549.1.1.1"), bitString(rsaKey)});
    });
    for (uint32_t item : {ITEM_PUBLIC_KEY, ITEM_USER_PUBLIC_KEY}) {
        Reply r = ask(cert, item, 1024);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.octets(), rsaKey);
        EXPECT_EQ(r.integer, 270);
    }
    // A key needs no closing zero: 269 octets are too few and 270 are enough, unlike the text
    // items, which ask for one more.
    EXPECT_EQ(ask(cert, ITEM_PUBLIC_KEY, 269).code, 2);
    // A key that fills the buffer exactly is reported with length 0.
    Reply exact = ask(cert, ITEM_PUBLIC_KEY, 270);
    // Success with length 0 does not mean an empty key here. A caller with a buffer of exactly the
    // key's size has to take the size from the integer, which holds 270 in the calls above.
    EXPECT_EQ(exact.code, 0);
    EXPECT_EQ(exact.length, 0);
    EXPECT_EQ(Bytes(exact.buffer.begin(), exact.buffer.end()), rsaKey);
}

TEST(QueryPublicKey, EllipticCurveKeyIsThePoint) {
    // An uncompressed point: the octet 04 and two coordinates of 32 octets, 65 in all. It is
    // returned without the BIT STRING's header and unused-bits octet.
    Bytes point = fixture::cat({Bytes{0x04}, fixture::repeat(0x3C, 64)});
    Bytes cert = certWith([&](CertFields& s) {
        s.publicKeyInfo = seq({seq({oid("1.2.840.10045.2.1"), oid("1.2.840.10045.3.1.7")}), bitString(point)});
    });
    Reply r = ask(cert, ITEM_PUBLIC_KEY, 100);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.octets(), point);
    EXPECT_EQ(r.integer, 65);
}

TEST(QueryUniqueIds, BothIdentifiersInEitherOrder) {
    // The subject's identifier [2] stands before the issuer's [1], the reverse of the standard's
    // order. The first octet of each is the count of unused bits and is not reported, so five
    // content octets give four.
    Bytes cert = certWith([](CertFields& s) { s.uniqueIds = hex("82 05 00 AA BB CC DD 81 03 00 11 22"); });
    Reply subject = ask(cert, ITEM_SUBJECT_UNIQUE_ID);
    ASSERT_EQ(subject.code, 0);
    EXPECT_EQ(fixture::toHex(subject.octets()), "aabbccdd");
    EXPECT_EQ(subject.integer, UNTOUCHED_INTEGER);
    Reply issuer = ask(cert, ITEM_ISSUER_UNIQUE_ID);
    EXPECT_EQ(fixture::toHex(issuer.octets()), "1122");

    Bytes onlySubject = certWith([](CertFields& s) { s.uniqueIds = hex("82 05 00 AA BB CC DD"); });
    Reply none = ask(onlySubject, ITEM_ISSUER_UNIQUE_ID);
    // An absent identifier is a success with length 0, so the code alone does not tell whether the
    // certificate has one.
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(ask(onlySubject, ITEM_SUBJECT_UNIQUE_ID, 3).code, 2);
}

// ---- Extension summary items -------------------------------------------------

Bytes keyId(uint8_t first, size_t n) {
    Bytes id;
    // Consecutive octets make a shifted or shortened copy visible, which a repeated octet would
    // hide.
    for (size_t i = 0; i < n; ++i) id.push_back(static_cast<uint8_t>(first + i));
    return id;
}

TEST(QuerySummary, DefaultsWithoutExtensions) {
    Bytes cert = standardCert();
    // A missing extension gives -1 for these two items but 0 for the next two, so callers need a
    // different test for absence depending on the item.
    EXPECT_EQ(ask(cert, ITEM_KEY_USAGE).integer, -1);
    EXPECT_EQ(ask(cert, ITEM_VENDOR_NUMBER).integer, -1);
    EXPECT_EQ(ask(cert, ITEM_BASIC_CONSTRAINTS_CA).integer, 0);
    EXPECT_EQ(ask(cert, ITEM_NETSCAPE_CERT_TYPE).integer, 0);
    EXPECT_EQ(ask(cert, ITEM_KEY_USAGE).length, 0);

    // No key identifier: 20 zero octets with length 20, unless the buffer
    // holds exactly 20, when the final rule reports 0.
    for (uint32_t item : {ITEM_SUBJECT_KEY_ID, ITEM_AUTHORITY_KEY_ID}) {
        // The 20 zeros come with length 20, so a missing identifier looks like a real one made of
        // zeros. Only the content tells them apart.
        Reply wide = ask(cert, item, 64);
        EXPECT_EQ(wide.code, 0);
        EXPECT_EQ(wide.length, 20);
        EXPECT_TRUE(allZero(wide.buffer));
        Reply exact = ask(cert, item, 20);
        EXPECT_EQ(exact.code, 0);
        EXPECT_EQ(exact.length, 0);
        EXPECT_EQ(ask(cert, item, 19).code, 2);
    }
    Reply other = ask(cert, ITEM_OTHER_NAME_VALUE);
    EXPECT_EQ(other.code, 0);
    EXPECT_EQ(other.length, 0);
}

TEST(QuerySummary, ValuesFromTheirExtensions) {
    Bytes cert = certWith([](CertFields& s) {
        s.extensions = {
            extension("2.5.29.14", octetString(keyId(0x10, 20))),
            extension("2.5.29.35", seq({tlv(0x80, keyId(0x40, 8))})),
            extension("2.5.29.15", bitString({0xA0}, 5), true),
            extension("2.5.29.19", seq({tlv(0x01, Bytes{0xFF})}), true),
            extension("2.16.840.1.113730.1.1", bitString({0x80}, 7)),
        };
    });
    // The first octet of the BIT STRING lands in the upper half of a 16-bit value: A0 becomes
    // 0xA000. The Netscape type below follows the same rule, with 80 giving 0x8000.
    EXPECT_EQ(ask(cert, ITEM_KEY_USAGE).integer, 0xA000);
    EXPECT_EQ(ask(cert, ITEM_BASIC_CONSTRAINTS_CA).integer, 1);
    EXPECT_EQ(ask(cert, ITEM_NETSCAPE_CERT_TYPE).integer, 0x8000);
    Reply ski = ask(cert, ITEM_SUBJECT_KEY_ID);
    ASSERT_EQ(ski.code, 0);
    EXPECT_EQ(ski.octets(), keyId(0x10, 20));
    EXPECT_EQ(ski.integer, UNTOUCHED_INTEGER);
    Reply aki = ask(cert, ITEM_AUTHORITY_KEY_ID);
    // An identifier shorter than 20 octets is reported with its own length and not padded to 20.
    EXPECT_EQ(aki.octets(), keyId(0x40, 8));
    EXPECT_EQ(ask(cert, ITEM_AUTHORITY_KEY_ID, 7).code, 2);
}

TEST(QuerySummary, KeyIdentifierTooLongWritesNothing) {
    Bytes cert = certWith([](CertFields& s) { s.extensions = {extension("2.5.29.14", octetString(keyId(1, 21)))}; });
    // The code is 0 although an identifier exists. The untouched length is 64, equal to the
    // capacity, and the rule for a full buffer turns it into 0.
    Reply r = ask(cert, ITEM_SUBJECT_KEY_ID, 64);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.length, 0);  // left unchanged, then the final rule
    EXPECT_TRUE(allZero(r.buffer));
}

// ---- Table items ---------------------------------------------------------------

TEST(QueryEmail, SubjectAndAlternativeNameStandInForEachOther) {
    // The default subject has no e-mail attribute, so the address can come only from the
    // alternative name, whichever of the two items is asked.
    Bytes onlyAltName = certWith([](CertFields& s) {
        s.extensions = {extension("2.5.29.17", seq({tlv(0x81, text("alt@example.org"))}))};
    });
    EXPECT_EQ(ask(onlyAltName, ITEM_SUBJECT_EMAIL).text(), "alt@example.org");
    EXPECT_EQ(ask(onlyAltName, ITEM_SAN_EMAIL).text(), "alt@example.org");

    Bytes onlySubject = certWith([](CertFields& s) {
        s.subject = name({rdn("2.5.4.3", printable("Subject")),
                          rdn("1.2.840.113549.1.9.1", fixture::ia5("subject@example.org"))});
    });
    EXPECT_EQ(ask(onlySubject, ITEM_SAN_EMAIL).text(), "subject@example.org");
    EXPECT_EQ(ask(onlySubject, ITEM_SUBJECT_EMAIL).text(), "subject@example.org");

    Bytes both = certWith([](CertFields& s) {
        s.subject = name({rdn("1.2.840.113549.1.9.1", fixture::ia5("subject@example.org"))});
        s.extensions = {extension("2.5.29.17", seq({tlv(0x81, text("alt@example.org"))}))};
    });
    EXPECT_EQ(ask(both, ITEM_SUBJECT_EMAIL).text(), "subject@example.org");
    EXPECT_EQ(ask(both, ITEM_SAN_EMAIL).text(), "alt@example.org");
}

TEST(QueryTable, ItemWithoutProducerIsAbsent) {
    for (uint32_t item : {4u, 14u, 32u, 117u, 511u, 512u, 700u, 1023u}) {
        SCOPED_TRACE(item);
        Reply r = ask(standardCert(), item, 100);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.length, 0);
        // A table item sets the integer to 0 even when it finds nothing, whereas many computed
        // items leave the caller's value.
        EXPECT_EQ(r.integer, 0);
        EXPECT_TRUE(allZero(r.buffer));
    }
}

TEST(QueryTable, IgnoredSelectorBitsChangeNothing) {
    // The mask sets bits 11 to 23, outside the item number, and the answer must equal that of the
    // plain selector.
    Reply r = ask(standardCert(), ITEM_SUBJECT_COMMON_NAME | 0x00FFF800u);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text(), "Subject");
}

TEST(QueryTable, ValueAndZeroMustFit) {
    Bytes cert = certWith([](CertFields& s) { s.subject = name({rdn("2.5.4.3", printable("ABCDEFGHIJ"))}); });
    for (uint32_t utf8 : {0u, SELECTOR_UTF8}) {
        SCOPED_TRACE(utf8);
        Reply tight = ask(cert, ITEM_SUBJECT_COMMON_NAME | utf8, 10);
        EXPECT_EQ(tight.code, 2);
        // The integer is already 0 although the call fails: table items write it before the room
        // is tested. Ten characters and the zero need 11 octets.
        EXPECT_EQ(tight.integer, 0);
        EXPECT_EQ(tight.length, 10);
        EXPECT_TRUE(allZero(tight.buffer));
        Reply fits = ask(cert, ITEM_SUBJECT_COMMON_NAME | utf8, 11);
        EXPECT_EQ(fits.code, 0);
        EXPECT_EQ(fits.text(), "ABCDEFGHIJ");
        EXPECT_EQ(fits.buffer[10], 0);
    }
}

TEST(QueryTable, IssuerAndSubjectItems) {
    Bytes cert = standardCert();
    EXPECT_EQ(ask(cert, ITEM_ISSUER_COUNTRY).text(), "DE");
    EXPECT_EQ(ask(cert, ITEM_ISSUER_COMMON_NAME).text(), "Issuer");
    Reply cn = ask(cert, ITEM_SUBJECT_COMMON_NAME);
    EXPECT_EQ(cn.code, 0);
    EXPECT_EQ(cn.text(), "Subject");
    EXPECT_EQ(cn.integer, 0);
    EXPECT_TRUE(allZero(cn.buffer, 7));
}

Bytes certWithCommonName(const Bytes& value) {
    // The value comes with its own tag, so a test can use any string type, and it is the only
    // attribute in the subject.
    return certWith([&](CertFields& s) { s.subject = name({rdn("2.5.4.3", value)}); });
}

TEST(QueryText, BmpStringAsAnsiAndAsUtf8) {
    Bytes cert = certWithCommonName(tlv(0x1E, hex("00 41 00 42")));
    Reply ansi = ask(cert, ITEM_SUBJECT_COMMON_NAME);
    ASSERT_EQ(ansi.code, 0);
    EXPECT_EQ(ansi.text(), "AB");
    EXPECT_EQ(ansi.buffer[2], 0);
    Reply utf8 = ask(cert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8);
    ASSERT_EQ(utf8.code, 0);
    EXPECT_EQ(utf8.text(), "AB");
}

TEST(QueryText, BmpStringAsAnsiNeverPassesTheCapacity) {
    // Eight value octets give four ANSI characters, whatever the value's own
    // length: three octets cannot hold them.
    Bytes cert = certWithCommonName(tlv(0x1E, hex("00 41 00 42 00 43 00 44")));
    // After the refusal the length is still the capacity and the buffer is zero, so no part of the
    // converted text is left behind.
    Reply tooSmall = ask(cert, ITEM_SUBJECT_COMMON_NAME, 3);
    EXPECT_EQ(tooSmall.code, 2);
    EXPECT_EQ(tooSmall.length, 3);
    EXPECT_TRUE(allZero(tooSmall.buffer));
    Reply fits = ask(cert, ITEM_SUBJECT_COMMON_NAME, 5);
    EXPECT_EQ(fits.code, 0);
    EXPECT_EQ(fits.text(), "ABCD");
    EXPECT_EQ(fits.length, 4);
    EXPECT_EQ(fits.buffer[4], 0);
}

TEST(QueryText, BmpStringAsAnsiThatFillsTheBufferHasNoZeroAndLengthZero) {
    // The BMPString conversion has no capacity test of its own: four
    // characters in four octets are written without a zero octet, and the
    // final length rule reports 0 for a result that fills the buffer.
    struct Row {
        const char* name;
        Bytes value;
        int32_t capacity;
        const char* buffer;
    };
    const Row rows[] = {
        {"four characters in four octets", hex("00 41 00 42 00 43 00 44"), 4, "ABCD"},
        {"one character in one octet", hex("00 5A"), 1, "Z"},
        {"an odd last octet is ignored", hex("00 41 00 42 00"), 2, "AB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The length is 0 for each row, so the text can be checked only by comparing the whole
        // buffer. Code that treats such a buffer as a zero-terminated string would read past it.
        Reply r = ask(certWithCommonName(tlv(0x1E, row.value)), ITEM_SUBJECT_COMMON_NAME, row.capacity);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.length, 0);
        EXPECT_EQ(r.integer, 0);
        EXPECT_EQ(std::string(r.buffer.begin(), r.buffer.end()), row.buffer);
    }
}

TEST(QueryText, LongBmpStringAsAnsiFitsByItsConvertedLength) {
    // A value longer than the query's work area is converted in a block of
    // its own: 1200 octets give 600 characters, which fit 601 octets.
    std::u16string text(600, u'x');
    const Bytes cert = certWith([&](CertFields& s) {
        s.extensions = {extension("1.2.86.11.7.1", fixture::bmp(text))};
    });
    Reply fits = ask(cert, ITEM_EXT_86_11_7_1, 601);
    ASSERT_EQ(fits.code, 0);
    EXPECT_EQ(fits.text(), std::string(600, 'x'));
    // Exactly 600 octets succeed without a closing zero, as for short values, so a block of its
    // own does not change the rule for a full buffer.
    Reply exact = ask(cert, ITEM_EXT_86_11_7_1, 600);
    EXPECT_EQ(exact.code, 0);
    EXPECT_EQ(exact.length, 0);
    EXPECT_EQ(std::string(exact.buffer.begin(), exact.buffer.end()), std::string(600, 'x'));
    EXPECT_EQ(ask(cert, ITEM_EXT_86_11_7_1, 599).code, 2);
}

TEST(QueryText, ConversionsThatDoNotFitReportTheirStage) {
    Bytes utf8Cert = certWithCommonName(fixture::utf8("ABC"));
    // Three characters and their zero need four octets. The failure happens inside the conversion
    // and carries its stage, while the same value with the UTF-8 switch needs no conversion and
    // fails with the plain code 2.
    EXPECT_EQ(ask(utf8Cert, ITEM_SUBJECT_COMMON_NAME, 3).code,
              codeInStage(CERTPICK_STAGE_UTF8_TO_ANSI, CERTPICK_ERR_BUFFER_TOO_SMALL));
    EXPECT_EQ(ask(utf8Cert, ITEM_SUBJECT_COMMON_NAME, 4).text(), "ABC");
    EXPECT_EQ(ask(utf8Cert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8, 3).code, 2);

    // U+00E9 takes two octets in UTF-8, so the capacity must be three with the zero. Unlike the
    // conversion to ANSI, this one does not accept a buffer the text fills exactly.
    Bytes bmpCert = certWithCommonName(tlv(0x1E, hex("00 E9")));
    Reply tight = ask(bmpCert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8, 2);
    EXPECT_EQ(tight.code, codeInStage(CERTPICK_STAGE_BMP_TO_UTF8, CERTPICK_ERR_BUFFER_TOO_SMALL));
    EXPECT_EQ(tight.integer, 0);
    EXPECT_EQ(tight.length, 2);
    Reply fits = ask(bmpCert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8, 3);
    EXPECT_EQ(fits.code, 0);
    EXPECT_EQ(fixture::toHex(fits.octets()), "c3a9");
}

TEST(QueryText, Utf8StringWithTheUtf8SwitchIsReturnedAsStored) {
    Bytes stored = hex("C3 A9 74 C3 A9 E4 B8 AD");
    Bytes cert = certWithCommonName(tlv(0x0C, stored));
    Reply r = ask(cert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.octets(), stored);
    // T61String and IA5String likewise.
    EXPECT_EQ(ask(certWithCommonName(tlv(0x14, stored)), ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8).octets(), stored);
    EXPECT_EQ(ask(certWithCommonName(tlv(0x16, stored)), ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8).octets(), stored);
}

TEST(QueryText, AsciiTextIsTheSameInEveryCharacterSet) {
    for (Bytes value : {fixture::utf8("plain"), tlv(0x14, text("plain")), printable("plain"), fixture::ia5("plain")}) {
        // The first octet is the tag, which names the string type in a failure message.
        SCOPED_TRACE(value[0]);
        Bytes cert = certWithCommonName(value);
        EXPECT_EQ(ask(cert, ITEM_SUBJECT_COMMON_NAME).text(), "plain");
        EXPECT_EQ(ask(cert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8).text(), "plain");
    }
}

// The common name U+4E2D U+6587 as UTF8String and as BMPString, read in the
// ANSI code page: GBK octets under code page 936, replacement characters
// under 1252. Natively the narrow character set follows the C library's
// locale.
class ChineseCommonName : public ::testing::Test {
protected:
    const Bytes utf8Cert = certWithCommonName(tlv(0x0C, hex("E4 B8 AD E6 96 87")));
    const Bytes bmpCert = certWithCommonName(tlv(0x1E, hex("4E 2D 65 87")));

    // The ASSERT leaves only this function, so after a failure the calling test still goes on with
    // its next check.
    void expectAnsi(const Bytes& cert, const Bytes& expected) {
        Reply r = ask(cert, ITEM_SUBJECT_COMMON_NAME);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(fixture::toHex(r.octets()), fixture::toHex(expected));
        EXPECT_EQ(r.buffer[static_cast<size_t>(r.length)], 0);
    }
    // Both encodings hold the same two characters, so the same ANSI octets are expected from
    // either.
    void expectAnsi(const Bytes& expected) {
        expectAnsi(utf8Cert, expected);
        expectAnsi(bmpCert, expected);
    }
};

TEST_F(ChineseCommonName, InTheAnsiCodePage) {
#ifdef _WIN32
    const UINT page = GetACP();
    if (page == 936) {
        expectAnsi(hex("D6 D0 CE C4"));
    } else if (page == 1252) {
        // Code page 1252 has neither character, and each is replaced by one question mark.
        expectAnsi(text("??"));
    } else {
        GTEST_SKIP() << "ANSI code page " << page << " is neither 936 nor 1252";
    }
#else
    // The narrow code set of the environment's locale stands in for the
    // ANSI code page, whatever the program sets with setlocale.
    const std::string codeSet = fixture::expectedNarrowCodeSet();
    if (codeSet.empty()) GTEST_SKIP() << "CERTPICK_EXPECT_CODESET is not set";
    // The answer has to be the same under both locales, because the expected character set comes
    // from the environment and not from the program's current setting.
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
        if (codeSet == "UTF-8") {
            // The UTF8String comes back as it is. (A BMPString's conversion
            // has room for only as many octets as the value has, too few
            // for three-octet UTF-8 characters.)
            expectAnsi(utf8Cert, hex("E4 B8 AD E6 96 87"));
        } else {
            expectAnsi(text("??"));
        }
    }
    // The locale belongs to the whole process, so it is set back for the tests that run later.
    std::setlocale(LC_CTYPE, "C");
#endif
}

TEST(QueryText, ChineseWithTheUtf8SwitchIsUtf8Everywhere) {
    Bytes bmpCert = certWithCommonName(tlv(0x1E, hex("4E 2D 65 87")));
    EXPECT_EQ(fixture::toHex(ask(bmpCert, ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8).octets()), "e4b8ade69687");
}

// ---- Arguments and buffer rules ---------------------------------------------

TEST(QueryArguments, CapacityBelowOneTouchesNothing) {
    Bytes cert = standardCert();
    // Without a positive capacity there is no known extent to clear, so the refusal comes before
    // any write: buffer, length and integer all keep their values.
    for (int32_t capacity : {0, -1, INT32_MIN}) {
        Bytes buffer(8, FILL);
        int32_t integer = UNTOUCHED_INTEGER;
        int32_t length = capacity;
        EXPECT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_SUBJECT_COMMON_NAME,
                              &integer, &length, buffer.data()),
                  5);
        EXPECT_EQ(length, capacity);
        EXPECT_EQ(integer, UNTOUCHED_INTEGER);
        EXPECT_EQ(buffer, Bytes(8, FILL));
    }
}

// The order matters to callers: the capacity is accepted and the buffer cleared before the
// certificate length is tested, so this refusal costs them the old content.
TEST(QueryArguments, CertificateLengthBelowOneAfterZeroing) {
    Bytes cert = standardCert();
    for (int32_t certLength : {0, -5}) {
        Bytes buffer(8, FILL);
        int32_t integer = UNTOUCHED_INTEGER;
        int32_t length = 8;
        EXPECT_EQ(GetCertInfo(certLength, cert.data(), ITEM_VERSION, &integer, &length, buffer.data()), 5);
        EXPECT_EQ(buffer, Bytes(8, 0));
        EXPECT_EQ(length, 8);
        EXPECT_EQ(integer, UNTOUCHED_INTEGER);
    }
}

TEST(QueryArguments, WithoutBufferIntegerItemsAnswerAndByteItemsAreRefused) {
    // One octet 86 with one unused bit, which the key usage item reports as 0x8600.
    Bytes cert = certWith([](CertFields& s) { s.extensions = {extension("2.5.29.15", bitString({0x86}, 1))}; });
    const int32_t certLength = static_cast<int32_t>(cert.size());
    struct Row {
        uint32_t item;
        int32_t code;
        int32_t integer;
    };
    const Row rows[] = {
        {ITEM_VERSION, 0, 3},           {ITEM_KEY_USAGE, 0, 0x8600},
        {ITEM_VENDOR_NUMBER, 0, -1},    {ITEM_BASIC_CONSTRAINTS_CA, 0, 0},
        {ITEM_NETSCAPE_CERT_TYPE, 0, 0}, {ITEM_SERIAL_NUMBER, 5, UNTOUCHED_INTEGER},
        {ITEM_SIGNATURE_ALGORITHM, 5, UNTOUCHED_INTEGER}, {ITEM_NOT_BEFORE, 5, UNTOUCHED_INTEGER},
        {ITEM_PUBLIC_KEY, 5, UNTOUCHED_INTEGER}, {ITEM_SUBJECT_KEY_ID, 5, UNTOUCHED_INTEGER},
        {ITEM_SUBJECT_COMMON_NAME, 5, 0},
        {ITEM_SUBJECT_COUNTRY, 0, 0},  // absent: the length stays as the caller set it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        int32_t integer = UNTOUCHED_INTEGER;
        // There is no buffer, so this is just a recognizable number. Integer items set it to 0,
        // while refused items and an absent table item leave it.
        int32_t length = 77;
        EXPECT_EQ(GetCertInfo(certLength, cert.data(), row.item, &integer, &length, nullptr), row.code);
        EXPECT_EQ(integer, row.integer);
        // The absent country succeeds without a buffer because there is nothing to copy, whereas
        // the common name, which exists, is refused with code 5 after its integer was set to 0.
        if (row.code == 0 && row.item == ITEM_SUBJECT_COUNTRY) EXPECT_EQ(length, 77);
        if (row.code == 0 && row.item != ITEM_SUBJECT_COUNTRY) EXPECT_EQ(length, 0);
        if (row.code != 0) EXPECT_EQ(length, 77);
    }
}

TEST(QueryArguments, MissingIntegerOrLengthIsRefused) {
    Bytes cert = standardCert();
    Bytes buffer(8, FILL);
    // Serves as the length in the first call and as the integer in the second, the other pointer
    // being null each time.
    int32_t value = 8;
    EXPECT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_VERSION, nullptr, &value,
                          buffer.data()),
              5);
    EXPECT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_VERSION, &value, nullptr,
                          buffer.data()),
              5);
    // The fill is still there after both calls, so the null pointers are refused before the buffer
    // is cleared.
    EXPECT_EQ(buffer, Bytes(8, FILL));
}

// ---- Certificates the walk refuses ---------------------------------------------

struct RefusedRow {
    const char* name;
    Bytes cert;
    int32_t code;
};

TEST(QueryRefused, WalkResultIsPassedOn) {
    Bytes good = standardCert();
    Bytes outerSet = good;
    outerSet[0] = 0x31;
    const RefusedRow rows[] = {
        {"outer tag is not a SEQUENCE", outerSet, codeInStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_ERR_MALFORMED)},
        {"issuer's first element is not a SET",
         certWith([](CertFields& s) { s.issuer = seq({tlv(0x04, text("x"))}); }),
         codeInStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED)},
        {"extension list holds something that is not an extension",
         certWith([](CertFields& s) { s.extensions = {tlv(0x04, Bytes{0x00})}; }),
         codeInStage(CERTPICK_STAGE_EXTENSIONS, CERTPICK_ERR_MALFORMED)},
        {"first body element is neither version nor serial",
         certWith([](CertFields& s) {
             s.version.clear();
             s.serial = tlv(0x04, Bytes{0x01});
         }),
         11},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.name);
        Reply r = ask(row.cert, ITEM_SUBJECT_COMMON_NAME, 16);
        EXPECT_EQ(r.code, row.code);
        // Length and integer stay as the caller set them, but the buffer is zero: a certificate
        // that is refused still costs the buffer's old content.
        EXPECT_EQ(r.length, 16);
        EXPECT_EQ(r.integer, UNTOUCHED_INTEGER);
        EXPECT_TRUE(allZero(r.buffer));
    }
    // [3] whose content is an OCTET STRING instead of the SEQUENCE.
    CertFields fields;
    Bytes tbs = fixture::tbsCertificate(fields);
    Bytes body = fixture::cat({Bytes(tbs.begin() + 2, tbs.end()), tlv(0xA3, {octetString({0x01})})});
    Bytes cert = seq({tlv(0x30, body), fields.outerAlgorithm, fields.signature});
    EXPECT_EQ(ask(cert, ITEM_VERSION).code, 11);
}

// ---- Clearing the buffer ---------------------------------------------------------

Bytes certWithTwoNames() {
    return certWith([](CertFields& s) {
        s.extensions = {extension("2.5.29.17", seq({tlv(0x82, text("a.example")), tlv(0x82, text("b.example"))}))};
    });
}
// Two names of nine characters and the semicolon make 19, so the answer with its zero needs 20
// octets.
const std::string TWO_NAMES = "a.example;b.example";

// Item 58 leaves every outcome as a buffer cleared before the certificate
// is read would hold it: the names and zeros, or zeros alone.
TEST(QueryBuffer, JoinedNamesLeaveZerosBeyondTheirAnswer) {
    // The outer SEQUENCE tag becomes a SET, which fails the envelope before any name is read.
    Bytes refused = certWithTwoNames();
    refused[0] = 0x31;
    const int32_t envelopeMalformed = codeInStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_ERR_MALFORMED);
    struct Row {
        const char* name;
        Bytes cert;
        int32_t capacity;
        int32_t code;
        int32_t length;
        std::string text;
    } rows[] = {
        {"names with room to spare", certWithTwoNames(), 300, 0, 19, TWO_NAMES},
        {"names and their zero fill the buffer", certWithTwoNames(), 20, 0, 19, TWO_NAMES},
        {"no room for the zero", certWithTwoNames(), 19, 2, 19, ""},
        {"no alternative names", standardCert(), 300, 0, 0, ""},
        {"a refused certificate", refused, 300, envelopeMalformed, 300, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reply r = ask(row.cert, ITEM_SAN_DNS_NAMES, row.capacity);
        EXPECT_EQ(r.code, row.code);
        // In the row without room for the zero, 19 is the untouched capacity and not the length of
        // the names, although the two numbers are equal.
        EXPECT_EQ(r.length, row.length);
        EXPECT_EQ(std::string(r.buffer.begin(), r.buffer.begin() + static_cast<long>(row.text.size())), row.text);
        EXPECT_TRUE(allZero(r.buffer, row.text.size()));
    }
}

// A buffer that lies over the certificate is cleared before the certificate
// is read, so the query reads the cleared octets: here the second name and
// all that follows it.
TEST(QueryBuffer, ABufferOverTheCertificateIsClearedBeforeItIsRead) {
    const Bytes cert = certWithTwoNames();
    const Bytes second = text("b.example");
    const size_t at = static_cast<size_t>(std::search(cert.begin(), cert.end(), second.begin(), second.end()) -
                                          cert.begin());
    ASSERT_LT(at, cert.size());
    // The buffer begins at the second name and runs 40 octets past the end of the certificate, so
    // it covers the rest of the input and some octets behind it.
    const int32_t capacity = static_cast<int32_t>(cert.size() - at + 40);

    Bytes cleared = cert;
    std::fill(cleared.begin() + static_cast<long>(at), cleared.end(), 0);
    // The expected answer comes from a separate certificate whose tail is zeroed beforehand, asked
    // with a buffer that does not overlap it.
    const Reply expected = ask(cleared, ITEM_SAN_DNS_NAMES, capacity);

    Bytes block = cert;
    block.resize(cert.size() + 40, FILL);
    int32_t integer = UNTOUCHED_INTEGER;
    int32_t length = capacity;
    const int32_t code = GetCertInfo(static_cast<int32_t>(cert.size()), block.data(), ITEM_SAN_DNS_NAMES,
                                     &integer, &length, block.data() + at);
    EXPECT_NE(ask(cert, ITEM_SAN_DNS_NAMES, capacity).code, expected.code);  // the clearing matters here
    EXPECT_EQ(code, expected.code);
    EXPECT_EQ(length, expected.length);
    EXPECT_EQ(integer, expected.integer);
    EXPECT_EQ(Bytes(block.begin() + static_cast<long>(at), block.end()), expected.buffer);
    // The octets in front of the buffer belong to the certificate alone and must not change.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<long>(at)),
              Bytes(cert.begin(), cert.begin() + static_cast<long>(at)));
}

// A length or an integer that lies inside the buffer is cleared with it
// before the answer, which then writes it there: the length keeps the
// names' length, the integer the 0 of a table item.
TEST(QueryBuffer, ALengthOrIntegerInsideTheBufferKeepsWhatTheAnswerWrites) {
    const Bytes cert = certWithTwoNames();
    for (bool lengthInside : {true, false}) {
        SCOPED_TRACE(lengthInside ? "length" : "integer");
        // Words, not octets, because the length or the integer is placed among them and an int32_t
        // needs its alignment.
        std::vector<int32_t> words(16, static_cast<int32_t>(0xEEEEEEEE));  // 64 octets, aligned for both
        uint8_t* buffer = reinterpret_cast<uint8_t*>(words.data());
        int32_t outside = lengthInside ? UNTOUCHED_INTEGER : 64;
        int32_t* inside = &words[8];  // octets 32 to 35, after the answer and its zero
        *inside = lengthInside ? 64 : UNTOUCHED_INTEGER;
        int32_t* length = lengthInside ? inside : &outside;
        int32_t* integer = lengthInside ? &outside : inside;
        ASSERT_EQ(GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), ITEM_SAN_DNS_NAMES, integer, length,
                              buffer),
                  0);
        // The capacity 64 stood inside the buffer and was wiped with it. The call can succeed only
        // if it read the capacity before clearing and wrote the length afterwards.
        EXPECT_EQ(*length, 19);
        EXPECT_EQ(*integer, 0);
        EXPECT_EQ(std::string(buffer, buffer + 19), TWO_NAMES);
        for (int i = 19; i < 64; ++i)
            if (i < 32 || i >= 36) EXPECT_EQ(buffer[i], 0) << i;
    }
}

// ---- Bounded reads -------------------------------------------------------------

// Writable exact-size block for the output: the block's memory is the
// test's own, writable on both platforms.
uint8_t* writable(const fixture::ExactBlock& block) { return const_cast<uint8_t*>(block.data()); }

// Keep the version first: probe() returns the result of this entry, which needs no room in the
// buffer and therefore succeeds with a capacity of 1 for a certificate that can be read.
const uint32_t PROBED_SELECTORS[] = {
    ITEM_VERSION,
    serialForm(0),
    serialForm(SERIAL_FORM_RAW),
    ITEM_SIGNATURE_ALGORITHM,
    ITEM_NOT_AFTER,
    ITEM_PUBLIC_KEY,
    ITEM_SUBJECT_UNIQUE_ID,
    ITEM_SUBJECT_KEY_ID,
    ITEM_KEY_USAGE,
    ITEM_ISSUER_COMMON_NAME,
    ITEM_SUBJECT_COMMON_NAME,
    ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8,
    ITEM_SUBJECT_EMAIL,
    ITEM_SAN_DNS_NAMES,
    ITEM_OTHER_NAME_VALUE,
};

// Queries the input in an exact-size block with exact-size output blocks of
// a few capacities; returns the results of the first selector's calls.
int32_t probe(const Bytes& input) {
    fixture::ExactBlock cert(input);
    int32_t first = 0;
    for (uint32_t selector : PROBED_SELECTORS) {
        for (int32_t capacity : {1, 7, 20, 300}) {
            fixture::ExactBlock out(Bytes(static_cast<size_t>(capacity), FILL));
            int32_t integer = 0;
            int32_t length = capacity;
            int32_t r = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &integer, &length,
                                    writable(out));
            // Holds for failed calls too, since they leave the capacity in place. Most other
            // results are not checked, as the exact blocks are there to catch accesses out of
            // bounds.
            EXPECT_LE(length, capacity);
            if (selector == PROBED_SELECTORS[0] && capacity == 1) first = r;
        }
    }
    return first;
}

std::vector<Bytes> richFixtures() {
    return {
        standardCert(),
        certWith([](CertFields& s) {
            // A version 1 certificate with a BMPString name, an e-mail attribute and both unique
            // identifiers, so the walk takes the branches the default certificate does not.
            s.version.clear();
            s.subject = name({rdn("2.5.4.3", tlv(0x1E, hex("00 41 00 42"))),
                              rdn("1.2.840.113549.1.9.1", fixture::ia5("a@b.c"))});
            s.uniqueIds = hex("81 02 00 01 82 03 00 02 03");
        }),
        certWith([](CertFields& s) {
            s.extensions = {
                extension("2.5.29.14", octetString(keyId(1, 20))),
                extension("2.5.29.15", bitString({0x06}, 1), true),
                extension("2.5.29.17", seq({tlv(0x82, text("a.example")), tlv(0x81, text("m@a.example"))})),
                extension("2.5.29.35", seq({tlv(0x80, keyId(9, 20))})),
            };
        }),
    };
}

TEST(QueryBounds, EveryPrefixIsRefusedWithoutReadingPastIt) {
    for (const Bytes& full : richFixtures()) {
        // The complete certificate must be accepted first, or the refusals of its prefixes would
        // prove nothing.
        EXPECT_EQ(probe(full), 0);
        fixture::forEachPrefix(full, fixture::Prefixes::Proper, [](const fixture::ExactBlock& prefix) {
            // A certificate cut anywhere lacks part of its signature value at least.
            EXPECT_NE(probe(fixture::bytesOf(prefix)), 0);
        });
    }
}

TEST(QueryBounds, LengthOctetMutationsStayInBounds) {
    for (const Bytes& full : richFixtures()) {
        for (size_t i = 0; i < full.size(); ++i) {
            // Every position gets these values, not just the length octets. In DER, 80 opens the
            // indefinite form, and 81, 82 and 84 announce one, two and four length octets. Each
            // changed input is asked 60 times, with 15 selectors and 4 capacities.
            for (uint8_t octet : {0x00, 0x01, 0x7F, 0x80, 0x81, 0x82, 0x84, 0xFF}) {
                Bytes mutated = full;
                mutated[i] = octet;
                probe(mutated);
            }
        }
    }
}

// ---- The CA bundle through the shipped library ---------------------------------

TEST(QueryBundle, EveryCertificateAnswersEveryItem) {
    std::vector<Bytes> certs = fixture::caBundleCertificates();
    // A machine without a bundle skips the test, so a run that passes does not by itself show that
    // real certificates were read.
    if (certs.empty()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    RecordProperty("certificates", static_cast<int>(certs.size()));
    for (size_t k = 0; k < certs.size(); ++k) {
        SCOPED_TRACE(k);
        const Bytes& cert = certs[k];
        for (uint32_t item = 0; item < 300; ++item) {
            Reply r = ask(cert, item, 2100);
            // An item the certificate lacks also answers 0, so any other code means that the
            // certificate was refused or that 2100 octets were too few.
            ASSERT_EQ(r.code, 0) << "item " << item;
            ASSERT_LE(r.length, 2100);
        }
        Reply version = ask(cert, ITEM_VERSION);
        EXPECT_TRUE(version.integer == 3 || version.integer == 1);
        Reply raw = ask(cert, serialForm(SERIAL_FORM_RAW), 100);
        Reply hexText = ask(cert, serialForm(SERIAL_FORM_HEX_UPPER), 100);
        EXPECT_GT(hexText.length, 0);
        // The form changes only the octets. The integer is taken from the same serial number and
        // must be equal in both.
        EXPECT_EQ(raw.integer, hexText.integer);
        EXPECT_EQ(ask(cert, ITEM_NOT_BEFORE).length, 14);
        EXPECT_EQ(ask(cert, ITEM_NOT_AFTER).length, 14);
        // The integer is checked rather than the length, because the length would be 0 for a key
        // that fills the buffer exactly.
        EXPECT_GT(ask(cert, ITEM_PUBLIC_KEY, 1100).integer, 0);
        Reply subjectName = ask(cert, ITEM_SUBJECT_COMMON_NAME);
        Reply subjectOrg = ask(cert, ITEM_SUBJECT_ORGANIZATION);
        Reply subjectUnit = ask(cert, ITEM_SUBJECT_ORG_UNIT);
        // Real CA certificates do not always have a common name, so one of the three attributes is
        // enough.
        EXPECT_TRUE(subjectName.length > 0 || subjectOrg.length > 0 || subjectUnit.length > 0);
    }
}

}  // namespace

// The audit on built fixtures: one row per kind, each a small certificate
// (or request) that shows it, the items the finding must name, and a check
// through the exports that the library's answer is indeed what the finding
// says.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "audit.h"
#include "der_builder.h"
#include "exact_block.h"
#include "input.h"
#include "request_fixtures.h"

namespace {

using fixture::Bytes;
using fixture::CertFields;
using fixture::extension;
using fixture::ia5;
using fixture::name;
using fixture::oid;
using fixture::printable;
using fixture::rdn;
using fixture::seq;
using fixture::set;
using fixture::text;
using fixture::tlv;
using inspect::Finding;
using inspect::LibraryCertificate;

// The access methods of an authorityInfoAccess entry. Their order matters to the rows below: an
// OCSP location is read when it comes first and passed over when a caIssuers entry precedes it.
const char* const OCSP = "1.3.6.1.5.5.7.48.1";
const char* const CA_ISSUERS = "1.3.6.1.5.5.7.48.2";

// The flag true asks for the value without the ANSI code page step, so the T61String row gets its
// octet E9 back unchanged; the flag false would convert. The result code is dropped, so a proof
// that cares about it calls item() itself.
std::string textOf(const LibraryCertificate& c, int32_t item) {
    const inspect::ItemValue v = c.item(item, true);
    return std::string(v.octets.begin(), v.octets.end());
}

// Tag 0x86 is the implicit [6] of a GeneralName, so the text follows directly with no string tag
// of its own.
Bytes uri(const std::string& s) { return tlv(0x86, text(s)); }
// Each name must arrive already tagged as a GeneralName; only the enclosing SEQUENCE and the
// extension are added here.
Bytes altNames(std::initializer_list<Bytes> names) { return extension("2.5.29.17", seq(names)); }
// A subjectKeyIdentifier of 20 octets, the greatest length these tests show being read: the test
// with 21 octets below gets an unread-form finding.
Bytes keyIds() {
    return extension("2.5.29.14", tlv(0x04, Bytes(20, 0x11)));
}
// The keyIdentifier is the implicit [0] of the authorityKeyIdentifier SEQUENCE. Its filler differs
// from the one in keyIds, so the two identifiers cannot be taken for each other.
Bytes authorityKeyId() { return extension("2.5.29.35", seq({tlv(0x80, Bytes(20, 0x22))})); }

// One case of the table: make changes a default certificate, the audit must then report a finding
// of this kind with exactly these items in this order, and proof, which may be null, asks the
// library for the values the finding talks about.
struct Row {
    const char* name;
    // Runs before the key identifiers are appended, so a row may assign the whole extension list
    // without losing them.
    std::function<void(CertFields&)> make;
    const char* kind;
    std::vector<int32_t> items;
    const char* detail;  // a part of the finding's text
    std::function<void(const LibraryCertificate&)> proof;
};

// Key identifiers are given to every fixture but the one about them, so
// that each shows its own kind.
std::vector<Finding> auditOf(CertFields fields, bool withKeyIds = true) {
    // fields is this function's own copy, so the caller's fields stay without the key identifiers.
    // A caller that needs the same certificate again has to append them itself, in this order.
    if (withKeyIds) {
        fields.extensions.push_back(keyIds());
        fields.extensions.push_back(authorityKeyId());
    }
    const Bytes der = fixture::certificate(fields);
    inspect::Certificate full;
    std::string error;
    // ASSERT macros return without a value and so do not compile in a function that returns one.
    // After a failed EXPECT the audit still runs, on whatever was read.
    EXPECT_TRUE(inspect::readCertificate(inspect::viewOf(der), &full, &error)) << error;
    const LibraryCertificate library(der);
    // The version serves as a probe that the library takes the certificate at all; without it a
    // finding could rest on a rejected input.
    EXPECT_EQ(library.item(ITEM_VERSION, false).result, 0);
    return inspect::auditCertificate(full, library);
}

// Gives the first finding of the kind, or nullptr. The pointer leads into the caller's vector, so
// that vector must be a named object that outlives the use of the result.
const Finding* findKind(const std::vector<Finding>& findings, const std::string& kind) {
    for (const Finding& f : findings)
        if (f.kind == kind) return &f;
    return nullptr;
}

class AuditKinds : public ::testing::Test {
protected:
    // The ANSI form of a value depends on the process-wide locale. Under "C" the Omega of the
    // ansi-loss row has no character to map to and turns into a question mark; another locale
    // could hold it.
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(AuditKinds, CleanCertificateHasNoFinding) {
    // The baseline for the table: the default fields with both key identifiers give nothing, so
    // what a row finds comes from the row's own change.
    EXPECT_TRUE(auditOf(CertFields()).empty());
}

TEST_F(AuditKinds, EveryKindOnItsFixture) {
    // The rows are independent, since each starts from fresh default fields. An empty items list
    // means that the finding names no item, and a null proof means that only the finding itself is
    // checked.
    const std::vector<Row> ROWS = {
        {"a second attribute in an RDN ends the name",
         [](CertFields& f) {
             // The first RDN is a SET of two attributes. The library takes the first, CN=A, and
             // the name walk stops there, so both the e-mail address beside it and the
             // organization in the next RDN are lost. The items follow that order: 33, then 24.
             f.subject = seq({set({seq({oid("2.5.4.3"), printable("A")}), seq({oid("1.2.840.113549.1.9.1"), ia5("a@x.example")})}),
                              rdn("2.5.4.10", printable("Org"))});
         },
         "multi-valued-rdn", {33, 24}, "not read: emailAddress=a@x.example, O=Org",
         [](const LibraryCertificate& c) {
             // What was read before the walk ended is kept; only the rest of the name is missing.
             EXPECT_EQ(textOf(c, ITEM_SUBJECT_COMMON_NAME), "A");
             EXPECT_EQ(textOf(c, ITEM_SUBJECT_ORGANIZATION), "");
         }},
        {"streetAddress has no item",
         [](CertFields& f) { f.subject = name({rdn("2.5.4.9", printable("Main St")), rdn("2.5.4.3", printable("S"))}); },
         "no-item", {}, "street=Main St", nullptr},
        {"issuer serialNumber is read without an item",
         [](CertFields& f) { f.issuer = name({rdn("2.5.4.5", printable("42")), rdn("2.5.4.3", printable("I"))}); },
         "no-item", {}, "the issuer has no item", nullptr},
        {"a second commonName replaces the first",
         [](CertFields& f) { f.subject = name({rdn("2.5.4.3", printable("First")), rdn("2.5.4.3", printable("Second"))}); },
         "replaced", {27}, "CN=First is replaced by the later CN=Second",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_COMMON_NAME), "Second"); }},
        {"a second iPAddress replaces the first",
         [](CertFields& f) { f.extensions = {altNames({tlv(0x87, {Bytes{10, 0, 0, 1}}), tlv(0x87, {Bytes{10, 0, 0, 2}})})}; },
         "replaced", {59}, "iPAddress 10.0.0.1 is replaced by the later iPAddress 10.0.0.2",
         [](const LibraryCertificate& c) {
             // From an iPAddress name the item holds the four raw octets. The row for extension
             // 1.3.6.1.4.1.5315.100.5.5 shows the same item 59 holding text instead.
             EXPECT_EQ(c.item(ITEM_SAN_IP_ADDRESS, true).octets, (inspect::Octets{10, 0, 0, 2}));
         }},
        {"a third OCSP location replaces the second",
         [](CertFields& f) {
             // The first OCSP location has an item of its own, and later ones share a second item
             // in which the newest wins. So of o1, o2 and o3 it is the middle one that disappears.
             f.extensions = {extension("1.3.6.1.5.5.7.1.1",
                                       seq({seq({oid(OCSP), uri("http://o1")}), seq({oid(OCSP), uri("http://o2")}),
                                            seq({oid(OCSP), uri("http://o3")})}))};
         },
         "replaced", {78}, "http://o2 is replaced by the later uniformResourceIdentifier http://o3",
         [](const LibraryCertificate& c) {
             EXPECT_EQ(textOf(c, ITEM_OCSP_URL), "http://o1");
             EXPECT_EQ(textOf(c, ITEM_OCSP_URL_LAST), "http://o3");
         }},
        {"names after a directoryName are not read",
         [](CertFields& f) {
             // The directoryName stands first, so the walk ends at entry 1 and the dNSName behind
             // it is not reached. Swapping the two would let a.example be read and the row would
             // fail.
             f.extensions = {altNames({tlv(0xA4, {name({rdn("2.5.4.3", printable("D"))})}), tlv(0x82, text("a.example"))})};
         },
         "after-walk-end", {58}, "the walk ends at entry 1, directoryName CN=D; not read: it and dNSName a.example",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SAN_DNS_NAMES), ""); }},
        {"names after a registeredID are not read",
         [](CertFields& f) {
             // A registeredID is the implicit [8] over an OBJECT IDENTIFIER, so it carries the
             // bare content octets from oidContent and not a complete element from oid.
             f.extensions = {altNames({tlv(0x82, text("a.example")), tlv(0x88, fixture::oidContent("1.2.3.4")),
                                       tlv(0x81, text("m@x.example"))})};
         },
         "after-walk-end", {43}, "registeredID 1.2.3.4; not read: it and rfc822Name m@x.example",
         [](const LibraryCertificate& c) {
             // The dNSName precedes the registeredID and is still delivered, which is why the
             // finding lists item 43 and leaves 58 out.
             EXPECT_EQ(textOf(c, ITEM_SAN_DNS_NAMES), "a.example");
             EXPECT_EQ(textOf(c, ITEM_SAN_EMAIL), "");
         }},
        {"an OCSP location after caIssuers is not read",
         [](CertFields& f) {
             // The caIssuers entry has to come first here. It ends the library's search for OCSP
             // locations, so the well-formed OCSP entry behind it yields no value.
             f.extensions = {extension("1.3.6.1.5.5.7.1.1", seq({seq({oid(CA_ISSUERS), uri("http://ca.example/ca.crt")}),
                                                                 seq({oid(OCSP), uri("http://ocsp.example")})}))};
         },
         "ocsp-after-other-access", {77}, "OCSP uniformResourceIdentifier http://ocsp.example comes after the caIssuers",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_OCSP_URL), ""); }},
        {"a distribution point with two names",
         [](CertFields& f) {
             // The outer [0] is the distributionPoint field and the inner [0] its fullName choice,
             // hence the doubled 0xA0. The second name in the first point costs both itself and
             // the whole second point, so c2 and c3 are lost.
             f.extensions = {extension("2.5.29.31", seq({seq({tlv(0xA0, {tlv(0xA0, {uri("http://c1"), uri("ldap://c2")})})}),
                                                         seq({tlv(0xA0, {tlv(0xA0, {uri("http://c3")})})})}))};
         },
         "crl-point-several-names", {45, 79}, "not read: uniformResourceIdentifier ldap://c2, and the later points uniformResourceIdentifier http://c3",
         [](const LibraryCertificate& c) {
             // Only the first name of the first point arrives. The item for the last location
             // stays empty although a later point exists.
             EXPECT_EQ(textOf(c, ITEM_CRL_DISTRIBUTION_POINT), "http://c1");
             EXPECT_EQ(textOf(c, ITEM_CRL_DISTRIBUTION_POINT_LAST), "");
         }},
        {"an otherName of a 10-octet identifier lands in the URI item",
         [](CertFields& f) {
             // The identifier encodes to 10 octets: one for 1.3, one each for 6, 1, 4 and 1, two
             // for 311, and one each for 20, 2 and 3. The 9-octet identifier further down lands in
             // item 116 instead.
             f.extensions = {altNames({tlv(0xA0, {oid("1.3.6.1.4.1.311.20.2.3"), tlv(0xA0, {fixture::utf8("user@x.example")})})})};
         },
         "othername-as-uri", {112}, "otherName 1.3.6.1.4.1.311.20.2.3",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SAN_URI), "user@x.example"); }},
        {"a 400-octet CRL location is cut to 349",
         [](CertFields& f) {
             f.extensions = {extension("2.5.29.31", seq({seq({tlv(0xA0, {tlv(0xA0, {uri("http://" + std::string(393, 'c'))})})})}))};
         },
         "cut", {45}, "name of 400 octets is cut to 349",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_CRL_DISTRIBUTION_POINT).size(), 349u); }},
        {"a T61String with a high octet",
         [](CertFields& f) { f.subject = name({rdn("2.5.4.3", tlv(0x14, Bytes{0xE9, 't', 'e'}))}); },
         "t61-as-utf8", {27}, "as Latin-1 it reads \"\xC3\xA9te\"",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_COMMON_NAME), "\xE9te"); }},
        {"a character the C locale's code set cannot hold",
         [](CertFields& f) { f.subject = name({rdn("2.5.4.3", fixture::utf8("\xCE\xA9mega"))}); },
         "ansi-loss", {27}, "reads \"?mega\" in the ANSI code page",
         [](const LibraryCertificate& c) {
             // The two octets CE A9 are one character, so the loss shows as a single question mark
             // and not as two.
             const inspect::ItemValue ansi = c.item(ITEM_SUBJECT_COMMON_NAME, false);
             EXPECT_EQ(std::string(ansi.octets.begin(), ansi.octets.end()), "?mega");
         }},
        {"the subject e-mail comes from the subjectAltName",
         [](CertFields& f) { f.extensions = {altNames({tlv(0x81, text("m@x.example"))})}; },
         "other-source", {33}, "item 33 (subject emailAddress) gives the subjectAltName rfc822Name \"m@x.example\"",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_EMAIL), "m@x.example"); }},
        {"an empty subject e-mail gives way to the subjectAltName's",
         [](CertFields& f) {
             f.subject = name({rdn("2.5.4.3", printable("S")), rdn("1.2.840.113549.1.9.1", ia5(""))});
             f.extensions = {altNames({tlv(0x81, text("m@x.example"))})};
         },
         "other-source", {33}, "the subject's emailAddress is empty: item 33",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_EMAIL), "m@x.example"); }},
        {"a subject e-mail after the end of the name walk gives way to the subjectAltName's",
         [](CertFields& f) {
             // Two attributes in the first RDN end the name walk, so the e-mail address in the
             // second RDN is present in the certificate but not read. That makes item 33 fall back
             // to the alternative name.
             f.subject = seq({set({seq({oid("2.5.4.3"), printable("A")}), seq({oid("2.5.4.10"), printable("O")})}),
                              rdn("1.2.840.113549.1.9.1", ia5("s@x.example"))});
             // The address differs from the one in the subject, so the proof can tell which of the
             // two sources filled the item.
             f.extensions = {altNames({tlv(0x81, text("m@x.example"))})};
         },
         "other-source", {33}, "no emailAddress the library reads: item 33 (subject emailAddress) gives the subjectAltName",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_EMAIL), "m@x.example"); }},
        {"the subjectAltName e-mail comes from the subject",
         [](CertFields& f) {
             // The mirror of the rows above: with no rfc822Name to read, item 43 takes its value
             // from the subject.
             f.subject = name({rdn("2.5.4.3", printable("S")), rdn("1.2.840.113549.1.9.1", ia5("s@x.example"))});
         },
         "other-source", {43}, "item 43 (subjectAltName rfc822Name) gives the subject's emailAddress \"s@x.example\"",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SAN_EMAIL), "s@x.example"); }},
        {"an rfc822Name after the end of the alternative name walk gives way to the subject's",
         [](CertFields& f) {
             f.subject = name({rdn("2.5.4.3", printable("S")), rdn("1.2.840.113549.1.9.1", ia5("s@x.example"))});
             f.extensions = {altNames({tlv(0x88, fixture::oidContent("1.2.3.4")), tlv(0x81, text("m@x.example"))})};
         },
         "other-source", {43}, "no rfc822Name the library reads: item 43",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SAN_EMAIL), "s@x.example"); }},
        {"item 59 from extension 1.3.6.1.4.1.5315.100.5.5",
         [](CertFields& f) { f.extensions = {extension("1.3.6.1.4.1.5315.100.5.5", printable("10.1.2.3"))}; },
         "other-source", {59}, "item 59 (subjectAltName iPAddress) gives the value of extension 1.3.6.1.4.1.5315.100.5.5",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SAN_IP_ADDRESS), "10.1.2.3"); }},
        {"the eleventh subject unit in the item of extension 1.2.156.10260.4.1.1",
         [](CertFields& f) {
             Bytes units;
             // From a to k there are eleven letters, which give the units ua to uk. The first unit
             // is listed at item 220, as a later row shows, so the eleventh falls on 220 + 10 =
             // 230, an item that also belongs to an extension.
             for (char k = 'a'; k <= 'k'; ++k) {
                 const Bytes unit = rdn("2.5.4.11", printable(std::string("u") + k));
                 units.insert(units.end(), unit.begin(), unit.end());
             }
             // The RDNs were joined in a loop, so the SEQUENCE is put around the finished octets;
             // the seq and name helpers are used here with lists spelled out in the source.
             f.subject = tlv(0x30, units);
         },
         "other-source", {230}, "item 230 (extension 1.2.156.10260.4.1.1 digit) gives the subject's organizationalUnitName 11 \"uk\"",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_EXT_10260_1_DIGIT), "uk"); }},
        {"an attribute of another three-octet identifier taken by its last octet",
         [](CertFields& f) { f.subject = name({rdn("2.5.6.3", printable("Not a name"))}); },
         "other-source", {27}, "subject attribute 2.5.6.3 = \"Not a name\" is read as 2.5.4.3 by its last octet",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_COMMON_NAME), "Not a name"); }},
        {"a signature algorithm outside the library's table of names",
         [](CertFields& f) { f.signatureAlgorithm = seq({oid("1.2.840.10045.4.3.2")}); },
         "unnamed-algorithm", {2, 3}, "ecdsaWithSHA256 (1.2.840.10045.4.3.2) is not in the library's table",
         [](const LibraryCertificate& c) {
             // Both the identifier item and the name item are affected.
             for (int32_t item : {ITEM_SIGNATURE_ALGORITHM, ITEM_SIGNATURE_ALGORITHM_NAME}) {
                 const inspect::ItemValue v = c.item(item, true);
                 // The call succeeds and simply brings no octets, so a caller who looks at the
                 // result code alone does not notice the missing algorithm.
                 EXPECT_EQ(v.result, 0);
                 EXPECT_TRUE(v.octets.empty()) << item;
             }
         }},
        {"a UniversalString passed on as its four-octet characters",
         [](CertFields& f) { f.subject = name({rdn("2.5.4.3", tlv(0x1C, Bytes{0, 0, 0, 'U'}))}); },
         "raw-string", {27}, "subject CN is a UniversalString, passed on as its four-octet characters",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_SUBJECT_COMMON_NAME), std::string("\0\0\0U", 4)); }},
        {"a PrintableString with an octet above 0x7F, as the first subject unit",
         [](CertFields& f) { f.subject = name({rdn("2.5.4.11", tlv(0x13, Bytes{'U', 0xE9}))}); },
         "raw-string", {25, 220}, "subject OU is a PrintableString with octets above 0x7F",
         [](const LibraryCertificate& c) {
             // The first organizational unit is stored under two items, 25 and 220, and the octet
             // E9 passes through both without conversion.
             EXPECT_EQ(textOf(c, ITEM_SUBJECT_ORG_UNIT), "U\xE9");
             EXPECT_EQ(textOf(c, ITEM_SUBJECT_ORG_UNIT_LIST), "U\xE9");
         }},
        {"a keyUsage of seven octets",
         [](CertFields& f) { f.extensions = {extension("2.5.29.15", fixture::bitString({0xB0, 0, 0, 0}, 0), true)}; },
         "unread-form", {44}, "keyUsage of 7 octets: the library reads a value of 4 or 5 octets only",
         [](const LibraryCertificate& c) { EXPECT_EQ(c.item(ITEM_KEY_USAGE, true).integer, -1); }},
        {"a second otherName of a 9-octet identifier replaces the first",
         [](CertFields& f) {
             // Both names carry the same identifier, 9 octets long: one for 1.2, two for 840,
             // three for 113549, and one each for 1, 9 and 1. They compete for the same item, and
             // the later value stays.
             f.extensions = {altNames({tlv(0xA0, {oid("1.2.840.113549.1.9.1"), tlv(0xA0, {fixture::utf8("one")})}),
                                       tlv(0xA0, {oid("1.2.840.113549.1.9.1"), tlv(0xA0, {fixture::utf8("two")})})})};
         },
         "replaced", {116}, "is replaced by the later otherName",
         [](const LibraryCertificate& c) { EXPECT_EQ(textOf(c, ITEM_OTHER_NAME_VALUE), "two"); }},
        {"a vendor number of three octets",
         [](CertFields& f) { f.extensions = {extension("1.3.6.1.4.1.5315.100.2.2", fixture::integer({0x01, 0x00, 0x00}))}; },
         "unread-form", {73}, "holds an INTEGER of 3 content octets: item 73 is a number only for one or two octets",
         [](const LibraryCertificate& c) { EXPECT_EQ(c.item(ITEM_VENDOR_NUMBER, true).integer, 1); }},
        {"a path length the library does not read",
         [](CertFields& f) {
             // The library reports the cA flag as the integer 1 but has no item for the path
             // length 3, so the finding has no item to name.
             f.extensions = {extension("2.5.29.19", seq({tlv(0x01, Bytes{0xFF}), fixture::integer({0x03})}), true)};
         },
         "no-item", {}, "basicConstraints pathLenConstraint 03",
         [](const LibraryCertificate& c) { EXPECT_EQ(c.item(ITEM_BASIC_CONSTRAINTS_CA, true).integer, 1); }},
        {"a negative serial number",
         [](CertFields& f) { f.serial = fixture::integer({0x80, 0x01}); },
         "negative-serial", {1}, "the serial number 8001 is a negative INTEGER; the library gives 8001 and the integer 32769",
         [](const LibraryCertificate& c) { EXPECT_EQ(c.item(ITEM_SERIAL_NUMBER, false).integer, 0x8001); }},
        {"a critical extension the library does not read",
         [](CertFields& f) { f.extensions = {extension("2.5.29.32", seq({seq({oid("2.5.29.32.0")})}), true)}; },
         "unknown-extension", {}, "certificatePolicies (2.5.29.32), critical", nullptr},
        {"a time without its seconds",
         [](CertFields& f) { f.validity = seq({fixture::utcTime("9912312359Z"), fixture::utcTime("300101000000Z")}); },
         "validity-unjudged", {21, 22}, "every moment gives 13", nullptr},
        {"a period ending beyond 2049",
         [](CertFields& f) { f.validity = seq({fixture::generalizedTime("20200101000000Z"), fixture::generalizedTime("20600101000000Z")}); },
         "validity-unjudged", {21, 22}, "reaches beyond 1950-2049", nullptr},
    };
    for (const Row& row : ROWS) {
        // The checks below are shared by the whole table, so a failure message needs the row's
        // name to say which fixture broke.
        SCOPED_TRACE(row.name);
        CertFields fields;
        row.make(fields);
        const std::vector<Finding> findings = auditOf(fields);
        // Only the first finding of the expected kind is looked at. A fixture may cause findings
        // of other kinds as well, and those are not checked.
        const Finding* f = findKind(findings, row.kind);
        // The pointer is used below, so a missing finding has to stop here. ASSERT leaves the
        // whole test, which means that the rows after this one do not run.
        ASSERT_NE(f, nullptr) << "no " << row.kind << " finding";
        // This compares the order as well as the contents, so {33, 24} and {24, 33} are different
        // answers.
        EXPECT_EQ(f->items, row.items);
        EXPECT_NE(f->detail.find(row.detail), std::string::npos) << f->detail;
        // auditOf appended the key identifiers to its own copy, so the certificate is built a
        // second time with the same additions. The temporary LibraryCertificate lives until the
        // end of this statement, which covers the call of proof.
        if (row.proof) row.proof(LibraryCertificate(fixture::certificate([&] {
            // The lambda captures fields by reference, so it appends to a copy and leaves the
            // row's fields as make left them.
            CertFields withIds = fields;
            withIds.extensions.push_back(keyIds());
            withIds.extensions.push_back(authorityKeyId());
            return withIds;
        }())));
    }
}

TEST_F(AuditKinds, AbsentKeyIdentifiersAreTwentyZeroOctets) {
    // With false no key identifiers are added, so the certificate is the baseline one less those
    // two extensions.
    const std::vector<Finding> findings = auditOf(CertFields(), false);
    // The count has to be exact before the elements are indexed. It also shows that the missing
    // extensions cause no other finding.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].kind, "absent-key-id");
    // The subject key identifier, item 76, is reported before the authority key identifier, item
    // 75.
    EXPECT_EQ(findings[0].items, std::vector<int32_t>{76});
    EXPECT_EQ(findings[1].items, std::vector<int32_t>{75});
    const LibraryCertificate library(fixture::certificate(CertFields()));
    // The parentheses matter: they make 20 octets of value 0, where braces would make a list of
    // the two octets 20 and 0. A caller sees an identifier of the usual length although the
    // extension is absent.
    EXPECT_EQ(library.item(ITEM_SUBJECT_KEY_ID, false).octets, inspect::Octets(20, 0));
}

TEST_F(AuditKinds, KeyIdentifiersOverTwentyOctetsAreNotRead) {
    CertFields fields;
    // One octet more than keyIds and authorityKeyId use, which is enough to cross the limit.
    fields.extensions = {extension("2.5.29.14", tlv(0x04, Bytes(21, 0x11))),
                         extension("2.5.29.35", seq({tlv(0x80, Bytes(21, 0x22))}))};
    const std::vector<Finding> findings = auditOf(fields, false);
    std::vector<std::vector<int32_t>> items;
    for (const Finding& f : findings) {
        // The kind is checked on every finding while the items are collected, so any stray finding
        // fails here and again in the comparison below.
        EXPECT_EQ(f.kind, "unread-form") << f.detail;
        items.push_back(f.items);
    }
    // Comparing the whole list fixes the number of findings, their items and their order in one
    // step.
    EXPECT_EQ(items, (std::vector<std::vector<int32_t>>{{76}, {75}}));
    const LibraryCertificate library(fixture::certificate(fields));
    // An identifier that is present but too long gives no octets at all, unlike an absent one,
    // which gives twenty zero octets.
    EXPECT_TRUE(library.item(ITEM_SUBJECT_KEY_ID, false).octets.empty());
    EXPECT_TRUE(library.item(ITEM_AUTHORITY_KEY_ID, false).octets.empty());
}

// A request through its exports: the record's 256-octet fields, the ten
// organizational units and the values without a field.
TEST_F(AuditKinds, RequestRecordCapsAndValuesWithoutField) {
    std::vector<Bytes> rdns;
    // The 300-octet common name is 44 octets longer than its 256-octet field. The title is an
    // attribute for which the library has no item.
    const Bytes subject = seq({rdn("2.5.4.3", fixture::utf8(std::string(300, 'n'))), rdn("2.5.4.12", printable("Dr"))});
    // The request body in its fixed order: version, subject, key, then the [0] with the
    // attributes. The challengePassword and the title account for the two no-item findings, and
    // the extKeyUsage for the unknown extension.
    const Bytes info = seq({fixture::integer({0x00}), subject, CertFields().publicKeyInfo,
                            tlv(0xA0, {seq({oid("1.2.840.113549.1.9.7"), set({printable("secret")})}),
                                       seq({oid("1.2.840.113549.1.9.14"),
                                            set({seq({extension("2.5.29.17", seq({tlv(0x82, text("r.example"))})),
                                                      extension("2.5.29.37", seq({oid("1.3.6.1.5.5.7.3.2")}))})})})})});
    // The signature is three filler octets. Reading the request does not depend on its being
    // genuine, as the result 0 below shows.
    const Bytes der = seq({info, seq({oid("1.2.840.113549.1.1.11"), tlv(0x05, Bytes{})}), fixture::bitString({1, 2, 3})});
    // The octets go in as the contents of a file, so the detection has to recognise bare DER as
    // exactly one request before anything else is tested.
    const std::vector<inspect::Input> inputs = inspect::inputsOf("request.der", std::string(der.begin(), der.end()));
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_EQ(inputs[0].kind, inspect::InputKind::REQUEST);
    inspect::Request full;
    std::string error;
    ASSERT_TRUE(inspect::readRequest(inspect::viewOf(der), &full, &error)) << error;
    inspect::LibraryRequest library;
    // The library gets the text form that the detection prepared, while the full reading above
    // works on the DER itself. The audit then compares the two.
    inspect::readRequestWithLibrary(inputs[0].requestText, &library);
    ASSERT_EQ(library.recordResult, 0);
    const std::vector<Finding> findings = inspect::auditRequest(full, library);

    const Finding* cut = findKind(findings, "cut");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->items, std::vector<int32_t>{27});
    // The text has to give the original length, since the record holds only the shortened value
    // and no trace of the rest.
    EXPECT_NE(cut->detail.find("of the value's 300 octets"), std::string::npos) << cut->detail;
    size_t noItem = 0, unknown = 0;
    for (const Finding& f : findings) {
        // A comparison adds 1 or 0, so each sum counts the findings of its kind.
        noItem += f.kind == "no-item";
        unknown += f.kind == "unknown-extension";
    }
    EXPECT_EQ(noItem, 2u) << "the title and the challengePassword";
    EXPECT_EQ(unknown, 1u) << "extKeyUsage";
}

// What one request gives after both readings: the library's record, the audit's findings and the
// mark for each extension. It is returned by value and holds its own copies, so a proof can audit
// a second request and compare the two.
struct AuditedRequest {
    inspect::LibraryRequest library;
    std::vector<Finding> findings;
    std::vector<bool> readInPart;  // per extension, as --json marks them
};

// Builds a request whose only extension is a subjectAltName with the given names and runs it
// through both readings and the audit. The parameter hides the altNames function of this file.
AuditedRequest auditRequestOf(const std::vector<Bytes>& altNames) {
    // The names come as a vector of any length, so they are joined here and wrapped in one
    // SEQUENCE at the end.
    Bytes list;
    for (const Bytes& n : altNames) list.insert(list.end(), n.begin(), n.end());
    fixture::RequestFields fields;
    fields.attributes = fixture::extensionRequest({extension("2.5.29.17", tlv(0x30, list))});
    const Bytes der = fixture::request(fields);
    AuditedRequest out;
    inspect::Request full;
    std::string error;
    // A failure is recorded without leaving, because the function has a value to return.
    EXPECT_TRUE(inspect::readRequest(inspect::viewOf(der), &full, &error)) << error;
    inspect::readRequestWithLibrary(fixture::armour(der), &out.library);
    EXPECT_EQ(out.library.recordResult, 0);
    out.findings = inspect::auditRequest(full, out.library);
    // The flag is true for the extensions of a request; the certificate test below passes false.
    inspect::extensionsReadInPart(full.extensions, true, &out.readInPart);
    return out;
}

// Reads a fixed-size field as text up to its first zero octet. strnlen stops at the field's size,
// so a field filled to its last octet, with no zero in it, is not read past its end.
std::string recordText(const uint8_t* field, size_t size) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

// A request's alternative names of forms the record has no field for, and
// an iPAddress the record's field cannot give the length of.
TEST_F(AuditKinds, RequestAlternativeNamesTheRecordCannotCarry) {
    // The first four octets, 20 01 0D B8, are 32, 1, 13 and 184 in decimal, and the fifth is zero.
    // Read as text, this address therefore ends after what looks like an IPv4 address.
    const Bytes V6 = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Like Row, except that proof receives the fixed-size record, since the question here is what
    // its fields can express.
    struct RequestRow {
        const char* name;
        std::vector<Bytes> names;
        const char* kind;  // nullptr: neither kind of this test
        std::vector<int32_t> items;
        const char* detail;
        std::function<void(const RequestRecord&)> proof;
    };
    const std::vector<RequestRow> ROWS = {
        {"an e-mail address", {tlv(0x81, text("a@x.example")), fixture::dnsName("d.example")},
         "no-record-field", {}, "rfc822Name a@x.example: the request record and list have no field",
         [](const RequestRecord& r) {
             // The rfc822Name is skipped without ending the walk: its own field stays empty, but
             // the dNSName after it still arrives.
             EXPECT_EQ(recordText(r.emailAddress, sizeof r.emailAddress), "");
             EXPECT_EQ(recordText(r.dnsNames, sizeof r.dnsNames), "d.example");
         }},
        {"a directoryName", {tlv(0xA4, {name({rdn("2.5.4.3", printable("D"))})})},
         "no-record-field", {}, "directoryName CN=D", nullptr},
        {"a registeredID", {fixture::uriName("http://u"), tlv(0x88, fixture::oidContent("1.2.3.4"))},
         "no-record-field", {}, "registeredID 1.2.3.4",
         [](const RequestRecord& r) { EXPECT_EQ(recordText(r.uri, sizeof r.uri), "http://u"); }},
        {"2001:db8:: fills the field as 32.1.13.184 does", {fixture::ipName(V6)},
         "ip-length", {59}, "holds the 16 octets of iPAddress 2001:db8:: with no length: a reader that "
                            "stops at the first zero octet sees 4 octets, 32.1.13.184",
         [](const RequestRecord& r) {
             // A second request carries the IPv4 address of the same four octets. The whole field
             // is compared, so the twelve zero octets of the longer address are shown to look just
             // like the unused rest of the field.
             const AuditedRequest v4 = auditRequestOf({fixture::ipName({32, 1, 13, 184})});
             EXPECT_EQ(std::memcmp(r.ipAddress, v4.library.record.ipAddress, sizeof r.ipAddress), 0);
             // None of the octets 32, 1, 13 and 184 is zero, so this address reads back whole and
             // must not be reported.
             EXPECT_EQ(findKind(v4.findings, "ip-length"), nullptr);
         }},
        {"10.0.0.1 reads as one octet", {fixture::ipName({10, 0, 0, 1})},
         "ip-length", {59}, "sees 1 octet, 0A",
         [](const RequestRecord& r) { EXPECT_EQ(recordText(r.ipAddress, sizeof r.ipAddress), "\x0A"); }},
        {"names the record carries whole", {fixture::dnsName("d.example"), fixture::ipName({1, 2, 3, 4})},
         nullptr, {}, "", nullptr},
    };
    for (const RequestRow& row : ROWS) {
        SCOPED_TRACE(row.name);
        const AuditedRequest audited = auditRequestOf(row.names);
        // One extension went in, so one mark must come out; this also guards the index 0 used
        // below.
        ASSERT_EQ(audited.readInPart.size(), 1u);
        // This row must show neither kind and no partial reading. It has to leave the loop body
        // here, because findKind and the comparisons below would build a std::string from a null
        // pointer.
        if (!row.kind) {
            EXPECT_EQ(findKind(audited.findings, "no-record-field"), nullptr);
            EXPECT_EQ(findKind(audited.findings, "ip-length"), nullptr);
            EXPECT_FALSE(audited.readInPart[0]);
            continue;
        }
        const Finding* f = findKind(audited.findings, row.kind);
        ASSERT_NE(f, nullptr) << "no " << row.kind << " finding";
        EXPECT_EQ(f->items, row.items);
        EXPECT_NE(f->detail.find(row.detail), std::string::npos) << f->detail;
        // An ip-length finding concerns the record's field and names no extension, while
        // no-record-field names the subjectAltName. Wrapping one side in std::string compares the
        // characters and not the pointers.
        EXPECT_EQ(f->extension, row.kind == std::string("ip-length") ? "" : "2.5.29.17");
        // The mark is required only where a name was dropped; for ip-length rows it is left
        // unchecked.
        if (row.kind == std::string("no-record-field")) EXPECT_TRUE(audited.readInPart[0]);
        if (row.proof) row.proof(audited.library.record);
    }
}

}  // namespace

namespace {

// Every prefix of a certificate with every kind of extension, and every
// single-octet change of it, through the input detection, the full reading
// and (where both readings take it) the audit: a result, never a read
// outside the octets (the sanitizer build runs this too).
TEST(AuditRobustness, PrefixesAndChangedOctets) {
    // These tests do not use the AuditKinds fixture, so they set the locale themselves.
    std::setlocale(LC_ALL, "C");
    CertFields fields;
    // Two attributes in one RDN send the audit down its path for names cut short, in addition to
    // the extension paths below.
    fields.subject = seq({set({seq({oid("2.5.4.3"), printable("A")}), seq({oid("2.5.4.10"), printable("O")})})});
    fields.extensions = {
        altNames({tlv(0x81, text("m@x.example")), tlv(0xA0, {oid("1.3.6.1.4.1.311.20.2.3"), tlv(0xA0, {fixture::utf8("u")})}),
                  tlv(0xA4, {name({rdn("2.5.4.3", printable("D"))})})}),
        extension("2.5.29.31", seq({seq({tlv(0xA0, {tlv(0xA0, {uri("http://c1"), uri("http://c2")})})})})),
        extension("1.3.6.1.5.5.7.1.1", seq({seq({oid(CA_ISSUERS), uri("http://ca")}), seq({oid(OCSP), uri("http://o")})})),
        extension("2.5.29.32", seq({}), true), keyIds(), authorityKeyId(),
        extension("2.5.29.19", seq({tlv(0x01, Bytes{0xFF}), fixture::integer({0x01})})),
        extension("2.5.29.35", seq({tlv(0x80, Bytes(21, 0x22)), tlv(0x82, Bytes{0x05})})),
        extension("2.5.29.15", fixture::bitString({0x80, 0, 0})),
        extension("1.3.6.1.4.1.5315.100.5.5", printable("10.0.0.1")),
        extension("1.3.6.1.4.1.5315.100.2.2", fixture::integer({0x01, 0x02, 0x03}))};
    // An algorithm outside the library's table, so that the unnamed-algorithm path runs on the
    // changed octets too.
    fields.signatureAlgorithm = seq({oid("1.2.840.10045.4.3.2")});
    const Bytes der = fixture::certificate(fields);
    size_t audited = 0;
    // Takes one input as far as it will go: detection, full reading, library, audit. An input
    // refused on the way is an acceptable outcome and is not counted.
    auto exercise = [&audited](const Bytes& octets) {
        const std::string contents(octets.begin(), octets.end());
        for (const inspect::Input& in : inspect::inputsOf("x", contents)) {
            // A changed octet may make the input look like something other than a certificate;
            // such inputs end after the detection.
            if (in.kind != inspect::InputKind::CERTIFICATE) continue;
            inspect::Certificate full;
            std::string error;
            // Both readings and the audit use this one copy, which stays alive as long as full and
            // library do.
            const Bytes exact(in.der);
            if (!inspect::readCertificate(inspect::viewOf(exact), &full, &error)) continue;
            const LibraryCertificate library(exact);
            // The audit compares two readings, so it runs only when the library accepts the
            // certificate as well.
            if (library.item(ITEM_VERSION, false).result != 0) continue;
            // The findings are discarded. What counts is that the audit returns for any
            // certificate both readings accept, however odd its contents.
            inspect::auditCertificate(full, library);
            std::vector<bool> part;
            inspect::extensionsReadInPart(full.extensions, false, &part);
            ++audited;
        }
    };
    // This covers every length from 0 to the full size. The whole input is included, so the
    // unchanged certificate is exercised too.
    fixture::forEachPrefix(der, fixture::Prefixes::AndWhole,
                           [&](const fixture::ExactBlock& prefix) { exercise(fixture::bytesOf(prefix)); });
    for (size_t i = 0; i < der.size(); ++i) {
        // The masks change the lowest bit, the highest bit and all bits: a SEQUENCE tag 0x30
        // becomes 0x31, 0xB0 and 0xCF. No mask is zero, so each input really differs from the
        // original.
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            // A fresh copy each time keeps the changes from adding up, so exactly one octet
            // differs.
            Bytes changed = der;
            changed[i] = static_cast<uint8_t>(changed[i] ^ flip);
            exercise(changed);
        }
    }
    // A certificate of n octets gives 3n changed inputs, and more than n inputs must reach the
    // audit. With 900 octets that is over 900, counted across the 2700 changes and the prefixes.
    // Without this bound the test would pass even if everything were refused at the start.
    EXPECT_GT(audited, der.size()) << "most changed octets still give a certificate both readings take";
}

// The same for a request with alternative names of every form the record
// has and has not a field for: every changed octet of its DER, armoured,
// through both readings and the audit.
TEST(AuditRobustness, RequestChangedOctets) {
    std::setlocale(LC_ALL, "C");
    fixture::RequestFields fields;
    // The iPAddress, dNSName and otherName stand between an rfc822Name and a directoryName, the
    // two forms shown above to have no record field. One request thus exercises both outcomes,
    // together with two further extensions.
    fields.attributes = fixture::extensionRequest(
        {fixture::subjectAltName({tlv(0x81, text("m@x.example")), fixture::ipName({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0,
                                                                                   0, 0, 0, 0, 0, 0, 0, 0}),
                                  fixture::dnsName("d.example"),
                                  fixture::otherName("1.2.840.113549.1.9.1", fixture::utf8("o")),
                                  tlv(0xA4, {name({rdn("2.5.4.3", printable("D"))})})}),
         extension("1.3.6.1.4.1.5315.100.5.5", printable("10.0.0.1")), extension("2.5.29.19", seq({}))});
    const Bytes der = fixture::request(fields);
    size_t audited = 0;
    auto exercise = [&audited](const Bytes& octets) {
        inspect::Request full;
        std::string error;
        // A single request goes in, so a refusal ends the call; there is no list of detected
        // inputs as in the certificate test.
        if (!inspect::readRequest(inspect::viewOf(octets), &full, &error)) return;
        inspect::LibraryRequest library;
        // The full reading takes the changed DER directly, while the library gets the same octets
        // armoured. The change therefore sits in the DER and the armour around it stays well
        // formed.
        inspect::readRequestWithLibrary(fixture::armour(octets), &library);
        if (library.recordResult != 0) return;
        inspect::auditRequest(full, library);
        std::vector<bool> part;
        inspect::extensionsReadInPart(full.extensions, true, &part);
        ++audited;
    };
    exercise(der);
    // The unchanged request must reach the audit before any octet is altered; otherwise the
    // changed ones would say little about it.
    ASSERT_EQ(audited, 1u);
    for (size_t i = 0; i < der.size(); ++i) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes changed = der;
            changed[i] = static_cast<uint8_t>(changed[i] ^ flip);
            exercise(changed);
        }
    }
    // As above, more than a third of the 3n changes must pass both readings. The count includes
    // the unchanged request from the first call.
    EXPECT_GT(audited, der.size()) << "most changed octets still give a request both readings take";
}

}  // namespace

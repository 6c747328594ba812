// The inspector's full reading and its audit over the whole CA bundle,
// against OpenSSL's reading of the same certificates: the names, serial,
// times, key and extensions must agree, and every audit kind must be found
// exactly where OpenSSL's reading shows its cause. Before that, a table of
// certificates and requests built from bytes: what the reading finds in
// well-formed ones, and which part it names in each malformed one.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audit.h"
#include "ca_bundle.h"
#include "der_builder.h"
#include "der_walk.h"
#include "request_fixtures.h"
#include "../oracle/asn1_text.h"

namespace {

using inspect::Finding;

// Owns one OpenSSL certificate for the length of a scope. x stays null when OpenSSL can't parse
// the bytes, which the caller has to test; X509_free accepts null, so the destructor needs no
// check.
struct Parsed {
    X509* x = nullptr;
    explicit Parsed(const fixture::Bytes& der) {
        // d2i_X509 moves the pointer it is given past the octets it has read, so it gets a local
        // one.
        const unsigned char* p = der.data();
        x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    }
    ~Parsed() { X509_free(x); }
};

using asn1text::dottedOf;
using fixture::Bytes;
using fixture::cat;
using fixture::hex;
using fixture::integer;
using fixture::oid;
using fixture::printable;
using fixture::seq;
using fixture::set;
using fixture::tlv;

using asn1text::utf8Of;

// The identifier's content octets, without tag and length. The view borrows OpenSSL's memory, so
// it holds only as long as the object does.
inspect::View objectContent(const ASN1_OBJECT* o) {
    return {OBJ_get0_data(o), OBJ_length(o)};
}

// OpenSSL's entries of a name as the inspector groups them: RDNs of
// (dotted OID, UTF-8 text).
std::vector<std::vector<std::pair<std::string, std::string>>> rdnsOf(const X509_NAME* name) {
    std::vector<std::vector<std::pair<std::string, std::string>>> rdns;
    // OpenSSL numbers the RDNs of a name from 0, so -1 makes the first entry open an RDN; without
    // that, rdns.back() below would be called on an empty vector.
    int lastSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        // Entries of one RDN stand next to each other and share a set number. Entries with the
        // numbers 0, 1, 1, 2 thus become RDNs of 1, 2 and 1 attributes.
        if (X509_NAME_ENTRY_set(e) != lastSet) rdns.emplace_back();
        lastSet = X509_NAME_ENTRY_set(e);
        rdns.back().push_back({dottedOf(X509_NAME_ENTRY_get_object(e)), utf8Of(X509_NAME_ENTRY_get_data(e))});
    }
    return rdns;
}

// Brings the inspector's name into the same nested shape, so that one EXPECT_EQ compares grouping,
// order, types and text at once. The value's tag goes along because the same octets mean different
// text under different string types.
std::vector<std::vector<std::pair<std::string, std::string>>> rdnsOf(const inspect::Name& name) {
    std::vector<std::vector<std::pair<std::string, std::string>>> rdns;
    for (const auto& rdn : name.rdns) {
        rdns.emplace_back();
        for (const inspect::Attribute& a : rdn) rdns.back().push_back({a.oid(), inspect::utf8Of(a.tag, a.value)});
    }
    return rdns;
}

// Runs check(der, OpenSSL's certificate, the full reading) on every
// certificate of the bundle; false when there is no bundle.
template <typename Check>
bool forEachBundleCertificate(Check check) {
    const auto certs = fixture::caBundleCertificates();
    for (size_t k = 0; k < certs.size(); ++k) {
        // Counted from 1, so a failure in the trace names the certificate by its place in the
        // bundle.
        SCOPED_TRACE("bundle certificate " + std::to_string(k + 1));
        Parsed p(certs[k]);
        EXPECT_NE(p.x, nullptr);
        inspect::Certificate c;
        std::string error;
        // A certificate that either side fails to read is recorded as a failure, and the loop goes
        // on to the next one. EXPECT is needed here as well as wanted: the ASSERT macros return
        // without a value, which a function returning bool can't do.
        const bool read = inspect::readCertificate(inspect::viewOf(certs[k]), &c, &error);
        EXPECT_TRUE(read) << error;
        // The check dereferences OpenSSL's certificate and relies on a filled reading, so it runs
        // only when both exist.
        if (p.x && read) check(certs[k], p.x, c);
    }
    // Tells only whether there was anything to read. Certificates that failed have already been
    // reported above, so they don't turn the test into a skip.
    return !certs.empty();
}

TEST(FullReading, AgreesWithOpenSslOnTheBundle) {
    const bool bundle = forEachBundleCertificate([](const fixture::Bytes& der, X509* x, const inspect::Certificate& c) {
        EXPECT_EQ(inspect::classifyDer(inspect::viewOf(der)), 'c');
        // X509_get_version gives the encoded number, which is one less than the version's name: 2
        // for a version 3 certificate, where the inspector reports 3.
        EXPECT_EQ(c.version, X509_get_version(x) + 1);
        EXPECT_EQ(rdnsOf(c.subject), rdnsOf(X509_get_subject_name(x)));
        EXPECT_EQ(rdnsOf(c.issuer), rdnsOf(X509_get_issuer_name(x)));

        // The serial's octets read unsigned equal OpenSSL's value when it is
        // not negative; OpenSSL calls negative exactly what the walk does.
        BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
        // BN_bin2bn takes the octets as an unsigned big-endian number. 00 FF gives 255 on both
        // sides, but a lone FF gives 255 here and -1 as an INTEGER, so the values are compared
        // only when the sign is not negative.
        BIGNUM* octets = BN_bin2bn(c.serial.data, static_cast<int>(c.serial.size), nullptr);
        EXPECT_EQ(inspect::isNegativeInteger(c.serial), BN_is_negative(serial) == 1);
        if (!BN_is_negative(serial)) EXPECT_EQ(BN_cmp(serial, octets), 0);
        // Both numbers were allocated by the conversions above and belong to this test, unlike the
        // get0 results around them, which stay the certificate's own.
        BN_free(octets);
        BN_free(serial);

        const ASN1_TIME* from = X509_get0_notBefore(x);
        // Compares the time as it is encoded, such as 240101000000Z, not as a parsed date. The
        // length is passed explicitly so that the string doesn't hang on a terminating zero.
        EXPECT_EQ(c.notBefore.text, std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(from)),
                                                static_cast<size_t>(ASN1_STRING_length(from))));
        EXPECT_EQ(c.key.bits, EVP_PKEY_bits(X509_get0_pubkey(x)));
        // X509_ALGOR_get0 hands the identifier out through a pointer argument; the lambda, called
        // on the spot, makes that an expression. The algorithm is the one inside the signed body,
        // not the one beside the signature.
        EXPECT_EQ(c.signatureAlgorithm, dottedOf([&] {
                      const ASN1_OBJECT* o = nullptr;
                      X509_ALGOR_get0(&o, nullptr, nullptr, X509_get0_tbs_sigalg(x));
                      return o;
                  }()));
        // The loop below indexes the inspector's list by OpenSSL's count, so a difference in
        // length must stop here. ASSERT leaves only this lambda: the remaining certificates are
        // still checked.
        ASSERT_EQ(c.extensions.size(), static_cast<size_t>(X509_get_ext_count(x)));
        for (int i = 0; i < X509_get_ext_count(x); ++i) {
            X509_EXTENSION* e = X509_get_ext(x, i);
            EXPECT_EQ(c.extensions[i].oid, dottedOf(X509_EXTENSION_get_object(e)));
            EXPECT_EQ(c.extensions[i].critical, X509_EXTENSION_get_critical(e) == 1);
        }
    });
    // The skip returns from the function it stands in, so it has to be in the test body and not in
    // the helper.
    if (!bundle) GTEST_SKIP() << "no CA bundle";
}

// ---- Fixtures ----------------------------------------------------------------------

struct ReadingCase {
    // Shown by SCOPED_TRACE, so it should say what is special about the row.
    const char* name;
    Bytes der;
    std::string error;  // "" when the reading succeeds
    // When it does: the version, the subject's RDN sizes and line, the
    // extensions' identifiers.
    int version = 0;
    // The number of attributes in each RDN, in order: {1, 2, 1} is three RDNs, the middle one with
    // two attributes. The defaults here let a row for a malformed certificate end after its error
    // text.
    std::vector<size_t> subjectRdns = {};
    std::string subject = "";
    std::vector<std::string> extensions = {};
};

// Starts from the default fields for each row, so a row differs from the plain fixture only in
// what its lambda changes. The parameter is a plain function pointer: the lambdas in the table
// can't capture anything.
Bytes certWith(void (*change)(fixture::CertFields&)) {
    fixture::CertFields f;
    change(f);
    return fixture::certificate(f);
}

// The content of an element built whole.
Bytes contentOf(const Bytes& element) {
    // Strips the tag and length, so that a row can wrap the same body under another tag or append
    // octets to it. An element that can't be read gives empty bytes.
    inspect::Element e;
    if (!inspect::readElement({element.data(), element.size()}, &e, nullptr)) return {};
    return Bytes(e.content.data, e.content.data + e.content.size);
}

std::vector<size_t> rdnSizes(const inspect::Name& name) {
    std::vector<size_t> sizes;
    for (const inspect::Rdn rdn : name.rdns) sizes.push_back(rdn.size());
    return sizes;
}

TEST(FullReading, TableOfCertificates) {
    // The unchanged parts, for rows that put the outer SEQUENCE together by hand because the
    // defect lies in that outer structure and not in one field.
    const fixture::CertFields plain;
    const Bytes body = fixture::tbsCertificate(plain);
    const std::vector<ReadingCase> CASES = {
        {"the plain fixture", fixture::certificate(plain), "", 3, {1}, "CN=Subject"},
        {"no version field is version 1", certWith([](fixture::CertFields& f) { f.version = {}; }), "", 1, {1},
         "CN=Subject"},
        {"a multi-valued RDN is one RDN of two attributes; an unnamed type by its identifier, a value not a "
         "string in hexadecimal",
         certWith([](fixture::CertFields& f) {
             f.subject = fixture::name({fixture::rdn("2.5.4.6", printable("DE")),
                                        set({seq({oid("2.5.4.10"), printable("Org")}),
                                             seq({oid("2.5.4.11"), printable("Unit")})}),
                                        fixture::rdn("1.2.3.4", tlv(0x04, {0x01, 0xFF}))});
         }),
         "", 3, {1, 2, 1}, "C=DE, O=Org + OU=Unit, 1.2.3.4=#01FF"},
        {"an empty subject", certWith([](fixture::CertFields& f) { f.subject = seq({}); }), "", 3, {}, ""},
        {"unique identifiers, repeated, are stepped over before the extensions",
         certWith([](fixture::CertFields& f) {
             // 81 and 82 are the context tags [1] and [2] of the issuer's and the subject's unique
             // identifier. The third element repeats [1] after [2], so the row also fixes that
             // neither order nor repetition is rejected.
             f.uniqueIds = cat({tlv(0x81, {0x00, 0x01}), tlv(0x82, {0x00, 0x02}), tlv(0x81, {0x00, 0x03})});
             f.extensions = {fixture::extension("2.5.29.19", seq({}), true),
                             fixture::extension("1.3.6.1.4.1.11129.2.4.2", tlv(0x04, Bytes{}))};
         }),
         "", 3, {1}, "CN=Subject", {"2.5.29.19", "1.3.6.1.4.1.11129.2.4.2"}},
        {"two parts", tlv(0x30, {body, plain.outerAlgorithm}),
         "the certificate is not a SEQUENCE of body, algorithm and signature"},
        {"a signature that is no BIT STRING",
         certWith([](fixture::CertFields& f) { f.signature = fixture::octetString({0x5A}); }),
         "the certificate is not a SEQUENCE of body, algorithm and signature"},
        {"octets after the signature within the certificate", tlv(0x30, cat({body, plain.outerAlgorithm,
                                                                              plain.signature, hex("05")})),
         "the certificate is not a SEQUENCE of body, algorithm and signature"},
        {"a body that is no SEQUENCE", seq({tlv(0x31, contentOf(body)), plain.outerAlgorithm, plain.signature}),
         "the body is not a SEQUENCE of whole elements"},
        {"a body whose last element is cut", seq({tlv(0x30, cat({contentOf(body), hex("02 05 01")})),
                                                  plain.outerAlgorithm, plain.signature}),
         "the body is not a SEQUENCE of whole elements"},
        {"a version wrapper of two INTEGERs",
         certWith([](fixture::CertFields& f) { f.version = tlv(0xA0, {integer({0x02}), integer({0x02})}); }),
         "the version is not one small INTEGER"},
        {"a version of two octets",
         certWith([](fixture::CertFields& f) { f.version = tlv(0xA0, {integer({0x00, 0x02})}); }),
         "the version is not one small INTEGER"},
        {"five fields after the version", certWith([](fixture::CertFields& f) { f.subject = {}; }),
         "the body lacks fields"},
        {"a serial number that is no INTEGER",
         certWith([](fixture::CertFields& f) { f.serial = fixture::octetString({0x01}); }),
         "the serial number is not an INTEGER"},
        {"an issuer with an empty RDN", certWith([](fixture::CertFields& f) { f.issuer = seq({set({})}); }),
         "the issuer is not a Name"},
        {"a validity of one time",
         certWith([](fixture::CertFields& f) { f.validity = seq({fixture::utcTime("240101000000Z")}); }),
         "the validity is not two times"},
        {"a validity whose end is no time",
         certWith([](fixture::CertFields& f) { f.validity = seq({fixture::utcTime("240101000000Z"), integer({1})}); }),
         "the validity is not two times"},
        {"a subject attribute without its value",
         certWith([](fixture::CertFields& f) { f.subject = seq({set({seq({oid("2.5.4.3")})})}); }),
         "the subject is not a Name"},
        {"a key info of the algorithm alone",
         certWith([](fixture::CertFields& f) { f.publicKeyInfo = seq({seq({oid("1.2.840.113549.1.1.1")})}); }),
         "the subject public key info is malformed"},
        {"a key algorithm without its identifier",
         certWith([](fixture::CertFields& f) { f.publicKeyInfo = seq({seq({}), fixture::bitString({0x00})}); }),
         "the subject public key info is malformed"},
        {"an extensions wrapper of two SEQUENCEs",
         certWith([](fixture::CertFields& f) { f.uniqueIds = tlv(0xA3, {seq({}), seq({})}); }),
         "the extensions are malformed"},
        {"an extension whose critical flag has two octets",
         certWith([](fixture::CertFields& f) {
             // Written out by hand to give the BOOLEAN two content octets, where DER allows
             // exactly one.
             f.extensions = {seq({oid("2.5.29.19"), tlv(0x01, {0xFF, 0xFF}), fixture::octetString(seq({}))})};
         }),
         "the extensions are malformed"},
        {"an extension without its value",
         certWith([](fixture::CertFields& f) { f.extensions = {seq({oid("2.5.29.19"), tlv(0x01, {0xFF})})}; }),
         "the extensions are malformed"},
        {"an element that is no unique identifier after the key",
         certWith([](fixture::CertFields& f) { f.uniqueIds = fixture::octetString({0x01}); }),
         "the body holds elements after its last field"},
        {"an element after the extensions",
         certWith([](fixture::CertFields& f) {
             // The extensions wrapper [3] goes in through the field for unique identifiers, so
             // that a [1] can follow it. The expected error is the one for trailing elements, so
             // an empty list of extensions must not be what stops the reading.
             f.uniqueIds = cat({tlv(0xA3, {seq({})}), tlv(0x81, {0x00})});
         }),
         "the body holds elements after its last field"},
    };
    for (const ReadingCase& c : CASES) {
        SCOPED_TRACE(c.name);
        inspect::Certificate cert;
        std::string error;
        const bool read = inspect::readCertificate({c.der.data(), c.der.size()}, &cert, &error);
        EXPECT_EQ(read, c.error.empty());
        // After a successful read, an empty string is compared, so nothing is demanded of the
        // error variable in that case. After a failed one the text must match exactly, which shows
        // that the reading stopped at the intended part.
        EXPECT_EQ(read ? std::string() : error, c.error);
        if (!read) continue;
        EXPECT_EQ(cert.version, c.version);
        EXPECT_EQ(rdnSizes(cert.subject), c.subjectRdns);
        EXPECT_EQ(inspect::nameLine(cert.subject), c.subject);
        // The rows that succeed change only version, subject, unique identifiers or extensions, so
        // issuer, algorithm and key can be compared with fixed values. A new row that changes one
        // of these needs its own expected value in ReadingCase.
        EXPECT_EQ(inspect::nameLine(cert.issuer), "C=DE, CN=Issuer");
        EXPECT_EQ(cert.signatureAlgorithm, "1.2.840.113549.1.1.5");
        EXPECT_EQ(cert.key.type, "RSA");
        EXPECT_EQ(cert.key.bits, 16);
        std::vector<std::string> extensions;
        for (const inspect::Extension& x : cert.extensions) extensions.push_back(x.oid);
        EXPECT_EQ(extensions, c.extensions);
    }
}

TEST(FullReading, TableOfRequests) {
    using fixture::RequestFields;
    // The counterpart of certWith for requests: fresh default fields, one change, then the encoded
    // request.
    auto requestWith = [](void (*change)(RequestFields&)) {
        RequestFields f;
        change(f);
        return fixture::request(f);
    };
    struct RequestCase {
        const char* name;
        Bytes der;
        std::string error;
        // Identifiers of the attributes in encoded order. The extension request is listed here
        // too, while the extensions inside it are expected separately in the next field.
        std::vector<std::string> attributes = {};  // when read
        std::vector<std::string> extensions = {};
    };
    const std::vector<RequestCase> CASES = {
        {"the plain fixture", fixture::request(RequestFields()), ""},
        {"an extension request and another attribute, whose values are kept whole",
         requestWith([](RequestFields& f) {
             const Bytes san = fixture::extension("2.5.29.17", seq({tlv(0x82, fixture::text("a.example"))}));
             // 1F opens a tag of several octets in DER. The element comes out as 1F 02 01 01,
             // which is tag number 2, length 1 and content 01, so it is still a whole element
             // although its tag takes two octets.
             f.attributes = tlv(0xA0, {fixture::attribute("1.2.840.113549.1.9.7", {tlv(0x1F, {0x01, 0x01})}),
                                       fixture::attribute(fixture::OID_EXTENSION_REQUEST, {seq({san})})});
         }),
         "", {"1.2.840.113549.1.9.7", "1.2.840.113549.1.9.14"}, {"2.5.29.17"}},
        {"a request info of two fields", requestWith([](RequestFields& f) {
             // Emptying both fields removes their octets altogether, which leaves the version and
             // the key info.
             f.subject = {};
             f.attributes = {};
         }),
         "the request is not a SEQUENCE of request info, algorithm and signature"},
        {"a version of two octets", requestWith([](RequestFields& f) { f.version = integer({0x00, 0x00}); }),
         "the version is not one small INTEGER"},
        {"a subject that is no SEQUENCE", requestWith([](RequestFields& f) { f.subject = set({}); }),
         "the subject is not a Name"},
        {"a key without its bits", requestWith([](RequestFields& f) { f.keyBits = integer({0x01}); }),
         "the subject public key info is malformed"},
        {"attributes that are no [0]", requestWith([](RequestFields& f) { f.attributes = tlv(0xA1, Bytes{}); }),
         "the attributes are malformed"},
        {"an attribute whose values are no SET", requestWith([](RequestFields& f) {
             // The values are wrapped in a SEQUENCE where an attribute needs a SET.
             f.attributes = tlv(0xA0, {seq({oid("1.2.840.113549.1.9.7"), seq({})})});
         }),
         "an attribute is malformed"},
        {"an extension request whose values are not whole", requestWith([](RequestFields& f) {
             // The SET itself is whole with its three octets, but the SEQUENCE inside it announces
             // five octets and has one. The fault shows only when the values are walked.
             f.attributes = tlv(0xA0, {seq({oid("1.2.840.113549.1.9.14"), tlv(0x31, hex("30 05 01"))})});
         }),
         "an attribute is malformed"},
        {"an extension request holding no extensions", requestWith([](RequestFields& f) {
             // Here the value is a whole element, so the attribute as such passes; it is the later
             // step, reading the value as a list of extensions, that has to fail and name itself.
             f.attributes = tlv(0xA0, {seq({oid("1.2.840.113549.1.9.14"), set({integer({0x01})})})});
         }),
         "the extension request is malformed"},
    };
    for (const RequestCase& c : CASES) {
        SCOPED_TRACE(c.name);
        inspect::Request request;
        std::string error;
        const bool read = inspect::readRequest({c.der.data(), c.der.size()}, &request, &error);
        // This one comparison also covers success or failure: a malformed request that reads gives
        // "" against a text, and a good one that fails gives its message against "".
        EXPECT_EQ(read ? std::string() : error, c.error);
        if (!read) continue;
        // No row that succeeds touches subject, key or algorithm, so the fixture's own values are
        // expected throughout.
        EXPECT_EQ(inspect::nameLine(request.subject), "CN=Test");
        EXPECT_EQ(request.key.bits, 16);
        EXPECT_EQ(request.signatureAlgorithm, "1.2.840.113549.1.1.11");
        EXPECT_EQ(request.attributes, c.attributes);
        std::vector<std::string> extensions;
        for (const inspect::Extension& x : request.extensions) extensions.push_back(x.oid);
        EXPECT_EQ(extensions, c.extensions);
    }
}

// ---- The audit's kinds from OpenSSL's reading --------------------------------

bool libraryNameType(int nid, bool issuer) {
    // Attribute types that count as having an item for issuer and subject alike. A type outside
    // this set makes expectedKinds count "no-item".
    static const std::set<int> BOTH = {NID_countryName, NID_organizationName, NID_organizationalUnitName,
                                       NID_stateOrProvinceName, NID_commonName, NID_localityName, NID_title,
                                       NID_surname, NID_givenName, NID_pkcs9_emailAddress, NID_postalAddress,
                                       NID_postOfficeBox, NID_postalCode, NID_telephoneNumber, NID_telexNumber,
                                       NID_generationQualifier};
    if (BOTH.count(nid)) return true;
    // These two count for the subject only: a description in the subject is accepted, while the
    // same attribute in the issuer adds a "no-item".
    return !issuer && (nid == NID_serialNumber || nid == NID_description);
}

// Counts, per kind, what OpenSSL's reading of one certificate calls for.
std::map<std::string, size_t> expectedKinds(X509* x) {
    std::map<std::string, size_t> kinds;
    // The issuer comes first, then the subject. The repeats seen and the last set number start
    // afresh for each, so a type that occurs once in both names is no repeat.
    for (int which = 0; which < 2; ++which) {
        const X509_NAME* name = which ? X509_get_subject_name(x) : X509_get_issuer_name(x);
        std::map<int, int> seen;
        int lastSet = -1;
        for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
            const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
            // The first attribute that shares its RDN with the one before it ends the look at this
            // name. In C, O + OU, CN the C and the O are judged, the OU adds one
            // "multi-valued-rdn", and the CN is not reached.
            if (X509_NAME_ENTRY_set(e) == lastSet) {
                ++kinds["multi-valued-rdn"];
                break;
            }
            lastSet = X509_NAME_ENTRY_set(e);
            const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(e));
            // The old value of the counter is tested, so the first occurrence passes and each
            // later one counts: three common names give two "replaced". Organizational units may
            // repeat freely, and types without an item never reach the counter.
            if (!libraryNameType(nid, which == 0)) ++kinds["no-item"];
            else if (nid != NID_organizationalUnitName && seen[nid]++) ++kinds["replaced"];
            const ASN1_STRING* v = X509_NAME_ENTRY_get_data(e);
            // Octets below 80 read the same as ASCII and as UTF-8, so only a higher one makes a
            // difference. The break leaves the octet loop alone: a value counts once, however many
            // such octets it has.
            if (ASN1_STRING_type(v) == V_ASN1_T61STRING)
                for (int b = 0; b < ASN1_STRING_length(v); ++b)
                    if (ASN1_STRING_get0_data(v)[b] >= 0x80) {
                        ++kinds["t61-as-utf8"];
                        break;
                    }
        }
    }
    // OpenSSL keeps the sign of an INTEGER in the string's type and not in its octets, so the type
    // is what has to be tested.
    if (ASN1_STRING_type(X509_get0_serialNumber(x)) == V_ASN1_NEG_INTEGER) ++kinds["negative-serial"];
    for (int i = 0; i < X509_get_ext_count(x); ++i) {
        const ASN1_OBJECT* o = X509_EXTENSION_get_object(X509_get_ext(x, i));
        // The inspector's own function decides which extensions the library reads; OpenSSL
        // supplies the identifiers. What is compared is therefore how often the audit reports the
        // kind, not the list behind that function.
        if (!inspect::libraryReadsExtension(objectContent(o))) ++kinds["unknown-extension"];
    }
    if (X509_get_ext_by_NID(x, NID_subject_key_identifier, -1) < 0) ++kinds["absent-key-id"];
    // The subject's identifier is looked up as an extension, this one as a decoded field: an
    // authorityKeyIdentifier with only issuer and serial counts as absent too. A certificate
    // lacking both adds two.
    if (!X509_get0_authority_key_id(x)) ++kinds["absent-key-id"];

    bool sanEmail = false;
    // X509_get_ext_d2i returns a new structure that the caller must free, or null when there is
    // none to decode.
    if (auto* san = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr))) {
        bool ended = false;
        for (int i = 0; i < sk_GENERAL_NAME_num(san); ++i) {
            const GENERAL_NAME* g = sk_GENERAL_NAME_value(san, i);
            // An otherName is taken by the length of its type's encoded identifier alone, 9 or 10
            // octets, whatever the identifier is.
            const bool taken = g->type == GEN_EMAIL || g->type == GEN_DNS || g->type == GEN_URI ||
                               g->type == GEN_IPADD ||
                               (g->type == GEN_OTHERNAME && (OBJ_length(g->d.otherName->type_id) == 9 ||
                                                             OBJ_length(g->d.otherName->type_id) == 10));
            // The walk ends at the first name that is not taken, and this is counted once. With a
            // DNS name, a directory name and an e-mail address in that order, the address is not
            // reached and sanEmail stays false.
            if (!taken) {
                ++kinds["after-walk-end"];
                ended = true;
                break;
            }
            if (g->type == GEN_EMAIL) sanEmail = true;
        }
        (void)ended;
        GENERAL_NAMES_free(san);
    }
    const bool subjectEmail = X509_NAME_get_index_by_NID(X509_get_subject_name(x), NID_pkcs9_emailAddress, -1) >= 0;
    // Together with the next line this counts once when exactly one of the two places has an
    // address; both or neither add nothing. An address behind the end of the walk doesn't count as
    // present.
    if (!subjectEmail && sanEmail) ++kinds["other-source"];
    if (subjectEmail && !sanEmail) ++kinds["other-source"];

    // The library reads basicConstraints' cA alone and hands out only the
    // keyIdentifier of an authorityKeyIdentifier.
    if (auto* bc = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_basic_constraints, nullptr, nullptr))) {
        // pathlen is a pointer that is null when the field is absent, so a path length of 0 counts
        // as well.
        if (bc->pathlen) ++kinds["no-item"];
        BASIC_CONSTRAINTS_free(bc);
    }
    // Issuer and serial are counted apart, so an authorityKeyIdentifier that carries both adds
    // two.
    if (X509_get0_authority_issuer(x)) ++kinds["no-item"];
    if (X509_get0_authority_serial(x)) ++kinds["no-item"];
    static const std::set<int> NAMED = {NID_md2WithRSAEncryption, NID_md5WithRSAEncryption, NID_sha1WithRSAEncryption,
                                        NID_rsaEncryption,        NID_md4WithRSAEncryption, NID_dsa,
                                        NID_dsaWithSHA1,          NID_SM2_with_SM3};
    const ASN1_OBJECT* algorithm = nullptr;
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, X509_get0_tbs_sigalg(x));
    // An algorithm outside the set counts, and SHA-256 with RSA is one of those.
    if (!NAMED.count(OBJ_obj2nid(algorithm))) ++kinds["unnamed-algorithm"];

    if (auto* aia = static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(x, NID_info_access, nullptr, nullptr))) {
        bool other = false;
        for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(aia); ++i) {
            const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(aia, i);
            // Both must hold: the OCSP method and a URI as location. An OCSP entry with another
            // kind of location is treated like any other access method.
            const bool ocsp = OBJ_obj2nid(d->method) == NID_ad_OCSP && d->location->type == GEN_URI;
            if (!ocsp) {
                ++kinds["no-item"];
                other = true;
            } else if (other) {
                // Order matters here. caIssuers followed by OCSP gives one "no-item" and one of
                // this kind; OCSP followed by caIssuers gives the "no-item" alone.
                ++kinds["ocsp-after-other-access"];
            }
        }
        AUTHORITY_INFO_ACCESS_free(aia);
    }
    if (auto* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(x, NID_crl_distribution_points, nullptr, nullptr))) {
        for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
            const DIST_POINT* d = sk_DIST_POINT_value(points, i);
            // The name is a union whose fullname member is valid only for type 0, so the type has
            // to be tested before the names are counted. A point without a name, with reasons or
            // with a CRL issuer is not single either.
            const bool single = d->distpoint && d->distpoint->type == 0 && sk_GENERAL_NAME_num(d->distpoint->name.fullname) == 1 &&
                                !d->reasons && !d->CRLissuer;
            if (!single) {
                ++kinds["crl-point-several-names"];
                // Counted once per certificate, however many further points are of this sort.
                break;
            }
        }
        CRL_DIST_POINTS_free(points);
    }
    struct tm from {}, to {};
    ASN1_TIME_to_tm(X509_get0_notBefore(x), &from);
    ASN1_TIME_to_tm(X509_get0_notAfter(x), &to);
    // tm_year counts from 1900. An end in 2050 is stored as 150, becomes 2050 and falls outside
    // the range 1950 to 2049, the years a UTCTime can express.
    const int y1 = from.tm_year + 1900, y2 = to.tm_year + 1900;
    if (y1 < 1950 || y2 > 2049) ++kinds["validity-unjudged"];
    return kinds;
}

// The kinds that OpenSSL's reading can tell: those met in the bundle must
// be found exactly where OpenSSL's reading shows their cause.
TEST(FullReading, AuditKindsOfTheBundleAgreeWithOpenSsl) {
    // The locale belongs to the whole process, so it is set here whatever an earlier test may have
    // left.
    std::setlocale(LC_ALL, "C");
    // The same kinds that expectedKinds can produce; other findings of the audit are left out of
    // the comparison. A kind added there must be added here too, or the maps differ wherever it
    // occurs.
    const std::set<std::string> CHECKED = {"multi-valued-rdn", "no-item", "replaced", "after-walk-end",
                                           "ocsp-after-other-access", "crl-point-several-names", "t61-as-utf8",
                                           "other-source", "absent-key-id", "negative-serial",
                                           "unknown-extension", "validity-unjudged", "unnamed-algorithm"};
    std::map<std::string, size_t> total;
    const bool bundle = forEachBundleCertificate([&](const fixture::Bytes& der, X509* x, const inspect::Certificate& c) {
        const inspect::LibraryCertificate library(der);
        std::map<std::string, size_t> found;
        for (const Finding& f : inspect::auditCertificate(c, library))
            if (CHECKED.count(f.kind)) ++found[f.kind];
        // The maps must match in keys as well as counts, so a kind that doesn't occur must have no
        // entry at all. Reading a count with [] in expectedKinds would insert a zero and break the
        // comparison.
        EXPECT_EQ(found, expectedKinds(x));
        for (const auto& kind : found) total[kind.first] += kind.second;
    });
    if (!bundle) GTEST_SKIP() << "no CA bundle";
    std::string summary;
    for (const auto& kind : total) summary += " " + kind.first + "=" + std::to_string(kind.second);
    std::printf("[ oracle   ] audit kinds in the bundle:%s\n", summary.c_str());
    // Two empty maps would agree as well, so these kinds must really have occurred. The checks
    // come after the summary because [] adds a missing kind to total with a count of 0.
    EXPECT_GT(total["unknown-extension"], 0u);
    EXPECT_GT(total["absent-key-id"], 0u);
}

}  // namespace

// The name and location items of GetCertInfo against OpenSSL's decoding of
// the same certificates: the fixtures of tests/data/ext and every
// certificate of the system CA bundle that carries one of these extensions.
//
// OpenSSL decodes the whole list of each extension; the library keeps what
// its walks take. The expected items are therefore OpenSSL's values with the
// library's reading applied on top: a walk ends at the first name it does
// not take, CRL and OCSP locations keep at most 349 octets, later values
// replace earlier ones, dNSNames are joined by ";". Every certificate where
// that reading gives something other than the plain standard one is listed
// with the reason.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "certpick.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A location of exactly 349 octets is kept whole and gets no note. One of 350 loses its last octet
// and is noted.
constexpr size_t LOCATION_MAX = 349;

// A file that cannot be opened gives an empty vector rather than an error, so callers must check
// for emptiness or for a null certificate from parse().
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies by length, so zero octets inside a value survive, as in an IP address, and the result
// stays valid after the OpenSSL structure is freed.
Bytes bytesOf(const ASN1_STRING* s) {
    const uint8_t* p = ASN1_STRING_get0_data(s);
    return Bytes(p, p + ASN1_STRING_length(s));
}

Bytes capped(Bytes b) {
    if (b.size() > LOCATION_MAX) b.resize(LOCATION_MAX);
    return b;
}

// What the library should report for one certificate, and why it differs
// from the standard reading where it does.
struct Expected {
    // Keyed by item number. Writing an item again replaces its value, which gives "the last one
    // wins"; an item without an entry is expected to come back empty.
    std::map<int, Bytes> items;
    // An item listed here is skipped by compareWithOpenSsl even if items also holds a value for
    // it.
    std::set<int> unchecked;         // items OpenSSL's structures cannot predict
    // Notes are only printed. They never fail a test.
    std::vector<std::string> notes;  // library reading differs from the standard one
};

// The content octets and universal tag of an otherName's inner value, when
// it is a primitive string type whose ASN1_STRING holds its content as
// encoded.
bool stringContent(const ASN1_TYPE* value, int* tag, Bytes* content) {
    // For these types OpenSSL's type number equals the universal tag, so it can be handed out as
    // the tag. A BMPString, a SEQUENCE or another type outside the list returns false and leaves
    // both outputs unwritten.
    switch (value->type) {
    case V_ASN1_OCTET_STRING: case V_ASN1_UTF8STRING: case V_ASN1_NUMERICSTRING:
    case V_ASN1_PRINTABLESTRING: case V_ASN1_T61STRING: case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING: case V_ASN1_GENERALSTRING: case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_UTCTIME: case V_ASN1_GENERALIZEDTIME:
        *tag = value->type;
        *content = bytesOf(value->value.asn1_string);
        return true;
    default:
        return false;
    }
}

// X509_get_ext_d2i returns null for an absent extension, but also for a repeated or undecodable
// one. In each case nothing is recorded, so the items are expected to be empty unless another step
// fills them.
void expectSubjectAltName(X509* cert, Expected* e) {
    GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!names) return;
    std::string dns;
    // Kept apart from the text because a dNSName may be empty: the item is recorded once any
    // dNSName was met, even if the joined text has no octets.
    bool anyDns = false;
    const int count = sk_GENERAL_NAME_num(names);
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        bool stop = false;
        switch (name->type) {
        case GEN_EMAIL: e->items[ITEM_SAN_EMAIL] = bytesOf(name->d.rfc822Name); break;
        case GEN_URI: e->items[ITEM_SAN_URI] = bytesOf(name->d.uniformResourceIdentifier); break;
        case GEN_IPADD: e->items[ITEM_SAN_IP_ADDRESS] = bytesOf(name->d.iPAddress); break;
        case GEN_DNS: {
            const Bytes b = bytesOf(name->d.dNSName);
            // The separator depends on text already being there. The names "a", "", "b" give "a",
            // then "a;", then "a;;b", while a leading empty name adds nothing: "", "b" gives just
            // "b".
            if (anyDns && !dns.empty()) dns += ';';
            dns.append(b.begin(), b.end());
            anyDns = true;
            break;
        }
        case GEN_OTHERNAME: {
            // Only the length of the type identifier's content octets selects the case; the
            // identifier itself is not compared.
            const int idLength = OBJ_length(name->d.otherName->type_id);
            int tag;
            Bytes content;
            const bool readable = stringContent(name->d.otherName->value, &tag, &content);
            if (idLength == 10) {
                if (readable) {
                    // Same item as a uniformResourceIdentifier, so whichever of the two comes
                    // later in the list wins. In the "san_other_then_uri" fixture that is the URI.
                    e->items[ITEM_SAN_URI] = content;
                } else {
                    // This holds for the whole certificate: a later URI in the list still sets the
                    // item, but it is no longer compared.
                    e->unchecked.insert(ITEM_SAN_URI);
                    e->notes.push_back("otherName value of a non-string type");
                }
            } else if (idLength == 9) {
                if (!readable) {
                    e->unchecked.insert(ITEM_OTHER_NAME_VALUE);
                } else if (content.size() < 255) {
                    // 254 octets are the most that is kept. A longer value leaves an earlier one
                    // in place and the walk goes on.
                    e->items[ITEM_OTHER_NAME_VALUE] = content;
                } else {
                    e->notes.push_back("9-octet otherName of 255 octets or more is not kept");
                }
            } else {
                e->notes.push_back("otherName with a type identifier of " + std::to_string(idLength) +
                                   " octets ends the subjectAltName walk");
                stop = true;
            }
            break;
        }
        default:
            // Noted only if names are left, since ending at the last name loses nothing. With four
            // names and the stop at index 1, 4 - 1 - 1 = 2 more are reported.
            if (i + 1 < count)
                e->notes.push_back("subjectAltName name of type " + std::to_string(name->type) +
                                   " ends the walk before " + std::to_string(count - i - 1) + " more");
            stop = true;
        }
        // A break inside the switch leaves only the switch, so the flag is needed to end the loop.
        // Values taken before the stop are kept.
        if (stop) break;
    }
    // The standard reading keeps every dNSName; an empty one still adds its
    // separator after a name.
    if (anyDns) e->items[ITEM_SAN_DNS_NAMES] = Bytes(dns.begin(), dns.end());
    // Everything recorded above is a copy, so the decoded list can go.
    GENERAL_NAMES_free(names);
}

// Only rfc822Name and URI are taken here. Any other form, dNSName included, ends the walk, unlike
// in the subjectAltName.
void expectIssuerAltName(X509* cert, Expected* e) {
    GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_issuer_alt_name, nullptr, nullptr));
    if (!names) return;
    const int count = sk_GENERAL_NAME_num(names);
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL) {
            e->items[ITEM_ISSUER_ALT_EMAIL] = bytesOf(name->d.rfc822Name);
        } else if (name->type == GEN_URI) {
            e->items[ITEM_ISSUER_ALT_URI] = bytesOf(name->d.uniformResourceIdentifier);
        } else {
            if (i + 1 < count) e->notes.push_back("issuerAltName walk ends at a name of another form");
            break;
        }
    }
    GENERAL_NAMES_free(names);
}

// The content octets of the first name of a fullName, for the forms whose
// content OpenSSL holds as encoded.
bool nameContent(const GENERAL_NAME* name, Bytes* content) {
    // All four forms keep a pointer to an ASN1_STRING in the same union, so the one member d.ia5
    // reads any of them, the octets of an IP address included.
    switch (name->type) {
    case GEN_EMAIL: case GEN_DNS: case GEN_URI: case GEN_IPADD:
        *content = bytesOf(name->d.ia5);
        return true;
    default:
        return false;
    }
}

void expectCrlDistributionPoints(X509* cert, Expected* e) {
    CRL_DIST_POINTS* points =
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
    if (!points) return;
    const int count = sk_DIST_POINT_num(points);
    for (int i = 0; i < count; ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        // The first point has an item of its own; each later one overwrites the "last" item. Three
        // points leave the first and the third, and a single point leaves the "last" item empty.
        const int item = i == 0 ? ITEM_CRL_DISTRIBUTION_POINT : ITEM_CRL_DISTRIBUTION_POINT_LAST;
        Bytes content;
        // The order of these tests matters: the distribution point must exist before its type is
        // read, and type 0 (fullName) must be established before the union is read as a list of
        // names.
        if (!point->distpoint || point->distpoint->type != 0 ||
            sk_GENERAL_NAME_num(point->distpoint->name.fullname) < 1 ||
            !nameContent(sk_GENERAL_NAME_value(point->distpoint->name.fullname, 0), &content)) {
            // The headers stepped over are then those of other fields.
            e->unchecked.insert(ITEM_CRL_DISTRIBUTION_POINT);
            // Both items leave the comparison, including a value already recorded from an earlier
            // point.
            e->unchecked.insert(ITEM_CRL_DISTRIBUTION_POINT_LAST);
            e->notes.push_back("distribution point without a fullName of a string form");
            break;
        }
        if (content.size() > LOCATION_MAX) e->notes.push_back("CRL location of " + std::to_string(content.size()) +
                                                             " octets kept as its first 349");
        // Stored before the test for further fields below, so a point that ends the walk still
        // contributes its own first name.
        e->items[item] = capped(content);
        // Anything that follows the first name within the same point ends the walk: a second name,
        // the reasons or a cRLIssuer. It is worth a note only if more points follow.
        const bool more = sk_GENERAL_NAME_num(point->distpoint->name.fullname) > 1 || point->reasons ||
                          point->CRLissuer;
        if (more) {
            if (i + 1 < count)
                e->notes.push_back("distribution point with more than one name ends the walk after its first");
            break;
        }
    }
    CRL_DIST_POINTS_free(points);
}

void expectAuthorityInfoAccess(X509* cert, Expected* e) {
    AUTHORITY_INFO_ACCESS* access =
        static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(cert, NID_info_access, nullptr, nullptr));
    if (!access) return;
    const int count = sk_ACCESS_DESCRIPTION_num(access);
    int taken = 0;
    // Counted over the whole list beforehand, because the walk below may stop early and the
    // difference shows whether it missed a location.
    int ocspTotal = 0;
    for (int i = 0; i < count; ++i) {
        const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(access, i);
        if (OBJ_obj2nid(d->method) == NID_ad_OCSP) ++ocspTotal;
    }
    for (int i = 0; i < count; ++i) {
        const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(access, i);
        // This ends the walk rather than skipping the entry: in "aia_ca_first" the leading
        // description of another kind leaves both OCSP items empty.
        if (OBJ_obj2nid(d->method) != NID_ad_OCSP || d->location->type != GEN_URI) break;
        const Bytes location = bytesOf(d->location->d.uniformResourceIdentifier);
        if (location.size() > LOCATION_MAX) e->notes.push_back("OCSP location kept as its first 349 octets");
        // The first location goes to one item and each later one overwrites the other, so a single
        // location leaves ITEM_OCSP_URL_LAST empty.
        e->items[taken == 0 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST] = capped(location);
        ++taken;
    }
    // With three OCSP descriptions of which two precede another kind, taken is 2 and ocspTotal 3,
    // so the note is given. An OCSP description whose location is not a URI counts in the total as
    // well.
    if (taken < ocspTotal)
        e->notes.push_back("OCSP location after a description of another kind is not taken");
    AUTHORITY_INFO_ACCESS_free(access);
}

// The subject's last emailAddress, which item 43 falls back on.
void expectEmailMirror(X509* cert, Expected* e) {
    // The subjectAltName must have been read already. An rfc822Name there takes precedence even if
    // empty, because the test is for an entry, not for its content.
    if (e->items.count(ITEM_SAN_EMAIL)) return;
    X509_NAME* subject = X509_get_subject_name(cert);
    // Each search resumes after the index passed in, so -1 starts at the first entry and the loop
    // ends with the position of the last match.
    int at = -1;
    int last = -1;
    while ((at = X509_NAME_get_index_by_NID(subject, NID_pkcs9_emailAddress, at)) >= 0) last = at;
    if (last < 0) return;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last));
    // query() asks for UTF-8, which converts a BMPString, so its stored octets are no basis for
    // comparison.
    if (ASN1_STRING_type(value) == V_ASN1_BMPSTRING) {
        e->unchecked.insert(ITEM_SAN_EMAIL);
        return;
    }
    e->items[ITEM_SAN_EMAIL] = bytesOf(value);
}

// Extension 1.3.6.1.4.1.5315.100.5.5 shares item 59 with the iPAddress of
// the subjectAltName: whichever comes later in the certificate wins.
void expectSharedAddress(X509* cert, Expected* e) {
    ASN1_OBJECT* obj = OBJ_txt2obj("1.3.6.1.4.1.5315.100.5.5", 1);
    int at = -1;
    int last = -1;
    while ((at = X509_get_ext_by_OBJ(cert, obj, at)) >= 0) last = at;
    ASN1_OBJECT_free(obj);
    if (last < 0) return;
    int san = -1;
    at = -1;
    while ((at = X509_get_ext_by_NID(cert, NID_subject_alt_name, at)) >= 0) san = at;
    // The subjectAltName wins only if it gave an iPAddress and also stands later. With this
    // extension at index 5 and the subjectAltName at 3, the value below replaces the address.
    if (e->items.count(ITEM_SAN_IP_ADDRESS) && san > last) return;
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(cert, last));
    const uint8_t* p = ASN1_STRING_get0_data(data);
    long length;
    int tag;
    int cls;
    // ASN1_get_object moves p past the header and sets bit 0x80 on a malformed one. The octets 04
    // 04 0A 00 00 01 leave p at 0A with length 4; the tag is not examined, so an element of any
    // type is taken.
    if (ASN1_get_object(&p, &length, &tag, &cls, ASN1_STRING_length(data)) & 0x80) {
        e->unchecked.insert(ITEM_SAN_IP_ADDRESS);
        return;
    }
    e->items[ITEM_SAN_IP_ADDRESS] = Bytes(p, p + length);
}

// The order is part of the result: expectSharedAddress and expectEmailMirror look at what
// expectSubjectAltName recorded and must run after it. The other three steps write items of their
// own.
Expected expectedFor(X509* cert) {
    Expected e;
    expectSubjectAltName(cert, &e);
    expectSharedAddress(cert, &e);
    expectIssuerAltName(cert, &e);
    expectCrlDistributionPoints(cert, &e);
    expectAuthorityInfoAccess(cert, &e);
    expectEmailMirror(cert, &e);
    return e;
}

// Eleven items. FixturesAgreeWithOpenSsl expects exactly that count, so a change to this list has
// to be made there too.
const int CHECKED_ITEMS[] = {ITEM_SAN_EMAIL,  ITEM_SAN_DNS_NAMES,          ITEM_SAN_IP_ADDRESS,
                             ITEM_SAN_URI,    ITEM_ISSUER_ALT_EMAIL,       ITEM_ISSUER_ALT_URI,
                             ITEM_CRL_DISTRIBUTION_POINT, ITEM_CRL_DISTRIBUTION_POINT_LAST,
                             ITEM_OCSP_URL,   ITEM_OCSP_URL_LAST,          ITEM_OTHER_NAME_VALUE};

// One item as stored (SELECTOR_UTF8: every value but a BMPString octet for
// octet); absent items come back empty.
struct Answer {
    int32_t result;
    Bytes value;
};

// The length goes in as the buffer's capacity and comes back as the size of the value. A failed
// call gives an empty value together with its result code, so callers that look only at the value
// see a failure as empty.
Answer query(const Bytes& der, int item) {
    Bytes buffer(1 << 16);
    int32_t integer = 0;
    int32_t length = static_cast<int32_t>(buffer.size());
    const int32_t result = GetCertInfo(static_cast<int32_t>(der.size()), der.data(),
                                       static_cast<uint32_t>(item) | SELECTOR_UTF8, &integer, &length,
                                       buffer.data());
    if (result != 0 || length < 0) return Answer{result, {}};
    buffer.resize(static_cast<size_t>(length));
    return Answer{0, buffer};
}

// Makes binary values readable in failure messages: "A" stays as it is and the octet 0x0D becomes
// \x0D. The five characters of the buffer are the backslash, the x, two digits and the terminator.
std::string printable(const Bytes& b) {
    std::string s;
    for (uint8_t c : b) {
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

// Compares every checked item of one certificate; returns the number of
// items compared.
int compareWithOpenSsl(const Bytes& der, X509* cert, const std::string& label) {
    // Built once per certificate from OpenSSL's structures alone; the library is asked only in the
    // loop below.
    const Expected e = expectedFor(cert);
    for (const std::string& note : e.notes) std::printf("  %s: %s\n", label.c_str(), note.c_str());
    int compared = 0;
    for (int item : CHECKED_ITEMS) {
        if (e.unchecked.count(item)) continue;
        const Answer answer = query(der, item);
        EXPECT_EQ(answer.result, 0) << label << " item " << item;
        const auto it = e.items.find(item);
        // An item without an expectation is still compared, against an empty value, so the library
        // must not report something OpenSSL does not see.
        const Bytes expected = it == e.items.end() ? Bytes() : it->second;
        EXPECT_EQ(printable(answer.value), printable(expected)) << label << " item " << item;
        // Counts comparisons made, not agreements: a mismatch is reported by EXPECT_EQ and the
        // loop continues.
        ++compared;
    }
    return compared;
}

// d2i_X509 advances the pointer it is given, hence the local copy. The result is null if the
// octets do not decode; otherwise the caller releases it with X509_free.
X509* parse(const Bytes& der) {
    const uint8_t* p = der.data();
    return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

std::string fixturePath(const std::string& name) {
    return std::string(CERTPICK_SOURCE_DIR) + "/tests/data/ext/" + name + ".der";
}

// Each of these must be free of unchecked items, because the test below requires all eleven to be
// compared.
const char* const FIXTURES[] = {"san", "san_other_then_uri", "san_dirname_first", "san_rid_middle",
                                "crl3", "crl_two_names", "aia_ocsp_first", "aia_ca_first",
                                "ian", "all", "private"};

}  // namespace

TEST(ExtOracle, FixturesAgreeWithOpenSsl) {
    for (const char* name : FIXTURES) {
        SCOPED_TRACE(name);
        const Bytes der = readFile(fixturePath(name));
        ASSERT_FALSE(der.empty()) << "missing fixture; run scripts/make-ext-fixtures.sh";
        X509* cert = parse(der);
        ASSERT_NE(cert, nullptr);
        // A fixture that put even one item into the unchecked set would give 10 here and fail, so
        // no item can drop out unnoticed.
        EXPECT_EQ(compareWithOpenSsl(der, cert, name), 11);
        X509_free(cert);
    }
}

// The oracle's reading of the fixtures is itself pinned down, so that an
// empty expectation cannot pass for agreement.
TEST(ExtOracle, FixtureExpectationsAreTheKnownValues) {
    struct Row {
        const char* fixture;
        int item;
        // A std::string because values may hold zero octets. The IPv6 row passes its length of 16
        // explicitly, as the literal alone would end at its first zero, after four octets. The
        // long "crl3" row is 23 + 326 = 349 octets, just the limit.
        std::string value;
    } rows[] = {
        {"san", ITEM_SAN_DNS_NAMES, "one.example;two.example.org;three.example"},
        {"san", ITEM_SAN_EMAIL, "second@example.com"},
        {"san", ITEM_SAN_IP_ADDRESS, std::string("\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01", 16)},
        {"san", ITEM_SAN_URI, "upn@example.com"},
        {"san", ITEM_OTHER_NAME_VALUE, "nine-octet type"},
        {"san_other_then_uri", ITEM_SAN_URI, "http://after.example/"},
        {"san_dirname_first", ITEM_SAN_DNS_NAMES, ""},
        {"san_dirname_first", ITEM_SAN_EMAIL, ""},
        {"san_rid_middle", ITEM_SAN_DNS_NAMES, "kept.example"},
        {"crl3", ITEM_CRL_DISTRIBUTION_POINT, "http://crl.example.net/" + std::string(326, 'a')},
        {"crl3", ITEM_CRL_DISTRIBUTION_POINT_LAST, "http://crl3.example.net/three.crl"},
        {"crl_two_names", ITEM_CRL_DISTRIBUTION_POINT, "http://first.example/a.crl"},
        {"crl_two_names", ITEM_CRL_DISTRIBUTION_POINT_LAST, ""},
        {"aia_ocsp_first", ITEM_OCSP_URL, "http://ocsp1.example.com"},
        {"aia_ocsp_first", ITEM_OCSP_URL_LAST, "http://ocsp3.example.com"},
        {"aia_ca_first", ITEM_OCSP_URL, ""},
        {"ian", ITEM_ISSUER_ALT_EMAIL, "ca2@example.com"},
        {"ian", ITEM_ISSUER_ALT_URI, "http://ca.example.com/"},
        {"all", ITEM_SAN_DNS_NAMES, "www.example.com;example.com"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " item " + std::to_string(row.item));
        const Bytes der = readFile(fixturePath(row.fixture));
        X509* cert = parse(der);
        ASSERT_NE(cert, nullptr);
        // The library is not called in this test; only the expectations themselves are checked
        // against fixed values.
        const Expected e = expectedFor(cert);
        const auto it = e.items.find(row.item);
        const Bytes got = it == e.items.end() ? Bytes() : it->second;
        EXPECT_EQ(printable(got), printable(Bytes(row.value.begin(), row.value.end())));
        X509_free(cert);
    }
}

// The private string extensions of the fixture, read with OpenSSL's
// element reader from the raw extension values.
TEST(ExtOracle, PrivateExtensionsAgreeWithOpenSsl) {
    const Bytes der = readFile(fixturePath("private"));
    X509* cert = parse(der);
    ASSERT_NE(cert, nullptr);
    struct Member {
        const char* identifier;
        int item;
    } members[] = {{"1.2.86.11.7.1", ITEM_EXT_86_11_7_1},
                   {"2.16.840.1.113731.14", ITEM_EXT_113731_14},
                   {"1.2.156.10260.4.1.3", ITEM_EXT_10260_3},
                   {"1.2.156.10260.4.1.4", ITEM_EXT_10260_4},
                   {"1.3.6.1.4.1.5315.100.5.5", ITEM_SAN_IP_ADDRESS}};
    // Finds the first extension with this identifier and splits its value into identifier octet
    // and content. It returns false if the extension is absent or its header malformed.
    auto valueOf = [&](const char* dotted, int* tag, Bytes* content) {
        ASN1_OBJECT* obj = OBJ_txt2obj(dotted, 1);
        const int at = X509_get_ext_by_OBJ(cert, obj, -1);
        ASN1_OBJECT_free(obj);
        if (at < 0) return false;
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(cert, at));
        const uint8_t* p = ASN1_STRING_get0_data(data);
        // ASN1_get_object moves p, so the start is remembered. The tag handed back is the whole
        // identifier octet, with class and constructed bits, instead of the bare number
        // ASN1_get_object reports.
        const uint8_t* start = p;
        long length;
        int cls;
        const int r = ASN1_get_object(&p, &length, tag, &cls, ASN1_STRING_length(data));
        if (r & 0x80) return false;
        *tag = start[0];
        *content = Bytes(p, p + length);
        return true;
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.identifier);
        int tag;
        Bytes content;
        ASSERT_TRUE(valueOf(m.identifier, &tag, &content));
        // The result code is not looked at; a failed query gives an empty value and shows up as a
        // difference from the content.
        EXPECT_EQ(printable(query(der, m.item).value), printable(content));
    }
    // The composite: [1] { PrintableString }, read as two elements.
    int outerTag;
    Bytes outer;
    ASSERT_TRUE(valueOf("1.2.156.10260.4.1.1", &outerTag, &outer));
    const uint8_t* p = outer.data();
    long innerLength;
    int innerTag;
    int cls;
    // The outer content is itself an encoded element, so its header is stepped over in the same
    // way to reach the string's octets.
    ASSERT_EQ(ASN1_get_object(&p, &innerLength, &innerTag, &cls, static_cast<long>(outer.size())) & 0x80, 0);
    const Bytes inner(p, p + innerLength);
    // The low four bits of the outer identifier octet, as a hexadecimal digit. A constructed [1]
    // is 0xA1, which gives "1".
    const char digit = "0123456789abcdef"[outerTag & 0x0F];
    EXPECT_EQ(printable(query(der, ITEM_EXT_10260_1_DIGIT).value), std::string(1, digit));
    EXPECT_EQ(printable(query(der, ITEM_EXT_10260_1_VALUE).value), printable(inner));
    // The combined item is the digit followed directly by the string: digit "1" and inner "AB"
    // would give "1AB".
    Bytes joined{static_cast<uint8_t>(digit)};
    joined.insert(joined.end(), inner.begin(), inner.end());
    EXPECT_EQ(printable(query(der, ITEM_EXT_10260_1).value), printable(joined));
    // 5315.100.2.2 holds an INTEGER: the vendor number.
    int tag;
    Bytes number;
    ASSERT_TRUE(valueOf("1.3.6.1.4.1.5315.100.2.2", &tag, &number));
    // The sum below reads exactly two octets, high one first: 01 02 would be 1 * 256 + 2 = 258.
    ASSERT_EQ(number.size(), 2u);
    int32_t integer = 0;
    int32_t length = 16;
    uint8_t buffer[16];
    // Called directly because query() discards the integer, which is the result wanted here.
    ASSERT_EQ(GetCertInfo(static_cast<int32_t>(der.size()), der.data(), ITEM_VENDOR_NUMBER, &integer, &length, buffer), 0);
    EXPECT_EQ(integer, number[0] * 256 + number[1]);
    X509_free(cert);
}

TEST(ExtOracle, CaBundleAgreesWithOpenSsl) {
    FILE* bundle = std::fopen(CERTPICK_CA_BUNDLE, "r");
    if (!bundle) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    int certificates = 0;
    int carrying = 0;
    int compared = 0;
    // A certificate with none of these four extensions is counted but not compared.
    const int nids[] = {NID_subject_alt_name, NID_issuer_alt_name, NID_crl_distribution_points, NID_info_access};
    // PEM_read_X509 returns null at the end of the file and also at an entry it cannot read, so
    // either ends the loop.
    while (X509* cert = PEM_read_X509(bundle, nullptr, nullptr, nullptr)) {
        ++certificates;
        bool has = false;
        for (int nid : nids) has = has || X509_get_ext_by_NID(cert, nid, -1) >= 0;
        if (has) {
            ++carrying;
            uint8_t* raw = nullptr;
            const int n = i2d_X509(cert, &raw);
            // The encoding is copied so that OpenSSL's buffer can be released at once; i2d_X509
            // allocated it because raw was null.
            Bytes der(raw, raw + n);
            OPENSSL_free(raw);
            char subject[256];
            X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
            compared += compareWithOpenSsl(der, cert, subject);
        }
        X509_free(cert);
    }
    std::fclose(bundle);
    std::printf("CA bundle: %d certificates, %d with these extensions, %d items compared\n", certificates,
                carrying, compared);
    // Guards against a run that passes because reading stopped early and hardly anything was
    // compared.
    EXPECT_GT(certificates, 100);
    EXPECT_GT(carrying, 0);
}

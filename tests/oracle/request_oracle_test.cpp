// Certificate requests through RC_decodep10pemtxt and RC_decodep10pemtxtA,
// compared with OpenSSL's reading of the same requests: the openssl-made
// fixtures of tests/data/request, and a few hundred requests built and
// signed here with OpenSSL from seeded random subjects, keys, alternative
// names and attributes.
//
// The expected record is derived from OpenSSL's decoding by the library's
// own reading rules where those differ from the standard one:
// - a later attribute of a type replaces an earlier one (OpenSSL keeps all);
// - only the first ten organizational units are listed;
// - the subjectAltName walk ends at the first name form it does not take (a
//   directoryName, a registeredID, an otherName whose type has neither 9 nor
//   10 content octets), so names after it are not reported;
// - an otherName with a 10-octet type identifier (such as the user principal
//   name) takes the URI's place; with a 9-octet one it is the other-name value;
// - the key is the BIT STRING content with every leading zero octet dropped,
//   so a key whose first octet is zero (possible for Ed25519) loses it;
// - values longer than their field are cut (the NUL stays inside).
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "asn1_text.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "certpick.h"
#include "data_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record the library should give, from OpenSSL's decoding.
struct Expected {
    // Octets of the BIT STRING, so for RSA the encoded modulus and exponent and for EC the point,
    // without the algorithm identifier around it.
    Bytes key;
    // Empty stands both for a value that is absent and for one of no length; compare() expects an
    // empty field for either.
    std::string country, organization, state, commonName, locality, email;
    // Every unit in subject order, uncapped and uncut; compare() applies the limit of ten and the
    // field size.
    std::vector<std::string> units;
    std::string dns, ip, uri, otherName;
    std::vector<std::string> reasons;  // where the reading rules differ
};

// The last value wins. An earlier one is noticed only when it is not empty, so replacing an empty
// value leaves no reason behind.
void put(std::string* field, const std::string& value, Expected* e, const char* what) {
    if (!field->empty()) e->reasons.push_back(std::string("a later ") + what + " replaces the first");
    *field = value;
}

// Reads `req` without taking it over. All results are copied into the returned record, so the
// caller may free the request right after the call.
Expected expectedOf(X509_REQ* req) {
    Expected e;
    const unsigned char* pk = nullptr;
    int pkLength = 0;
    // `pk` is borrowed from the request and must not be freed; the null arguments are outputs not
    // wanted here.
    X509_PUBKEY_get0_param(nullptr, &pk, &pkLength, nullptr, X509_REQ_get_X509_PUBKEY(req));
    int skip = 0;
    while (skip < pkLength && pk[skip] == 0) ++skip;
    // An RSA key begins with the SEQUENCE tag 30 and an uncompressed EC point with 04, so of the
    // keys built here only an Ed25519 one gets here.
    if (skip > 0) e.reasons.push_back("leading zero octets of the key are dropped");
    e.key.assign(pk + skip, pk + pkLength);

    const X509_NAME* subject = X509_REQ_get_subject_name(req);
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
        const std::string value = asn1text::utf8Of(X509_NAME_ENTRY_get_data(entry));
        switch (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry))) {
            case NID_countryName: put(&e.country, value, &e, "countryName"); break;
            case NID_organizationName: put(&e.organization, value, &e, "organizationName"); break;
            case NID_stateOrProvinceName: put(&e.state, value, &e, "stateOrProvinceName"); break;
            case NID_commonName: put(&e.commonName, value, &e, "commonName"); break;
            case NID_localityName: put(&e.locality, value, &e, "localityName"); break;
            case NID_pkcs9_emailAddress: put(&e.email, value, &e, "emailAddress"); break;
            // Units are collected instead of going through put(), so a repeated one adds to the
            // list where the other types replace.
            case NID_organizationalUnitName: e.units.push_back(value); break;
            // Types without a field of their own, such as the streetAddress entries of
            // buildRequest(), must leave the record untouched.
            default: break;
        }
    }
    // Only the reason is noted; the list keeps the extra units and compare() looks at the first
    // ten.
    if (e.units.size() > 10) e.reasons.push_back("only ten organizational units are listed");
    // The test is >= because a value of exactly the field size leaves no room for the NUL, the
    // same limit as in cut().
    for (const std::string* v : {&e.country, &e.organization, &e.state, &e.commonName, &e.locality, &e.email})
        if (v->size() >= REQUEST_TEXT_FIELD_SIZE) e.reasons.push_back("a long value is cut to its field");

    // Finds the extensions under the standard attribute type or the Microsoft one, both of which
    // buildRequest() writes. The stack is a new one that has to be freed below.
    STACK_OF(X509_EXTENSION)* exts = X509_REQ_get_extensions(req);
    // Null when there is no such extension. The walk is then skipped and the four name values stay
    // empty.
    auto* names = static_cast<GENERAL_NAMES*>(X509V3_get_d2i(exts, NID_subject_alt_name, nullptr, nullptr));
    bool walking = names != nullptr;
    for (int i = 0; walking && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
        switch (g->type) {
            // Passed over without ending the walk; the record's e-mail address comes from the
            // subject alone.
            case GEN_EMAIL: break;
            // DNS names are joined rather than replaced: a.org and then b.org give "a.org;b.org",
            // with no separator at either end.
            case GEN_DNS: e.dns += (e.dns.empty() ? "" : ";") + asn1text::storedOf(g->d.dNSName); break;
            // The last one wins, and an otherName with a 10-octet type competes for the same
            // value, so the order in the extension decides.
            case GEN_URI: e.uri = asn1text::storedOf(g->d.uniformResourceIdentifier); break;
            case GEN_IPADD: e.ip = asn1text::storedOf(g->d.iPAddress); break;
            case GEN_OTHERNAME: {
                // Counts the content octets of the identifier, without tag and length octets.
                const size_t typeLength = OBJ_length(g->d.otherName->type_id);
                const ASN1_TYPE* v = g->d.otherName->value;
                // These three types are not held as an ASN1_STRING in the union, so reading
                // asn1_string for them would follow a wrong pointer. They count as an empty value.
                const std::string value = v->type == V_ASN1_BOOLEAN || v->type == V_ASN1_NULL ||
                                                  v->type == V_ASN1_OBJECT
                                              ? ""
                                              : (v->type == V_ASN1_UTF8STRING ? asn1text::utf8Of(v->value.asn1_string)
                                                                              : asn1text::storedOf(v->value.asn1_string));
                if (typeLength == 10) {
                    e.uri = value;
                    e.reasons.push_back("an otherName with a 10-octet type takes the URI's place");
                } else if (typeLength == 9) {
                    // A value of 255 octets or more is ignored, not cut, and an earlier shorter
                    // one stays in place.
                    if (value.size() < 255) e.otherName = value;
                } else {
                    // Names taken before this point are kept; only the rest of the list goes
                    // unread.
                    walking = false;
                    e.reasons.push_back("an otherName of another type ends the name walk");
                }
                break;
            }
            default:
                walking = false;
                e.reasons.push_back("a name form not taken ends the name walk");
                break;
        }
    }
    // `names` was decoded into objects of its own, so it is freed apart from the extensions. Both
    // calls accept null.
    GENERAL_NAMES_free(names);
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    if (e.dns.size() >= REQUEST_DNS_NAMES_SIZE) e.reasons.push_back("DNS names are cut to their field");
    return e;
}

// Keeps at most size - 1 octets, the last being for the NUL: with size 4, "abc" stays whole and
// "abcd" becomes "abc".
std::string cut(const std::string& s, size_t size) { return s.size() < size ? s : s.substr(0, size - 1); }
// Reads up to the first NUL but never past the field. A field lacking its NUL comes back `size`
// octets long, which no result of cut() can equal, so the comparison fails.
std::string field(const uint8_t* f, size_t size) {
    return std::string(reinterpret_cast<const char*>(f), strnlen(reinterpret_cast<const char*>(f), size));
}

// Compares the library's record of `pem` with what OpenSSL's decoding gives.
void compare(const std::string& pem, const std::string& label) {
    SCOPED_TRACE(label);
    // The BIO reads straight from `pem` without copying, so the text has to outlive it.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509_REQ* req = PEM_read_bio_X509_REQ(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // A fatal assertion leaves only this function; a caller that wants to stop has to ask
    // HasFatalFailure().
    ASSERT_NE(req, nullptr) << "OpenSSL does not read it";
    const Expected e = expectedOf(req);
    X509_REQ_free(req);

    RequestRecord r;
    ASSERT_EQ(RC_decodep10pemtxt(pem.c_str(), static_cast<int32_t>(pem.size()), &r), 0);
    EXPECT_EQ(Bytes(r.publicKey, r.publicKey + r.publicKeyLength), e.key);
    const size_t T = REQUEST_TEXT_FIELD_SIZE;
    EXPECT_EQ(field(r.country, T), cut(e.country, T));
    EXPECT_EQ(field(r.organization, T), cut(e.organization, T));
    EXPECT_EQ(field(r.stateOrProvince, T), cut(e.state, T));
    EXPECT_EQ(field(r.commonName, T), cut(e.commonName, T));
    EXPECT_EQ(field(r.locality, T), cut(e.locality, T));
    EXPECT_EQ(field(r.emailAddress, T), cut(e.email, T));
    // The single unit field holds the first unit, unlike the other subject fields, which hold the
    // last value of their type.
    EXPECT_EQ(field(r.organizationalUnit, T), e.units.empty() ? "" : cut(e.units[0], T));
    // All ten slots are checked, so those beyond the last unit must be empty: with three units,
    // slots 3 to 9 compare with "".
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(field(r.organizationalUnits[k], T), k < e.units.size() ? cut(e.units[k], T) : "") << k;
    EXPECT_EQ(field(r.dnsNames, REQUEST_DNS_NAMES_SIZE), cut(e.dns, REQUEST_DNS_NAMES_SIZE));
    // Compared by length, since field() would stop at the first zero octet and see only 0A of
    // 10.0.0.1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.ipAddress), e.ip.size()), e.ip);
    // The octet after the address must be zero. With no address this is the first octet; with an
    // IPv4 address that replaced an IPv6 one it shows whether the longer one left octets behind.
    EXPECT_EQ(r.ipAddress[e.ip.size()], 0);
    EXPECT_EQ(field(r.uri, T), cut(e.uri, T));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.otherNameValue), static_cast<size_t>(r.otherNameValueLength)),
              e.otherName);

    // The list variant carries the same key first, at offset 0.
    std::vector<uint8_t> pool(pem.size());
    RequestEntry list[23];
    // PEM spends four characters on three octets, so a pool as long as the text is larger than the
    // whole encoded request.
    int32_t capacity = static_cast<int32_t>(pool.size());
    ASSERT_EQ(RC_decodep10pemtxtA(pem.c_str(), static_cast<int32_t>(pem.size()), list, pool.data(), &capacity), 0);
    EXPECT_EQ(list[0].item, ITEM_PUBLIC_KEY);
    EXPECT_EQ(list[0].offset, 0);
    EXPECT_EQ(Bytes(pool.data(), pool.data() + list[0].length), e.key);
    // Printed for information only: a reason explains a difference from the standard reading and
    // does not fail the test.
    for (const std::string& reason : e.reasons) std::printf("  %s: %s\n", label.c_str(), reason.c_str());
}

// ---- The openssl-made fixtures -----------------------------------------------------

TEST(RequestOracle, FixturesAgreeWithOpenSsl) {
    // UTF-8 output (the run in a UTF-8 environment), so that UTF8String
    // names compare with OpenSSL's UTF-8; in the C locale the BMPString
    // fixture is compared below.
    const std::string codeSet = fixture::expectedNarrowCodeSet();
    // Without the variable the test cannot tell which output to expect, so it skips instead of
    // guessing from the locale.
    if (codeSet.empty()) GTEST_SKIP() << "CERTPICK_EXPECT_CODESET is not set";
    const char* files[] = {"rsa_subject", "rsa_subject_crlf", "ec_san", "ec_san_new_header", "rsa_upn",
                           "ec_challenge", "utf8_cn", "printable_cn"};
    if (codeSet == "UTF-8") {
        for (const char* file : files) {
            const std::string pem = fixture::readFileText(fixture::dataPath(std::string("request/") + file + ".pem"));
            // Tells a missing or empty fixture apart from one that does not decode.
            ASSERT_FALSE(pem.empty()) << file;
            compare(pem, file);
        }
        return;
    }
    // In the C locale the narrow code set is ASCII: each character of the
    // BMPString name becomes one "?", where OpenSSL gives UTF-8.
    const std::string pem = fixture::readFileText(fixture::dataPath("request/bmp_cn.pem"));
    RequestRecord r;
    ASSERT_EQ(RC_decodep10pemtxt(pem.c_str(), static_cast<int32_t>(pem.size()), &r), 0);
    EXPECT_EQ(field(r.commonName, 256), "??");
}

// ---- Requests built with OpenSSL -------------------------------------------------------

struct Keys {
    // Generated once and shared, as making an RSA key is slow. OpenSSL's own generator makes them,
    // so the keys differ from run to run even though the seed is fixed.
    EVP_PKEY* rsa = EVP_RSA_gen(2048);
    EVP_PKEY* ec = EVP_EC_gen("P-256");
    // The struct owns both keys, so pass it by reference: a copy would free them a second time.
    ~Keys() {
        EVP_PKEY_free(rsa);
        EVP_PKEY_free(ec);
    }
};

// Both length limits are inclusive. The alphabet fits PrintableString as well as the wider types,
// and has no ";", so a DNS name can't be mistaken for two joined ones.
std::string randomText(std::mt19937& rng, size_t minLength, size_t maxLength) {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-";
    std::uniform_int_distribution<size_t> length(minLength, maxLength);
    // sizeof counts the closing NUL and the range is inclusive, hence minus 2: 65 characters give
    // sizeof 66 and indexes 0 to 64.
    std::uniform_int_distribution<size_t> pick(0, sizeof(chars) - 2);
    std::string s(length(rng), 'x');
    for (char& c : s) c = chars[pick(rng)];
    return s;
}

// The value is stored under the given type as it stands, without conversion by OpenSSL, so the
// caller picks text valid for that type. Entries are appended, each in a set of its own.
void addName(X509_NAME* name, int nid, const std::string& value, int type) {
    if (type == V_ASN1_BMPSTRING) {
        std::string ucs2;
        // Big-endian 16-bit units with a zero high octet: "Ab" becomes 00 41 00 62. This holds for
        // ASCII input only.
        for (char c : value) ucs2 += std::string{'\0', c};
        X509_NAME_add_entry_by_NID(name, nid, V_ASN1_BMPSTRING, reinterpret_cast<const unsigned char*>(ucs2.data()),
                                   static_cast<int>(ucs2.size()), -1, 0);
    } else {
        X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char*>(value.data()),
                                   static_cast<int>(value.size()), -1, 0);
    }
}

GENERAL_NAME* stringName(int type, const std::string& value) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, value.data(), static_cast<int>(value.size()));
    // The set0 call hands the string over to the name, so it must not be freed here. The same
    // holds for the other name builders, whose result belongs to the caller.
    GENERAL_NAME_set0_value(g, type, s);
    return g;
}

GENERAL_NAME* ipName(const std::string& octets) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char*>(octets.data()), static_cast<int>(octets.size()));
    GENERAL_NAME_set0_value(g, GEN_IPADD, s);
    return g;
}

GENERAL_NAME* otherName(const char* type, const std::string& value) {
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_TYPE* v = ASN1_TYPE_new();
    ASN1_UTF8STRING* s = ASN1_UTF8STRING_new();
    ASN1_STRING_set(s, value.data(), static_cast<int>(value.size()));
    ASN1_TYPE_set(v, V_ASN1_UTF8STRING, s);
    // The type is given in dotted form, and both it and the value pass to the name.
    GENERAL_NAME_set0_othername(g, OBJ_txt2obj(type, 1), v);
    return g;
}

// Serves to end the name walk; its content is never compared.
GENERAL_NAME* directoryName() {
    GENERAL_NAME* g = GENERAL_NAME_new();
    X509_NAME* n = X509_NAME_new();
    addName(n, NID_commonName, "dir", V_ASN1_UTF8STRING);
    GENERAL_NAME_set0_value(g, GEN_DIRNAME, n);
    return g;
}

// Choices are drawn from `rng` in sequence, so adding or removing a draw changes every later
// request of the run.
std::string buildRequest(std::mt19937& rng, const Keys& keys) {
    auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    const int types[] = {V_ASN1_PRINTABLESTRING, V_ASN1_UTF8STRING, V_ASN1_BMPSTRING};
    auto type = [&]() { return types[std::uniform_int_distribution<int>(0, 2)(rng)]; };

    X509_REQ* req = X509_REQ_new();
    X509_REQ_set_version(req, 0);
    X509_NAME* name = X509_NAME_new();
    const int nids[] = {NID_countryName, NID_organizationName, NID_stateOrProvinceName, NID_commonName,
                        NID_localityName, NID_organizationalUnitName, NID_pkcs9_emailAddress, NID_streetAddress};
    // Up to 16 entries over eight types make repeats common, which exercises replacement; zero
    // gives an empty subject.
    const int count = std::uniform_int_distribution<int>(0, 16)(rng);
    for (int i = 0; i < count; ++i) {
        const int nid = nids[std::uniform_int_distribution<int>(0, 7)(rng)];
        if (nid == NID_countryName) {
            addName(name, nid, randomText(rng, 2, 2), V_ASN1_PRINTABLESTRING);
        } else if (nid == NID_pkcs9_emailAddress) {
            addName(name, nid, randomText(rng, 1, 20) + "@example.org", V_ASN1_IA5STRING);
        } else {
            // One entry in twenty may run to 300 characters, to reach the cutting of long values.
            addName(name, nid, randomText(rng, 1, chance(5) ? 300 : 40), type());
        }
    }
    if (chance(10)) {  // more organizational units than the list reports
        const int units = std::uniform_int_distribution<int>(9, 14)(rng);
        for (int i = 0; i < units; ++i) addName(name, NID_organizationalUnitName, randomText(rng, 1, 20), type());
    }
    // The request takes a copy, so the local name is still freed.
    X509_REQ_set_subject_name(req, name);
    X509_NAME_free(name);

    if (chance(70)) {
        GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
        const bool many = chance(5);  // enough DNS names to pass the field's size
        // With `many` set every name is a DNS name of 5 to 34 characters, so 300 of them can reach
        // about 10,000 octets with separators.
        const int n = std::uniform_int_distribution<int>(1, many ? 300 : 6)(rng);
        for (int i = 0; i < n; ++i) {
            switch (many ? 0 : std::uniform_int_distribution<int>(0, 9)(rng)) {
                case 0: case 1: case 2: sk_GENERAL_NAME_push(names, stringName(GEN_DNS, randomText(rng, 1, 30) + ".org")); break;
                case 3: sk_GENERAL_NAME_push(names, stringName(GEN_URI, "https://" + randomText(rng, 1, 30))); break;
                case 4: sk_GENERAL_NAME_push(names, stringName(GEN_EMAIL, randomText(rng, 1, 10) + "@x.org")); break;
                // The explicit length 4 is needed because the address contains zero octets, at
                // which a plain C string would end.
                case 5: sk_GENERAL_NAME_push(names, ipName(chance(50) ? std::string("\x0A\x00\x00\x01", 4) : std::string(16, '\x20'))); break;
                // Encodes to 10 octets, 2B 06 01 04 01 82 37 14 02 03, and so lands in the URI's
                // place.
                case 6: sk_GENERAL_NAME_push(names, otherName("1.3.6.1.4.1.311.20.2.3", randomText(rng, 1, 30))); break;
                // Encodes to 9 octets, 54321 taking three of them (83 A8 31), and so gives the
                // other-name value.
                case 7: sk_GENERAL_NAME_push(names, otherName("1.3.6.1.4.1.54321.1", randomText(rng, 1, 30))); break;
                // Pushed in three cases of ten only, since a name that ends the walk hides those
                // behind it. The list can thus be shorter than `n`, or empty.
                case 8: if (chance(30)) sk_GENERAL_NAME_push(names, directoryName()); break;
                // Encodes to 8 octets, neither 9 nor 10, so the walk ends here too.
                default: if (chance(30)) sk_GENERAL_NAME_push(names, otherName("1.3.6.1.5.5.7.8.5", "xmpp")); break;
            }
        }
        STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
        // Stores an encoded copy; `names` stays ours and is freed below.
        X509V3_add1_i2d(&exts, NID_subject_alt_name, names, 0, X509V3_ADD_APPEND);
        // A second extension, marked critical, that the search for the alternative names has to
        // pass over.
        if (chance(30)) {
            ASN1_BIT_STRING* usage = ASN1_BIT_STRING_new();
            ASN1_BIT_STRING_set_bit(usage, 0, 1);
            X509V3_add1_i2d(&exts, NID_key_usage, usage, 1, X509V3_ADD_APPEND);
            ASN1_BIT_STRING_free(usage);
        }
        X509_REQ_add_extensions_nid(req, exts, chance(25) ? NID_ms_ext_req : NID_ext_req);
        sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
        GENERAL_NAMES_free(names);
    }
    if (chance(40))
        X509_REQ_add1_attr_by_NID(req, NID_pkcs9_challengePassword, MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>("secret"), -1);
    EVP_PKEY* key = chance(50) ? keys.rsa : keys.ec;
    X509_REQ_set_pubkey(req, key);
    // Signing comes last because the signature covers the subject, attributes and key set above.
    X509_REQ_sign(req, key, EVP_sha256());

    BIO* out = BIO_new(BIO_s_mem());
    // The two writers differ in the header line, "NEW CERTIFICATE REQUEST" against "CERTIFICATE
    // REQUEST".
    if (chance(50)) PEM_write_bio_X509_REQ_NEW(out, req);
    else PEM_write_bio_X509_REQ(out, req);
    char* data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(out);
    X509_REQ_free(req);
    return pem;
}

TEST(RequestOracle, BuiltRequestsAgreeWithOpenSsl) {
    Keys keys;
    ASSERT_NE(keys.rsa, nullptr);
    ASSERT_NE(keys.ec, nullptr);
    std::mt19937 rng(20240611);
    for (int i = 0; i < 400; ++i) {
        std::string pem = buildRequest(rng, keys);
        // Done on the finished PEM text, so OpenSSL and the library both read the CR LF form.
        if (i % 3 == 0) {  // CR LF line ends for every third
            std::string crlf;
            for (char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            pem = crlf;
        }
        compare(pem, "built request " + std::to_string(i));
        // Ends the run after a request that could not be decoded; plain value mismatches let the
        // loop go on.
        if (HasFatalFailure()) return;
    }
}

TEST(RequestOracle, Ed25519KeyWithALeadingZeroLosesIt) {
    // The library drops every leading zero octet of the key's BIT STRING,
    // so a raw 32-octet key that happens to begin with 00 comes out shorter
    // than OpenSSL reads it.
    for (int attempt = 0; attempt < 4096; ++attempt) {
        // About one key in 256 begins with a zero octet, so 4096 attempts all miss only about once
        // in nine million runs.
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        unsigned char rawKey[32];
        size_t rawLength = sizeof(rawKey);
        EVP_PKEY_get_raw_public_key(key, rawKey, &rawLength);
        if (rawKey[0] != 0) {
            EVP_PKEY_free(key);
            continue;
        }
        X509_REQ* req = X509_REQ_new();
        X509_REQ_set_version(req, 0);
        X509_NAME_add_entry_by_NID(X509_REQ_get_subject_name(req), NID_commonName, MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("ed"), -1, -1, 0);
        X509_REQ_set_pubkey(req, key);
        // Ed25519 does its own hashing, so the digest must be null; naming one makes the signing
        // fail.
        X509_REQ_sign(req, key, nullptr);
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_REQ(out, req);
        char* data = nullptr;
        const long n = BIO_get_mem_data(out, &data);
        const std::string pem(data, static_cast<size_t>(n));
        BIO_free(out);
        X509_REQ_free(req);
        EVP_PKEY_free(key);
        RequestRecord r;
        ASSERT_EQ(RC_decodep10pemtxt(pem.c_str(), static_cast<int32_t>(pem.size()), &r), 0);
        size_t zeros = 0;
        while (zeros < 32 && rawKey[zeros] == 0) ++zeros;
        // Counted from the raw key, independently of expectedOf(): a key beginning 00 5A must give
        // 31 octets, one beginning 00 00 5A must give 30.
        EXPECT_EQ(r.publicKeyLength, static_cast<int32_t>(32 - zeros));
        EXPECT_EQ(Bytes(r.publicKey, r.publicKey + r.publicKeyLength), Bytes(rawKey + zeros, rawKey + 32));
        // Repeats the check through the shared path, which also covers the list variant.
        compare(pem, "Ed25519 key with a leading zero");
        return;
    }
    FAIL() << "no Ed25519 key with a leading zero octet in 4096 attempts";
}

}  // namespace

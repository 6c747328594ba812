// The audit misses nothing: every field the library returns (every item of
// the certificate query, its text in UTF-8 and in the ANSI code page, and
// every field of the request record) is compared
// with OpenSSL's reading of the same field, over the CA bundle's files, the
// certificates and requests of the cryptography vectors and the fuzz
// corpora's inputs that OpenSSL reads. Each difference must be explained by
// a finding of the audit on that input that names the item; any other
// difference fails. The library's results are taken as they are.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audit.h"
#include "data_files.h"
#include "der_walk.h"
#include "input.h"
#include "library.h"
#include "request_fixtures.h"

namespace {

using inspect::Finding;

// ---- Inputs -----------------------------------------------------------------

// The regular files a Debian package installs, or none when it is absent.
std::vector<std::string> packageFiles(const std::string& package) {
    std::vector<std::string> files;
    const std::string command = "dpkg-query -L " + package + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return files;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) files.push_back(path);
    }
    pclose(p);
    return files;
}

// Where a fuzz target's input holds the file's contents: the octets before
// them choose the target's options.
size_t corpusOffset(const std::string& target) {
    static const std::map<std::string, size_t> OFFSETS = {
        {"fuzz_query", 4}, {"fuzz_list", 34}, {"fuzz_services", 14}, {"fuzz_inspector", 2}, {"fuzz_request_a", 2}};
    const auto it = OFFSETS.find(target);
    return it == OFFSETS.end() ? 0 : it->second;
}

struct Source {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // path and contents
};

std::vector<Source> sources() {
    std::vector<Source> all(3);
    all[0].name = "CA bundle (ca-certificates)";
    for (const std::string& f : packageFiles("ca-certificates"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".crt") == 0) all[0].files.push_back({f, fixture::readFileText(f)});
    all[1].name = "python3-cryptography-vectors";
    for (const std::string& f : packageFiles("python3-cryptography-vectors"))
        if (f.find("/cryptography_vectors/x509/") != std::string::npos)
            all[1].files.push_back({f, fixture::readFileText(f)});
    all[2].name = "fuzz corpora";
    const std::filesystem::path corpus = std::filesystem::path(CERTPICK_SOURCE_DIR) / "fuzz" / "corpus";
    std::error_code error;
    for (const auto& target : std::filesystem::directory_iterator(corpus, error)) {
        const size_t offset = corpusOffset(target.path().filename().string());
        for (const auto& f : std::filesystem::directory_iterator(target.path())) {
            const std::string text = fixture::readFileText(f.path().string());
            if (text.size() > offset) all[2].files.push_back({f.path().string(), text.substr(offset)});
        }
    }
    return all;
}

// ---- OpenSSL's reading of a field ---------------------------------------------

// What OpenSSL reads for one field: its octets (text as UTF-8), or that it
// cannot read the field, which is then not compared.
struct Reading {
    bool known = true;
    std::string octets;
};
Reading unknown() { return {false, ""}; }
Reading of(const std::string& s) { return {true, s}; }

std::string bytes(const unsigned char* data, int n) {
    return n > 0 ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n)) : std::string();
}
std::string bytes(const ASN1_STRING* s) { return s ? bytes(ASN1_STRING_get0_data(s), ASN1_STRING_length(s)) : ""; }

// The text of a string value in UTF-8, as OpenSSL converts it; !known when
// it cannot.
Reading utf8(const ASN1_STRING* s) {
    unsigned char* out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    if (n < 0) return unknown();
    Reading r = of(bytes(out, n));
    OPENSSL_free(out);
    return r;
}

// The content octets of a DER element, through OpenSSL's element reader.
bool contentOf(const std::string& der, int* tag, std::string* content) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    long length = 0;
    int cls = 0;
    const int r = ASN1_get_object(&p, &length, tag, &cls, static_cast<long>(der.size()));
    if (r & 0x80) return false;
    *tag |= cls;  // V_ASN1_CONTEXT_SPECIFIC and the rest: the class in the upper bits
    *content = bytes(p, static_cast<int>(length));
    return true;
}

std::string dotted(const ASN1_OBJECT* o) {
    char text[256];
    OBJ_obj2txt(text, sizeof text, o, 1);
    return text;
}

std::string decimal(long long n) { return std::to_string(n); }

std::string hexUpper(const std::string& octets) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : octets) {
        s += DIGITS[c >> 4];
        s += DIGITS[c & 15];
    }
    return s;
}

// Values of one field: "" for none, the value for one, all of them with
// " | " between for several (which no single-slot item can hold).
Reading single(const std::vector<Reading>& values) {
    Reading r;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i].known) return unknown();
        r.octets += (i ? " | " : "") + values[i].octets;
    }
    return r;
}

Reading joined(const std::vector<Reading>& values, const std::string& separator) {
    Reading r;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i].known) return unknown();
        r.octets += (i ? separator : "") + values[i].octets;
    }
    return r;
}

// The values of one attribute type in a name, in order.
std::vector<Reading> nameValues(const X509_NAME* name, int nid) {
    std::vector<Reading> values;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) == nid) values.push_back(utf8(X509_NAME_ENTRY_get_data(e)));
    }
    return values;
}

struct NameField {
    int nid;
    int32_t issuerItem, subjectItem;  // 0: none
};
const NameField NAME_FIELDS[] = {
    {NID_countryName, ITEM_ISSUER_COUNTRY, ITEM_SUBJECT_COUNTRY},
    {NID_organizationName, ITEM_ISSUER_ORGANIZATION, ITEM_SUBJECT_ORGANIZATION},
    {NID_stateOrProvinceName, ITEM_ISSUER_STATE, ITEM_SUBJECT_STATE},
    {NID_commonName, ITEM_ISSUER_COMMON_NAME, ITEM_SUBJECT_COMMON_NAME},
    {NID_localityName, ITEM_ISSUER_LOCALITY, ITEM_SUBJECT_LOCALITY},
    {NID_title, ITEM_ISSUER_TITLE, ITEM_SUBJECT_TITLE},
    {NID_surname, ITEM_ISSUER_SURNAME, ITEM_SUBJECT_SURNAME},
    {NID_givenName, ITEM_ISSUER_GIVEN_NAME, ITEM_SUBJECT_GIVEN_NAME},
    {NID_pkcs9_emailAddress, ITEM_ISSUER_EMAIL, ITEM_SUBJECT_EMAIL},
    {NID_postalAddress, ITEM_ISSUER_POSTAL_ADDRESS, ITEM_SUBJECT_POSTAL_ADDRESS},
    {NID_postOfficeBox, ITEM_ISSUER_POST_OFFICE_BOX, ITEM_SUBJECT_POST_OFFICE_BOX},
    {NID_postalCode, ITEM_ISSUER_POSTAL_CODE, ITEM_SUBJECT_POSTAL_CODE},
    {NID_telephoneNumber, ITEM_ISSUER_TELEPHONE, ITEM_SUBJECT_TELEPHONE},
    {NID_telexNumber, ITEM_ISSUER_TELEX, ITEM_SUBJECT_TELEX},
    {NID_serialNumber, 0, ITEM_SUBJECT_SERIAL_NUMBER},
    {NID_description, 0, ITEM_SUBJECT_DESCRIPTION},
    {NID_generationQualifier, ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_GENERATION_QUALIFIER},
};

void readName(const X509_NAME* name, bool issuer, std::map<int32_t, Reading>* fields) {
    for (const NameField& f : NAME_FIELDS) {
        const int32_t item = issuer ? f.issuerItem : f.subjectItem;
        if (item) (*fields)[item] = single(nameValues(name, f.nid));
    }
    const std::vector<Reading> units = nameValues(name, NID_organizationalUnitName);
    if (issuer) {
        (*fields)[ITEM_ISSUER_ORG_UNITS] = joined(units, "||");
        return;
    }
    (*fields)[ITEM_SUBJECT_ORG_UNIT] = units.empty() ? of("") : units[0];
    for (int k = 0; k < 10; ++k)
        (*fields)[ITEM_SUBJECT_ORG_UNIT_LIST + k] = static_cast<size_t>(k) < units.size() ? units[static_cast<size_t>(k)] : of("");
}

// The names of every occurrence of an extension (OpenSSL's single-lookup
// call refuses a repeated one).
template <typename Extensions>
std::vector<GENERAL_NAME*> generalNames(const Extensions* list, int count, X509_EXTENSION* (*at)(const Extensions*, int),
                                        int nid, std::vector<GENERAL_NAMES*>* owned, bool* unread) {
    std::vector<GENERAL_NAME*> names;
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* e = at(list, i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(e)) != nid) continue;
        auto* decoded = static_cast<GENERAL_NAMES*>(X509V3_EXT_d2i(e));
        if (!decoded) {
            *unread = true;
            continue;
        }
        owned->push_back(decoded);
        for (int k = 0; k < sk_GENERAL_NAME_num(decoded); ++k) names.push_back(sk_GENERAL_NAME_value(decoded, k));
    }
    return names;
}

// The content of an otherName's value (what its [0] wrapper holds).
Reading otherNameValue(const GENERAL_NAME* g) {
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_TYPE(g->d.otherName->value, &der);
    if (n < 0) return unknown();
    int tag = 0;
    std::string content;
    const bool ok = contentOf(bytes(der, n), &tag, &content);
    OPENSSL_free(der);
    return ok ? of(content) : unknown();
}

// The alternative name fields, subject or issuer, from OpenSSL's names.
void readAltNames(const std::vector<GENERAL_NAME*>& names, bool unread, bool issuerAlt,
                  std::map<int32_t, Reading>* fields) {
    std::vector<Reading> email, dns, ip, uri, other9;
    for (const GENERAL_NAME* g : names) {
        switch (g->type) {
            case GEN_EMAIL: email.push_back(of(bytes(g->d.rfc822Name))); break;
            case GEN_DNS: dns.push_back(of(bytes(g->d.dNSName))); break;
            case GEN_IPADD: ip.push_back(of(bytes(g->d.iPAddress))); break;
            case GEN_URI: uri.push_back(of(bytes(g->d.uniformResourceIdentifier))); break;
            case GEN_OTHERNAME:
                if (OBJ_length(g->d.otherName->type_id) == 9) other9.push_back(otherNameValue(g));
                break;
            default: break;
        }
    }
    auto put = [&](int32_t item, const Reading& r) { (*fields)[item] = unread ? unknown() : r; };
    if (issuerAlt) {
        put(ITEM_ISSUER_ALT_EMAIL, single(email));
        put(ITEM_ISSUER_ALT_URI, single(uri));
        return;
    }
    put(ITEM_SAN_EMAIL, single(email));
    put(ITEM_SAN_DNS_NAMES, joined(dns, ";"));
    put(ITEM_SAN_IP_ADDRESS, single(ip));
    put(ITEM_SAN_URI, single(uri));
    put(ITEM_OTHER_NAME_VALUE, single(other9));
}

// A location as its name gives it: the text of a URI, DNS name or e-mail
// address, the encoded Name of a directoryName.
Reading locationOf(const GENERAL_NAME* g) {
    if (g->type == GEN_URI || g->type == GEN_DNS || g->type == GEN_EMAIL) return of(bytes(g->d.ia5));
    if (g->type == GEN_DIRNAME) {
        unsigned char* der = nullptr;
        const int n = i2d_X509_NAME(g->d.directoryName, &der);
        Reading r = n > 0 ? of(bytes(der, n)) : unknown();
        OPENSSL_free(der);
        return r;
    }
    return unknown();
}

// The item whose label names a private or national extension, by its
// identifier; items 141, 230 and 231 of 1.2.156.10260.4.1.1 apart.
std::string privateExtensionOid(const inspect::ItemInfo& info) {
    if (std::strncmp(info.label, "extension ", 10) != 0) return "";
    std::string oid = std::string(info.label).substr(10);
    return oid.find(' ') == std::string::npos ? oid : "";
}

// OpenSSL's reading of every field of the certificate query.
std::map<int32_t, Reading> certificateFields(X509* x) {
    std::map<int32_t, Reading> f;
    f[ITEM_VERSION] = of(decimal(X509_get_version(x) + 1));
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
    f[ITEM_SERIAL_NUMBER] = of(ASN1_STRING_length(serial) ? hexUpper(bytes(serial)) : "00");

    const ASN1_OBJECT* algorithm = nullptr;
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, X509_get0_tbs_sigalg(x));
    f[ITEM_SIGNATURE_ALGORITHM] = f[ITEM_SIGNATURE_ALGORITHM_NAME] = of(dotted(algorithm));

    const ASN1_TIME* times[] = {X509_get0_notBefore(x), X509_get0_notAfter(x)};
    for (int k = 0; k < 2; ++k) {
        struct tm t {};
        char text[32];
        if (!ASN1_TIME_to_tm(times[k], &t)) {
            f[k ? ITEM_NOT_AFTER : ITEM_NOT_BEFORE] = unknown();
            continue;
        }
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        f[k ? ITEM_NOT_AFTER : ITEM_NOT_BEFORE] = of(text);
    }
    f[ITEM_PUBLIC_KEY] = f[ITEM_USER_PUBLIC_KEY] = of(bytes(X509_get0_pubkey_bitstr(x)));
    const ASN1_BIT_STRING *issuerUid = nullptr, *subjectUid = nullptr;
    X509_get0_uids(x, &issuerUid, &subjectUid);
    f[ITEM_ISSUER_UNIQUE_ID] = of(bytes(issuerUid));
    f[ITEM_SUBJECT_UNIQUE_ID] = of(bytes(subjectUid));

    readName(X509_get_issuer_name(x), true, &f);
    readName(X509_get_subject_name(x), false, &f);

    // Integer fields: absent extensions give the values the query starts from.
    int critical = 0;
    auto* usage = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x, NID_key_usage, &critical, nullptr));
    if (usage) {
        const std::string b = bytes(usage);
        f[ITEM_KEY_USAGE] = of(decimal((b.size() > 0 ? static_cast<unsigned char>(b[0]) << 8 : 0) |
                                       (b.size() > 1 ? static_cast<unsigned char>(b[1]) : 0)));
        ASN1_BIT_STRING_free(usage);
    } else {
        f[ITEM_KEY_USAGE] = critical == -1 ? of("-1") : unknown();
    }
    auto* constraints = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_basic_constraints, &critical, nullptr));
    f[ITEM_BASIC_CONSTRAINTS_CA] = constraints ? of(constraints->ca ? "1" : "0") : critical == -1 ? of("0") : unknown();
    BASIC_CONSTRAINTS_free(constraints);
    auto* netscape = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x, NID_netscape_cert_type, &critical, nullptr));
    if (netscape) {
        const std::string b = bytes(netscape);
        f[ITEM_NETSCAPE_CERT_TYPE] = of(decimal(b.empty() ? 0 : static_cast<unsigned char>(b[0]) << 8));
        ASN1_BIT_STRING_free(netscape);
    } else {
        f[ITEM_NETSCAPE_CERT_TYPE] = critical == -1 ? of("0") : unknown();
    }
    f[ITEM_VENDOR_NUMBER] = of("-1");
    // The vendor number: the INTEGER of the last extension 1.3.6.1.4.1.5315.100.2.2.
    ASN1_OBJECT* vendor = OBJ_txt2obj("1.3.6.1.4.1.5315.100.2.2", 1);
    for (int i = X509_get_ext_by_OBJ(x, vendor, -1); i >= 0; i = X509_get_ext_by_OBJ(x, vendor, i)) {
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(x, i));
        const unsigned char* v = ASN1_STRING_get0_data(value);
        ASN1_INTEGER* number = d2i_ASN1_INTEGER(nullptr, &v, ASN1_STRING_length(value));
        int64_t n = 0;
        f[ITEM_VENDOR_NUMBER] = number && ASN1_INTEGER_get_int64(&n, number) ? of(decimal(n)) : unknown();
        ASN1_INTEGER_free(number);
    }
    ASN1_OBJECT_free(vendor);

    // Key identifiers straight from their extensions (the cached ones are
    // dropped when any other extension is malformed).
    auto* authority = static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(x, NID_authority_key_identifier, &critical, nullptr));
    f[ITEM_AUTHORITY_KEY_ID] = authority ? of(bytes(authority->keyid)) : critical == -1 ? of("") : unknown();
    AUTHORITY_KEYID_free(authority);
    auto* subjectKeyId = static_cast<ASN1_OCTET_STRING*>(X509_get_ext_d2i(x, NID_subject_key_identifier, &critical, nullptr));
    f[ITEM_SUBJECT_KEY_ID] = subjectKeyId ? of(bytes(subjectKeyId)) : critical == -1 ? of("") : unknown();
    ASN1_OCTET_STRING_free(subjectKeyId);

    std::vector<GENERAL_NAMES*> owned;
    bool unread = false;
    readAltNames(generalNames(x, X509_get_ext_count(x), X509_get_ext, NID_subject_alt_name, &owned, &unread), unread,
                 false, &f);
    unread = false;
    readAltNames(generalNames(x, X509_get_ext_count(x), X509_get_ext, NID_issuer_alt_name, &owned, &unread), unread,
                 true, &f);
    for (GENERAL_NAMES* n : owned) GENERAL_NAMES_free(n);

    // CRL distribution points: the first name of the first point, and of
    // the last of the later ones.
    f[ITEM_CRL_DISTRIBUTION_POINT] = f[ITEM_CRL_DISTRIBUTION_POINT_LAST] = of("");
    auto* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(x, NID_crl_distribution_points, &critical, nullptr));
    if (!points && critical != -1) f[ITEM_CRL_DISTRIBUTION_POINT] = f[ITEM_CRL_DISTRIBUTION_POINT_LAST] = unknown();
    for (int i = 0; points && i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT* d = sk_DIST_POINT_value(points, i);
        // A point without a full name has no location.
        const Reading first = d->distpoint && d->distpoint->type == 0 && sk_GENERAL_NAME_num(d->distpoint->name.fullname) > 0
                                  ? locationOf(sk_GENERAL_NAME_value(d->distpoint->name.fullname, 0))
                                  : of("");
        f[i == 0 ? ITEM_CRL_DISTRIBUTION_POINT : ITEM_CRL_DISTRIBUTION_POINT_LAST] = first;
    }
    CRL_DIST_POINTS_free(points);
    // OCSP locations: the first, and the last of the later ones.
    f[ITEM_OCSP_URL] = f[ITEM_OCSP_URL_LAST] = of("");
    auto* access = static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(x, NID_info_access, &critical, nullptr));
    if (!access && critical != -1) f[ITEM_OCSP_URL] = f[ITEM_OCSP_URL_LAST] = unknown();
    int ocsp = 0;
    for (int i = 0; access && i < sk_ACCESS_DESCRIPTION_num(access); ++i) {
        const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(access, i);
        if (OBJ_obj2nid(d->method) != NID_ad_OCSP) continue;
        f[ocsp++ == 0 ? ITEM_OCSP_URL : ITEM_OCSP_URL_LAST] = locationOf(d->location);
    }
    AUTHORITY_INFO_ACCESS_free(access);

    // The private and national string extensions: the content of the
    // value's one element, BMPString text in UTF-8, every other type as
    // its octets; the last occurrence counts.
    for (const inspect::ItemInfo& info : inspect::itemList()) {
        const std::string oid = privateExtensionOid(info);
        if (oid.empty() || info.item == ITEM_EXT_10260_1) continue;
        ASN1_OBJECT* o = OBJ_txt2obj(oid.c_str(), 1);
        Reading r = of("");
        for (int i = X509_get_ext_by_OBJ(x, o, -1); i >= 0; i = X509_get_ext_by_OBJ(x, o, i)) {
            const std::string value = bytes(X509_EXTENSION_get_data(X509_get_ext(x, i)));
            int tag = 0;
            std::string content;
            if (!contentOf(value, &tag, &content)) {
                r = unknown();
                continue;
            }
            r = of(content);
            if (tag == V_ASN1_BMPSTRING) {
                ASN1_STRING* s = ASN1_STRING_type_new(V_ASN1_BMPSTRING);
                ASN1_STRING_set(s, content.data(), static_cast<int>(content.size()));
                r = utf8(s);
                ASN1_STRING_free(s);
            }
        }
        ASN1_OBJECT_free(o);
        f[info.item] = r;
    }
    // 1.2.156.10260.4.1.1: one hexadecimal digit of the outer tag, then the
    // inner value; without it items 230 and 231 hold no extension's value.
    f[ITEM_EXT_10260_1] = f[ITEM_EXT_10260_1_DIGIT] = f[ITEM_EXT_10260_1_VALUE] = of("");
    ASN1_OBJECT* composite = OBJ_txt2obj("1.2.156.10260.4.1.1", 1);
    for (int i = X509_get_ext_by_OBJ(x, composite, -1); i >= 0; i = X509_get_ext_by_OBJ(x, composite, i)) {
        const std::string value = bytes(X509_EXTENSION_get_data(X509_get_ext(x, i)));
        int outer = 0, inner = 0;
        std::string outerContent, innerContent;
        if (!contentOf(value, &outer, &outerContent) || !contentOf(outerContent, &inner, &innerContent)) {
            f[ITEM_EXT_10260_1] = f[ITEM_EXT_10260_1_DIGIT] = f[ITEM_EXT_10260_1_VALUE] = unknown();
            continue;
        }
        const std::string digit(1, "0123456789abcdef"[static_cast<unsigned char>(value[0]) & 15]);
        f[ITEM_EXT_10260_1_DIGIT] = of(digit);
        f[ITEM_EXT_10260_1_VALUE] = of(innerContent);
        f[ITEM_EXT_10260_1] = of(digit + innerContent);
    }
    ASN1_OBJECT_free(composite);
    return f;
}

// The library's answer for a field, in the form OpenSSL's reading takes;
// text in UTF-8 or in the ANSI code page (this run's is ASCII).
std::string libraryField(const inspect::LibraryCertificate& library, const inspect::ItemInfo& info, bool utf8) {
    const inspect::ItemValue v = library.item(info.item, utf8, SERIAL_FORM_HEX_UPPER);
    if (v.result != 0) return "(result " + std::to_string(v.result) + ")";
    if (info.kind == inspect::KIND_INTEGER) return decimal(v.integer);
    const std::string text(v.octets.begin(), v.octets.end());
    if (info.item == ITEM_SIGNATURE_ALGORITHM || info.item == ITEM_SIGNATURE_ALGORITHM_NAME) {
        // The names of the library's table, as the identifiers they stand for.
        static const std::map<std::string, std::string> OIDS = {
            {"COID__md2WithRSAEncryption", "1.2.840.113549.1.1.2"}, {"COID__md5WithRSAEncryption", "1.2.840.113549.1.1.4"},
            {"COID__sha1WithRSAEncryption", "1.2.840.113549.1.1.5"}, {"RSAEncryption", "1.2.840.113549.1.1.1"},
            {"COID__md4WithRSAEncryption", "1.2.840.113549.1.1.3"}, {"COID__dsa", "1.2.840.10040.4.1"},
            {"COID__dsa_with_sha", "1.2.840.10040.4.3"},           {"COID__SM3WithSM2Encryption", "1.2.156.10197.1.501"}};
        const auto it = OIDS.find(text);
        return it == OIDS.end() ? text : it->second;
    }
    return text;
}

// ---- Requests -------------------------------------------------------------------

struct RecordField {
    int32_t item;
    std::string value;
};

std::string fieldText(const uint8_t* field, size_t size) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

// The record's fields as a reader of the record takes them: text up to its
// zero octet, octets by their length.
std::vector<RecordField> recordFields(const RequestRecord& r) {
    std::vector<RecordField> f = {
        {ITEM_PUBLIC_KEY, bytes(r.publicKey, r.publicKeyLength)},
        {ITEM_SUBJECT_COUNTRY, fieldText(r.country, sizeof r.country)},
        {ITEM_SUBJECT_ORGANIZATION, fieldText(r.organization, sizeof r.organization)},
        {ITEM_SUBJECT_ORG_UNIT, fieldText(r.organizationalUnit, sizeof r.organizationalUnit)},
        {ITEM_SUBJECT_STATE, fieldText(r.stateOrProvince, sizeof r.stateOrProvince)},
        {ITEM_SUBJECT_COMMON_NAME, fieldText(r.commonName, sizeof r.commonName)},
        {ITEM_SUBJECT_LOCALITY, fieldText(r.locality, sizeof r.locality)},
        {ITEM_SUBJECT_EMAIL, fieldText(r.emailAddress, sizeof r.emailAddress)},
        {ITEM_OTHER_NAME_VALUE, bytes(r.otherNameValue, r.otherNameValueLength)},
        {ITEM_SAN_DNS_NAMES, fieldText(r.dnsNames, sizeof r.dnsNames)},
        {ITEM_SAN_IP_ADDRESS, fieldText(r.ipAddress, sizeof r.ipAddress)},
        {ITEM_SAN_URI, fieldText(r.uri, sizeof r.uri)},
    };
    for (int k = 0; k < REQUEST_ORG_UNIT_SLOTS; ++k)
        f.push_back({ITEM_SUBJECT_ORG_UNIT_LIST + k, fieldText(r.organizationalUnits[k], sizeof r.organizationalUnits[k])});
    return f;
}

X509_EXTENSION* extensionAt(const STACK_OF(X509_EXTENSION)* list, int i) { return sk_X509_EXTENSION_value(list, i); }

// OpenSSL's reading of the request's fields, and whether its subjectAltName
// holds names of forms the record has no field for.
std::map<int32_t, Reading> requestFields(X509_REQ* q, size_t* formsWithoutField) {
    std::map<int32_t, Reading> f;
    const unsigned char* key = nullptr;
    int keyLength = 0;
    X509_PUBKEY_get0_param(nullptr, &key, &keyLength, nullptr, X509_REQ_get_X509_PUBKEY(q));
    f[ITEM_PUBLIC_KEY] = of(bytes(key, keyLength));
    readName(X509_REQ_get_subject_name(q), false, &f);
    STACK_OF(X509_EXTENSION)* extensions = X509_REQ_get_extensions(q);
    std::vector<GENERAL_NAMES*> owned;
    bool unread = false;
    const std::vector<GENERAL_NAME*> names =
        generalNames(extensions, sk_X509_EXTENSION_num(extensions), extensionAt, NID_subject_alt_name, &owned, &unread);
    readAltNames(names, unread, false, &f);
    // The URI field also takes otherNames of 10 identifier octets; the
    // record carries what the list carries, which the audit checks apart.
    *formsWithoutField = 0;
    for (const GENERAL_NAME* g : names)
        if (g->type == GEN_EMAIL || g->type == GEN_DIRNAME || g->type == GEN_X400 || g->type == GEN_EDIPARTY ||
            g->type == GEN_RID ||
            (g->type == GEN_OTHERNAME && OBJ_length(g->d.otherName->type_id) != 9 &&
             OBJ_length(g->d.otherName->type_id) != 10))
            ++*formsWithoutField;
    for (GENERAL_NAMES* n : owned) GENERAL_NAMES_free(n);
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    return f;
}

// ---- The comparison ---------------------------------------------------------------

struct Tally {
    size_t files = 0, inputs = 0, notReadByOpenSsl = 0, compared = 0, fields = 0, notComparable = 0;
    size_t refusedByLibrary = 0;
    std::map<int32_t, size_t> notComparableItems;
    size_t formsWithoutField = 0;
    std::map<std::string, size_t> explained;  // per kind of the explaining finding
    size_t unexplained = 0;
    // Findings of this kind are left out: a check that a difference
    // without its finding is caught.
    std::string withoutKind;
};

std::vector<Finding> without(std::vector<Finding> findings, const std::string& kind) {
    if (kind.empty()) return findings;
    std::vector<Finding> kept;
    for (Finding& f : findings)
        if (f.kind != kind) kept.push_back(std::move(f));
    return kept;
}

// The kind of the first finding that names the item, or "" when none does.
std::string explanation(const std::vector<Finding>& findings, int32_t item) {
    for (const Finding& f : findings)
        for (int32_t i : f.items)
            if (i == item) return f.kind;
    return "";
}

std::string shown(const std::string& octets) {
    std::string s;
    for (unsigned char c : octets) {
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            s += escape;
        }
    }
    return s.size() > 200 ? s.substr(0, 200) + "..." : s;
}

void compareField(const std::string& source, int32_t item, const std::string& libraryValue, const Reading& openssl,
                  const std::vector<Finding>& findings, Tally* t) {
    if (!openssl.known) {
        ++t->notComparable;
        ++t->notComparableItems[item];
        return;
    }
    ++t->fields;
    if (libraryValue == openssl.octets) return;
    const std::string kind = explanation(findings, item);
    if (!kind.empty()) {
        ++t->explained[kind];
        return;
    }
    ++t->unexplained;
    if (!t->withoutKind.empty()) return;
    ADD_FAILURE() << source << ": item " << item << " (" << inspect::itemByNumber(item)->label
                  << ") differs and no finding names it: the library gives \"" << shown(libraryValue)
                  << "\", OpenSSL reads \"" << shown(openssl.octets) << "\"";
}

void compareCertificate(const inspect::Input& in, Tally* t) {
    const unsigned char* p = in.der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(in.der.size()));
    if (!x) {
        ++t->notReadByOpenSsl;
        return;
    }
    std::unique_ptr<X509, void (*)(X509*)> owner(x, X509_free);
    inspect::Certificate full;
    std::string error;
    const bool read = inspect::readCertificate(inspect::viewOf(in.der), &full, &error);
    const inspect::LibraryCertificate library(in.der);
    std::vector<inspect::ItemQuery> queries = inspect::tableQueries(true, SERIAL_FORM_HEX_UPPER);
    const std::vector<inspect::ItemQuery> ansi = inspect::tableQueries(false, SERIAL_FORM_HEX_UPPER);
    queries.insert(queries.end(), ansi.begin(), ansi.end());
    library.ask(queries);
    const int32_t walk = library.answer(ITEM_VERSION, false).result;
    if (walk != 0) {
        ++t->refusedByLibrary;
        ADD_FAILURE() << in.source << ": OpenSSL reads it, the library refuses it with " << inspect::describeCode(walk);
        return;
    }
    ASSERT_TRUE(read) << in.source << ": OpenSSL and the library read it, the full reading does not: " << error;
    ++t->compared;
    const std::vector<Finding> findings = without(inspect::auditCertificate(full, library), t->withoutKind);
    const std::map<int32_t, Reading> openssl = certificateFields(x);
    for (const inspect::ItemInfo& info : inspect::itemList()) {
        const auto it = openssl.find(info.item);
        ASSERT_NE(it, openssl.end()) << "no OpenSSL reading for item " << info.item;
        compareField(in.source, info.item, libraryField(library, info, true), it->second, findings, t);
        if (info.kind == inspect::KIND_TEXT)
            compareField(in.source + " (ANSI)", info.item, libraryField(library, info, false), it->second, findings, t);
    }
    // The serial number's integer: its last four octets.
    const std::string serial = bytes(X509_get0_serialNumber(x));
    uint32_t low = 0;
    for (size_t i = serial.size() > 4 ? serial.size() - 4 : 0; i < serial.size(); ++i)
        low = low << 8 | static_cast<unsigned char>(serial[i]);
    const inspect::ItemValue number = library.item(ITEM_SERIAL_NUMBER, true);
    compareField(in.source, ITEM_SERIAL_NUMBER, decimal(static_cast<uint32_t>(number.integer)), of(decimal(low)),
                 findings, t);
}

void compareRequest(const inspect::Input& in, Tally* t) {
    const unsigned char* p = in.der.data();
    X509_REQ* q = d2i_X509_REQ(nullptr, &p, static_cast<long>(in.der.size()));
    std::unique_ptr<X509_REQ, void (*)(X509_REQ*)> owner(q, X509_REQ_free);
    // The attributes are read only when asked for: a request whose
    // extension request OpenSSL cannot read is not one it reads.
    STACK_OF(X509_EXTENSION)* extensions = q ? X509_REQ_get_extensions(q) : nullptr;
    if (!extensions) {
        ++t->notReadByOpenSsl;
        return;
    }
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    inspect::Request full;
    std::string error;
    const bool read = inspect::readRequest(inspect::viewOf(in.der), &full, &error);
    inspect::LibraryRequest library;
    inspect::readRequestWithLibrary(in.requestText, &library);
    if (library.recordResult != 0) {
        ++t->refusedByLibrary;
        ADD_FAILURE() << in.source << ": OpenSSL reads it, the library refuses it with " << inspect::describeCode(library.recordResult);
        return;
    }
    ASSERT_TRUE(read) << in.source << ": OpenSSL and the library read it, the full reading does not: " << error;
    ++t->compared;
    const std::vector<Finding> findings = without(inspect::auditRequest(full, library), t->withoutKind);
    size_t withoutField = 0;
    const std::map<int32_t, Reading> openssl = requestFields(q, &withoutField);
    for (const RecordField& field : recordFields(library.record))
        compareField(in.source, field.item, field.value, openssl.at(field.item), findings, t);
    // Every alternative name the record cannot carry is a finding.
    size_t reported = 0;
    for (const Finding& f : findings) reported += f.kind == "no-record-field";
    if (t->withoutKind.empty()) EXPECT_EQ(reported, withoutField) << in.source << ": alternative names of forms the record has no field for";
    t->formsWithoutField += withoutField;
}

TEST(AuditCompleteness, EveryDifferenceFromOpenSslIsExplainedByAFinding) {
    std::setlocale(LC_ALL, "C");
    std::string summary;
    Tally total;
    for (const Source& source : sources()) {
        Tally t;
        for (const auto& file : source.files) {
            ++t.files;
            for (const inspect::Input& in : inspect::inputsOf(file.first, file.second)) {
                if (in.kind == inspect::InputKind::FAILURE) continue;
                ++t.inputs;
                if (in.kind == inspect::InputKind::CERTIFICATE) compareCertificate(in, &t);
                else compareRequest(in, &t);
            }
        }
        std::string unreadable;
        for (const auto& k : t.notComparableItems)
            unreadable += " " + std::to_string(k.first) + "x" + std::to_string(k.second);
        std::printf("[ oracle   ] %s: %zu files, %zu inputs, %zu not certificates or requests OpenSSL reads, %zu "
                    "refused by the library, %zu compared: %zu fields, %zu more OpenSSL cannot read (item x times:%s)\n",
                    source.name.c_str(), t.files, t.inputs, t.notReadByOpenSsl, t.refusedByLibrary, t.compared,
                    t.fields, t.notComparable, unreadable.c_str());
        total.compared += t.compared;
        total.fields += t.fields;
        total.unexplained += t.unexplained;
        total.formsWithoutField += t.formsWithoutField;
        for (const auto& k : t.explained) total.explained[k.first] += k.second;
        EXPECT_GT(t.compared, 0u) << source.name << ": no input compared";
    }
    size_t differences = 0;
    for (const auto& k : total.explained) {
        summary += " " + k.first + "=" + std::to_string(k.second);
        differences += k.second;
    }
    std::printf("[ oracle   ] %zu inputs, %zu fields compared; %zu differences, each explained by a finding:%s; "
                "%zu unexplained; %zu request alternative names without a record field, each a finding\n",
                total.compared, total.fields, differences, summary.c_str(), total.unexplained, total.formsWithoutField);
}

// Without the findings of one kind, the differences they explain are
// caught: the signature algorithms of the CA bundle's roots, and a
// request's iPAddress 10.0.0.1.
TEST(AuditCompleteness, ADifferenceWithoutItsFindingIsCaught) {
    std::setlocale(LC_ALL, "C");
    std::vector<inspect::Input> roots;
    for (const std::string& f : packageFiles("ca-certificates"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".crt") == 0)
            for (const inspect::Input& in : inspect::inputsOf(f, fixture::readFileText(f))) roots.push_back(in);
    if (roots.empty()) GTEST_SKIP() << "no CA bundle";
    Tally all, without;
    without.withoutKind = "unnamed-algorithm";
    for (const inspect::Input& in : roots) {
        compareCertificate(in, &all);
        compareCertificate(in, &without);
    }
    EXPECT_EQ(all.unexplained, 0u);
    EXPECT_GT(all.explained["unnamed-algorithm"], 0u);
    EXPECT_EQ(without.unexplained, all.explained["unnamed-algorithm"]);

    fixture::RequestFields fields;
    fields.attributes = fixture::extensionRequest({fixture::subjectAltName({fixture::ipName({10, 0, 0, 1})})});
    const fixture::Bytes der = fixture::request(fields);
    const std::vector<inspect::Input> requests = inspect::inputsOf("request.pem", fixture::armour(der));
    ASSERT_EQ(requests.size(), 1u);
    Tally request, requestWithout;
    requestWithout.withoutKind = "ip-length";
    compareRequest(requests[0], &request);
    compareRequest(requests[0], &requestWithout);
    EXPECT_EQ(request.compared, 1u);
    EXPECT_EQ(request.explained["ip-length"], 1u);
    EXPECT_EQ(requestWithout.unexplained, 1u);
}

}  // namespace

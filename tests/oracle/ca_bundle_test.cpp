// Every certificate of the system's CA bundle through GetCertInfo, compared
// field by field with OpenSSL's reading of the same certificate.
//
// Where the library's rules and the standard reading coincide the values
// must agree. Where they legitimately differ (a multi-valued RDN ends the
// name, a second attribute of a type replaces the first, T61String octets are
// read as UTF-8, a BMPString converted to a narrow character set, key usage
// as its raw first octets, a serial number as its encoded octets) the case is
// named with its reason and the library's value must be what its own rule
// gives. The reasons met are printed at the end of each test.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "asn1_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "certpick.h"
#include "data_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Certificate {
    X509* x509;
    Bytes der;
    std::string label;
};

struct Bundle {
    std::vector<Certificate> certs;
    Bundle() {
        FILE* file = std::fopen(CERTPICK_CA_BUNDLE, "rb");
        if (!file) return;
        while (X509* x = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
            unsigned char* der = nullptr;
            const int n = i2d_X509(x, &der);
            if (n <= 0) {
                X509_free(x);
                continue;
            }
            char line[256];
            X509_NAME_oneline(X509_get_subject_name(x), line, sizeof line);
            certs.push_back({x, Bytes(der, der + n), line});
            OPENSSL_free(der);
        }
        std::fclose(file);
    }
    ~Bundle() {
        for (Certificate& c : certs) X509_free(c.x509);
    }
};

const Bundle& bundle() {
    static const Bundle loaded;
    return loaded;
}

// Legitimate differences met in one test, each case with its reason,
// printed at its end grouped by field and reason.
class Differences {
public:
    explicit Differences(const char* what) : what_(what) {}
    ~Differences() {
        size_t total = 0;
        for (const auto& group : cases_) total += group.second.size();
        std::printf("[ oracle   ] %s: %zu certificates compared, %zu legitimate differences\n", what_,
                    bundle().certs.size(), total);
        for (const auto& group : cases_) {
            std::printf("[ oracle   ]   %zu x %s\n", group.second.size(), group.first.c_str());
            // Long groups are shown by their first few cases.
            const size_t shown = group.second.size() > 10 ? 3 : group.second.size();
            for (size_t i = 0; i < shown; ++i) std::printf("[ oracle   ]       %s\n", group.second[i].c_str());
            if (shown < group.second.size()) std::printf("[ oracle   ]       ...\n");
        }
    }
    void note(const Certificate& cert, const std::string& field, const std::string& reason) {
        cases_[field + ": " + reason].push_back(cert.label);
    }

private:
    const char* what_;
    std::map<std::string, std::vector<std::string>> cases_;
};

struct Reply {
    int32_t code;
    int32_t integer;
    Bytes value;
};

Reply ask(const Certificate& cert, uint32_t selector, int32_t capacity = 2100) {
    Reply r{0, 0x5EED, Bytes(static_cast<size_t>(capacity))};
    int32_t length = capacity;
    r.code = GetCertInfo(static_cast<int32_t>(cert.der.size()), cert.der.data(), selector, &r.integer, &length,
                         r.value.data());
    r.value.resize(r.code == 0 && length >= 0 ? static_cast<size_t>(length) : 0);
    return r;
}

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string toHex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// ---- Names ------------------------------------------------------------------

// Where one attribute type stands in a name, by OpenSSL's reading.
struct AttributeReading {
    const ASN1_STRING* standard = nullptr;   // the first value of the type
    const ASN1_STRING* byRule = nullptr;     // the last value before the name ends for the library
    int valuesBeforeEnd = 0;                 // values of the type the library sees
    bool cutByMultiValuedRdn = false;        // a value of the type lies after the end
};

// The library reads the first attribute of each RDN; a RDN with a second
// attribute ends the name right after its first one. A later value of a
// type replaces an earlier one.
AttributeReading readAttribute(const X509_NAME* name, int nid) {
    AttributeReading reading;
    bool ended = false;
    int previousSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int set = X509_NAME_ENTRY_set(entry);
        if (set == previousSet) ended = true;
        previousSet = set;
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != nid) continue;
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        if (!reading.standard) reading.standard = value;
        if (ended) {
            reading.cutByMultiValuedRdn = true;
            continue;
        }
        reading.byRule = value;
        ++reading.valuesBeforeEnd;
    }
    return reading;
}

struct NameField {
    const char* field;
    bool issuer;
    int nid;
    uint32_t item;
};

const NameField NAME_FIELDS[] = {
    {"issuer commonName", true, NID_commonName, ITEM_ISSUER_COMMON_NAME},
    {"issuer organizationName", true, NID_organizationName, ITEM_ISSUER_ORGANIZATION},
    {"issuer countryName", true, NID_countryName, ITEM_ISSUER_COUNTRY},
    {"subject commonName", false, NID_commonName, ITEM_SUBJECT_COMMON_NAME},
    {"subject organizationName", false, NID_organizationName, ITEM_SUBJECT_ORGANIZATION},
    {"subject countryName", false, NID_countryName, ITEM_SUBJECT_COUNTRY},
};

// The value the library gives for a stored string under the UTF-8 switch:
// BMPString as UTF-8, everything else as stored.
std::string utf8SwitchValue(const ASN1_STRING* s) {
    return ASN1_STRING_type(s) == V_ASN1_BMPSTRING ? asn1text::utf8Of(s) : asn1text::storedOf(s);
}

TEST(CaBundleOracle, EveryCertificateDecodesForEveryItem) {
    if (bundle().certs.empty()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    EXPECT_GT(bundle().certs.size(), 50u);
    for (const Certificate& cert : bundle().certs) {
        SCOPED_TRACE(cert.label);
        for (uint32_t item = 0; item < 1024; ++item) {
            ASSERT_EQ(ask(cert, item).code, 0) << "item " << item;
            ASSERT_EQ(ask(cert, item | SELECTOR_UTF8).code, 0) << "item " << item;
        }
    }
}

TEST(CaBundleOracle, NameAttributes) {
    if (bundle().certs.empty()) GTEST_SKIP();
    Differences differences("name attributes");
    // The narrow comparisons run where the environment's locale is UTF-8.
    const bool utf8Locale = fixture::expectedNarrowCodeSet() == "UTF-8";
    for (const Certificate& cert : bundle().certs) {
        for (const NameField& f : NAME_FIELDS) {
            SCOPED_TRACE(cert.label + " / " + f.field);
            const X509_NAME* name = f.issuer ? X509_get_issuer_name(cert.x509) : X509_get_subject_name(cert.x509);
            const AttributeReading reading = readAttribute(name, f.nid);
            const Reply utf8 = ask(cert, f.item | SELECTOR_UTF8);
            ASSERT_EQ(utf8.code, 0);

            // Which value the library takes.
            if (reading.standard != reading.byRule) {
                const std::string why = reading.valuesBeforeEnd > 1 ? "a second value of the type replaces the first"
                                        : reading.cutByMultiValuedRdn ? "a multi-valued RDN ends the name before it"
                                                                      : "";
                ASSERT_FALSE(why.empty());
                differences.note(cert, f.field, why);
            }
            if (!reading.byRule) {
                EXPECT_TRUE(utf8.value.empty());
                continue;
            }
            const std::string oracle = asn1text::utf8Of(reading.byRule);
            const int type = ASN1_STRING_type(reading.byRule);

            // The UTF-8 switch: text as OpenSSL reads it, except T61String,
            // whose octets come back as stored (OpenSSL reads them as Latin-1).
            EXPECT_EQ(str(utf8.value), utf8SwitchValue(reading.byRule));
            if (str(utf8.value) != oracle) {
                ASSERT_EQ(type, V_ASN1_T61STRING);
                differences.note(cert, f.field, "T61String octets are returned as stored");
            }

            // The narrow character set (UTF-8 here): UTF8String and
            // T61String read as UTF-8, BMPString converted with room for
            // as many octets as the value has.
            if (!utf8Locale) continue;
            const Reply ansi = ask(cert, f.item);
            ASSERT_EQ(ansi.code, 0);
            if (str(ansi.value) == oracle) continue;
            if (type == V_ASN1_BMPSTRING && oracle.size() > static_cast<size_t>(ASN1_STRING_length(reading.byRule))) {
                EXPECT_TRUE(ansi.value.empty());
                differences.note(cert, f.field,
                                 "BMPString in the narrow character set: its UTF-8 form is longer than the value");
            } else if (type == V_ASN1_T61STRING && !isAscii(asn1text::storedOf(reading.byRule))) {
                differences.note(cert, f.field, "T61String octets are read as UTF-8, not Latin-1");
            } else {
                ADD_FAILURE() << "narrow text " << str(ansi.value) << " differs from " << oracle;
            }
        }
    }
}

// ---- Serial number ---------------------------------------------------------

// The INTEGER's encoded content octets, as the certificate holds them.
Bytes encodedSerial(const ASN1_INTEGER* serial) {
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_INTEGER(serial, &der);
    Bytes octets(der, der + (n > 0 ? n : 0));
    OPENSSL_free(der);
    // One-octet length in every certificate (serials are at most 20 octets).
    return octets.size() >= 2 ? Bytes(octets.begin() + 2, octets.end()) : Bytes{};
}

TEST(CaBundleOracle, SerialNumber) {
    if (bundle().certs.empty()) GTEST_SKIP();
    Differences differences("serial number");
    for (const Certificate& cert : bundle().certs) {
        SCOPED_TRACE(cert.label);
        const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.x509);
        const std::string magnitude =
            toHex(ASN1_STRING_get0_data(serial), static_cast<size_t>(ASN1_STRING_length(serial)));
        const Reply upper = ask(cert, ITEM_SERIAL_NUMBER | (SERIAL_FORM_HEX_UPPER << SELECTOR_SERIAL_FORM_SHIFT));
        ASSERT_EQ(upper.code, 0);
        const Reply raw = ask(cert, ITEM_SERIAL_NUMBER | (SERIAL_FORM_RAW << SELECTOR_SERIAL_FORM_SHIFT));
        ASSERT_EQ(raw.code, 0);

        // The integer: the last four octets.
        std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> value(ASN1_INTEGER_to_BN(serial, nullptr), BN_free);
        const BN_ULONG low = BN_mod_word(value.get(), 0x100000000ULL);
        if (ASN1_STRING_type(serial) != V_ASN1_NEG_INTEGER) {
            EXPECT_EQ(static_cast<uint32_t>(upper.integer), static_cast<uint32_t>(low));
        }
        EXPECT_EQ(raw.integer, upper.integer);

        if (str(upper.value) == magnitude) {
            // The raw form stops at the first zero octet.
            const Bytes octets(ASN1_STRING_get0_data(serial), ASN1_STRING_get0_data(serial) + ASN1_STRING_length(serial));
            size_t untilZero = 0;
            while (untilZero < octets.size() && octets[untilZero] != 0) ++untilZero;
            EXPECT_EQ(raw.value, Bytes(octets.begin(), octets.begin() + static_cast<long>(untilZero)));
            continue;
        }
        // The library reports the encoded octets less one leading zero.
        Bytes encoded = encodedSerial(serial);
        if (encoded.size() > 1 && encoded[0] == 0) encoded.erase(encoded.begin());
        EXPECT_EQ(str(upper.value), toHex(encoded.data(), encoded.size()));
        differences.note(cert, "serial number",
                         ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER
                             ? "a negative serial is reported as its encoded two's complement octets"
                             : "a serial with redundant leading zero octets loses only one");
    }
}

// ---- Validity ---------------------------------------------------------------

std::string digitsOf(const ASN1_TIME* t) {
    struct tm parts;
    if (!ASN1_TIME_to_tm(t, &parts)) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

TEST(CaBundleOracle, ValidityDates) {
    if (bundle().certs.empty()) GTEST_SKIP();
    Differences differences("validity dates");
    for (const Certificate& cert : bundle().certs) {
        SCOPED_TRACE(cert.label);
        const struct {
            const char* field;
            const ASN1_TIME* time;
            uint32_t item;
        } dates[] = {{"notBefore", X509_get0_notBefore(cert.x509), ITEM_NOT_BEFORE},
                     {"notAfter", X509_get0_notAfter(cert.x509), ITEM_NOT_AFTER}};
        for (const auto& d : dates) {
            const Reply r = ask(cert, d.item, 100);
            ASSERT_EQ(r.code, 0);
            const std::string oracle = digitsOf(d.time);
            if (str(r.value) == oracle) continue;
            // The library passes a GeneralizedTime through less its last
            // character; anything but YYYYMMDDHHMMSSZ then differs.
            ASSERT_EQ(ASN1_STRING_type(d.time), V_ASN1_GENERALIZEDTIME) << str(r.value) << " vs " << oracle;
            const std::string stored = asn1text::storedOf(d.time);
            EXPECT_EQ(str(r.value), stored.substr(0, stored.size() - 1));
            differences.note(cert, d.field, "a GeneralizedTime of another form than YYYYMMDDHHMMSSZ is passed through");
        }
    }
}

// ---- Extensions -------------------------------------------------------------

TEST(CaBundleOracle, KeyUsageAndBasicConstraints) {
    if (bundle().certs.empty()) GTEST_SKIP();
    Differences differences("key usage and cA");
    for (const Certificate& cert : bundle().certs) {
        SCOPED_TRACE(cert.label);
        const Reply usage = ask(cert, ITEM_KEY_USAGE);
        ASSERT_EQ(usage.code, 0);
        std::unique_ptr<ASN1_BIT_STRING, void (*)(ASN1_BIT_STRING*)> bits(
            static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(cert.x509, NID_key_usage, nullptr, nullptr)),
            ASN1_BIT_STRING_free);
        if (!bits) {
            EXPECT_EQ(usage.integer, -1);
        } else {
            // OpenSSL's word has the first bits octet low; the library's has
            // it high, the second octet low.
            const uint32_t word = X509_get_key_usage(cert.x509);
            const int32_t swapped = static_cast<int32_t>(((word & 0xFF) << 8) | ((word >> 8) & 0xFF));
            if (ASN1_STRING_length(bits.get()) <= 2) {
                EXPECT_EQ(usage.integer, swapped);
            } else {
                EXPECT_EQ(usage.integer, -1);
                differences.note(cert, "key usage",
                                 "bits of more than two octets: the raw octets are taken only from 1- or 2-octet values");
            }
        }

        std::unique_ptr<BASIC_CONSTRAINTS, void (*)(BASIC_CONSTRAINTS*)> constraints(
            static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert.x509, NID_basic_constraints, nullptr, nullptr)),
            BASIC_CONSTRAINTS_free);
        const Reply ca = ask(cert, ITEM_BASIC_CONSTRAINTS_CA);
        ASSERT_EQ(ca.code, 0);
        EXPECT_EQ(ca.integer, constraints && constraints->ca ? 1 : 0);
    }
}

TEST(CaBundleOracle, KeyIdentifiers) {
    if (bundle().certs.empty()) GTEST_SKIP();
    Differences differences("key identifiers");
    for (const Certificate& cert : bundle().certs) {
        SCOPED_TRACE(cert.label);
        const struct {
            const char* field;
            const ASN1_OCTET_STRING* id;
            uint32_t item;
        } ids[] = {{"subjectKeyIdentifier", X509_get0_subject_key_id(cert.x509), ITEM_SUBJECT_KEY_ID},
                   {"authorityKeyIdentifier keyIdentifier", X509_get0_authority_key_id(cert.x509),
                    ITEM_AUTHORITY_KEY_ID}};
        for (const auto& k : ids) {
            const Reply r = ask(cert, k.item, 64);
            ASSERT_EQ(r.code, 0);
            if (!k.id) {
                // Without the identifier the query reports its initial
                // value: 20 zero octets.
                EXPECT_EQ(r.value, Bytes(20, 0));
                differences.note(cert, k.field, "absent: reported as its initial 20 zero octets");
                continue;
            }
            const Bytes oracle(ASN1_STRING_get0_data(k.id), ASN1_STRING_get0_data(k.id) + ASN1_STRING_length(k.id));
            if (oracle.size() >= 1 && oracle.size() <= 20) {
                EXPECT_EQ(r.value, oracle);
            } else {
                EXPECT_TRUE(r.value.empty());
                differences.note(cert, k.field, "longer than 20 octets: only its length is recorded");
            }
        }
    }
}

// ---- Public key and signature algorithm -------------------------------------

TEST(CaBundleOracle, PublicKeyAndSignatureAlgorithm) {
    if (bundle().certs.empty()) GTEST_SKIP();
    const struct {
        int nid;
        int32_t index;
        const char* name;
    } known[] = {{NID_md2WithRSAEncryption, 2, "COID__md2WithRSAEncryption"},
                 {NID_md5WithRSAEncryption, 3, "COID__md5WithRSAEncryption"},
                 {NID_sha1WithRSAEncryption, 4, "COID__sha1WithRSAEncryption"},
                 {NID_dsaWithSHA1, 8, "COID__dsa_with_sha"}};
    for (const Certificate& cert : bundle().certs) {
        SCOPED_TRACE(cert.label);
        // The key's octets after the unused-bits octet: an RSAPublicKey
        // SEQUENCE or an elliptic-curve point, neither of which begins
        // with a zero octet.
        const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(cert.x509);
        const Reply r = ask(cert, ITEM_PUBLIC_KEY, 1100);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.value, Bytes(ASN1_STRING_get0_data(key), ASN1_STRING_get0_data(key) + ASN1_STRING_length(key)));
        EXPECT_EQ(r.integer, ASN1_STRING_length(key));

        const int nid = X509_get_signature_nid(cert.x509);
        int32_t index = 0x5EED;
        std::string name;
        for (const auto& k : known)
            if (k.nid == nid) index = k.index, name = k.name;
        const Reply algorithm = ask(cert, ITEM_SIGNATURE_ALGORITHM);
        ASSERT_EQ(algorithm.code, 0);
        EXPECT_EQ(str(algorithm.value), name) << OBJ_nid2ln(nid);
        EXPECT_EQ(algorithm.integer, index);
    }
}

}  // namespace

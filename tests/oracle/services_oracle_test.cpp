// GetUsrPubKey and GetPreCertVerified over the system's CA bundle, checked
// against OpenSSL's decoding of the same certificates: every RSA modulus,
// every refused non-RSA key, and the period ends and split of every root.
#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "certpick.h"
#include "exact_block.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Root {
    std::string subject;
    Bytes der;
    std::unique_ptr<X509, decltype(&X509_free)> x509{nullptr, X509_free};
};

std::vector<Root> loadBundle() {
    std::vector<Root> roots;
    BIO* in = BIO_new_file(CERTPICK_CA_BUNDLE, "r");
    if (!in) return roots;
    while (X509* x = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
        Root r;
        r.x509.reset(x);
        unsigned char* der = nullptr;
        const int n = i2d_X509(x, &der);
        if (n > 0) r.der.assign(der, der + n);
        OPENSSL_free(der);
        char name[256];
        X509_NAME_oneline(X509_get_subject_name(x), name, sizeof name);
        r.subject = name;
        roots.push_back(std::move(r));
    }
    BIO_free(in);
    return roots;
}

const std::vector<Root>& bundle() {
    static const std::vector<Root> roots = loadBundle();
    return roots;
}

Bytes bignumOctets(const BIGNUM* n) {
    Bytes out(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    return out;
}

// A moment as YYYYMMDDHHMMSS from a broken-down UTC time.
std::string digitsOf(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::tm tmOf(const ASN1_TIME* time, long seconds) {
    std::tm t{};
    EXPECT_EQ(ASN1_TIME_to_tm(time, &t), 1);
    if (seconds != 0) EXPECT_EQ(OPENSSL_gmtime_adj(&t, 0, seconds), 1);
    return t;
}

TEST(BundleOracle, ModulusOfEveryRsaRootAndRefusalOfEveryOther) {
    ASSERT_FALSE(bundle().empty()) << CERTPICK_CA_BUNDLE;
    int rsa = 0;
    int other = 0;
    for (const Root& root : bundle()) {
        SCOPED_TRACE(root.subject);
        EVP_PKEY* key = X509_get0_pubkey(root.x509.get());
        ASSERT_NE(key, nullptr);
        fixture::ExactBlock cert(root.der);
        std::vector<uint8_t> modulus(1024 + 64, 0xEE);
        int32_t length = -7;
        const int32_t result = GetUsrPubKey(cert.data(), modulus.data(), &length);
        const int id = EVP_PKEY_get_base_id(key);
        if (id == EVP_PKEY_RSA || id == EVP_PKEY_RSA_PSS) {
            ++rsa;
            BIGNUM* n = nullptr;
            ASSERT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n), 1);
            const Bytes expected = bignumOctets(n);
            BN_free(n);
            ASSERT_EQ(result, CERTPICK_OK);
            ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
            EXPECT_EQ(Bytes(modulus.begin(), modulus.begin() + length), expected);
        } else {
            ++other;
            EXPECT_EQ(result, CERTPICK_ERR_MALFORMED) << OBJ_nid2sn(id);
            EXPECT_EQ(length, -7);
        }
        for (size_t i = static_cast<size_t>(length > 0 ? length : 0); i < modulus.size(); ++i)
            ASSERT_EQ(modulus[i], 0xEE) << "written past the modulus at " << i;
    }
    // The bundle has roots of both kinds, so both branches ran.
    EXPECT_GT(rsa, 0);
    EXPECT_GT(other, 0);
}

// The split that GetPreCertVerified delivers, from OpenSSL's decoding.
struct Split {
    Bytes body, algorithm, signature;
};

Split splitOf(X509* x) {
    Split s;
    unsigned char* tbs = nullptr;
    const int n = i2d_re_X509_tbs(x, &tbs);
    if (n > 0) s.body.assign(tbs, tbs + n);
    OPENSSL_free(tbs);
    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(&signature, &algorithm, x);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    const unsigned char* oidData = OBJ_get0_data(oid);
    s.algorithm.assign(oidData, oidData + OBJ_length(oid));
    // The unused-bits octet (zero) and the zero octets directly after it
    // are not part of the delivered signature.
    const unsigned char* sig = ASN1_STRING_get0_data(signature);
    size_t length = static_cast<size_t>(ASN1_STRING_length(signature));
    size_t skip = 0;
    while (skip < length && sig[skip] == 0) ++skip;
    s.signature.assign(sig + skip, sig + length);
    return s;
}

// GetPreCertVerified for one root at a moment given as UTCTime digits, or
// at the clock's moment when digits is null; the split is checked on success.
int32_t verifyRoot(const Root& root, const std::string* digits, const Split& expected) {
    fixture::ExactBlock cert(root.der);
    const std::string record = digits ? "\x17\x0D" + *digits + "Z" : std::string();
    std::vector<uint8_t> body(root.der.size() + 32), algorithm(255), signature(root.der.size());
    int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
    const int32_t result = GetPreCertVerified(
        static_cast<int32_t>(root.der.size()), cert.data(),
        digits ? reinterpret_cast<const uint8_t*>(record.data()) : nullptr, &bodyLength, body.data(),
        &algorithmLength, algorithm.data(), &signatureLength, signature.data());
    if (result != CERTPICK_OK) {
        EXPECT_EQ(bodyLength, -7);
        return result;
    }
    EXPECT_EQ(Bytes(body.begin(), body.begin() + bodyLength), expected.body);
    EXPECT_EQ(Bytes(algorithm.begin(), algorithm.begin() + algorithmLength), expected.algorithm);
    EXPECT_EQ(Bytes(signature.begin(), signature.begin() + signatureLength), expected.signature);
    return result;
}

// Every root's period ends, a second outside each, as OpenSSL reads them,
// with the century: periods that span 1999 to 2000 included.
TEST(BundleOracle, PeriodEndsAndSplitOfEveryRoot) {
    ASSERT_FALSE(bundle().empty()) << CERTPICK_CA_BUNDLE;
    int acrossCenturies = 0;
    for (const Root& root : bundle()) {
        SCOPED_TRACE(root.subject);
        X509* x = root.x509.get();
        const ASN1_TIME* notBefore = X509_get0_notBefore(x);
        const ASN1_TIME* notAfter = X509_get0_notAfter(x);
        const std::string start = digitsOf(tmOf(notBefore, 0));
        const std::string end = digitsOf(tmOf(notAfter, 0));
        if (start.compare(0, 2, "19") == 0 && end.compare(0, 2, "20") == 0) ++acrossCenturies;
        auto inside = [&](const std::string& digits) { return digits >= start && digits <= end; };
        const Split expected = splitOf(x);
        for (const std::string& moment : {start, end, digitsOf(tmOf(notBefore, -1)),
                                          digitsOf(tmOf(notAfter, 1))}) {
            SCOPED_TRACE(moment);
            // A given moment is a UTCTime: only years 1950 to 2049 can be said.
            const int year = std::stoi(moment.substr(0, 4));
            if (year < 1950 || year > 2049) continue;
            const std::string utc = moment.substr(2);
            EXPECT_EQ(verifyRoot(root, &utc, expected),
                      inside(moment) ? CERTPICK_OK : CERTPICK_ERR_NOT_IN_PERIOD);
        }
    }
    EXPECT_GT(acrossCenturies, 0);
}

// With the clock: a root that OpenSSL finds valid now passes, one that has
// expired does not; among those valid now are the two roots of 1998 and
// 1999 that run into the 2020s.
TEST(BundleOracle, RootsValidNowPassWithTheClock) {
    ASSERT_FALSE(bundle().empty()) << CERTPICK_CA_BUNDLE;
    int found = 0;
    for (const Root& root : bundle()) {
        SCOPED_TRACE(root.subject);
        X509* x = root.x509.get();
        const bool started = X509_cmp_current_time(X509_get0_notBefore(x)) < 0;
        const bool ended = X509_cmp_current_time(X509_get0_notAfter(x)) < 0;
        // A root whose end lies within a minute of now could change its verdict
        // between the two readings of the clock.
        std::time_t soon = std::time(nullptr) + 60;
        if (X509_cmp_time(X509_get0_notAfter(x), &soon) < 0 && !ended)
            continue;
        const int32_t expected = started && !ended ? CERTPICK_OK : CERTPICK_ERR_NOT_IN_PERIOD;
        EXPECT_EQ(verifyRoot(root, nullptr, splitOf(x)), expected);
        auto endsWith = [&](const std::string& tail) {
            return root.subject.size() >= tail.size() &&
                   root.subject.compare(root.subject.size() - tail.size(), tail.size(), tail) == 0;
        };
        const bool named = endsWith("/CN=GlobalSign Root CA") ||
                           endsWith("/CN=Entrust.net Certification Authority (2048)");
        if (named) {
            ++found;
            EXPECT_EQ(digitsOf(tmOf(X509_get0_notBefore(x), 0)).substr(0, 2), "19");
            EXPECT_EQ(verifyRoot(root, nullptr, splitOf(x)), CERTPICK_OK);
        }
    }
    EXPECT_EQ(found, 2);
}

}  // namespace

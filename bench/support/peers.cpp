/*
 * Wraps the library calls as plain functions with an int result, so that one timed call covers
 * set-up, parse, lookup and release together. The two mbedTLS functions share findCommonName,
 * which turns a subject without a usable name into a failure even after a good parse.
 */
#include "peers.h"

#include <mbedtls/oid.h>
#include <mbedtls/x509_crt.h>
#include <mbedtls/x509_csr.h>
#include <openssl/evp.h>

#include <cstring>

extern "C" int32_t webpki_shim_parse(const uint8_t* der, size_t length);

namespace bench {

namespace {
// The first commonName of a name list, as mbedtls_x509_name walks it.
int findCommonName(const mbedtls_x509_name* name) {
    for (; name != nullptr; name = name->next) {
        // The first commonName decides: when it is empty the result is 1, even if a later one has
        // text.
        if (MBEDTLS_OID_CMP(MBEDTLS_OID_AT_CN, &name->oid) == 0) return name->val.len > 0 ? 0 : 1;
    }
    return 1;
}
}  // namespace

int mbedtlsCertificateCommonName(const uint8_t* der, size_t length) {
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    int r = mbedtls_x509_crt_parse_der(&crt, der, length);
    if (r == 0) r = findCommonName(&crt.subject);
    // Reached after a failed parse too, which the earlier init makes valid.
    mbedtls_x509_crt_free(&crt);
    return r;
}

int mbedtlsRequestSubject(const char* text, size_t lengthWithNul) {
    mbedtls_x509_csr csr;
    mbedtls_x509_csr_init(&csr);
    int r = mbedtls_x509_csr_parse(&csr, reinterpret_cast<const unsigned char*>(text), lengthWithNul);
    if (r == 0) r = findCommonName(&csr.subject);
    mbedtls_x509_csr_free(&csr);
    return r;
}

int webpkiParse(const uint8_t* der, size_t length) { return webpki_shim_parse(der, length); }

int opensslEncode(const uint8_t* in, int n, unsigned char* out, int expected) {
    return EVP_EncodeBlock(out, in, n) == expected ? 0 : 1;
}

int opensslDecode(const char* in, int n, unsigned char* out, int expected) {
    return EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(in), n) == expected ? 0 : 1;
}

}  // namespace bench

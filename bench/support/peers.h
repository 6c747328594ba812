// The peers the benchmarks compare with, in the same process on the same
// inputs (native builds with the peers found only): mbedTLS's certificate
// and request parsers, webpki's certificate parse (a Rust library behind a
// one-function C shim), and OpenSSL's Base64 blocks. Each returns 0 when
// the peer parsed or converted the input.
#ifndef CERTPICK_BENCH_PEERS_H
#define CERTPICK_BENCH_PEERS_H

#include <cstddef>
#include <cstdint>

namespace bench {

// mbedtls_x509_crt_parse_der, the subject's commonName looked up, the
// certificate freed.
int mbedtlsCertificateCommonName(const uint8_t* der, size_t length);

// mbedtls_x509_csr_parse of NUL-terminated PEM text (length counts the
// NUL), the subject's attributes walked, the request freed.
int mbedtlsRequestSubject(const char* text, size_t lengthWithNul);

// webpki's EndEntityCert parse.
int webpkiParse(const uint8_t* der, size_t length);

// EVP_EncodeBlock and EVP_DecodeBlock; return 0 when they wrote `expected`
// characters or octets.
int opensslEncode(const uint8_t* in, int n, unsigned char* out, int expected);
int opensslDecode(const char* in, int n, unsigned char* out, int expected);

}  // namespace bench

#endif

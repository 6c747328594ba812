// The inputs of the benchmarks: four roots of the system's CA bundle, the
// generated leaves of bench/data (scripts/make-bench-fixtures.sh) and the
// requests of tests/data/request, with what the memory-floor cases need to
// know of each certificate's layout.
#ifndef CERTPICK_BENCH_INPUTS_H
#define CERTPICK_BENCH_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

struct Span {
    size_t offset;
    size_t length;
};

struct CertificateInput {
    std::string name;
    Bytes der;
    bool leaf;          // generated, from bench/data
    int dnsNames;       // dNSName entries of its subjectAltName
    Span body;          // the signed body, header included
    Span extensions;    // content of the Extensions SEQUENCE (length 0 without)
    std::vector<Span> extensionValues;  // content of every extnValue
};

// The roots (EC, RSA-2048, RSA-4096, the one with the most extensions)
// that the bundle holds, then the leaves; a missing file is left out.
std::vector<CertificateInput> certificateInputs();

struct RequestInput {
    std::string name;
    std::string text;
};

// Requests made with the openssl command line (tests/data/request).
std::vector<RequestInput> requestInputs();

// A file's content, also under Wine's drive Z:; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace bench

#endif

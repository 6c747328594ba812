// libFuzzer target for the certificate services. The input's first 14
// octets are the moment record (two header octets and twelve digits), the
// rest is the certificate:
//   GetPreCertVerified reads the certificate in a block of exactly its size,
//   with outputs sized as a caller sizes them (body: length + 32, algorithm:
//   255, signature: length);
//   GetUsrPubKey, which takes no length, runs only when the certificate's own
//   header fits the input and claims no more than it holds, on a block of
//   exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "certpick.h"
#include "der_mutator.h"

namespace {

constexpr size_t MOMENT_RECORD = 14;

// Header size (tag and length octets) of the element at p, or 0 when the
// n octets there do not hold it.
size_t headerSize(const uint8_t* p, size_t n) {
    if (n < 2) return 0;
    size_t header = 2;
    if (p[1] == 0x81) header = 3;
    if (p[1] == 0x82) header = 4;
    if (p[1] == 0x84) header = 6;
    return header <= n ? header : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < MOMENT_RECORD || size - MOMENT_RECORD > (1u << 20)) return 0;
    const std::vector<uint8_t> moment(data, data + MOMENT_RECORD);
    const std::vector<uint8_t> cert(data + MOMENT_RECORD, data + size);
    const size_t n = cert.size();

    std::vector<uint8_t> body(n + 32), algorithm(255), signature(n);
    int32_t bodyLength = -1, algorithmLength = -1, signatureLength = -1;
    const int32_t verified = GetPreCertVerified(static_cast<int32_t>(n), cert.data(), moment.data(),
                                                &bodyLength, body.data(), &algorithmLength,
                                                algorithm.data(), &signatureLength, signature.data());
    if (verified == CERTPICK_OK) {
        if (bodyLength < 0 || static_cast<size_t>(bodyLength) > n + 32) __builtin_trap();
        if (algorithmLength < 0 || algorithmLength > 255) __builtin_trap();
        if (signatureLength < 0 || static_cast<size_t>(signatureLength) > n) __builtin_trap();
    }

    const size_t header = headerSize(cert.data(), n);
    if (header != 0) {
        // A four-octet length can wrap the measured size below the header.
        const int32_t own = getcertlen(cert.data());
        if (own >= static_cast<int32_t>(header) && static_cast<size_t>(own) <= n) {
            const std::vector<uint8_t> exact(cert.begin(), cert.begin() + own);
            std::vector<uint8_t> modulus(1024);
            int32_t modulusLength = -1;
            const int32_t r = GetUsrPubKey(exact.data(), modulus.data(), &modulusLength);
            if (r == CERTPICK_OK && (modulusLength < 0 || modulusLength > 1024)) __builtin_trap();
        }
    }
    return 0;
}

// Mutations of one element at a time that keep the DER well formed
// (the first 14 octets are the target's parameters).
CERTPICK_DER_MUTATOR(14, Der)

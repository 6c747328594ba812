// SHA-1 and SHA-256 of a whole input, for the certificate fingerprints.
#ifndef CERTPICK_TOOLS_DIGEST_H
#define CERTPICK_TOOLS_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace inspect {

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t n);
std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n);

// "AB:CD:..." as fingerprints are usually written.
std::string fingerprintText(const uint8_t* digest, size_t n);

}  // namespace inspect

#endif

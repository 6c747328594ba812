// Base64 (standard alphabet, "=" padding, one unbroken run) encoding and
// decoding; the exports DerToPem, PemToDer and their block forms wrap these.
#ifndef CERTPICK_DER_BASE64_H
#define CERTPICK_DER_BASE64_H

#include <cstdint>

namespace certpick {

// Encodes n octets into out; *inOutLength is the capacity on entry and the
// number of characters on success. Returns 0 or 2.
[[nodiscard]] int32_t encodeBase64(const uint8_t* in, int32_t n, char* out, int32_t* inOutLength);

// Decodes n characters into out, with the same capacity rules. Returns 0, 2
// or 12 (a character outside the alphabet; earlier groups already written).
[[nodiscard]] int32_t decodeBase64(const char* in, int32_t n, uint8_t* out, int32_t* inOutLength);

// The ways the whole groups can be converted: one group at a time (every
// CPU), or many at once with SSSE3 or AVX2 instructions where the CPU has
// them. Every path gives the same results, octet for octet; encodeBase64
// and decodeBase64 take the fastest the CPU offers.
enum Base64Path : int32_t {
    BASE64_PORTABLE = 0,
    BASE64_SSSE3 = 1,
    BASE64_AVX2 = 2,
};

// True when this build has the path and this CPU can run it.
bool base64PathAvailable(Base64Path path);

// encodeBase64 and decodeBase64 on the given path (the portable one when
// the path is not available).
[[nodiscard]] int32_t encodeBase64On(Base64Path path, const uint8_t* in, int32_t n, char* out,
                       int32_t* inOutLength);
[[nodiscard]] int32_t decodeBase64On(Base64Path path, const char* in, int32_t n, uint8_t* out,
                       int32_t* inOutLength);

}  // namespace certpick

#endif

// Base64 (standard alphabet, "=" padding, one unbroken run) encoding and
// decoding; the exports DerToPem, PemToDer and their block forms wrap these.
#ifndef CERTPICK_DER_BASE64_H
#define CERTPICK_DER_BASE64_H

#include <cstdint>

namespace certpick {

// Encodes n octets into out; *inOutLength is the capacity on entry and the
// number of characters on success. Returns 0 or 2.
int32_t encodeBase64(const uint8_t* in, int32_t n, char* out, int32_t* inOutLength);

// Decodes n characters into out, with the same capacity rules. Returns 0, 2
// or 12 (a character outside the alphabet; earlier groups already written).
int32_t decodeBase64(const char* in, int32_t n, uint8_t* out, int32_t* inOutLength);

}  // namespace certpick

#endif

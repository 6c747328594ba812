// PLACEHOLDER: replaced by the real implementation.
#include "der/base64.h"
#include "certpick.h"
namespace certpick {
int32_t encodeBase64(const uint8_t*, int32_t, char*, int32_t*) { return 2; }
int32_t decodeBase64(const char*, int32_t, uint8_t*, int32_t*) { return 2; }
}  // namespace certpick
using namespace certpick;
extern "C" int32_t CERTPICK_CALL DerToPem(const uint8_t* in, int32_t n, char* out, int32_t* len) { return encodeBase64(in, n, out, len); }
extern "C" int32_t CERTPICK_CALL PemToDer(const char* in, int32_t n, uint8_t* out, int32_t* len) { return decodeBase64(in, n, out, len); }
extern "C" int32_t CERTPICK_CALL EncodePEMBlock(char* out, int32_t* len, const uint8_t* in, int32_t n) { return DerToPem(in, n, out, len); }
extern "C" int32_t CERTPICK_CALL DecodePEMBlock(uint8_t* out, int32_t* len, const char* in, int32_t n) { return PemToDer(in, n, out, len); }

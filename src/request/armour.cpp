// PLACEHOLDER: replaced by the real implementation.
#include "request/request.h"
namespace certpick {
int32_t decodeRequestPem(const char*, int32_t, RequestEntry*, uint8_t*, const int32_t*) { return 5; }
int32_t lineLength(const char*, int32_t) { return 0; }
}  // namespace certpick
extern "C" int32_t CERTPICK_CALL RC_decodep10pemtxt(const char*, int32_t, RequestRecord*) { return 5; }
extern "C" int32_t CERTPICK_CALL RC_decodep10pemtxtA(const char*, int32_t, RequestEntry*, uint8_t*, const int32_t*) { return 5; }

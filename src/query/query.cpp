// PLACEHOLDER: replaced by the real implementation.
#include "certpick.h"
extern "C" int32_t CERTPICK_CALL GetCertInfo(int32_t, const uint8_t*, uint32_t, int32_t*, int32_t*, uint8_t*) { return 5; }

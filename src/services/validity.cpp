// PLACEHOLDER: replaced by the real implementation.
#include "certpick.h"
extern "C" int32_t CERTPICK_CALL GetPreCertVerified(int32_t, const uint8_t*, const uint8_t*, int32_t*, uint8_t*, int32_t*, uint8_t*, int32_t*, uint8_t*) { return 75; }

// PLACEHOLDER: replaced by the real implementation.
#include "certpick.h"
extern "C" int32_t CERTPICK_CALL GetUsrPubKey(const uint8_t*, uint8_t*, int32_t*) { return 11; }

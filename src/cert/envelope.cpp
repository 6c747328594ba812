// PLACEHOLDER: replaced by the real implementation.
#include "cert/envelope.h"
#include "certpick.h"
namespace certpick {
int32_t expandCertificate(DerCursor, OctetOutput, OctetOutput, OctetOutput) { return 11; }
}  // namespace certpick
extern "C" int32_t CERTPICK_CALL CerExpand(const uint8_t*, uint8_t*, int32_t*, uint8_t*, int32_t*, uint8_t*, int32_t*) { return 11; }

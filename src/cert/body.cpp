// PLACEHOLDER: replaced by the real implementation.
#include "cert/body.h"
namespace certpick {
void initCertBody(CertBody*) {}
int32_t classifySignatureAlgorithm(const uint8_t*, int32_t, int32_t* index) { *index = -1; return 0; }
int32_t walkCertBody(const uint8_t*, int32_t, ItemTable*, StringPool*, int32_t*, CertBody*, ExtensionSummary*) { return 11; }
}  // namespace certpick

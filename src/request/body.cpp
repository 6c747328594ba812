// PLACEHOLDER: replaced by the real implementation.
#include "request/request.h"
namespace certpick {
int32_t decodeRequestBody(const uint8_t*, int32_t, RequestEntry*, uint8_t*, const int32_t*) { return 14; }
int32_t splitRequest(const uint8_t*, int32_t, uint8_t*, int32_t) { return 14; }
int32_t decodeRequestAttributes(const uint8_t*, int32_t, ItemTable*, StringPool*, int32_t*, ExtensionSummary*) { return 5; }
}  // namespace certpick

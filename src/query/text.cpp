// PLACEHOLDER: replaced by the real implementation.
#include "query/text.h"
namespace certpick {
int32_t bmpToAnsi(const uint8_t*, int32_t, uint8_t*) { return 0; }
int32_t utf8ToAnsi(const uint8_t*, int32_t, uint8_t*, int32_t*) { return 2; }
int32_t bmpToUtf8(const uint8_t*, int32_t, uint8_t*, int32_t*) { return 2; }
}  // namespace certpick

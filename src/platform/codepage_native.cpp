// PLACEHOLDER: replaced by the real implementation.
#include "platform/codepage.h"
namespace certpick {
int32_t multiByteToUtf16(uint32_t, const uint8_t*, int32_t, char16_t*, int32_t) { return 0; }
int32_t utf16ToMultiByte(uint32_t, const char16_t*, int32_t, uint8_t*, int32_t) { return 0; }
}  // namespace certpick

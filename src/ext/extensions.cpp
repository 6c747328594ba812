// PLACEHOLDER: replaced by the real implementation.
#include "ext/extensions.h"
namespace certpick {
void initExtensionSummary(ExtensionSummary*) {}
int32_t decodeExtensions(const uint8_t*, int32_t, ItemTable*, StringPool*, int32_t*, ExtensionSummary*) { return 11; }
}  // namespace certpick

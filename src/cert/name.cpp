// PLACEHOLDER: replaced by the real implementation.
#include "cert/name.h"
namespace certpick {
int32_t decodeName(const uint8_t*, int32_t, ItemTable*, StringPool*, int32_t*, int32_t) { return 11; }
}  // namespace certpick

// PLACEHOLDER: replaced by the real implementation.
#include "ext/handlers.h"
namespace certpick {
bool handlePrivateExtension(ExtensionContext&, DerCursor, DerCursor) { return false; }
}  // namespace certpick

// PLACEHOLDER: replaced by the real implementation.
#include "ext/handlers.h"
namespace certpick {
void handleSubjectAltName(ExtensionContext&, DerCursor) {}
void handleIssuerAltName(ExtensionContext&, DerCursor) {}
void handleCrlDistributionPoints(ExtensionContext&, DerCursor) {}
void handleAuthorityInfoAccess(ExtensionContext&, DerCursor) {}
}  // namespace certpick

// The handlers that decodeExtensions hands recognised extension values to,
// all of them. Each reads one extnValue's content and never
// reports an error (the authority key identifier alone can fail the whole
// list): an element it does not take ends its own walk, and what it
// recorded before stays.
#ifndef CERTPICK_EXT_HANDLERS_H
#define CERTPICK_EXT_HANDLERS_H

#include <cstdint>

#include "der/der.h"
#include "ext/extensions.h"
#include "model/items.h"

namespace certpick {

// What a handler may write: the caller's table, pool and summary, and the
// pool position of this decodeExtensions call (committed to the caller only
// when the whole list decodes). The handlers take no working memory: they
// read every value where it lies and write only these.
struct ExtensionContext {
    ItemTable* table;
    StringPool* pool;
    int32_t poolPosition;
    ExtensionSummary* summary;
};

// The summary's scalar results and key identifiers (ext/summary.cpp).
void handleSubjectKeyId(ExtensionContext& ctx, DerCursor value);
void handleKeyUsage(ExtensionContext& ctx, DerCursor value);
void handleBasicConstraints(ExtensionContext& ctx, DerCursor value);
void handleNetscapeCertType(ExtensionContext& ctx, DerCursor value);
// False when the value is not a SEQUENCE: the whole extension list then
// fails as malformed.
[[nodiscard]] bool handleAuthorityKeyId(ExtensionContext& ctx, DerCursor value);

// Names and locations (ext/names.cpp).
void handleSubjectAltName(ExtensionContext& ctx, DerCursor value);
void handleIssuerAltName(ExtensionContext& ctx, DerCursor value);
void handleCrlDistributionPoints(ExtensionContext& ctx, DerCursor value);
void handleAuthorityInfoAccess(ExtensionContext& ctx, DerCursor value);

// The private and national string extensions (ext/private.cpp) (identifiers of 5, 8 and 10
// content octets other than authority information access). Returns false
// when the identifier is not a member of one of the families, in which case
// nothing is written.
bool handlePrivateExtension(ExtensionContext& ctx, DerCursor identifier, DerCursor value);

}  // namespace certpick

#endif

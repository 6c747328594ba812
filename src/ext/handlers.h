// The handlers that decodeExtensions hands recognised extension values to.
// Each works on a copy of one extnValue's content and never reports an
// error: an element it does not take ends its own walk, and what it recorded
// before stays.
#ifndef CERTPICK_EXT_HANDLERS_H
#define CERTPICK_EXT_HANDLERS_H

#include <cstdint>

#include "der/der.h"
#include "ext/extensions.h"
#include "query/items.h"

namespace certpick {

// What a handler may write: the caller's table, pool and summary, the pool
// position of this decodeExtensions call (committed to the caller only when
// the whole list decodes), and the call's scratch buffer for an inner string
// value and its terminating zero.
struct ExtensionContext {
    ItemTable* table;
    StringPool* pool;
    int32_t poolPosition;
    ExtensionSummary* summary;
    uint8_t* scratch;
    int32_t scratchCapacity;
};

// Names and locations.
void handleSubjectAltName(ExtensionContext& ctx, DerCursor value);
void handleIssuerAltName(ExtensionContext& ctx, DerCursor value);
void handleCrlDistributionPoints(ExtensionContext& ctx, DerCursor value);
void handleAuthorityInfoAccess(ExtensionContext& ctx, DerCursor value);

// The private and national string extensions (identifiers of 5, 8 and 10
// content octets other than authority information access). Returns false
// when the identifier is not a member of one of the families, in which case
// nothing is written.
bool handlePrivateExtension(ExtensionContext& ctx, DerCursor identifier, DerCursor value);

}  // namespace certpick

#endif

// The decoding plan of the certificate query: what each item's answer
// depends on, and so how much of the names and extensions a call that asks
// only for some items must record. The certificate is checked whole in
// every case.
#ifndef CERTPICK_QUERY_PLAN_H
#define CERTPICK_QUERY_PLAN_H

#include <cstdint>

#include "cert/name.h"
#include "certpick.h"
#include "ext/extensions.h"

namespace certpick {

// The producers an item's answer depends on.
enum ItemSource : uint8_t {
    // The name decoder and every extension handler (and every item the
    // plan does not list).
    SOURCE_ALL = 0,
    // The certificate's own fields (CertBody): the names and extensions
    // only checked.
    SOURCE_BODY,
    // The extension summary's key usage, basic constraints, key identifiers
    // and Netscape certificate type.
    SOURCE_SUMMARY,
    // The name decoder alone, for this one item: no extension handler
    // writes it, and the names are decoded before the extensions, so pool
    // room those handlers would take cannot change it.
    SOURCE_NAME_ITEM,
    // Every item of the names: the organizational units, joined or numbered
    // from all of a name's units.
    SOURCE_NAME_ITEMS,
};

// The source of every item number of the selector's range, by number.
constexpr int32_t PLAN_ITEMS = SELECTOR_ITEM_MASK + 1;
extern const ItemSource* const ITEM_SOURCES;

// The source of an item number (the selector's item bits).
inline ItemSource sourceOf(int32_t item) {
    return item >= 0 && item < PLAN_ITEMS ? ITEM_SOURCES[item] : SOURCE_ALL;
}

// What one call decodes: the scope of the extensions and what the name
// decoder records (decodeName's `only`: NAME_RECORD_NONE, one item, or
// NAME_RECORD_EVERY).
struct QueryScope {
    ExtensionScope extensions;
    int32_t nameItem;
};

// The scope of one selector.
QueryScope scopeOf(uint32_t selector);

// The scope that serves both: the wider extension scope, and one name item
// only when both read that one or none.
QueryScope joinScopes(const QueryScope& a, const QueryScope& b);

// The scope of a call that asks for nothing yet: the checks alone.
constexpr QueryScope QUERY_SCOPE_CHECK = {EXT_SCOPE_CHECK, NAME_RECORD_NONE};

// A call that records one name value at most, and nothing of the
// extensions, needs no more pool than that value.
bool needsOneValue(const QueryScope& scope);

}  // namespace certpick

#endif

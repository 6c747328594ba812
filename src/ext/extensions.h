// The extension decoder: walks the content of an Extensions SEQUENCE and
// publishes what it recognises into the item table, the pool and the
// extension summary.
#ifndef CERTPICK_EXT_EXTENSIONS_H
#define CERTPICK_EXT_EXTENSIONS_H

#include <cstdint>

#include "der/der.h"
#include "model/items.h"

namespace certpick {

// Scalar results and short identifiers of the extensions. The decoder never
// initialises it: a field no recognised extension touches keeps what the
// caller put there.
struct ExtensionSummary {
    int32_t netscapeCertType;
    int32_t keyUsage;
    int32_t basicConstraintsCA;
    uint8_t authorityKeyId[21];
    uint8_t authoritySerialNumber[11];
    int32_t authoritySerialNumberLength;
    int32_t authorityKeyIdLength;
    uint8_t subjectKeyId[24];
    int32_t subjectKeyIdLength;
    int32_t vendorNumber;
    uint8_t otherNameValue[256];
    int32_t otherNameValueLength;
};

// The summary's values before a certificate is walked: all zero, key usage
// and vendor number -1, both key identifier lengths 20 (ext/summary.cpp).
void initExtensionSummary(ExtensionSummary* summary);

// What a caller needs of the extensions. EXT_SCOPE_ALL: every extension
// the decoder knows. EXT_SCOPE_SUMMARY: only the summary's key usage, basic
// constraints, key identifiers and Netscape certificate type, for a caller
// that reads nothing else of them. EXT_SCOPE_CHECK: nothing of them, for a
// caller that needs only the decoder's result. In the narrower scopes the
// list is walked and checked whole all the same (result 11 as with every
// extension, an authority key identifier that is not a SEQUENCE included),
// but the values of the other extensions are neither copied nor walked.
enum ExtensionScope : int32_t {
    EXT_SCOPE_ALL = 0,
    EXT_SCOPE_SUMMARY = 1,
    EXT_SCOPE_CHECK = 2,
};

// Decodes the Extensions content under `list`. Appends values from
// *poolPosition and, on success only, moves it past them. Takes no working
// memory: values are read where they lie in `list`. Returns 0, or 11 for a
// malformed extension list.
[[nodiscard]] int32_t decodeExtensions(DerCursor list, ItemTable* table, StringPool* pool, int32_t* poolPosition,
                         ExtensionSummary* summary, ExtensionScope scope = EXT_SCOPE_ALL);


}  // namespace certpick

#endif

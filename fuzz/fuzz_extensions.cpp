// Fuzz target for the extension walk: the input is the content of an
// Extensions SEQUENCE, copied into a block of exactly its size, decoded into
// a fresh table and a summary as the certificate query prepares them, with a
// pool of exactly the input's size, once from pool position 0 and once from
// the middle of the pool (so that values are dropped for want of room). Any
// read or write outside those blocks is caught by AddressSanitizer; a
// result, pool position, table entry or summary field that breaks the
// decoder's contract aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ext/extensions.h"
#include "der_mutator.h"

using namespace certpick;

namespace {

void decodeOnce(const uint8_t* input, int32_t n, int32_t start) {
    ItemTable* table = static_cast<ItemTable*>(std::malloc(sizeof(ItemTable)));
    clearItemTable(table);
    ExtensionSummary* summary = static_cast<ExtensionSummary*>(std::malloc(sizeof(ExtensionSummary)));
    initExtensionSummary(summary);
    uint8_t* octets = static_cast<uint8_t*>(std::malloc(n ? static_cast<size_t>(n) : 1));
    StringPool pool{octets, n};
    int32_t position = start;
    const int32_t r = decodeExtensions(cursorOver(input, n), table, &pool, &position, summary);

    if (r != 0 && r != 11) std::abort();
    if (r != 0 && position != start) std::abort();
    if (position < start || position > n) std::abort();
    const int32_t used = r == 0 ? position : n;
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        const ItemEntry& e = table->slots[i];
        if (e.length <= 0) continue;
        if (e.offset < start || e.offset > used - e.length) std::abort();
    }
    if (summary->otherNameValueLength < 0 || summary->otherNameValueLength > 254) std::abort();
    if (summary->authoritySerialNumberLength < 0 ||
        summary->authoritySerialNumberLength > static_cast<int32_t>(sizeof(summary->authoritySerialNumber))) {
        std::abort();
    }
    if (summary->basicConstraintsCA != 0 && summary->basicConstraintsCA != 1) std::abort();
    if (summary->keyUsage < -1 || summary->keyUsage > 0xFFFF) std::abort();
    if (summary->netscapeCertType < 0 || summary->netscapeCertType > 0xFF00) std::abort();
    std::free(octets);
    std::free(summary);
    std::free(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    uint8_t* input = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(input, data, size);
    decodeOnce(input, n, 0);
    decodeOnce(input, n, n / 2);
    std::free(input);
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)

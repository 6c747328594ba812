// Fuzz target for the distinguished name decoder: the input is the name's
// content, copied into a block of exactly its size, decoded in issuer mode,
// in subject mode and in an out-of-range mode, each time into a fresh table
// with a pool of exactly the input's size. Any read or write outside those
// blocks is caught by AddressSanitizer; a result, pool position or table
// entry that breaks the decoder's contract aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cert/name.h"
#include "der_mutator.h"

using namespace certpick;

namespace {

// Items a name may fill in each mode.
bool isIssuerItem(int32_t item) { return (item >= 5 && item <= 20 && item != 14) || item == 119; }
bool isSubjectItem(int32_t item) {
    return (item >= 23 && item <= 38 && item != 32) || item == 88 || item == 89 || item == 118 ||
           item >= ITEM_SUBJECT_ORG_UNIT_LIST;
}

void decodeOnce(const uint8_t* input, int32_t n, int32_t mode) {
    ItemTable* table = static_cast<ItemTable*>(std::malloc(sizeof(ItemTable)));
    clearItemTable(table);
    uint8_t* octets = static_cast<uint8_t*>(std::malloc(n ? static_cast<size_t>(n) : 1));
    StringPool pool{octets, n};
    int32_t position = 0;
    const int32_t r = decodeName(cursorOver(input, n), table, &pool, &position, mode);

    if (r != 0 && r != 5 && r != 11) std::abort();
    if (r == 5 && (mode == NAME_MODE_ISSUER || mode == NAME_MODE_SUBJECT)) std::abort();
    if (r != 0 && position != 0) std::abort();
    if (position < 0 || position > n) std::abort();
    const int32_t used = r == 0 ? position : n;
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        const ItemEntry& e = table->slots[i];
        if (e.tag == 0 && e.offset == 0 && e.length == 0) continue;
        if (mode == NAME_MODE_ISSUER ? !isIssuerItem(i) : !isSubjectItem(i)) std::abort();
        if (e.length < 0 || e.offset < 0 || e.offset > used - e.length) std::abort();
    }
    if (mode == NAME_MODE_SUBJECT && table->slots[ITEM_SUBJECT_ORG_UNIT].length > 0) {
        const ItemEntry& first = table->slots[ITEM_SUBJECT_ORG_UNIT];
        const ItemEntry& listed = table->slots[ITEM_SUBJECT_ORG_UNIT_LIST];
        if (first.length != listed.length || first.tag != listed.tag ||
            std::memcmp(octets + first.offset, octets + listed.offset, static_cast<size_t>(first.length)) != 0) {
            std::abort();
        }
    }
    std::free(octets);
    std::free(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    uint8_t* input = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(input, data, size);
    decodeOnce(input, n, NAME_MODE_ISSUER);
    decodeOnce(input, n, NAME_MODE_SUBJECT);
    decodeOnce(input, n, size ? 2 + data[0] % 3 : -1);
    std::free(input);
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)

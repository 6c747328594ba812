// Fuzz target for the distinguished name decoder: the input is the name's
// content, copied into a block of exactly its size, decoded in issuer mode,
// in subject mode and in an out-of-range mode, each time into a fresh table
// with a pool of exactly the input's size. Any read or write outside those
// blocks is caught by AddressSanitizer; a result, pool position or table
// entry that breaks the decoder's contract aborts. In the two valid modes
// the name is also decoded for one item alone (every item the whole
// decoding filled, and one chosen by the input), with a pool of no more
// than one value: a result or item that differs from the whole decoding's,
// or any other item filled, aborts.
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

// One decoding into a fresh, cleared table and a pool of `capacity` octets.
struct Decoding {
    ItemTable* table;
    uint8_t* octets;
    int32_t position;
    int32_t result;

    Decoding(const uint8_t* input, int32_t n, int32_t mode, int32_t capacity, int32_t only)
        : table(static_cast<ItemTable*>(std::malloc(sizeof(ItemTable)))),
          octets(static_cast<uint8_t*>(std::malloc(capacity ? static_cast<size_t>(capacity) : 1))),
          position(0) {
        clearItemTable(table);
        StringPool pool{octets, capacity};
        result = decodeName(cursorOver(input, n), table, &pool, &position, mode, only);
    }
    ~Decoding() {
        std::free(octets);
        std::free(table);
    }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    bool sameItem(const Decoding& other, int32_t item) const {
        const ItemEntry& a = table->slots[item];
        const ItemEntry& b = other.table->slots[item];
        if (a.tag != b.tag || a.length != b.length) return false;
        return a.length <= 0 ||
               std::memcmp(octets + a.offset, other.octets + b.offset, static_cast<size_t>(a.length)) == 0;
    }
};

// The decoding for item `only` alone agrees with the whole one.
void checkOneItem(const uint8_t* input, int32_t n, int32_t mode, const Decoding& whole, int32_t only) {
    const int32_t capacity = n < NAME_VALUE_MAX_OCTETS + 1 ? n : NAME_VALUE_MAX_OCTETS + 1;
    const Decoding one(input, n, mode, capacity, only);
    if (one.result != whole.result) std::abort();
    if (whole.result != 0) return;
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        if (i == only ? !one.sameItem(whole, i) : one.table->slots[i].length > 0) std::abort();
    }
}

void decodeOnce(const uint8_t* input, int32_t n, int32_t mode, int32_t chosen) {
    const Decoding whole(input, n, mode, n, NAME_RECORD_EVERY);
    const int32_t r = whole.result;
    const int32_t position = whole.position;
    const uint8_t* octets = whole.octets;
    const ItemTable* table = whole.table;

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
    if (mode != NAME_MODE_ISSUER && mode != NAME_MODE_SUBJECT) return;
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        if (table->slots[i].length > 0 && !isUnitItem(i)) checkOneItem(input, n, mode, whole, i);
    }
    if (!isUnitItem(chosen)) checkOneItem(input, n, mode, whole, chosen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    uint8_t* input = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(input, data, size);
    // An item chosen by the last octet: any table item, or none.
    const int32_t chosen = size ? (data[size - 1] % 2 ? data[size - 1] / 2 : NAME_RECORD_NONE) : NAME_RECORD_NONE;
    decodeOnce(input, n, NAME_MODE_ISSUER, chosen);
    decodeOnce(input, n, NAME_MODE_SUBJECT, chosen);
    decodeOnce(input, n, size ? 2 + data[0] % 3 : -1, chosen);
    std::free(input);
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)

// GetCertInfoList: many items of a certificate from one decoding, their
// values one after another in the caller's pool.
//
// Each entry is answered as GetCertInfo answers its selector into a buffer
// large enough for any answer: straight into the pool where the rest of it
// is that large, otherwise into a scratch block of that size, from which a
// value that fits the rest of the pool is copied. A value is followed by a
// zero octet; an entry whose answer fails takes no pool octet.
#include <cstdint>
#include <cstring>

#include "certpick.h"
#include "der/der.h"
#include "query/answer.h"
#include "query/plan.h"
#include "query/query.h"
#include "support/arguments.h"
#include "support/memory.h"
#include "text/text.h"

namespace certpick {
namespace {

// Room for any single answer of a certificate of n octets: a table value
// converted from a BMPString grows by half at most, and every computed item
// (serial number text, dates, algorithm names, identifiers) fits in 4 KB.
int32_t roomForAnyAnswer(int32_t certLength) {
    const int64_t room = 3 * static_cast<int64_t>(certLength) + 4096;
    return room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room);
}

// The call's entries and pool, and what answering them used: the pool
// octets taken, and those every value with its zero octet would take.
struct EntryList {
    CertInfoEntry* entries;
    int32_t count;
    uint8_t* pool;
    int32_t capacity;
    int32_t anyAnswer;  // roomForAnyAnswer of the certificate
    int32_t used;
    int64_t needed;
};

// The item numbers of the selector's range that answer with more than an
// empty value, one bit each: the computed items always, and the table items
// of one decoding once they are marked.
struct AnsweredItems {
    uint32_t bits[(SELECTOR_ITEM_MASK + 1) / 32];
    constexpr AnsweredItems() : bits() {
        for (int32_t item = 0; item <= static_cast<int32_t>(SELECTOR_ITEM_MASK); ++item)
            if (isComputedItem(item)) bits[item >> 5] |= uint32_t{1} << (item & 31);
    }
    bool has(int32_t item) const { return ((bits[item >> 5] >> (item & 31)) & 1) != 0; }
};
constexpr AnsweredItems COMPUTED_ITEMS;

// Answers every entry. The answer goes straight into the pool while the
// rest of it has room for any answer, otherwise into a scratch block of that
// room, taken when first needed, from which a value that fits the rest of
// the pool is copied. The running totals stay in locals: the pool's octets
// may alias anything, so the compiler would reload them after every write.
int32_t answerEntries(const Decoded& decoded, uint8_t* work, void* context) {
    EntryList& list = *static_cast<EntryList*>(context);
    const int32_t anyAnswer = list.anyAnswer;
    uint8_t* const pool = list.pool;
    const int32_t capacity = list.capacity;
    int32_t used = 0;
    int64_t needed = 0;
    uint8_t* scratch = nullptr;
    // Most entries of a usual list ask for items the certificate lacks: one
    // bit tells them apart from those that have a value.
    AnsweredItems answered = COMPUTED_ITEMS;
    uint32_t present[ITEM_TABLE_SLOTS / 32];
    markPresentItems(decoded.table, present);
    for (int32_t word = 0; word < ITEM_TABLE_SLOTS / 32; ++word) answered.bits[word] |= present[word];
    for (int32_t i = 0; i < list.count; ++i) {
        CertInfoEntry& entry = list.entries[i];
        const int32_t selector = entry.selector;
        const int32_t room = capacity - used;
        const int32_t item = selector & static_cast<int32_t>(SELECTOR_ITEM_MASK);
        // The values the loop takes itself, as answerItem gives them: an
        // absent table item and an integer item have an empty value, and a
        // table value answered as it is stored is copied from the decoding.
        int32_t integer = 0;
        const uint8_t* value = nullptr;
        int32_t length = -1;  // still -1: answerItem answers the entry
        if (!answered.has(item)) {
            length = 0;
        } else if (!isComputedItem(item)) {
            const ItemEntry* slot;
            if (!readItem(decoded.table, decoded.pool, decoded.poolPosition, item, &slot, &value))
                length = 0;
            else if (conversionForTag(slot->tag, (selector & SELECTOR_UTF8) != 0) == TEXT_AS_STORED)
                length = slot->length;
        } else if (integerOnlyItem(decoded, item, &integer)) {
            length = 0;
        }
        if (length >= 0) {
            needed += static_cast<int64_t>(length) + 1;
            if (length < room) {
                if (length > 0) std::memcpy(pool + used, value, static_cast<size_t>(length));
                pool[used + length] = 0;
                entry = CertInfoEntry{selector, CERTPICK_OK, integer, used, length};
                used += length + 1;
            } else {
                entry = CertInfoEntry{selector, CERTPICK_ERR_BUFFER_TOO_SMALL, integer, 0, 0};
            }
            continue;
        }
        uint8_t* target = pool + used;
        if (room < anyAnswer) {
            if (!scratch) scratch = static_cast<uint8_t*>(takeMemory(static_cast<size_t>(anyAnswer)));
            target = scratch;
        }
        // The length holds the capacity until the answer writes it; one
        // still equal to it reports 0 (nothing was written), as in GetCertInfo.
        length = anyAnswer;
        int32_t result = CERTPICK_ERR_NO_MEMORY;
        if (target) result = answerItem(decoded, static_cast<uint32_t>(selector),
                                        Answer{target, anyAnswer, &length, &integer}, work);
        int32_t offset = 0;
        if (result == CERTPICK_OK) {
            if (length < 0 || length >= anyAnswer) length = 0;
            needed += static_cast<int64_t>(length) + 1;
            if (length < room) {
                if (target != pool + used && length > 0) std::memcpy(pool + used, target, static_cast<size_t>(length));
                pool[used + length] = 0;
                offset = used;
                used += length + 1;
            } else {
                result = CERTPICK_ERR_BUFFER_TOO_SMALL;
            }
        }
        if (result != CERTPICK_OK) length = 0;
        entry.result = result;
        entry.integer = integer;
        entry.offset = offset;
        entry.length = length;
    }
    releaseMemory(scratch);
    list.used = used;
    list.needed = needed;
    return CERTPICK_OK;
}

// The scope that serves every entry. One entry that needs everything
// settles it, and lists usually have one: they are looked for first, by
// the plan's table alone, before the scopes of the others are joined.
QueryScope scopeOfEntries(const CertInfoEntry* entries, int32_t count) {
    const QueryScope everything = {EXT_SCOPE_ALL, NAME_RECORD_EVERY};
    for (int32_t i = 0; i < count; ++i)
        if (sourceOf(entries[i].selector & static_cast<int32_t>(SELECTOR_ITEM_MASK)) == SOURCE_ALL) return everything;
    QueryScope scope = QUERY_SCOPE_CHECK;
    for (int32_t i = 0; i < count; ++i) scope = joinScopes(scope, scopeOf(static_cast<uint32_t>(entries[i].selector)));
    return scope;
}

// True when the n octets at a and the m octets at b share an octet.
bool overlap(const void* a, size_t n, const void* b, size_t m) {
    if (!a || !b || n == 0 || m == 0) return false;
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? y - x < n : x - y < m;
}

}  // namespace
}  // namespace certpick

extern "C" int32_t CERTPICK_CALL GetCertInfoList(int32_t certLength, const uint8_t* cert,
                                                 CertInfoEntry* entries, int32_t count, uint8_t* pool,
                                                 int32_t* inOutPoolLength) {
    using namespace certpick;
    if (anyNull(inOutPoolLength) || count < 0 || (count > 0 && anyNull(entries)) ||
        (certLength >= 1 && anyNull(cert)))
        return CERTPICK_ERR_ARGUMENT;
    const int32_t capacity = *inOutPoolLength;
    if (capacity < 0 || (capacity > 0 && anyNull(pool))) return CERTPICK_ERR_ARGUMENT;
    // The answers are written while the certificate is read, and the entries
    // hold the selectors still to be answered: none of them may share an
    // octet with another or with the pool length.
    const size_t entryOctets = static_cast<size_t>(count) * sizeof(CertInfoEntry);
    const size_t certOctets = certLength > 0 ? static_cast<size_t>(certLength) : 0;
    const size_t poolOctets = static_cast<size_t>(capacity);
    if (overlap(pool, poolOctets, cert, certOctets) || overlap(entries, entryOctets, cert, certOctets) ||
        overlap(pool, poolOctets, entries, entryOctets) ||
        overlap(inOutPoolLength, sizeof *inOutPoolLength, pool, poolOctets) ||
        overlap(inOutPoolLength, sizeof *inOutPoolLength, entries, entryOctets))
        return CERTPICK_ERR_ARGUMENT;

    EntryList list{entries, count, pool, capacity, roomForAnyAnswer(certLength), 0, 0};
    const int32_t decoded = decodeCertificate(cursorOver(cert, certLength), scopeOfEntries(entries, count),
                                              answerEntries, &list);
    if (decoded != CERTPICK_OK) {
        // The certificate gives every selector the same answer.
        for (int32_t i = 0; i < count; ++i) entries[i] = CertInfoEntry{entries[i].selector, decoded, 0, 0, 0};
        *inOutPoolLength = 0;
        return CERTPICK_OK;
    }
    if (list.needed > list.used) {
        *inOutPoolLength = list.needed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(list.needed);
        return CERTPICK_ERR_BUFFER_TOO_SMALL;
    }
    *inOutPoolLength = list.used;
    return CERTPICK_OK;
}

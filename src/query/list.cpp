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

#include "cert/algorithm.h"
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

// Writes an entry's answer; its selector stays as the caller wrote it.
inline void setAnswer(CertInfoEntry& entry, int32_t result, int32_t integer, int32_t offset, int32_t length) {
    entry.result = result;
    entry.integer = integer;
    entry.offset = offset;
    entry.length = length;
}

// Answers one entry through answerItem: straight into the pool while the
// rest of it has room for any answer, otherwise into the scratch block,
// taken when first needed, from which a value that fits the rest of the
// pool is copied. Returns the pool octets it took and those the value with
// its zero octet would take.
struct Placed {
    int32_t taken;   // pool octets taken
    int32_t needed;  // octets the value with its zero octet would take (0 when it failed)
};
inline Placed answerThroughItem(const Decoded& decoded, uint8_t* work, const EntryList& list,
                                int32_t used, CertInfoEntry& entry, uint8_t** scratch) {
    const int32_t anyAnswer = list.anyAnswer;
    const int32_t room = list.capacity - used;
    uint8_t* target = list.pool + used;
    if (room < anyAnswer) {
        if (!*scratch) *scratch = static_cast<uint8_t*>(takeMemory(static_cast<size_t>(anyAnswer)));
        target = *scratch;
    }
    // The length holds the capacity until the answer writes it; one still
    // equal to it reports 0 (nothing was written), as in GetCertInfo.
    int32_t length = anyAnswer;
    int32_t integer = 0;
    int32_t result = CERTPICK_ERR_NO_MEMORY;
    if (target) result = answerItem(decoded, static_cast<uint32_t>(entry.selector),
                                    Answer{target, anyAnswer, &length, &integer}, work);
    int32_t offset = 0, taken = 0, needed = 0;
    if (result == CERTPICK_OK) {
        if (length < 0 || length >= anyAnswer) length = 0;
        needed = length + 1;
        if (length < room) {
            if (target != list.pool + used && length > 0)
                std::memcpy(list.pool + used, target, static_cast<size_t>(length));
            list.pool[used + length] = 0;
            offset = used;
            taken = length + 1;
        } else {
            result = CERTPICK_ERR_BUFFER_TOO_SMALL;
        }
    }
    if (result != CERTPICK_OK) length = 0;
    setAnswer(entry, result, integer, offset, length);
    return Placed{taken, needed};
}

// The computed items whose answer is a copy of octets held already (the
// decoding's, or an algorithm's name): sets *value, *length (0 for none) and
// *integer as answerItem answers them into a buffer of any answer's room,
// and returns true; false for every other item. A key identifier is
// answered for 1 to 20 octets and the otherName value up to its field's
// size; answerItem leaves any other length of them at the capacity, which
// reads as 0. Item 2 reports the index of an algorithm that has a place
// among the names, even one whose name is empty.
bool heldOctetsItem(const Decoded& d, int32_t item, const uint8_t** value, int32_t* length, int32_t* integer) {
    const CertBody& body = *d.body;
    const ExtensionSummary& summary = *d.summary;
    int32_t n;
    switch (item) {
        case ITEM_PUBLIC_KEY:
        case ITEM_USER_PUBLIC_KEY:
            *value = body.publicKey;
            n = body.publicKeyLength;
            *integer = n;
            break;
        case ITEM_SIGNATURE_ALGORITHM:
        case ITEM_SIGNATURE_ALGORITHM_NAME: {
            const char* name = algorithmName(body.signatureAlgorithmIndex);
            *value = reinterpret_cast<const uint8_t*>(name);
            n = name ? static_cast<int32_t>(std::strlen(name)) : 0;
            if (name && item == ITEM_SIGNATURE_ALGORITHM) *integer = body.signatureAlgorithmIndex;
            break;
        }
        case ITEM_ISSUER_UNIQUE_ID:
            *value = body.issuerUniqueId;
            n = body.issuerUniqueIdLength;
            break;
        case ITEM_SUBJECT_UNIQUE_ID:
            *value = body.subjectUniqueId;
            n = body.subjectUniqueIdLength;
            break;
        case ITEM_AUTHORITY_KEY_ID:
        case ITEM_SUBJECT_KEY_ID: {
            const bool authority = item == ITEM_AUTHORITY_KEY_ID;
            *value = authority ? summary.authorityKeyId : summary.subjectKeyId;
            n = authority ? summary.authorityKeyIdLength : summary.subjectKeyIdLength;
            if (n > QUERY_KEY_ID_MAX) n = 0;
            break;
        }
        case ITEM_OTHER_NAME_VALUE:
            *value = summary.otherNameValue;
            n = summary.otherNameValueLength;
            if (n > static_cast<int32_t>(sizeof(summary.otherNameValue))) n = 0;
            break;
        default: return false;
    }
    *length = n > 0 ? n : 0;
    return true;
}

// Answers every entry. The values the loop can take itself, as answerItem
// gives them, it places at once: an absent table item and an integer item
// have an empty value; a table value answered as it is stored (or plain
// ASCII, which converts to itself) and the octets of heldOctetsItem are
// copied from the decoding. The others go through answerThroughItem. The
// pool octets of values that did not fit are counted apart (`missing`), so
// that the octets needed are those used and those. The running totals and
// the list's fields stay in locals: the pool's octets may alias anything,
// so the compiler would reload them after every write.
int32_t answerEntries(const Decoded& decoded, uint8_t* work, void* context) {
    EntryList& list = *static_cast<EntryList*>(context);
    CertInfoEntry* const entries = list.entries;
    const int32_t count = list.count;
    uint8_t* const pool = list.pool;
    const int32_t capacity = list.capacity;
    int32_t used = 0;
    int64_t missing = 0;
    uint8_t* scratch = nullptr;
    // Most entries of a usual list ask for items the certificate lacks: one
    // bit tells them apart from those that have a value.
    AnsweredItems answered = COMPUTED_ITEMS;
    uint32_t present[ITEM_TABLE_SLOTS / 32];
    markPresentItems(decoded.table, present);
    for (int32_t word = 0; word < ITEM_TABLE_SLOTS / 32; ++word) answered.bits[word] |= present[word];
    for (int32_t i = 0; i < count; ++i) {
        CertInfoEntry& entry = entries[i];
        const int32_t selector = entry.selector;
        const int32_t item = selector & static_cast<int32_t>(SELECTOR_ITEM_MASK);
        if (!answered.has(item)) {
            // Absent: an empty value, the commonest answer of all.
            if (used < capacity) {
                pool[used] = 0;
                setAnswer(entry, CERTPICK_OK, 0, used, 0);
                ++used;
            } else {
                setAnswer(entry, CERTPICK_ERR_BUFFER_TOO_SMALL, 0, 0, 0);
                ++missing;
            }
            continue;
        }
        const uint8_t* value = nullptr;
        int32_t length = 0, integer = 0;
        if (!isComputedItem(item)) {
            const ItemEntry* slot;
            if (readItem(decoded.table, decoded.pool, decoded.poolPosition, item, &slot, &value)) {
                // A plain ASCII UTF8String or T61String reads the same in the
                // ANSI code page: utf8ToAnsi copies it as it stands.
                const TextConversion conversion = conversionForTag(slot->tag, (selector & SELECTOR_UTF8) != 0);
                if (conversion != TEXT_AS_STORED &&
                    (conversion != TEXT_UTF8_TO_ANSI || !isPlainAscii(value, slot->length))) {
                    const Placed placed = answerThroughItem(decoded, work, list, used, entry, &scratch);
                    used += placed.taken;
                    missing += placed.needed - placed.taken;
                    continue;
                }
                length = slot->length;
            }
        } else if (!integerOnlyItem(decoded, item, &integer) &&
                   !heldOctetsItem(decoded, item, &value, &length, &integer)) {
            const Placed placed = answerThroughItem(decoded, work, list, used, entry, &scratch);
            used += placed.taken;
            missing += placed.needed - placed.taken;
            continue;
        }
        if (length < capacity - used) {
            if (length > 0) std::memcpy(pool + used, value, static_cast<size_t>(length));
            pool[used + length] = 0;
            setAnswer(entry, CERTPICK_OK, integer, used, length);
            used += length + 1;
        } else {
            setAnswer(entry, CERTPICK_ERR_BUFFER_TOO_SMALL, integer, 0, 0);
            missing += static_cast<int64_t>(length) + 1;
        }
    }
    releaseMemory(scratch);
    list.used = used;
    list.needed = used + missing;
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

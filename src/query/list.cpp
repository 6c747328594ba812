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

namespace certpick {
namespace {

// Room for any single answer of a certificate of n octets: a table value
// converted from a BMPString grows by half at most, and every computed item
// (serial number text, dates, algorithm names, identifiers) fits in 4 KB.
int32_t roomForAnyAnswer(int32_t certLength) {
    const int64_t room = 3 * static_cast<int64_t>(certLength) + 4096;
    return room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room);
}

// The call's entries and pool, and what answering them has used so far.
struct EntryList {
    CertInfoEntry* entries;
    int32_t count;
    uint8_t* pool;
    int32_t capacity;
    int32_t anyAnswer;  // roomForAnyAnswer of the certificate
    int32_t used;       // pool octets taken
    int64_t needed;     // pool octets every value with its zero octet would take
    uint8_t* scratch;   // anyAnswer octets, taken when first needed
};

// One entry: its answer into the pool or the scratch block, then its value
// and zero octet into the pool when they fit.
void answerEntry(const Decoded& decoded, uint8_t* work, EntryList& list, CertInfoEntry& entry) {
    entry.integer = 0;
    entry.offset = 0;
    entry.length = 0;
    const int32_t room = list.capacity - list.used;
    uint8_t* target;
    if (room >= list.anyAnswer) {
        target = list.pool + list.used;
    } else {
        if (!list.scratch) list.scratch = static_cast<uint8_t*>(takeMemory(static_cast<size_t>(list.anyAnswer)));
        target = list.scratch;
        if (!target) {
            entry.result = CERTPICK_ERR_NO_MEMORY;
            return;
        }
    }
    // The length holds the capacity until the answer writes it, and one
    // still equal to it reports 0 (nothing was written), as in GetCertInfo.
    int32_t length = list.anyAnswer;
    entry.result = answerItem(decoded, static_cast<uint32_t>(entry.selector),
                              Answer{target, list.anyAnswer, &length, &entry.integer}, work);
    if (entry.result != CERTPICK_OK) return;
    if (length < 0 || length >= list.anyAnswer) length = 0;
    list.needed += static_cast<int64_t>(length) + 1;
    if (length >= room) {
        entry.result = CERTPICK_ERR_BUFFER_TOO_SMALL;
        return;
    }
    uint8_t* value = list.pool + list.used;
    if (target != value && length > 0) std::memcpy(value, target, static_cast<size_t>(length));
    value[length] = 0;
    entry.offset = list.used;
    entry.length = length;
    list.used += length + 1;
}

int32_t answerEntries(const Decoded& decoded, uint8_t* work, void* context) {
    EntryList& list = *static_cast<EntryList*>(context);
    for (int32_t i = 0; i < list.count; ++i) answerEntry(decoded, work, list, list.entries[i]);
    return CERTPICK_OK;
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

    EntryList list{entries, count, pool, capacity, roomForAnyAnswer(certLength), 0, 0, nullptr};
    QueryScope scope = QUERY_SCOPE_CHECK;
    for (int32_t i = 0; i < count; ++i)
        scope = joinScopes(scope, scopeOf(static_cast<uint32_t>(entries[i].selector)));
    const int32_t decoded = decodeCertificate(cursorOver(cert, certLength), scope, answerEntries, &list);
    releaseMemory(list.scratch);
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

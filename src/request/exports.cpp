// The request exports: RC_decodep10pemtxt with the fixed record, and
// RC_decodep10pemtxtA with the caller's entry list and pool.
#include <cstring>

#include "certpick.h"
#include "request/request.h"
#include "support/arguments.h"
#include "support/memory.h"

using namespace certpick;

extern "C" int32_t CERTPICK_CALL RC_decodep10pemtxt(const char* text, int32_t textLength,
                                                    RequestRecord* record) {
    // A text of no characters is never read.
    if (anyNull(record) || (textLength > 0 && anyNull(text))) return CERTPICK_ERR_ARGUMENT;
    std::memset(record, 0, sizeof(*record));
    // The pool is as large as the text as read: no value decoded from it is
    // larger.
    int32_t capacity = requestTextView(text, textLength).left;
    ScratchBuffer pool(static_cast<size_t>(capacity));
    if (!pool.ok()) return CERTPICK_ERR_NO_MEMORY;
    RequestEntry list[REQUEST_RECORD_LIST_SLOTS];
    std::memset(list, 0, sizeof(list));
    int32_t r = decodeRequestPem(text, textLength, list, pool.data(), &capacity);
    if (r == CERTPICK_OK) r = fillRequestRecord(list, pool.data(), capacity, record);
    if (r != CERTPICK_OK) std::memset(record, 0, sizeof(*record));
    return r;
}

extern "C" int32_t CERTPICK_CALL RC_decodep10pemtxtA(const char* text, int32_t textLength,
                                                     RequestEntry* list, uint8_t* pool,
                                                     const int32_t* poolCapacity) {
    // A text of no characters is never read, a pool of no octets never
    // written.
    if (anyNull(list, poolCapacity) || (textLength > 0 && anyNull(text)) ||
        (*poolCapacity > 0 && anyNull(pool)))
        return CERTPICK_ERR_ARGUMENT;
    return decodeRequestPem(text, textLength, list, pool, poolCapacity);
}

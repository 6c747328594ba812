// The certificate query: one decoding of a DER certificate, from which the
// items asked for are answered (query/answer.cpp).
//
// Every query decodes the whole certificate afresh into its own working
// records (CertBody, ExtensionSummary, the item table and the work area in
// the frame, and the pool of certLength octets there too unless it is
// larger than the frame's room), answers the items asked for and releases
// everything. It checks the whole certificate on every call, but records
// only what the items asked for can depend on (query/plan.cpp).
#include "query/query.h"

#include <cstdint>

#include "cert/body.h"
#include "cert/name.h"
#include "certpick.h"
#include "ext/extensions.h"
#include "model/items.h"
#include "query/answer.h"
#include "query/plan.h"
#include "support/memory.h"

namespace certpick {
namespace {

// The pool room in the call's frame.
constexpr int32_t QUERY_FRAME_POOL = 4096;
static_assert(QUERY_FRAME_POOL > NAME_VALUE_MAX_OCTETS, "one name value fits the frame's pool");

// The two working records of a call, in its frame.
struct WorkingRecords {
    CertBody body;
    ExtensionSummary summary;
};

// The subject's emailAddress and the rfc822Name stand in for each other.
void mirrorEmail(ItemTable* table) {
    const bool subject = presentItem(table, ITEM_SUBJECT_EMAIL) != nullptr;
    const bool alternative = presentItem(table, ITEM_SAN_EMAIL) != nullptr;
    if (!subject && alternative) copyItem(table, ITEM_SAN_EMAIL, ITEM_SUBJECT_EMAIL);
    if (subject && !alternative) copyItem(table, ITEM_SUBJECT_EMAIL, ITEM_SAN_EMAIL);
}

// Decodes the certificate into the call's records with the pool given and
// hands the decoding to the answering, a callable of (decoded, work area).
template <typename Answering>
int32_t decodeWithPool(DerCursor cert, const QueryScope& scope, StringPool pool, const Answering& answer) {
    WorkingRecords records;
    CertBody* body = &records.body;
    ExtensionSummary* summary = &records.summary;
    initCertBody(body);
    initExtensionSummary(summary);
    ItemTable table;
    resetItemTable(&table);
    int32_t poolPosition = 0;
    const int32_t r = walkCertBody(cert, &table, &pool, &poolPosition, body, summary, scope.extensions,
                                   scope.nameItem);
    if (r != 0) return r;
    mirrorEmail(&table);

    uint8_t work[QUERY_WORK_AREA];
    return answer(Decoded{body, summary, &table, &pool, poolPosition}, work);
}

// The pool holds certLength octets, in the frame when they fit it. A call
// that records one name value at most takes no more than the frame's room,
// which that value fits. A template, so that the single query's answering
// is inlined into its decoding rather than called through a pointer.
template <typename Answering>
int32_t decodeInPool(DerCursor cert, const QueryScope& scope, const Answering& answer) {
    if (cert.left < 1 || !cert.at) return CERTPICK_ERR_ARGUMENT;
    const int32_t certLength = cert.left;
    if (certLength <= QUERY_FRAME_POOL || needsOneValue(scope)) {
        uint8_t framePool[QUERY_FRAME_POOL];
        const int32_t capacity = certLength < QUERY_FRAME_POOL ? certLength : QUERY_FRAME_POOL;
        return decodeWithPool(cert, scope, StringPool{framePool, capacity}, answer);
    }
    ScratchBuffer poolBlock(static_cast<size_t>(certLength));
    if (!poolBlock.ok()) return CERTPICK_ERR_NO_MEMORY;
    return decodeWithPool(cert, scope, StringPool{poolBlock.data(), certLength}, answer);
}

}  // namespace

int32_t decodeCertificate(DerCursor cert, const QueryScope& scope, AnswerItems answer, void* context) {
    return decodeInPool(cert, scope,
                        [answer, context](const Decoded& decoded, uint8_t* work) { return answer(decoded, work, context); });
}

int32_t queryCertificate(DerCursor cert, const ItemRequest* requests, int32_t count) {
    QueryScope scope = QUERY_SCOPE_CHECK;
    for (int32_t i = 0; i < count; ++i) scope = joinScopes(scope, scopeOf(requests[i].selector));
    // The requests in order, up to the first that fails.
    return decodeInPool(cert, scope, [requests, count](const Decoded& decoded, uint8_t* work) {
        for (int32_t i = 0; i < count; ++i) {
            const ItemRequest& q = requests[i];
            const int32_t r = answerItem(decoded, q.selector, Answer{q.buffer, q.capacity, q.length, q.integer}, work);
            if (r != 0) return r;
        }
        return int32_t{0};
    });
}

}  // namespace certpick

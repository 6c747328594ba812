// The certificate query inside the library: one decoding of a certificate,
// from which any number of items are answered. GetCertInfo answers one item
// through it; the certificate services take the public key and both
// validity dates from one decoding.
#ifndef CERTPICK_QUERY_QUERY_H
#define CERTPICK_QUERY_QUERY_H

#include <cstdint>

#include "der/der.h"
#include "query/answer.h"
#include "query/plan.h"

namespace certpick {

// One item asked of a certificate and where its answer goes: the selector
// as GetCertInfo takes it, the buffer (null when only an integer is wanted)
// with the capacity it holds, and the length and integer outputs.
struct ItemRequest {
    uint32_t selector;
    uint8_t* buffer;
    int32_t capacity;
    int32_t* length;
    int32_t* integer;
};

// Decodes the certificate under `cert` once and answers the `count`
// requests in order, stopping at the first that fails. Each answer is
// GetCertInfo's for its selector, except that the buffer is not cleared
// first and no final length rule is applied: the length reports what was
// written (an absent table item leaves it as it was). Returns 0; 5 for an
// empty certificate; 10 when working memory cannot be had; the walk's
// code (11, 16 + r, 32 + r, 64 + r); or the code of the first answer that
// fails (2, 5, 6, 128 + r, 144 + r).
[[nodiscard]] int32_t queryCertificate(DerCursor cert, const ItemRequest* requests, int32_t count);

// Answers items from one decoding: called once with what was decoded and a
// work area of QUERY_WORK_AREA octets; its result is the query's.
using AnswerItems = int32_t (*)(const Decoded& decoded, uint8_t* work, void* context);

// Decodes the certificate under `cert` once, recording what `scope` asks
// for, and hands the decoding to `answer`. Returns answer's result; 5 for an
// empty certificate; 10 when working memory cannot be had; or the walk's
// code (11, 16 + r, 32 + r, 64 + r), without calling `answer`.
[[nodiscard]] int32_t decodeCertificate(DerCursor cert, const QueryScope& scope, AnswerItems answer,
                                        void* context);

}  // namespace certpick

#endif

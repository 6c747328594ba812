// A reference model of request decoding, written from the documented
// behaviour of the two request exports: the header search, the line
// gathering with lineLength, the Base64 decoding, splitRequest, the
// CertificationRequestInfo walk, the attribute walk, the entry list and the
// RequestRecord fill.
//
// The subject and the extension requests go through the library's own
// decodeName and decodeExtensions, and values through its utf8ToAnsi and
// bmpToAnsi: those are taken as given here. Everything else reads the way
// the documented walk reads, by position and unbounded, through a View that
// records every read at or past the end of the octets that are defined at
// that point (the text and its NUL, the decoded DER, the copied
// CertificationRequestInfo, an attribute's value set) and every write past
// the caller's list, pool or a record field. A result with such a record
// lies outside what can be compared.
#ifndef CERTPICK_TESTS_MODEL_REQUEST_REQUEST_MODEL_H
#define CERTPICK_TESTS_MODEL_REQUEST_REQUEST_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "certpick.h"
#include "der_model.h"

namespace refmodel {

// What a call leaves in the caller's list and pool, from their prefilled
// contents, and its result.
struct RequestOutcome {
    int32_t code = 0;
    Bounds bounds;
    std::vector<RequestEntry> list;
    Bytes pool;
};

// RC_decodep10pemtxtA: `text` is the caller's characters (a NUL follows
// them), `list` and `pool` the caller's buffers as prefilled; the pool's
// capacity is its size.
RequestOutcome decodeRequestPem(const Bytes& text, int32_t textLength,
                                const std::vector<RequestEntry>& list, const Bytes& pool);

// decodeRequestBody on decoded DER, as above.
RequestOutcome decodeRequestBody(const Bytes& der, const std::vector<RequestEntry>& list,
                                 const Bytes& pool);

struct RecordOutcome {
    int32_t code = 0;
    Bounds bounds;
    Bytes record;  // the 10,248 octets of the RequestRecord
};

// RC_decodep10pemtxt.
RecordOutcome decodeRequestRecord(const Bytes& text, int32_t textLength);

}  // namespace refmodel

#endif

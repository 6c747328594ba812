// An independent reference model of the certificate query, written from the
// description of the item table, the query, the text conversions, the
// envelope split, the body walk and the name decoder, for differential tests
// against GetCertInfo.
//
// The model reads the way the library's documented format reads: by fixed
// position, one-octet lengths where they are expected, tags stepped over
// unexamined where they are. It does not bound its reads; instead every read
// goes through an accessor that gives zero beyond the octets a decoder was
// handed (an endless zero guard zone) and records that it happened. A copy
// longer than the field or buffer that receives it is recorded too and not
// made. Such a result lies outside what can be compared: the library
// refuses those inputs in its own way (11 and the like).
//
// The name-bearing and string extensions (alternative names, distribution
// points, information access, private and national strings) are followed
// coarsely: the model notes that one was met, and the items their handlers
// fill are then not compared. The extension list itself and the summary
// handlers (key identifiers, key usage, basic constraints, Netscape type)
// are modelled exactly.
//
// Text conversions are modelled for the native build in the "C" locale,
// whose narrow code set is ASCII: each UTF-16 unit outside ASCII becomes '?'.
#ifndef CERTPICK_TESTS_MODEL_MODEL_H
#define CERTPICK_TESTS_MODEL_MODEL_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace model {

using Bytes = std::vector<uint8_t>;

// Why a decoded certificate, or part of it, cannot be compared.
struct Limits {
    bool readOutside = false;   // a read at or past the end of a decoder's input
    bool wroteOutside = false;  // a copy longer than the field that receives it
    bool excluded = false;      // a case the library resolves soundly its own way
    std::string why;            // first reason, for messages
    bool any() const { return readOutside || wroteOutside || excluded; }
};

struct Item {
    int32_t tag = 0;
    Bytes value;  // empty: absent
};

constexpr int MODEL_TABLE_SLOTS = 512;

// Everything the walk produces, as the query reads it.
struct Decoded {
    int32_t code = 0;
    Limits limits;
    std::set<int> excludedItems;        // single items the library resolves its own way
    bool extensionHandlersMet = false;  // a name/location or string extension was dispatched

    int32_t version = 2;
    Bytes serialNumber;
    int32_t signatureAlgorithmIndex = 4;
    Bytes notBefore, notAfter;  // stored text, without its zero octet
    Bytes publicKey, issuerUniqueId, subjectUniqueId;

    int32_t netscapeCertType = 0;
    int32_t keyUsage = -1;
    int32_t basicConstraintsCA = 0;
    uint8_t authorityKeyId[21] = {};
    int32_t authorityKeyIdLength = 20;
    uint8_t subjectKeyId[21] = {};
    int32_t subjectKeyIdLength = 20;
    int32_t vendorNumber = -1;
    int32_t otherNameValueLength = 0;

    std::vector<Item> items = std::vector<Item>(MODEL_TABLE_SLOTS);
    int64_t poolUsed = 0;
};

// Runs the whole walk over the certificate (the e-mail mirror included).
Decoded decodeCertificate(const Bytes& cert);

// One call's outcome.
struct Answer {
    bool comparable = true;  // false: the call would write past the buffer
    int32_t code = 0;
    int32_t integer = 0;
    int32_t length = 0;
    Bytes buffer;
};

// What GetCertInfo gives for selector with a buffer of capacity octets
// (capacity at least 1), integer and length as the caller set them.
Answer answer(const Decoded& d, uint32_t selector, int32_t capacity, int32_t integerIn);

// True when the item's value comes from a handler the model does not follow
// (only once such an extension was met; otherwise those items are absent).
bool itemUnmodelled(const Decoded& d, int item);

}  // namespace model

#endif

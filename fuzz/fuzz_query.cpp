// GetCertInfo over arbitrary input. The first four octets choose one
// selector (item number over the whole 0 to 1023 range, the UTF-8 switch,
// the serial form) and the output capacity; the rest is the certificate,
// held in a block of exactly its size. Besides the chosen selector, every
// computed item and a few table items are asked for with both UTF-8
// settings, each into an output block of exactly the chosen capacity.
// Every answer must be what the query gives into a cleared buffer. The
// chosen selector is also answered by one query together with the DNS
// names (which makes it decode everything): its result and outputs must be
// those of the query for it alone, which records only what it depends on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "certpick.h"
#include "der/der.h"
#include "der_mutator.h"
#include "query/query.h"

using certpick::ItemRequest;
using certpick::cursorOver;
using certpick::queryCertificate;

namespace {

const uint32_t FIXED_ITEMS[] = {
    ITEM_VERSION,          ITEM_SERIAL_NUMBER,     ITEM_SIGNATURE_ALGORITHM, ITEM_SIGNATURE_ALGORITHM_NAME,
    ITEM_NOT_BEFORE,       ITEM_NOT_AFTER,         ITEM_PUBLIC_KEY,          ITEM_ISSUER_UNIQUE_ID,
    ITEM_SUBJECT_UNIQUE_ID, ITEM_KEY_USAGE,        ITEM_VENDOR_NUMBER,       ITEM_AUTHORITY_KEY_ID,
    ITEM_SUBJECT_KEY_ID,   ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE, ITEM_OTHER_NAME_VALUE,
    ITEM_ISSUER_COMMON_NAME, ITEM_ISSUER_ORG_UNITS, ITEM_SUBJECT_COMMON_NAME, ITEM_SUBJECT_EMAIL,
    ITEM_SAN_EMAIL,        ITEM_SAN_DNS_NAMES,     ITEM_SUBJECT_ORG_UNIT_LIST + 1,
};

// One answer of queryCertificate: its result and outputs.
struct Answer {
    std::vector<uint8_t> buffer;
    int32_t length;
    int32_t integer = -7;
    int32_t result = -100;
    explicit Answer(int32_t capacity, uint8_t fill = 0xEE)
        : buffer(static_cast<size_t>(capacity > 0 ? capacity : 0), fill), length(capacity) {}
    ItemRequest request(uint32_t selector) {
        return ItemRequest{selector, buffer.empty() ? nullptr : buffer.data(), static_cast<int32_t>(buffer.size()),
                           &length, &integer};
    }
    bool operator!=(const Answer& o) const {
        return result != o.result || length != o.length || integer != o.integer || buffer != o.buffer;
    }
};

// GetCertInfo into a buffer of exactly `capacity` octets filled beforehand.
// It must end as a buffer cleared before the query would: the query's
// answer into zeros, with the final length rule, however the export clears.
void query(const uint8_t* cert, int32_t certLength, uint32_t selector, int32_t capacity) {
    std::unique_ptr<uint8_t[]> out(capacity > 0 ? new uint8_t[static_cast<size_t>(capacity)] : nullptr);
    if (out) std::memset(out.get(), 0xEE, static_cast<size_t>(capacity));
    int32_t integer = 0;
    int32_t length = capacity;
    const int32_t r = GetCertInfo(certLength, cert, selector, &integer, &length, out.get());
    // A successful answer never reports more than the buffer holds.
    if (r == 0 && out && (length < 0 || length > capacity)) std::abort();
    if (!out || certLength < 1) return;
    Answer cleared(capacity, 0);
    cleared.integer = 0;
    const ItemRequest one = cleared.request(selector);
    cleared.result = queryCertificate(cursorOver(cert, certLength), &one, 1);
    if (cleared.result == 0 && cleared.length == capacity) cleared.length = 0;
    if (cleared.result != r || cleared.length != length || cleared.integer != integer ||
        std::memcmp(cleared.buffer.data(), out.get(), static_cast<size_t>(capacity)) != 0)
        std::abort();
}

void compareWithWholeDecoding(const uint8_t* cert, int32_t certLength, uint32_t selector, int32_t capacity) {
    if (certLength < 1) return;
    Answer alone(capacity);
    const ItemRequest one = alone.request(selector);
    alone.result = queryCertificate(cursorOver(cert, certLength), &one, 1);

    Answer together(capacity);
    Answer names(certLength + 1);
    const ItemRequest both[] = {together.request(selector), names.request(ITEM_SAN_DNS_NAMES)};
    // The names' buffer holds any run, so only the item can fail the query.
    together.result = queryCertificate(cursorOver(cert, certLength), both, 2);
    if (alone != together) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint32_t item = (data[0] | (data[1] << 8)) & SELECTOR_ITEM_MASK;
    const uint32_t utf8 = (data[1] & 0x04) ? SELECTOR_UTF8 : 0;
    const uint32_t form = data[2];
    // Capacities from 0 (no buffer) to 2100, tight ones most often.
    const int32_t capacity = data[3] < 0xF0 ? data[3] : 2100 - (0xFF - data[3]) * 64;

    const size_t n = size - 4;
    std::unique_ptr<uint8_t[]> cert(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(cert.get(), data + 4, n);
    const int32_t certLength = static_cast<int32_t>(n);

    query(cert.get(), certLength, item | utf8 | (form << SELECTOR_SERIAL_FORM_SHIFT), capacity);
    compareWithWholeDecoding(cert.get(), certLength, item | utf8 | (form << SELECTOR_SERIAL_FORM_SHIFT), capacity);
    for (uint32_t fixed : FIXED_ITEMS) {
        for (uint32_t u : {0u, SELECTOR_UTF8}) {
            query(cert.get(), certLength, fixed | u | (form << SELECTOR_SERIAL_FORM_SHIFT), capacity);
        }
    }
    return 0;
}

// Mutations of one element at a time that keep the DER well formed
// (the first 4 octets are the target's parameters).
CERTPICK_DER_MUTATOR(4, Der)

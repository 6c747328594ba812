// Fuzz target for RC_decodep10pemtxt on request text.
//
// Input: the text itself, copied into a heap block of exactly its length
// plus the NUL, so any read past the NUL is caught by AddressSanitizer. The
// record must be all zero after a failure; after success every text field
// ends inside itself and both octet lengths fit their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "certpick.h"
#include "der_mutator.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool terminatedWithin(const uint8_t* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size) std::memcpy(text.get(), data, size);
    text[size] = 0;
    std::unique_ptr<RequestRecord> record(new RequestRecord);
    std::memset(record.get(), 0xA5, sizeof(RequestRecord));
    const int32_t r = RC_decodep10pemtxt(text.get(), static_cast<int32_t>(size), record.get());
    const RequestRecord& rec = *record;
    if (r != 0) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
        for (size_t i = 0; i < sizeof(rec); ++i) require(p[i] == 0);
        return 0;
    }
    require(rec.publicKeyLength >= 0 && rec.publicKeyLength <= REQUEST_PUBLIC_KEY_SIZE);
    require(rec.otherNameValueLength >= 0 && rec.otherNameValueLength <= REQUEST_TEXT_FIELD_SIZE);
    const uint8_t* fields[] = {rec.country, rec.organization, rec.organizationalUnit, rec.stateOrProvince,
                               rec.commonName, rec.locality, rec.emailAddress, rec.ipAddress, rec.uri};
    for (const uint8_t* f : fields) require(terminatedWithin(f, REQUEST_TEXT_FIELD_SIZE));
    for (const auto& slot : rec.organizationalUnits) require(terminatedWithin(slot, REQUEST_TEXT_FIELD_SIZE));
    require(terminatedWithin(rec.dnsNames, REQUEST_DNS_NAMES_SIZE));
    return 0;
}

// Mutations of one element at a time that keep the request text's armour and DER well formed.
CERTPICK_DER_MUTATOR(0, Pem)

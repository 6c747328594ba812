// An independent reference model of the extension decoder (the extension
// walk, its dispatch and every handler: key identifiers, key usage, basic
// constraints, Netscape type, names and locations, private and national
// strings), written from the description of the decoder's format, for
// differential tests against decodeExtensions and GetCertInfo.
//
// The model reads the way the decoder's documented format reads: by fixed
// position, one-octet lengths where they are expected, tags stepped over
// unexamined where they are. It does not bound its reads: every read goes
// through an accessor that gives zero beyond the octets at hand (an endless
// zero guard zone) and notes that it happened.
// - A read at or past the end of the extension list makes the whole call
//   incomparable (`outside`): the library reports its own code there.
// - A read at or past the end of one extension's value makes only what that
//   handler writes incomparable (its slots and summary fields are listed in
//   `excludedSlots` and `excludedFields`); the walk goes on.
// Three open points are modelled as the library documents its choice: an
// identifier longer than 20 octets is skipped, an authority serial number
// longer than its 11-octet field is not stored, a Netscape type value
// shorter than four octets leaves the field alone, and a composite inner
// element that does not lie inside its outer content records nothing.
#ifndef CERTPICK_TESTS_MODEL_EXTENSIONS_MODEL_H
#define CERTPICK_TESTS_MODEL_EXTENSIONS_MODEL_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace extmodel {

using Bytes = std::vector<uint8_t>;

constexpr int SLOTS = 512;

// One item slot as a reader sees it: tag, length and the value's octets.
struct Slot {
    int32_t tag = 0;
    int32_t length = 0;
    Bytes value;
};

// The summary fields, in groups that one handler writes together.
enum Field {
    FIELD_NETSCAPE,
    FIELD_KEY_USAGE,
    FIELD_CA,
    FIELD_AUTHORITY_KEY_ID,  // octets and length
    FIELD_AUTHORITY_SERIAL,  // octets and length
    FIELD_SUBJECT_KEY_ID,    // octets and length
    FIELD_VENDOR,
    FIELD_OTHER_NAME,  // octets and length
    FIELD_COUNT
};

struct Summary {
    int32_t netscapeCertType = 0;
    int32_t keyUsage = -1;
    int32_t basicConstraintsCA = 0;
    uint8_t authorityKeyId[21] = {};
    uint8_t authoritySerialNumber[11] = {};
    int32_t authoritySerialNumberLength = 0;
    int32_t authorityKeyIdLength = 20;
    uint8_t subjectKeyId[21] = {};
    int32_t subjectKeyIdLength = 20;
    int32_t vendorNumber = -1;
    uint8_t otherNameValue[256] = {};
    int32_t otherNameValueLength = 0;
};

// The summary as the request decoder prepares it: every field zero.
Summary zeroSummary();

struct Result {
    int32_t code = 0;
    bool outside = false;  // nothing of this call can be compared
    std::string why;
    std::set<int> excludedSlots;
    bool excludedFields[FIELD_COUNT] = {};
    bool positionOpen = false;  // where the pool position ends is the decoder's own layout
    std::vector<Slot> slots = std::vector<Slot>(SLOTS);
    Summary summary;
    int64_t poolUsed = 0;  // octets appended, each value once
};

// Decodes `input` (the content of an Extensions SEQUENCE) into a fresh table
// with the summary `initial`.
Result decode(const Bytes& input, const Summary& initial);

}  // namespace extmodel

#endif

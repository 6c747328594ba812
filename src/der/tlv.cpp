// Length octets and single-element reading and writing.
#include "der/tlv.h"

#include <climits>
#include <cstring>

#include "certpick.h"
#include "support/arguments.h"
#include "support/memory.h"

namespace certpick {

int32_t countLenOctets(const uint8_t* p) {
    switch (p[0]) {
        case 0x81: return 2;
        case 0x82: return 3;
        case 0x84: return 5;
        default: return 1;
    }
}

int32_t decodeLen(const uint8_t* p, int32_t* count, int32_t* value) {
    *count = countLenOctets(p);
    uint32_t v = (*count == 1) ? p[0] : 0;
    for (int32_t i = 1; i < *count; ++i) v = (v << 8) | p[i];
    *value = static_cast<int32_t>(v);
    return 0;
}

int32_t sizeTVLHeader(int32_t contentLength, int32_t* headerSize) {
    if (contentLength < 128) *headerSize = 2;
    else if (contentLength < 256) *headerSize = 3;
    else if (contentLength < 65536) *headerSize = 4;
    else *headerSize = 6;
    return 0;
}

int32_t encodeLen(uint8_t* out, int32_t contentLength, int32_t* written) {
    uint32_t n = static_cast<uint32_t>(contentLength);
    if (contentLength < 128) {
        out[0] = static_cast<uint8_t>(n);
        *written = 1;
    } else if (contentLength < 256) {
        out[0] = 0x81;
        out[1] = static_cast<uint8_t>(n);
        *written = 2;
    } else if (contentLength < 65536) {
        out[0] = 0x82;
        out[1] = static_cast<uint8_t>(n >> 8);
        out[2] = static_cast<uint8_t>(n);
        *written = 3;
    } else {
        out[0] = 0x84;
        for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
        *written = 5;
    }
    return 0;
}

bool readTVL(DerCursor element, uint8_t* value, int32_t capacity, int32_t* valueLength,
             int32_t* elementSize) {
    DerCursor c = element;
    uint8_t tag;
    if (!takeOctet(c, &tag) || atEnd(c)) return false;
    if (peekIs(c, 0x00)) {  // first length octet zero: an empty element
        *valueLength = 0;
        *elementSize = 2;
        return true;
    }
    int32_t length;
    if (!takeLength(c, &length)) return false;
    int32_t header = element.left - c.left;
    DerCursor content;
    if (!takeOctets(c, length, &content)) return false;
    // An INTEGER's sign zero and a BIT STRING's zero unused-bits octet are
    // dropped; an empty long-form content has no octet to test.
    if ((tag == 0x02 || tag == 0x03) && peekIs(content, 0x00)) skipOctets(content, 1);
    if (value) {
        if (content.left > capacity) return false;
        if (content.left > 0) std::memcpy(value, content.at, static_cast<size_t>(content.left));
    }
    *valueLength = content.left;
    *elementSize = header + length;
    return true;
}

}  // namespace certpick

using namespace certpick;

extern "C" int32_t CERTPICK_CALL getcertlen(const uint8_t* element) {
    // A length rather than a code is returned: no element measures 0.
    if (anyNull(element)) return 0;
    const uint8_t* p = element + 1;
    switch (p[0]) {
        case 0x81: return p[1] + 3;
        case 0x82: return ((p[1] << 8) | p[2]) + 4;
        case 0x84: {
            uint32_t v = (uint32_t{p[1]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 8) | p[4];
            return static_cast<int32_t>(v + 6u);
        }
        default: return p[0] + 2;
    }
}

extern "C" int32_t CERTPICK_CALL getTVL(const uint8_t* element, uint8_t* value,
                                        int32_t* valueLength, int32_t* elementSize) {
    if (anyNull(element, valueLength, elementSize)) return CERTPICK_ERR_ARGUMENT;
    // No size is passed: the caller guarantees the element is readable, so
    // the lengths it declares are trusted. Only a size beyond a signed 32-bit
    // length fails to read; it is reported as an empty element of size 0
    // rather than leaving the outputs as they were.
    if (!readTVL(cursorUnbounded(element), value, INT32_MAX, valueLength, elementSize)) {
        *valueLength = 0;
        *elementSize = 0;
    }
    return CERTPICK_OK;
}

extern "C" int32_t CERTPICK_CALL encodeTVL(int32_t tag, const uint8_t* value, int32_t valueLength,
                                           uint8_t* out, int32_t* inOutLength) {
    if (anyNull(out, inOutLength)) return CERTPICK_ERR_ARGUMENT;
    const uint8_t tagOctet = static_cast<uint8_t>(tag);
    if (value == nullptr || valueLength == 0) {
        // Two octets, tested against the capacity as on every other path.
        if (*inOutLength < 2) return CERTPICK_ERR_BUFFER_TOO_SMALL;
        out[0] = tagOctet;
        out[1] = 0x00;
        *inOutLength = 2;
        return CERTPICK_OK;
    }
    // A negative length names no octets to encode: refuse it rather than
    // copy from before the value.
    if (valueLength < 0 || valueLength > INT32_MAX - 16) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    ScratchBuffer scratch(static_cast<size_t>(valueLength) + 16);
    if (!scratch.ok()) return CERTPICK_ERR_NO_MEMORY;

    const bool padded = tagOctet == 0x03 || (tagOctet == 0x02 && value[0] >= 0x80);
    const int32_t content = valueLength + (padded ? 1 : 0);
    int32_t header;
    sizeTVLHeader(content, &header);
    if (int64_t{header} + content > *inOutLength) return CERTPICK_ERR_BUFFER_TOO_SMALL;

    // Assembled whole before the output is touched, so out may overlap value.
    uint8_t* s = scratch.data();
    int32_t lengthOctets;
    s[0] = tagOctet;
    encodeLen(s + 1, content, &lengthOctets);
    int32_t at = 1 + lengthOctets;
    if (padded) s[at++] = 0x00;
    std::memcpy(s + at, value, static_cast<size_t>(valueLength));
    std::memmove(out, s, static_cast<size_t>(header + content));
    *inOutLength = header + content;
    return CERTPICK_OK;
}

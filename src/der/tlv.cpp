// Length octets and single-element reading and writing (the primitives the
// element exports wrap).
#include "der/tlv.h"

#include <climits>
#include <cstring>

#include "certpick.h"
#include "der/tags.h"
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

void decodeLen(const uint8_t* p, int32_t* count, int32_t* value) {
    *count = countLenOctets(p);
    uint32_t v = (*count == 1) ? p[0] : 0;
    for (int32_t i = 1; i < *count; ++i) v = (v << 8) | p[i];
    *value = static_cast<int32_t>(v);
}

int32_t sizeTVLHeader(int32_t contentLength) {
    if (contentLength < 128) return 2;
    if (contentLength < 256) return 3;
    if (contentLength < 65536) return 4;
    return 6;
}

int32_t encodeLen(uint8_t* out, int32_t contentLength) {
    uint32_t n = static_cast<uint32_t>(contentLength);
    if (contentLength < 128) {
        out[0] = static_cast<uint8_t>(n);
        return 1;
    }
    if (contentLength < 256) {
        out[0] = 0x81;
        out[1] = static_cast<uint8_t>(n);
        return 2;
    }
    if (contentLength < 65536) {
        out[0] = 0x82;
        out[1] = static_cast<uint8_t>(n >> 8);
        out[2] = static_cast<uint8_t>(n);
        return 3;
    }
    out[0] = 0x84;
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    return 5;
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
    if ((tag == TAG_INTEGER || tag == TAG_BIT_STRING) && peekIs(content, 0x00)) skipOctets(content, 1);
    if (value) {
        if (content.left > capacity) return false;
        if (content.left > 0) std::memcpy(value, content.at, static_cast<size_t>(content.left));
    }
    *valueLength = content.left;
    *elementSize = header + length;
    return true;
}

int32_t measureElement(const uint8_t* p) {
    int32_t count;
    int32_t value;
    decodeLen(p + 1, &count, &value);
    return static_cast<int32_t>(1u + static_cast<uint32_t>(count) + static_cast<uint32_t>(value));
}

int32_t writeTVL(uint8_t tag, const uint8_t* value, int32_t valueLength, uint8_t* out,
                 int32_t* inOutLength) {
    if (value == nullptr || valueLength == 0) {
        // Two octets, tested against the capacity as on every other path.
        if (*inOutLength < 2) return CERTPICK_ERR_BUFFER_TOO_SMALL;
        out[0] = tag;
        out[1] = 0x00;
        *inOutLength = 2;
        return CERTPICK_OK;
    }
    // A negative length names no octets to encode: refuse it rather than
    // copy from before the value.
    if (valueLength < 0 || valueLength > INT32_MAX - 16) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    ScratchBuffer scratch(static_cast<size_t>(valueLength) + 16);
    if (!scratch.ok()) return CERTPICK_ERR_NO_MEMORY;

    const bool padded = tag == TAG_BIT_STRING || (tag == TAG_INTEGER && value[0] >= 0x80);
    const int32_t content = valueLength + (padded ? 1 : 0);
    const int32_t header = sizeTVLHeader(content);
    if (int64_t{header} + content > *inOutLength) return CERTPICK_ERR_BUFFER_TOO_SMALL;

    // Assembled whole before the output is touched, so out may overlap value.
    uint8_t* s = scratch.data();
    s[0] = tag;
    int32_t at = 1 + encodeLen(s + 1, content);
    if (padded) s[at++] = 0x00;
    std::memcpy(s + at, value, static_cast<size_t>(valueLength));
    std::memmove(out, s, static_cast<size_t>(header + content));
    *inOutLength = header + content;
    return CERTPICK_OK;
}

}  // namespace certpick

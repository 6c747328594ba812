// The bounded cursor: the one place where decoders touch raw input octets.
#include "der/der.h"

#include <climits>

namespace certpick {

// A negative count becomes an empty cursor, so `left` starts at zero or more and the size
// comparisons below hold.
DerCursor cursorOver(const uint8_t* p, int32_t n) { return DerCursor{p, n < 0 ? 0 : n}; }

DerCursor cursorUnbounded(const uint8_t* p) { return DerCursor{p, INT32_MAX}; }

int peekOctet(const DerCursor& c, int32_t i) {
    if (i < 0 || c.left <= i) return -1;
    return c.at[i];
}

// At the end peekOctet gives -1, which no octet value from 0 to 255 equals, so an exhausted cursor
// matches no tag.
bool peekIs(const DerCursor& c, uint8_t octet) { return peekOctet(c) == octet; }

bool takeOctet(DerCursor& c, uint8_t* octet) {
    if (c.left < 1) return false;
    if (octet) *octet = c.at[0];
    c.at += 1;
    c.left -= 1;
    return true;
}

bool skipOctets(DerCursor& c, int32_t n) {
    if (n < 0 || c.left < n) return false;
    c.at += n;
    c.left -= n;
    return true;
}

bool takeOctets(DerCursor& c, int32_t n, DerCursor* part) {
    // The start is kept because skipOctets moves `c` past the part.
    DerCursor start = c;
    if (!skipOctets(c, n)) return false;
    *part = DerCursor{start.at, n};
    return true;
}

bool takeTag(DerCursor& c, uint8_t tag) {
    if (!peekIs(c, tag)) return false;
    return takeOctet(c);
}

bool takeLength(DerCursor& c, int32_t* length) {
    int first = peekOctet(c);
    if (first < 0) return false;
    // One octet is the default, so 0x83 reads as a length of 131. For 82 01 2C the count is 3 and
    // the loop builds 0x012C, 300.
    int32_t count = 1;
    if (first == 0x81) count = 2;
    if (first == 0x82) count = 3;
    if (first == 0x84) count = 5;
    if (c.left < count) return false;
    // Unsigned, so that 84 80 00 00 00 reaches 2^31 without signed overflow and is refused by the
    // range test below.
    uint32_t value = (count == 1) ? static_cast<uint32_t>(first) : 0;
    for (int32_t i = 1; i < count; ++i) value = (value << 8) | c.at[i];
    if (value > static_cast<uint32_t>(INT32_MAX)) return false;
    *length = static_cast<int32_t>(value);
    c.at += count;
    c.left -= count;
    return true;
}

bool skipLengthOctets(DerCursor& c) {
    int32_t ignored;
    DerCursor probe = c;
    if (!takeLength(probe, &ignored)) {
        // A four-octet length of 2^31 or more is still stepped over: only the
        // number of octets matters here.
        int first = peekOctet(c);
        if (first != 0x84 || c.left < 5) return false;
        return skipOctets(c, 5);
    }
    c = probe;
    return true;
}

bool takeShortLength(DerCursor& c, int32_t* length) {
    uint8_t octet;
    if (!takeOctet(c, &octet)) return false;
    *length = octet;
    return true;
}

bool takeContent(DerCursor& c, DerCursor* content) {
    // Both steps run on a copy: when the length reads but its content does not fit, `c` still
    // stands at the length octets.
    DerCursor probe = c;
    int32_t length;
    if (!takeLength(probe, &length) || !takeOctets(probe, length, content)) return false;
    c = probe;
    return true;
}

bool takeShortContent(DerCursor& c, DerCursor* content) {
    DerCursor probe = c;
    int32_t length;
    if (!takeShortLength(probe, &length) || !takeOctets(probe, length, content)) return false;
    c = probe;
    return true;
}

int32_t peekElementSize(const DerCursor& c) {
    DerCursor probe = c;
    int32_t length;
    if (!takeOctet(probe) || !takeLength(probe, &length)) return -1;
    // What the probe consumed, tag and length octets: 4 for 30 82 01 2C, giving a size of 304.
    int32_t header = c.left - probe.left;
    // Tested by subtraction, as the sum itself could overflow.
    if (length > INT32_MAX - header) return -1;
    return header + length;
}

bool skipElement(DerCursor& c) {
    int32_t size = peekElementSize(c);
    // The size may exceed what remains; skipOctets refuses that and leaves `c` in place.
    return size >= 0 && skipOctets(c, size);
}

}  // namespace certpick

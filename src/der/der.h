// DER length forms and the bounded cursor through which every decoder of the
// library reads its input.
//
// An element is one tag octet, then length octets, then content. The first
// length octet decides the form: 0x81, 0x82 and 0x84 introduce one, two and
// four further octets; every other value (0x83 and 0x85 to 0xFF included) is
// a length of its own value. Lengths are signed 32-bit: a four-octet length of
// 2^31 or more does not fit and is treated as "claims more than remains".
#ifndef CERTPICK_DER_DER_H
#define CERTPICK_DER_DER_H

#include <climits>
#include <cstddef>
#include <cstdint>

namespace certpick {

// The first length octet of BER's indefinite form: the element states no
// size. The library reads it as a length of its own value, as every octet
// outside 0x81, 0x82 and 0x84.
constexpr uint8_t LENGTH_INDEFINITE = 0x80;

// ---- Bounded cursor -------------------------------------------------------
// A view of `left` readable octets at `at`. Every primitive tests the
// remaining size before it reads and moves the cursor only when it succeeds,
// so a failed optional read leaves the caller where it was. Sizes are
// compared, never pointers.
struct DerCursor {
    const uint8_t* at;
    int32_t left;
};

// A cursor over n octets at p (n below 0 reads as empty).
inline DerCursor cursorOver(const uint8_t* p, int32_t n);

// A cursor that trusts the caller's memory: for exports that receive no
// length and rely on the lengths they read. Its remaining size is INT32_MAX
// or the distance to the end of the address space, whichever is smaller, so
// no length read through it forms a pointer beyond that end.
inline DerCursor cursorUnbounded(const uint8_t* p);

// True when nothing remains.
inline bool atEnd(const DerCursor& c) { return c.left <= 0; }

// The octet at offset i from the cursor, or -1 when it lies beyond the end.
inline int peekOctet(const DerCursor& c, int32_t i = 0);

// True when the next octet exists and equals octet.
inline bool peekIs(const DerCursor& c, uint8_t octet);

// Consumes one octet into *octet (may be null); false at the end.
inline bool takeOctet(DerCursor& c, uint8_t* octet = nullptr);

// Consumes n octets; false (cursor unchanged) when fewer remain or n < 0.
inline bool skipOctets(DerCursor& c, int32_t n);

// Consumes n octets as a cursor of their own in *part.
inline bool takeOctets(DerCursor& c, int32_t n, DerCursor* part);

// Consumes the next octet only if it equals tag.
inline bool takeTag(DerCursor& c, uint8_t tag);

// Consumes length octets in the full forms and reports the content length.
// False when the length octets are not all there or the value is negative.
// The content itself is not required to be present.
inline bool takeLength(DerCursor& c, int32_t* length);

// Consumes length octets in the full forms without reporting them (the
// counterpart of stepping over with countLenOctets).
inline bool skipLengthOctets(DerCursor& c);

// Consumes one octet taken as a length of its own value (the short form
// assumed where the decoders expect it, whatever the octet is).
inline bool takeShortLength(DerCursor& c, int32_t* length);

// Consumes a full-form length and then that many content octets, handing
// them out as *content. False when the content does not fit.
inline bool takeContent(DerCursor& c, DerCursor* content);

// Consumes a one-octet length and then that many content octets.
inline bool takeShortContent(DerCursor& c, DerCursor* content);

// Consumes a full-form length and the content it claims, cut to what
// remains; *cut tells that the length claims more than that. The part of
// an element handed to another decoder is read so: a fault inside what is
// there gets that decoder's own code, and only a part that reads well up
// to the end is reported as cut short by the caller.
inline bool takeHeldContent(DerCursor& c, DerCursor* content, bool* cut);

// Consumes one whole element (any tag, full length) as getcertlen measures
// it; false when it does not fit.
inline bool skipElement(DerCursor& c);

// Total size of the element at the cursor (header plus content) without
// consuming it; -1 when the header is incomplete or the size does not fit a
// signed 32-bit length. The content need not be present.
inline int32_t peekElementSize(const DerCursor& c);

// ---- Fixed-position steps ---------------------------------------------------
// The decoders read by fixed positions: at some places a tag octet is
// stepped over without being examined, and some headers are stepped over
// whole. These are the one spelling of each habit.

// Consumes one tag octet without examining it; false at the end.
inline bool skipTag(DerCursor& c);

// Steps over a header whose tag is not examined (the tag octet and length
// octets in the full forms); the cursor is left at the content, which is not
// required to be present. False, cursor unchanged, when the header is not
// all there.
inline bool skipHeader(DerCursor& c);

// As skipHeader, for a header whose tag must be `tag`.
inline bool skipHeaderOf(DerCursor& c, uint8_t tag);

// Drops every zero octet at the front of a content: a key's or signature's
// unused-bits octet of zero and the zero octets right after it.
inline void skipZeroOctets(DerCursor& c);

// Drops one leading zero octet from an integer's content of more than one
// octet (the sign octet of a serial number).
inline void skipSignOctet(DerCursor& c);


// ---- Definitions ---------------------------------------------------------
// Every decoder steps through its input with these, several times per
// element, so they are defined here where each call site can inline them.
inline DerCursor cursorOver(const uint8_t* p, int32_t n) { return DerCursor{p, n < 0 ? 0 : n}; }

inline DerCursor cursorUnbounded(const uint8_t* p) {
    const uintptr_t toEnd = UINTPTR_MAX - reinterpret_cast<uintptr_t>(p);
    const int32_t left = toEnd < uintptr_t{INT32_MAX} ? static_cast<int32_t>(toEnd) : INT32_MAX;
    return DerCursor{p, left};
}

inline int peekOctet(const DerCursor& c, int32_t i) {
    if (i < 0 || c.left <= i) return -1;
    return c.at[i];
}

inline bool peekIs(const DerCursor& c, uint8_t octet) { return peekOctet(c) == octet; }

inline bool takeOctet(DerCursor& c, uint8_t* octet) {
    if (c.left < 1) return false;
    if (octet) *octet = c.at[0];
    c.at += 1;
    c.left -= 1;
    return true;
}

inline bool skipOctets(DerCursor& c, int32_t n) {
    if (n < 0 || c.left < n) return false;
    c.at += n;
    c.left -= n;
    return true;
}

inline bool takeOctets(DerCursor& c, int32_t n, DerCursor* part) {
    DerCursor start = c;
    if (!skipOctets(c, n)) return false;
    *part = DerCursor{start.at, n};
    return true;
}

inline bool takeTag(DerCursor& c, uint8_t tag) {
    if (!peekIs(c, tag)) return false;
    return takeOctet(c);
}

inline bool takeLength(DerCursor& c, int32_t* length) {
    int first = peekOctet(c);
    if (first < 0) return false;
    int32_t count = 1;
    if (first == 0x81) count = 2;
    if (first == 0x82) count = 3;
    if (first == 0x84) count = 5;
    if (c.left < count) return false;
    uint32_t value = (count == 1) ? static_cast<uint32_t>(first) : 0;
    for (int32_t i = 1; i < count; ++i) value = (value << 8) | c.at[i];
    if (value > static_cast<uint32_t>(INT32_MAX)) return false;
    *length = static_cast<int32_t>(value);
    c.at += count;
    c.left -= count;
    return true;
}

inline bool skipLengthOctets(DerCursor& c) {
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

inline bool takeShortLength(DerCursor& c, int32_t* length) {
    uint8_t octet;
    if (!takeOctet(c, &octet)) return false;
    *length = octet;
    return true;
}

inline bool takeContent(DerCursor& c, DerCursor* content) {
    DerCursor probe = c;
    int32_t length;
    if (!takeLength(probe, &length) || !takeOctets(probe, length, content)) return false;
    c = probe;
    return true;
}

inline bool takeShortContent(DerCursor& c, DerCursor* content) {
    DerCursor probe = c;
    int32_t length;
    if (!takeShortLength(probe, &length) || !takeOctets(probe, length, content)) return false;
    c = probe;
    return true;
}

inline bool takeHeldContent(DerCursor& c, DerCursor* content, bool* cut) {
    DerCursor probe = c;
    int32_t length;
    if (!takeLength(probe, &length)) return false;
    const bool claimsMore = length > probe.left;
    if (!takeOctets(probe, claimsMore ? probe.left : length, content)) return false;
    *cut = claimsMore;
    c = probe;
    return true;
}

inline int32_t peekElementSize(const DerCursor& c) {
    DerCursor probe = c;
    int32_t length;
    if (!takeOctet(probe) || !takeLength(probe, &length)) return -1;
    int32_t header = c.left - probe.left;
    if (length > INT32_MAX - header) return -1;
    return header + length;
}

inline bool skipElement(DerCursor& c) {
    int32_t size = peekElementSize(c);
    return size >= 0 && skipOctets(c, size);
}

inline bool skipTag(DerCursor& c) { return takeOctet(c); }

inline bool skipHeader(DerCursor& c) {
    DerCursor probe = c;
    if (!skipTag(probe) || !skipLengthOctets(probe)) return false;
    c = probe;
    return true;
}

inline bool skipHeaderOf(DerCursor& c, uint8_t tag) {
    DerCursor probe = c;
    if (!takeTag(probe, tag) || !skipLengthOctets(probe)) return false;
    c = probe;
    return true;
}

inline void skipZeroOctets(DerCursor& c) {
    while (peekIs(c, 0x00)) skipOctets(c, 1);
}

inline void skipSignOctet(DerCursor& c) {
    if (c.left > 1 && peekIs(c, 0x00)) skipOctets(c, 1);
}

}  // namespace certpick

#endif

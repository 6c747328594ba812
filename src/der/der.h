// DER length forms and the bounded cursor through which every decoder of the
// library reads its input: no decoder outside src/der indexes its input
// itself, and the fast cases (the one-octet length form above all) are the
// first branches of these primitives, so every decoder above them is fast
// without knowing why.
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
#include <cstring>

#include "der/tags.h"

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

// ---- Whole elements ----------------------------------------------------------
// One element read in one step: its tag, length octets in the full forms and
// content. The one-octet length form is the first branch; the cursor moves
// only on success.

// Consumes an element whose tag is `tag` and hands out its content.
inline bool takeElement(DerCursor& c, uint8_t tag, DerCursor* content);

// Consumes an element of any tag, reporting the tag in *tag (may be null).
inline bool takeAnyElement(DerCursor& c, uint8_t* tag, DerCursor* content);

// Consumes an element whose tag is `tag` and whose length is one octet
// taken as its own value (takeShortLength), and hands out its content.
inline bool takeShortElement(DerCursor& c, uint8_t tag, DerCursor* content);

// Steps over a BOOLEAN written 01 01 xx (an extension's or an attribute's
// critical flag, whatever it says) when the next two octets are 01 01;
// nothing else is stepped over. False only when they are and the third
// octet is missing.
inline bool skipCriticalFlag(DerCursor& c);

// True when the octets of c are exactly the n octets at `octets`.
inline bool isOctets(const DerCursor& c, const uint8_t* octets, int32_t n);

// True when c holds at least n octets and its first n are those at `prefix`.
inline bool startsWithOctets(const DerCursor& c, const uint8_t* prefix, int32_t n);

// Copies the octets of c to `to`, which holds at least c.left octets.
inline void copyOctets(const DerCursor& c, uint8_t* to);

// ---- Lists -----------------------------------------------------------------
// A list inside a value: the cursor over what remains of the value after
// the list's header, and where the content length that header claims ends.
// The walk goes on while octets remain and the position lies inside that
// claimed length, so the claim bounds only where the walk stops: every read
// stays inside the value.
struct DerList {
    DerCursor rest;
    int32_t stop;  // the walk goes on while rest.left is above this
};

// Opens the list whose header starts `value` (tag octet not examined,
// length in the full forms); false when the header is not all there.
inline bool openList(DerCursor value, DerList* list);

// True while the walk's position lies inside the list and octets remain.
inline bool moreInList(const DerList& list);

// Consumes the consecutive elements of tag `tag` at the front of the list
// whose length is one octet below 0x80 and whose content lies in the
// list's octets, while moreInList holds, copying each content to `out`
// after one `separator` octet while that fits `room` octets; the first
// element that is not such an element, or does not fit, is left in the
// list. Returns the octets written: the copy of a run of elements as
// takeAnyElement would take them one by one. Reads only the list's octets
// and writes only [out, out + room). When the room holds every octet left
// in the list, contents of up to 32 octets are moved as blocks of 32: the
// octets beyond a content are read inside the list and written inside the
// room, where what follows overwrites them.
inline int32_t takeJoinedContents(DerList& list, uint8_t tag, uint8_t separator, uint8_t* out,
                                  int32_t room);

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

// takeLength's forms beyond the one-octet one below 0x80: 81 xx, 82 xx xx,
// 84 xx xx xx xx, and every other first octet as a length of its own value.
inline bool takeLongLength(DerCursor& c, int32_t* length) {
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

inline bool takeLength(DerCursor& c, int32_t* length) {
    if (c.left >= 1 && c.at[0] < 0x80) {
        *length = c.at[0];
        c.at += 1;
        c.left -= 1;
        return true;
    }
    return takeLongLength(c, length);
}

inline bool skipLengthOctets(DerCursor& c) {
    if (c.left >= 1 && c.at[0] < 0x80) {
        c.at += 1;
        c.left -= 1;
        return true;
    }
    int32_t ignored;
    DerCursor probe = c;
    if (!takeLongLength(probe, &ignored)) {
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

inline bool takeElement(DerCursor& c, uint8_t tag, DerCursor* content) {
    return peekIs(c, tag) && takeAnyElement(c, nullptr, content);
}

inline bool takeAnyElement(DerCursor& c, uint8_t* tag, DerCursor* content) {
    if (c.left >= 2 && c.at[1] < 0x80 && c.at[1] <= c.left - 2) {
        const int32_t n = c.at[1];
        if (tag) *tag = c.at[0];
        *content = DerCursor{c.at + 2, n};
        c.at += 2 + n;
        c.left -= 2 + n;
        return true;
    }
    DerCursor probe = c;
    if (!takeOctet(probe, tag) || !takeContent(probe, content)) return false;
    c = probe;
    return true;
}

inline bool takeShortElement(DerCursor& c, uint8_t tag, DerCursor* content) {
    DerCursor probe = c;
    if (!takeTag(probe, tag) || !takeShortContent(probe, content)) return false;
    c = probe;
    return true;
}

inline bool skipCriticalFlag(DerCursor& c) {
    if (peekOctet(c, 0) != TAG_BOOLEAN || peekOctet(c, 1) != 0x01) return true;
    return skipOctets(c, 3);
}

inline bool isOctets(const DerCursor& c, const uint8_t* octets, int32_t n) {
    return c.left == n && startsWithOctets(c, octets, n);
}

inline bool startsWithOctets(const DerCursor& c, const uint8_t* prefix, int32_t n) {
    return n >= 0 && c.left >= n && (n == 0 || std::memcmp(c.at, prefix, static_cast<size_t>(n)) == 0);
}

inline void copyOctets(const DerCursor& c, uint8_t* to) {
    if (c.left > 0) std::memcpy(to, c.at, static_cast<size_t>(c.left));
}

inline bool openList(DerCursor value, DerList* list) {
    int32_t length;
    if (!skipTag(value) || !takeLength(value, &length)) return false;
    const int32_t stop = value.left - length;  // both lie in [0, INT32_MAX]
    *list = DerList{value, stop > 0 ? stop : 0};
    return true;
}

inline bool moreInList(const DerList& list) { return list.rest.left > list.stop; }

inline int32_t takeJoinedContents(DerList& list, uint8_t tag, uint8_t separator, uint8_t* out,
                                  int32_t room) {
    constexpr int32_t BLOCK = 32;
    const uint8_t* p = list.rest.at;
    int32_t left = list.rest.left;
    int32_t written = 0;
    if (room >= left && left > BLOCK + 1 && left > list.stop) {
        // Each element consumes at least one octet more of the list than it
        // writes, so the room keeps 32 octets to spare past every content
        // while more than 33 octets of the list remain past the element's
        // start, which also keeps every block read inside the list. `end`
        // is the first start that leaves no more than that: it lies inside
        // the list.
        const int32_t blockStop = list.stop > BLOCK + 1 ? list.stop : BLOCK + 1;
        const uint8_t* const end = p + (left - blockStop);
        const uint8_t* const first = p;
        uint8_t* o = out;
        // The next element's start is the content's start plus the length
        // octet: one load and one addition for each element.
        while (p < end && p[0] == tag && p[1] <= BLOCK) {
            const uint8_t* content = p + 2;
            const uint8_t n = p[1];
            *o = separator;
            std::memcpy(o + 1, content, BLOCK);
            o += 1 + n;
            p = content + n;
        }
        written = static_cast<int32_t>(o - out);
        left -= static_cast<int32_t>(p - first);
    }
    while (left >= 2 && left > list.stop && p[0] == tag && p[1] < 0x80) {
        const int32_t n = p[1];
        if (n > left - 2 || n > room - written - 1) break;
        out[written] = separator;
        if (n > 0) std::memcpy(out + written + 1, p + 2, static_cast<size_t>(n));
        written += 1 + n;
        p += 2 + n;
        left -= 2 + n;
    }
    list.rest = DerCursor{p, left};
    return written;
}

inline bool skipTag(DerCursor& c) { return takeOctet(c); }

inline bool skipHeader(DerCursor& c) {
    DerCursor probe = c;
    if (!skipTag(probe) || !skipLengthOctets(probe)) return false;
    c = probe;
    return true;
}

inline bool skipHeaderOf(DerCursor& c, uint8_t tag) {
    if (c.left >= 2 && c.at[0] == tag && c.at[1] < 0x80) {
        c.at += 2;
        c.left -= 2;
        return true;
    }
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

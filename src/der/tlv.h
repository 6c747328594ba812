// The length and single-element primitives: length octets read and written
// by position, and one element read or encoded whole. The exports getcertlen,
// getTVL and encodeTVL (der/tlv_exports.cpp) wrap them.
#ifndef CERTPICK_DER_TLV_H
#define CERTPICK_DER_TLV_H

#include <cstdint>

#include "der/der.h"

namespace certpick {

// ---- Unbounded length forms ---------------------------------------------
// These read the length octets at p without a size: callers guarantee that
// the whole header lies in readable memory. Only the exports that receive no
// input length use them directly.

// Number of length octets starting at p: 2 for 0x81, 3 for 0x82, 5 for 0x84,
// otherwise 1.
int32_t countLenOctets(const uint8_t* p);

// Decodes the length octets at p into their count and value.
void decodeLen(const uint8_t* p, int32_t* count, int32_t* value);

// The header size (tag plus length octets) that encodeLen uses for a
// content length: 2 below 128, 3 below 256, 4 below 65,536, otherwise 6.
int32_t sizeTVLHeader(int32_t contentLength);

// Writes the length octets for contentLength at out (1, 2, 3 or 5 octets,
// never the three-octet form) and returns their number.
int32_t encodeLen(uint8_t* out, int32_t contentLength);

// Total size of the element at p (tag, length octets and content) from its
// length octets alone, as an unsigned sum modulo 2^32: a four-octet length
// near 2^32 wraps. The header must be readable; the content is not read.
int32_t measureElement(const uint8_t* p);

// ---- One element -----------------------------------------------------------

// Reads the element at the start of `element` as getTVL does: reports its
// value length (a leading zero of an INTEGER or BIT STRING dropped) and its
// total size, and copies the value to `value` when that is not null. False,
// with nothing written, when the element does not fit inside `element` or
// its value exceeds `capacity`.
[[nodiscard]] bool readTVL(DerCursor element, uint8_t* value, int32_t capacity,
                           int32_t* valueLength, int32_t* elementSize);

// Encodes one element as encodeTVL does: the tag octet, the length octets
// and the value, with a zero octet in front of a BIT STRING's value and of
// an INTEGER's whose first octet is 0x80 or more; a null value or a length
// of 0 gives the two octets tag 00. *inOutLength is the capacity on entry
// and the encoding's size on success. The whole encoding is assembled before
// `out` is written, so `out` may overlap the value. Returns 0, 2 when it does
// not fit (or valueLength is negative), or CERTPICK_ERR_NO_MEMORY (10) when
// the work area cannot be had; nothing is written on failure.
[[nodiscard]] int32_t writeTVL(uint8_t tag, const uint8_t* value, int32_t valueLength, uint8_t* out,
                               int32_t* inOutLength);

}  // namespace certpick

#endif

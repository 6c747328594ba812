// Single-element reading inside the library.
#ifndef CERTPICK_DER_TLV_H
#define CERTPICK_DER_TLV_H

#include "der/der.h"

namespace certpick {

// Reads the element at the start of `element` as getTVL does: reports its
// value length (a leading zero of an INTEGER or BIT STRING dropped) and its
// total size, and copies the value to `value` when that is not null. False,
// with nothing written, when the element does not fit inside `element` or
// its value exceeds `capacity`.
bool readTVL(DerCursor element, uint8_t* value, int32_t capacity, int32_t* valueLength,
             int32_t* elementSize);

}  // namespace certpick

#endif

// The element exports: getcertlen, getTVL and encodeTVL, each the pointer
// checks of its arguments around the primitive it wraps (der/tlv.h).
#include <climits>

#include "certpick.h"
#include "der/der.h"
#include "der/tlv.h"
#include "support/arguments.h"

using namespace certpick;

extern "C" int32_t CERTPICK_CALL getcertlen(const uint8_t* element) {
    // A length rather than a code is returned: no element measures 0.
    if (anyNull(element)) return 0;
    return measureElement(element);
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
    return writeTVL(static_cast<uint8_t>(tag), value, valueLength, out, inOutLength);
}

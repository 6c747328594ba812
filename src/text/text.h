// Conversion of string values into the caller's character set, over the
// platform's code-page layer.
#ifndef CERTPICK_TEXT_TEXT_H
#define CERTPICK_TEXT_TEXT_H

#include <cstdint>

#include "certpick.h"
#include "der/tags.h"

namespace certpick {

// The conversions report with the library's result codes: CERTPICK_OK,
// TEXT_DOES_NOT_FIT when the text (and its zero, where one follows) does not
// fit, and, the one rule for working memory, TEXT_NO_MEMORY when the
// conversion's work area cannot be had; nothing is written on failure. What
// a caller reports for each is the caller's (putConvertedValue).
constexpr int32_t TEXT_DOES_NOT_FIT = CERTPICK_ERR_BUFFER_TOO_SMALL;
constexpr int32_t TEXT_NO_MEMORY = CERTPICK_ERR_NO_MEMORY;

// How a stored value reaches the caller, chosen by its tag and by whether the
// caller asked for UTF-8.
enum TextConversion : int32_t {
    TEXT_AS_STORED = 0,     // copied as it stands
    TEXT_UTF8_TO_ANSI = 1,  // utf8ToAnsi
    TEXT_BMP_TO_ANSI = 2,   // bmpToAnsi
    TEXT_BMP_TO_UTF8 = 3,   // bmpToUtf8
};

// The conversion for a value of tag `tag`. In UTF-8 a BMPString is converted
// and every other value is copied as stored; otherwise UTF8String and
// T61String (read as UTF-8) and BMPString go to the ANSI code page, and every
// other tag (untyped values included) is copied.
inline TextConversion conversionForTag(int32_t tag, bool utf8) {
    if (utf8) return tag == TAG_BMP_STRING ? TEXT_BMP_TO_UTF8 : TEXT_AS_STORED;
    if (tag == TAG_UTF8_STRING || tag == TAG_T61_STRING) return TEXT_UTF8_TO_ANSI;
    if (tag == TAG_BMP_STRING) return TEXT_BMP_TO_ANSI;
    return TEXT_AS_STORED;
}

// True when every octet is a character of ASCII other than NUL: such a text
// reads the same in UTF-8 and in every ANSI code page, and utf8ToAnsi
// copies it as it stands.
bool isPlainAscii(const uint8_t* octets, int32_t n);

// Where putConvertedValue writes: `capacity` octets at `out` (not null),
// the text's length reported in *length, which on entry holds the capacity
// the UTF-8 conversions test (utf8ToAnsi). `terminated`: a zero octet
// follows the text whenever it lies inside the capacity, and a value copied
// as stored needs room for it.
struct TextTarget {
    uint8_t* out;
    int32_t capacity;
    int32_t* length;
    bool terminated;
};

// The conversion by tag that the query and the request share: the value of
// tag `tag` converted as conversionForTag chooses and written to the
// target. A BMPString for the ANSI page is converted into `scratch` (of
// `scratchSize` octets, or a block of n octets taken for a longer value)
// and copied when it fits; one whose conversion fails, or whose block
// cannot be had, is an empty text. Returns 0; 2 when the text does not fit
// the capacity; for the UTF-8 conversions their TEXT_DOES_NOT_FIT in their
// stages (CERTPICK_STAGE_BMP_TO_UTF8, CERTPICK_STAGE_UTF8_TO_ANSI), where
// utf8ToAnsi without its work area reports the same and bmpToUtf8 without
// its area writes nothing and reports 0.
[[nodiscard]] int32_t putConvertedValue(const TextTarget& target, int32_t tag, bool utf8,
                                        const uint8_t* value, int32_t n, uint8_t* scratch,
                                        int32_t scratchSize);

// Big-endian UCS-2 (BMPString) to the ANSI code page. Writes at most n
// octets and no terminating zero, and reports their number in *written
// (0 for a text of no unit). TEXT_DOES_NOT_FIT for a text whose conversion
// would need more than n octets (it is refused whole, not cut),
// CERTPICK_ERR_ARGUMENT for a null out; a negative n reads as 0.
[[nodiscard]] int32_t bmpToAnsi(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* written);

// UTF-8 (UTF8String, T61String) to the ANSI code page. *inOutLength holds
// the capacity on entry and the converted length on success, and a zero
// follows the text. TEXT_DOES_NOT_FIT when text and zero would not fit (a
// null out holds nothing).
[[nodiscard]] int32_t utf8ToAnsi(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* inOutLength);

// Big-endian UCS-2 to UTF-8, with the same capacity rules as utf8ToAnsi.
[[nodiscard]] int32_t bmpToUtf8(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* inOutLength);

}  // namespace certpick

#endif

// Conversion of string values into the caller's character set, over the
// platform's code-page layer.
#ifndef CERTPICK_TEXT_TEXT_H
#define CERTPICK_TEXT_TEXT_H

#include <cstdint>

namespace certpick {

// The report of utf8ToAnsi and bmpToUtf8 when the text and its zero do not
// fit the capacity (utf8ToAnsi also gives it when its work area cannot be had).
constexpr int32_t TEXT_DOES_NOT_FIT = 2;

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
TextConversion conversionForTag(int32_t tag, bool utf8);

// Big-endian UCS-2 (BMPString) to the ANSI code page. Writes at most n
// octets and no terminating zero; returns the number written, 0 on failure,
// including a text whose conversion would need more than n octets.
int32_t bmpToAnsi(const uint8_t* octets, int32_t n, uint8_t* out);

// UTF-8 (UTF8String, T61String) to the ANSI code page. *inOutLength holds
// the capacity on entry and the converted length on success, and a zero
// follows the text. Returns 0, or 2 when text and zero would not fit.
int32_t utf8ToAnsi(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* inOutLength);

// Big-endian UCS-2 to UTF-8, with the same capacity rules as utf8ToAnsi;
// returns 0 with nothing written when its work area cannot be had.
int32_t bmpToUtf8(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* inOutLength);

}  // namespace certpick

#endif

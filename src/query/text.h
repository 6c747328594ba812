// Conversion of string values into the caller's character set.
#ifndef CERTPICK_QUERY_TEXT_H
#define CERTPICK_QUERY_TEXT_H

#include <cstdint>

namespace certpick {

// The report of utf8ToAnsi and bmpToUtf8 when the text and its zero do not
// fit the capacity (utf8ToAnsi also gives it when its work area cannot be had).
constexpr int32_t TEXT_DOES_NOT_FIT = 2;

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

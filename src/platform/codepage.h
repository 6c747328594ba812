// The code-page conversions the library needs from its platform: UTF-8 to
// UTF-16, and UTF-16 to UTF-8 or to the process's ANSI (narrow) code page.
// On Windows these are MultiByteToWideChar and WideCharToMultiByte; the
// native build has its own equivalents with the same contract.
#ifndef CERTPICK_PLATFORM_CODEPAGE_H
#define CERTPICK_PLATFORM_CODEPAGE_H

#include <cstdint>

namespace certpick {

enum CodePage : uint32_t {
    CODE_PAGE_ANSI = 0,     // the system's ANSI code page
    CODE_PAGE_UTF8 = 65001,
};

// Converts n octets of `page` text to UTF-16 units. With out null (or
// capacity 0) returns the number of units needed; otherwise writes at most
// `capacity` units and returns the number written, 0 when they do not fit.
int32_t multiByteToUtf16(uint32_t page, const uint8_t* in, int32_t n, char16_t* out,
                         int32_t capacity);

// Converts n UTF-16 units to `page` octets; characters the page lacks become
// its replacement character. With out null (or capacity 0) returns the
// number of octets needed; otherwise writes at most `capacity` octets and
// returns the number written, 0 when they do not fit.
int32_t utf16ToMultiByte(uint32_t page, const char16_t* in, int32_t n, uint8_t* out,
                         int32_t capacity);

}  // namespace certpick

#endif

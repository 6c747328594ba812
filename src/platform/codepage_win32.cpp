// Code-page conversions on Windows: MultiByteToWideChar and
// WideCharToMultiByte with flags 0 and both default-character arguments
// null, so that unmappable characters take the system's replacement
// character. An input count below 1 is refused here, so the length -1 (a
// zero-terminated input to Windows) is never passed on.
#include "platform/codepage.h"

#include <windows.h>

namespace certpick {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows UTF-16 units are 16 bits");

int32_t multiByteToUtf16(uint32_t page, const uint8_t* in, int32_t n, char16_t* out,
                         int32_t capacity) {
    if (in == nullptr || n <= 0) return 0;
    if (out == nullptr || capacity <= 0) {
        out = nullptr;
        capacity = 0;
    }
    return MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(in), n,
                               reinterpret_cast<wchar_t*>(out), capacity);
}

int32_t utf16ToMultiByte(uint32_t page, const char16_t* in, int32_t n, uint8_t* out,
                         int32_t capacity) {
    if (in == nullptr || n <= 0) return 0;
    if (out == nullptr || capacity <= 0) {
        out = nullptr;
        capacity = 0;
    }
    return WideCharToMultiByte(page, 0, reinterpret_cast<const wchar_t*>(in), n,
                               reinterpret_cast<char*>(out), capacity, nullptr, nullptr);
}

}  // namespace certpick

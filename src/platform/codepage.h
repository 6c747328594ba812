// The code-page conversions the library needs from its platform: UTF-8 to
// UTF-16, and UTF-16 to UTF-8 or to the process's ANSI (narrow) code page.
// On Windows these are MultiByteToWideChar and WideCharToMultiByte; the
// native build has its own equivalents with the same contract.
//
// Both directions behave as the Windows functions do with flags 0 and no
// default character: an invalid UTF-8 sequence becomes U+FFFD, an unpaired
// surrogate becomes U+FFFD in UTF-8, and a character the ANSI code page
// lacks becomes that page's replacement character. An input of n < 1 units
// or octets is a failure (0); input is never read as zero-terminated.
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
// `capacity` units and returns the number written, 0 when they do not fit
// (the units written before that point are then meaningless).
int32_t multiByteToUtf16(uint32_t page, const uint8_t* in, int32_t n, char16_t* out,
                         int32_t capacity);

// Converts n UTF-16 units to `page` octets; characters the page lacks become
// its replacement character. With out null (or capacity 0) returns the
// number of octets needed; otherwise writes at most `capacity` octets and
// returns the number written, 0 when they do not fit (the octets written
// before that point are then meaningless).
int32_t utf16ToMultiByte(uint32_t page, const char16_t* in, int32_t n, uint8_t* out,
                         int32_t capacity);

#ifndef _WIN32
// Native build: the narrow code sets that stand for the ANSI code page. The
// current one is the codeset of the environment's LC_CTYPE locale, found
// once per process; a codeset the library does not know is treated as ASCII.
enum NarrowCodeSet : int32_t {
    NARROW_ASCII = 0,   // ASCII; everything else becomes '?'
    NARROW_UTF8 = 1,
    NARROW_LATIN1 = 2,  // ISO-8859-1
    NARROW_CP1252 = 3,  // windows-1252
};

// The narrow code set a codeset name denotes (as nl_langinfo(CODESET)
// spells it, case, '-' and '_' ignored); unknown or null names give ASCII.
NarrowCodeSet narrowCodeSetNamed(const char* codeset);

// The locale name the environment gives for character classification: the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty, else "C".
const char* environmentCtypeLocale(const char* lcAll, const char* lcCtype, const char* lang);

// The narrow code set of a locale name: the codeset the name gives after
// its '.' (up to any '@'), else that of the installed locale of that name;
// ASCII for "C", "POSIX" and names that are neither.
NarrowCodeSet narrowCodeSetOfLocale(const char* name);

// The ANSI page of the process: the narrow code set of the environment's
// LC_CTYPE locale as the process started, whatever setlocale has made of it
// since. Found on the first call; every later call returns the same set.
NarrowCodeSet currentNarrowCodeSet();

// utf16ToMultiByte for the ANSI page, with the narrow code set given.
int32_t utf16ToNarrow(NarrowCodeSet set, const char16_t* in, int32_t n, uint8_t* out,
                      int32_t capacity);

// multiByteToUtf16 for the ANSI page, with the narrow code set given.
int32_t narrowToUtf16(NarrowCodeSet set, const uint8_t* in, int32_t n, char16_t* out,
                      int32_t capacity);
#endif

}  // namespace certpick

#endif

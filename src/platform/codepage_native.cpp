// Code-page conversions for builds without the Windows API. They follow the
// contract of MultiByteToWideChar and WideCharToMultiByte with flags 0 and no
// default character:
// - UTF-8 in: each well-formed character gives one unit, or a surrogate pair
//   above U+FFFF; each ill-formed part gives one U+FFFD. The part replaced is
//   the longest prefix of a well-formed sequence (a lone octet when the lead
//   octet cannot start one), so the octet that breaks a sequence starts the
//   next one: "E4 B8 41" reads as U+FFFD 'A'. Overlong forms, surrogates
//   encoded in UTF-8 and values above U+10FFFF are ill-formed.
// - UTF-8 out: an unpaired surrogate gives U+FFFD (EF BF BD).
// - The ANSI page is the narrow code set of the environment's locale for
//   character classification (LC_ALL, then LC_CTYPE, then LANG), whatever the
//   program has set with setlocale or uselocale, as on Windows the ANSI page
//   is the system's and not the C runtime's. It is found once per process.
//   Each unit the set cannot represent gives one '?', so a surrogate pair
//   gives two.
//
// The input is a counted view (in, n); every read below is an index compared
// with n first. Nothing is allocated and no converter is set up per call.
#include "platform/codepage.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

namespace certpick {

namespace {

constexpr char32_t CHAR_REPLACEMENT = 0xFFFD;
constexpr uint8_t NARROW_REPLACEMENT = '?';
constexpr int64_t COUNT_LIMIT = 0x7FFFFFFF;

// windows-1252 octets 0x80 to 0x9F; the five positions the code page leaves
// undefined map to the C1 controls of the same value, as on Windows.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Where converted units or octets go. A Counter only counts (the measuring
// call); a Writer stores while they fit and records the first that did not.
template <typename Unit>
struct Counter {
    int64_t count = 0;
    static constexpr bool overflow = false;
    void put(uint32_t) { ++count; }
    int32_t result() const { return count > COUNT_LIMIT ? 0 : static_cast<int32_t>(count); }
};

template <typename Unit>
struct Writer {
    Unit* out;
    int32_t capacity;
    int32_t count = 0;
    bool overflow = false;
    Writer(Unit* o, int32_t c) : out(o), capacity(c) {}
    void put(uint32_t value) {
        if (count >= capacity) {
            overflow = true;
            return;
        }
        out[count++] = static_cast<Unit>(value);
    }
    // The result the Windows functions give: the count, 0 when it did not fit.
    int32_t result() const { return overflow ? 0 : count; }
};

// Runs `convert` with a Counter when out is null or has no room, else with
// a Writer over out; returns the count or 0. The conversions take their
// output by value and hand it back, so that its count stays in a register
// instead of being reloaded after every octet stored through out.
template <typename Unit, typename Convert>
int32_t convertInto(Unit* out, int32_t capacity, Convert convert) {
    if (out == nullptr || capacity <= 0) return convert(Counter<Unit>()).result();
    return convert(Writer<Unit>(out, capacity)).result();
}

// Reads one character of UTF-8 at in[*pos], moving *pos past it: a
// well-formed sequence gives its scalar value, an ill-formed part gives
// U+FFFD and is consumed up to the first octet that cannot continue it.
char32_t takeUtf8Char(const uint8_t* in, int32_t n, int32_t* pos) {
    int32_t i = *pos;
    const uint8_t lead = in[i++];
    *pos = i;
    if (lead < 0x80) return lead;

    int32_t follow;
    uint8_t low = 0x80;  // range of the first continuation octet, which
    uint8_t high = 0xBF; // excludes overlong, surrogate and too large forms
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return CHAR_REPLACEMENT;  // 80..C1, F5..FF never start a character
    }
    for (int32_t k = 0; k < follow; ++k) {
        if (i >= n) break;
        const uint8_t octet = in[i];
        if (octet < low || octet > high) break;
        value = (value << 6) | (octet & 0x3Fu);
        ++i;
        *pos = i;
        low = 0x80;
        high = 0xBF;
        if (k + 1 == follow) return value;
    }
    return CHAR_REPLACEMENT;
}

// Reads one character of UTF-16 at in[*pos], moving *pos past it: a
// surrogate pair gives its scalar value, an unpaired surrogate U+FFFD.
char32_t takeUtf16Char(const char16_t* in, int32_t n, int32_t* pos) {
    int32_t i = *pos;
    const char32_t unit = in[i++];
    *pos = i;
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF && i < n && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
        *pos = i + 1;
        return 0x10000 + ((unit - 0xD800) << 10) + (in[i] - 0xDC00u);
    }
    return CHAR_REPLACEMENT;
}

template <typename Output>
Output utf8ToUtf16(const uint8_t* in, int32_t n, Output o) {
    int32_t pos = 0;
    while (pos < n && !o.overflow) {
        if (in[pos] < 0x80) {  // the common case, kept out of the decoder
            o.put(in[pos++]);
            continue;
        }
        const char32_t c = takeUtf8Char(in, n, &pos);
        if (c < 0x10000) {
            o.put(c);
        } else {
            o.put(0xD800 + ((c - 0x10000) >> 10));
            o.put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return o;
}

template <typename Output>
Output utf16ToUtf8(const char16_t* in, int32_t n, Output o) {
    int32_t pos = 0;
    while (pos < n && !o.overflow) {
        if (in[pos] < 0x80) {
            o.put(in[pos++]);
            continue;
        }
        const char32_t c = takeUtf16Char(in, n, &pos);
        if (c < 0x80) {
            o.put(c);
        } else if (c < 0x800) {
            o.put(0xC0 | (c >> 6));
            o.put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            o.put(0xE0 | (c >> 12));
            o.put(0x80 | ((c >> 6) & 0x3F));
            o.put(0x80 | (c & 0x3F));
        } else {
            o.put(0xF0 | (c >> 18));
            o.put(0x80 | ((c >> 12) & 0x3F));
            o.put(0x80 | ((c >> 6) & 0x3F));
            o.put(0x80 | (c & 0x3F));
        }
    }
    return o;
}

// The single-octet form of one unit in a single-octet set, or '?'.
uint8_t narrowOctetOf(NarrowCodeSet set, char16_t unit) {
    if (unit < 0x80) return static_cast<uint8_t>(unit);
    if (set == NARROW_LATIN1 && unit <= 0xFF) return static_cast<uint8_t>(unit);
    if (set == NARROW_CP1252) {
        if (unit >= 0xA0 && unit <= 0xFF) return static_cast<uint8_t>(unit);
        for (int i = 0; i < 32; ++i) {
            if (CP1252_HIGH[i] == unit) return static_cast<uint8_t>(0x80 + i);
        }
    }
    return NARROW_REPLACEMENT;
}

// The unit of one octet in a single-octet set; U+FFFD where ASCII ends.
char16_t unitOfNarrowOctet(NarrowCodeSet set, uint8_t octet) {
    if (octet < 0x80) return octet;
    if (set == NARROW_LATIN1) return octet;
    if (set == NARROW_CP1252) return octet >= 0xA0 ? char16_t(octet) : CP1252_HIGH[octet - 0x80];
    return static_cast<char16_t>(CHAR_REPLACEMENT);
}

// True when `name` equals `canonical` (upper case, no separators) once case,
// '-' and '_' in `name` are ignored.
bool codeSetNameIs(const char* name, const char* canonical) {
    for (;; ++name) {
        char c = *name;
        if (c == '-' || c == '_') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != *canonical) return false;
        if (c == '\0') return true;
        ++canonical;
    }
}

}  // namespace

NarrowCodeSet narrowCodeSetNamed(const char* codeset) {
    struct Known {
        const char* name;
        NarrowCodeSet set;
    };
    static constexpr Known KNOWN[] = {
        {"UTF8", NARROW_UTF8},          {"ANSIX3.41968", NARROW_ASCII},
        {"ASCII", NARROW_ASCII},        {"USASCII", NARROW_ASCII},
        {"ISO88591", NARROW_LATIN1},    {"LATIN1", NARROW_LATIN1},
        {"CP1252", NARROW_CP1252},      {"WINDOWS1252", NARROW_CP1252},
    };
    if (codeset == nullptr) return NARROW_ASCII;
    for (const Known& known : KNOWN) {
        if (codeSetNameIs(codeset, known.name)) return known.set;
    }
    return NARROW_ASCII;
}

const char* environmentCtypeLocale(const char* lcAll, const char* lcCtype, const char* lang) {
    if (lcAll != nullptr && *lcAll != '\0') return lcAll;
    if (lcCtype != nullptr && *lcCtype != '\0') return lcCtype;
    if (lang != nullptr && *lang != '\0') return lang;
    return "C";
}

NarrowCodeSet narrowCodeSetOfLocale(const char* name) {
    if (name == nullptr || *name == '\0') return NARROW_ASCII;
    // language[_territory][.codeset][@modifier]: the codeset, when named,
    // decides, whether or not the locale is installed here.
    const char* dot = nullptr;
    const char* end = name;
    for (; *end != '\0' && *end != '@'; ++end) {
        if (*end == '.') dot = end;
    }
    if (dot != nullptr) {
        char codeset[32];
        const size_t length = static_cast<size_t>(end - (dot + 1));
        if (length == 0 || length >= sizeof codeset) return NARROW_ASCII;
        for (size_t i = 0; i < length; ++i) codeset[i] = dot[1 + i];
        codeset[length] = '\0';
        return narrowCodeSetNamed(codeset);
    }
    // No codeset in the name ("C", "POSIX", "en_US"): the installed locale's
    // own; one that is not installed leaves the C locale's ASCII.
    locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return NARROW_ASCII;
    const NarrowCodeSet set = narrowCodeSetNamed(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return set;
}

NarrowCodeSet currentNarrowCodeSet() {
    // Initialised once, on the first conversion to or from the ANSI page;
    // later calls only read it (no lock once it is set).
    static const NarrowCodeSet environmentSet = narrowCodeSetOfLocale(
        environmentCtypeLocale(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")));
    return environmentSet;
}

int32_t utf16ToNarrow(NarrowCodeSet set, const char16_t* in, int32_t n, uint8_t* out,
                      int32_t capacity) {
    if (in == nullptr || n <= 0) return 0;
    return convertInto(out, capacity, [&](auto o) {
        if (set == NARROW_UTF8) return utf16ToUtf8(in, n, o);
        for (int32_t i = 0; i < n && !o.overflow; ++i) o.put(narrowOctetOf(set, in[i]));
        return o;
    });
}

int32_t narrowToUtf16(NarrowCodeSet set, const uint8_t* in, int32_t n, char16_t* out,
                      int32_t capacity) {
    if (in == nullptr || n <= 0) return 0;
    return convertInto(out, capacity, [&](auto o) {
        if (set == NARROW_UTF8) return utf8ToUtf16(in, n, o);
        for (int32_t i = 0; i < n && !o.overflow; ++i) o.put(unitOfNarrowOctet(set, in[i]));
        return o;
    });
}

int32_t multiByteToUtf16(uint32_t page, const uint8_t* in, int32_t n, char16_t* out,
                         int32_t capacity) {
    if (in == nullptr || n <= 0) return 0;
    if (page == CODE_PAGE_UTF8) {
        return convertInto(out, capacity, [&](auto o) { return utf8ToUtf16(in, n, o); });
    }
    if (page == CODE_PAGE_ANSI) return narrowToUtf16(currentNarrowCodeSet(), in, n, out, capacity);
    return 0;
}

int32_t utf16ToMultiByte(uint32_t page, const char16_t* in, int32_t n, uint8_t* out,
                         int32_t capacity) {
    if (in == nullptr || n <= 0) return 0;
    if (page == CODE_PAGE_UTF8) {
        return convertInto(out, capacity, [&](auto o) { return utf16ToUtf8(in, n, o); });
    }
    if (page == CODE_PAGE_ANSI) return utf16ToNarrow(currentNarrowCodeSet(), in, n, out, capacity);
    return 0;
}

}  // namespace certpick

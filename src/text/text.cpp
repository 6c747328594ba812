// The three conversions of stored string values: BMPString to the ANSI code
// page or to UTF-8, and UTF8String (or T61String read as UTF-8) to the ANSI
// code page. Each takes one UTF-16 work area for the call (except for a
// UTF-8 text of plain ASCII, copied as it is) and releases it before
// returning; the platform layer does the code-page work.
#include "text/text.h"

#include <cstddef>
#include <cstring>

#include "der/der.h"
#include "der/tags.h"
#include "platform/codepage.h"
#include "support/memory.h"
#include "support/stage.h"

namespace certpick {

namespace {

// Bytes for a BMPString's work area: its floor(n / 2) units and a zero unit
// fit in n + 10 octets.
size_t bmpAreaSize(int32_t n) { return static_cast<size_t>(n) + 10; }

// Decodes the big-endian pairs of n octets into units, first octet high; a
// last octet without partner is ignored. A zero unit follows the last one.
// Returns the number of units, floor(n / 2).
int32_t takeBmpUnits(const uint8_t* octets, int32_t n, char16_t* units) {
    DerCursor c = cursorOver(octets, n);
    DerCursor pairs{octets, 0};
    takeOctets(c, c.left - c.left % 2, &pairs);  // an odd last octet stays behind
    // Every index below lies inside the pairs the cursor handed out.
    const int32_t count = pairs.left / 2;
    for (int32_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>((pairs.at[2 * i] << 8) | pairs.at[2 * i + 1]);
    }
    units[count] = 0;
    return count;
}

char16_t* unitsOf(const ScratchBuffer& area) { return reinterpret_cast<char16_t*>(area.data()); }

// Converts `count` units to code page `page` into out, followed by a zero,
// and sets *inOutLength to the octets written without it; when the text and
// its zero would not fit in *inOutLength octets, writes nothing and returns
// TEXT_DOES_NOT_FIT.
int32_t putTerminatedText(uint32_t page, const char16_t* units, int32_t count, uint8_t* out,
                          int32_t* inOutLength) {
    const int32_t needed = utf16ToMultiByte(page, units, count, nullptr, 0);
    if (needed >= *inOutLength) return TEXT_DOES_NOT_FIT;
    const int32_t written = needed > 0 ? utf16ToMultiByte(page, units, count, out, needed) : 0;
    *inOutLength = written;
    out[written] = 0;
    return 0;
}

// n octets copied to the target as they stand; TEXT_DOES_NOT_FIT when they
// (and, for a terminated target, their zero) do not fit.
int32_t putOctets(const TextTarget& t, const uint8_t* octets, int32_t n) {
    if (n > t.capacity || (t.terminated && n == t.capacity)) return TEXT_DOES_NOT_FIT;
    if (n > 0) std::memmove(t.out, octets, static_cast<size_t>(n));
    *t.length = n;
    return CERTPICK_OK;
}

// A BMPString in the ANSI code page. The conversion writes up to n octets
// without consulting a capacity, so it writes into working memory (`work`,
// null when none could be had: an empty text) and the text is copied when
// it fits.
int32_t putBmpVia(const TextTarget& t, const uint8_t* value, int32_t n, uint8_t* work) {
    int32_t m = 0;
    if (work == nullptr || bmpToAnsi(value, n, work, &m) != CERTPICK_OK) m = 0;
    return putOctets(TextTarget{t.out, t.capacity, t.length, false}, work, m);
}

int32_t putBmpAsAnsi(const TextTarget& t, const uint8_t* value, int32_t n, uint8_t* scratch,
                     int32_t scratchSize) {
    if (n <= scratchSize) return putBmpVia(t, value, n, scratch);
    ScratchBuffer block(static_cast<size_t>(n));
    return putBmpVia(t, value, n, block.data());
}

}  // namespace

bool isPlainAscii(const uint8_t* octets, int32_t n) {
    // Eight octets at a time: none has its high bit set, and none is zero
    // (an octet below 0x80 is zero exactly when subtracting one from it
    // borrows into its high bit).
    constexpr uint64_t ONES = 0x0101010101010101u, HIGH_BITS = 0x8080808080808080u;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, octets + i, sizeof word);
        if ((word & HIGH_BITS) != 0 || ((word - ONES) & ~word & HIGH_BITS) != 0) return false;
    }
    uint8_t any = 0;
    for (; i < n; ++i) {
        if (octets[i] == 0) return false;
        any |= octets[i];
    }
    return (any & 0x80) == 0;
}

int32_t putConvertedValue(const TextTarget& target, int32_t tag, bool utf8, const uint8_t* value,
                          int32_t n, uint8_t* scratch, int32_t scratchSize) {
    int32_t r;
    switch (conversionForTag(tag, utf8)) {
        case TEXT_BMP_TO_UTF8:
            r = bmpToUtf8(value, n, target.out, target.length);
            r = r == TEXT_NO_MEMORY ? CERTPICK_OK : inStage(CERTPICK_STAGE_BMP_TO_UTF8, r);
            break;
        case TEXT_UTF8_TO_ANSI:
            r = utf8ToAnsi(value, n, target.out, target.length);
            r = inStage(CERTPICK_STAGE_UTF8_TO_ANSI, r == TEXT_NO_MEMORY ? TEXT_DOES_NOT_FIT : r);
            break;
        case TEXT_BMP_TO_ANSI: r = putBmpAsAnsi(target, value, n, scratch, scratchSize); break;
        default: r = putOctets(target, value, n); break;
    }
    if (r != CERTPICK_OK) return r;
    const int32_t length = *target.length;
    if (target.terminated && length >= 0 && length < target.capacity) target.out[length] = 0;
    return CERTPICK_OK;
}

int32_t bmpToAnsi(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* written) {
    *written = 0;
    if (out == nullptr) return CERTPICK_ERR_ARGUMENT;
    if (n < 0) n = 0;
    ScratchBuffer area(bmpAreaSize(n));
    if (!area.ok()) return TEXT_NO_MEMORY;
    char16_t* units = unitsOf(area);
    const int32_t count = takeBmpUnits(octets, n, units);

    // A double-byte page needs at most two octets a unit, but a UTF-8 page
    // needs three for most of the BMP: a text that would pass n octets is
    // refused whole, with nothing written, rather than cut.
    const int32_t needed = utf16ToMultiByte(CODE_PAGE_ANSI, units, count, nullptr, 0);
    if (needed <= 0) return CERTPICK_OK;  // no unit, or none the page converts
    if (needed > n) return TEXT_DOES_NOT_FIT;
    const int32_t m = utf16ToMultiByte(CODE_PAGE_ANSI, units, count, out, n);
    if (m < 0 || m > n) return TEXT_DOES_NOT_FIT;
    *written = m;
    return CERTPICK_OK;
}

int32_t utf8ToAnsi(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* inOutLength) {
    if (out == nullptr) return TEXT_DOES_NOT_FIT;  // a missing buffer holds nothing
    // Plain ASCII converts to itself: the octets are copied with the
    // capacity rule of putTerminatedText, and no work area is needed.
    if (n > 0 && isPlainAscii(octets, n)) {
        if (n >= *inOutLength) return TEXT_DOES_NOT_FIT;
        std::memcpy(out, octets, static_cast<size_t>(n));
        out[n] = 0;
        *inOutLength = n;
        return 0;
    }
    const int32_t count = multiByteToUtf16(CODE_PAGE_UTF8, octets, n, nullptr, 0);
    // 2k + 2 octets; on a 32-bit system a size that does not fit size_t
    // could never be had either.
    const uint64_t areaSize = 2 * static_cast<uint64_t>(count) + 2;
    if (areaSize > SIZE_MAX) return TEXT_NO_MEMORY;
    ScratchBuffer area(static_cast<size_t>(areaSize));
    if (!area.ok()) return TEXT_NO_MEMORY;
    char16_t* units = unitsOf(area);
    const int32_t converted =
        count > 0 ? multiByteToUtf16(CODE_PAGE_UTF8, octets, n, units, count) : 0;
    units[converted] = 0;
    return putTerminatedText(CODE_PAGE_ANSI, units, converted, out, inOutLength);
}

int32_t bmpToUtf8(const uint8_t* octets, int32_t n, uint8_t* out, int32_t* inOutLength) {
    if (out == nullptr) return TEXT_DOES_NOT_FIT;  // a missing buffer holds nothing
    if (n < 0) n = 0;
    ScratchBuffer area(bmpAreaSize(n));
    if (!area.ok()) return TEXT_NO_MEMORY;
    char16_t* units = unitsOf(area);
    const int32_t count = takeBmpUnits(octets, n, units);
    return putTerminatedText(CODE_PAGE_UTF8, units, count, out, inOutLength);
}

}  // namespace certpick

// The text side of request decoding: finding the armour and gathering the
// Base64 lines, whose DER goes to decodeRequestBody.
#include <cstring>

#include "der/base64.h"
#include "der/der.h"
#include "request/request.h"
#include "support/memory.h"

namespace certpick {

namespace {

constexpr char HEADER_NEW[] = "-----BEGIN NEW CERTIFICATE REQUEST-----";
constexpr char HEADER_PLAIN[] = "-----BEGIN CERTIFICATE REQUEST-----";

// A header or body line ends with a line feed within this many characters.
constexpr int32_t REQUEST_LINE_MAX = 88;

}  // namespace

DerCursor requestTextView(const char* text, int32_t textLength) {
    if (textLength <= 0) return cursorOver(nullptr, 0);
    const void* nul = std::memchr(text, 0, static_cast<size_t>(textLength));
    const int32_t length =
        nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : textLength;
    return cursorOver(reinterpret_cast<const uint8_t*>(text), length);
}

namespace {

// Offset of the first occurrence of the n characters of literal, or -1.
// Only the places that hold the literal's first character are compared.
int32_t findLiteral(DerCursor text, const char* literal, int32_t n) {
    if (n <= 0) return 0;
    const uint8_t* start = text.at;
    while (text.left >= n) {
        const void* hit = std::memchr(text.at, literal[0], static_cast<size_t>(text.left - n + 1));
        if (!hit) return -1;
        skipOctets(text, static_cast<int32_t>(static_cast<const uint8_t*>(hit) - text.at));
        if (std::memcmp(text.at, literal, static_cast<size_t>(n)) == 0) {
            return static_cast<int32_t>(text.at - start);
        }
        skipOctets(text, 1);
    }
    return -1;
}

// Appends the octets of line other than carriage returns at out; returns
// their number.
int32_t gatherLine(DerCursor line, uint8_t* out) {
    int32_t gathered = 0;
    while (!atEnd(line)) {
        const void* cr = std::memchr(line.at, '\r', static_cast<size_t>(line.left));
        const int32_t run = cr ? static_cast<int32_t>(static_cast<const uint8_t*>(cr) - line.at) : line.left;
        std::memcpy(out + gathered, line.at, static_cast<size_t>(run));
        gathered += run;
        skipOctets(line, cr ? run + 1 : run);
    }
    return gathered;
}

int32_t literalLength(const char* literal) { return static_cast<int32_t>(std::strlen(literal)); }

}  // namespace

int32_t lineLength(const char* p, int32_t left) {
    const int32_t n = left < REQUEST_LINE_MAX ? left : REQUEST_LINE_MAX;
    if (n <= 0) return 0;
    const void* feed = std::memchr(p, '\n', static_cast<size_t>(n));
    return feed ? static_cast<int32_t>(static_cast<const char*>(feed) - p) + 1 : 0;
}

// Request text: anything, then the header line, then Base64 body lines
// (LF or CR LF), closed by the first line that begins with "-" or by the end
// of the text. The header with NEW is looked for first, wherever it stands.
int32_t decodeRequestPem(const char* text, int32_t textLength, RequestEntry* list, uint8_t* pool,
                         const int32_t* poolCapacity) {
    DerCursor at = requestTextView(text, textLength);
    int32_t header = findLiteral(at, HEADER_NEW, literalLength(HEADER_NEW));
    if (header < 0) header = findLiteral(at, HEADER_PLAIN, literalLength(HEADER_PLAIN));
    if (header < 0) return CERTPICK_ERR_ARGUMENT;

    // Sized by the text as read (up to its NUL), which holds everything
    // gathered and decoded, not by what textLength allows.
    const int32_t textRead = at.left;
    const size_t workSize = static_cast<size_t>(textRead);
    ScratchBuffer base64(workSize);
    ScratchBuffer der(workSize);
    if (!base64.ok() || !der.ok()) return CERTPICK_ERR_NO_MEMORY;

    // A header line without a line feed in reach is not stepped over; the
    // body then ends at once, on the header's own "-".
    skipOctets(at, header);
    skipOctets(at, lineLength(reinterpret_cast<const char*>(at.at), at.left));
    int32_t gathered = 0;
    while (!atEnd(at) && !peekIs(at, '-')) {
        const int32_t n = lineLength(reinterpret_cast<const char*>(at.at), at.left);
        DerCursor line;
        if (n == 0 || !takeOctets(at, n - 1, &line) || !skipOctets(at, 1))
            return CERTPICK_ERR_REQUEST_MALFORMED;  // no line feed within a line's reach
        gathered += gatherLine(line, base64.data() + gathered);
    }

    int32_t derLength = textRead;
    const int32_t r = decodeBase64(reinterpret_cast<const char*>(base64.data()), gathered, der.data(),
                                   &derLength);
    if (r != CERTPICK_OK) return r;
    return decodeRequestBody(der.data(), derLength, list, pool, poolCapacity);
}

}  // namespace certpick

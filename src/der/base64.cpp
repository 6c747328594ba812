// Base64 with the standard alphabet and "=" padding, as one unbroken run of
// characters. No memory is taken; the only tables are constants.
#include "der/base64.h"

#include <array>
#include <cstdint>

#include "certpick.h"
#include "support/arguments.h"

namespace certpick {

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character to its 6-bit value; BASE64_INVALID for every octet outside the
// alphabet ("=" included), so that one test of the high bit over a whole
// group finds any of them.
constexpr uint8_t BASE64_INVALID = 0x80;

constexpr std::array<uint8_t, 256> makeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = BASE64_INVALID;
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(BASE64_ALPHABET[i])] = i;
    return table;
}

constexpr std::array<uint8_t, 256> BASE64_DECODE = makeDecodeTable();

inline uint8_t sextet(char ch) { return BASE64_DECODE[static_cast<uint8_t>(ch)]; }

}  // namespace

int32_t encodeBase64(const uint8_t* in, int32_t n, char* out, int32_t* inOutLength) {
    // Four characters for every started group of three octets. A negative
    // length names no octets and is refused like a capacity that cannot fit.
    if (n < 0) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    const int64_t required = int64_t{4} * (n / 3) + (n % 3 != 0 ? 4 : 0);
    if (required > *inOutLength) return CERTPICK_ERR_BUFFER_TOO_SMALL;

    const int32_t whole = n - n % 3;
    char* o = out;
    for (int32_t i = 0; i < whole; i += 3) {
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = BASE64_ALPHABET[group >> 18];
        o[1] = BASE64_ALPHABET[(group >> 12) & 63];
        o[2] = BASE64_ALPHABET[(group >> 6) & 63];
        o[3] = BASE64_ALPHABET[group & 63];
        o += 4;
    }
    if (n % 3 != 0) {
        // One or two octets left: two or three characters, then padding.
        const uint32_t b0 = in[whole];
        const uint32_t b1 = (n % 3 == 2) ? in[whole + 1] : 0;
        o[0] = BASE64_ALPHABET[b0 >> 2];
        o[1] = BASE64_ALPHABET[((b0 & 3) << 4) | (b1 >> 4)];
        o[2] = (n % 3 == 2) ? BASE64_ALPHABET[(b1 & 15) << 2] : '=';
        o[3] = '=';
    }
    *inOutLength = static_cast<int32_t>(required);
    return CERTPICK_OK;
}

int32_t decodeBase64(const char* in, int32_t n, uint8_t* out, int32_t* inOutLength) {
    // Three octets for every started group of four characters, padding not
    // subtracted: the capacity test needs nothing but the text's length.
    if (n < 0) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    const int64_t required = int64_t{3} * (n / 4) + (n % 4 != 0 ? 3 : 0);
    if (required > *inOutLength) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    if (n == 0) {
        *inOutLength = 0;
        return CERTPICK_OK;
    }

    // The last group is what follows the last whole group before it: four
    // characters, or the one to three that a text of another length ends
    // with. Every group before it is decoded whole.
    const int32_t lastSize = (n % 4 != 0) ? n % 4 : 4;
    const int32_t lastStart = n - lastSize;
    uint8_t* o = out;
    for (int32_t i = 0; i < lastStart; i += 4) {
        const uint32_t s0 = sextet(in[i]), s1 = sextet(in[i + 1]), s2 = sextet(in[i + 2]),
                       s3 = sextet(in[i + 3]);
        if ((s0 | s1 | s2 | s3) & BASE64_INVALID) return CERTPICK_ERR_BASE64;
        const uint32_t group = (s0 << 18) | (s1 << 12) | (s2 << 6) | s3;
        o[0] = static_cast<uint8_t>(group >> 16);
        o[1] = static_cast<uint8_t>(group >> 8);
        o[2] = static_cast<uint8_t>(group);
        o += 3;
    }

    // Padding is read from the text's last two characters: "=" second to
    // last leaves two characters fewer to decode, "=" last one fewer. The
    // characters after the decoded ones are not examined, and the bits of
    // the last decoded one that fill no whole octet are dropped.
    int32_t decoded = lastSize;
    if (n >= 2 && in[n - 2] == '=') decoded -= 2;
    else if (in[n - 1] == '=') decoded -= 1;
    uint32_t group = 0;
    for (int32_t k = 0; k < decoded; ++k) {
        const uint32_t s = sextet(in[lastStart + k]);
        if (s & BASE64_INVALID) return CERTPICK_ERR_BASE64;
        group |= s << (18 - 6 * k);
    }
    const int32_t octets = decoded * 6 / 8;
    for (int32_t k = 0; k < octets; ++k) o[k] = static_cast<uint8_t>(group >> (16 - 8 * k));
    o += octets;

    *inOutLength = static_cast<int32_t>(o - out);
    return CERTPICK_OK;
}

}  // namespace certpick

using namespace certpick;

namespace {

// The capacity is always read; the input and the output only when the input
// length names octets, so with a length of 0 or less either may be null.
bool base64ArgumentsMissing(const void* input, int32_t inputLength, const void* output,
                            const int32_t* inOutLength) {
    return anyNull(inOutLength) || (inputLength > 0 && anyNull(input, output));
}

}  // namespace

extern "C" int32_t CERTPICK_CALL DerToPem(const uint8_t* input, int32_t inputLength, char* output,
                                          int32_t* inOutLength) {
    if (base64ArgumentsMissing(input, inputLength, output, inOutLength)) return CERTPICK_ERR_ARGUMENT;
    return encodeBase64(input, inputLength, output, inOutLength);
}

extern "C" int32_t CERTPICK_CALL PemToDer(const char* input, int32_t inputLength, uint8_t* output,
                                          int32_t* inOutLength) {
    if (base64ArgumentsMissing(input, inputLength, output, inOutLength)) return CERTPICK_ERR_ARGUMENT;
    return decodeBase64(input, inputLength, output, inOutLength);
}

extern "C" int32_t CERTPICK_CALL EncodePEMBlock(char* output, int32_t* inOutLength, const uint8_t* input,
                                                int32_t inputLength) {
    return DerToPem(input, inputLength, output, inOutLength);
}

extern "C" int32_t CERTPICK_CALL DecodePEMBlock(uint8_t* output, int32_t* inOutLength, const char* input,
                                                int32_t inputLength) {
    return PemToDer(input, inputLength, output, inOutLength);
}

// Base64 with the standard alphabet and "=" padding, as one unbroken run of
// characters. No memory is taken; the only tables are constants.
//
// The whole groups (every group of an encoding but a short last one, every
// group of a decoding but the last) are converted in bulk: on x86 CPUs with
// SSSE3 or AVX2, 12 or 24 octets at a time in vector registers, the rest
// one group at a time. The CPU is asked at run time, so the library runs on
// any x86 CPU. A vector step reads and writes only octets that the group
// loop would read and write, and decodes a block only when every character
// of it is in the alphabet; otherwise the group loop takes over at that
// block and stops at the offending group, so every path writes the same
// octets and returns the same result.
#include "der/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "certpick.h"
#include "support/arguments.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CERTPICK_BASE64_X86 1
#include <immintrin.h>
#endif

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

// ---- One group at a time ------------------------------------------------

// Encodes `groups` whole groups of three octets.
void encodeGroups(const uint8_t* in, int32_t groups, char* out) {
    for (int32_t g = 0; g < groups; ++g, in += 3, out += 4) {
        const uint32_t group = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
        out[0] = BASE64_ALPHABET[group >> 18];
        out[1] = BASE64_ALPHABET[(group >> 12) & 63];
        out[2] = BASE64_ALPHABET[(group >> 6) & 63];
        out[3] = BASE64_ALPHABET[group & 63];
    }
}

// Decodes up to `groups` whole groups of four characters and returns how
// many it decoded: fewer when a group holds a character outside the
// alphabet (that group is not written).
int32_t decodeGroups(const char* in, int32_t groups, uint8_t* out) {
    for (int32_t g = 0; g < groups; ++g, in += 4, out += 3) {
        const uint32_t s0 = sextet(in[0]), s1 = sextet(in[1]), s2 = sextet(in[2]),
                       s3 = sextet(in[3]);
        if ((s0 | s1 | s2 | s3) & BASE64_INVALID) return g;
        const uint32_t group = (s0 << 18) | (s1 << 12) | (s2 << 6) | s3;
        out[0] = static_cast<uint8_t>(group >> 16);
        out[1] = static_cast<uint8_t>(group >> 8);
        out[2] = static_cast<uint8_t>(group);
    }
    return groups;
}

// ---- Many groups at once (x86 vector instructions) -----------------------
//
// Encoding: the octets of four groups are spread so that each 32-bit lane
// holds one group, the four sextets are moved into four octets with two
// multiplications, and each sextet becomes its character by adding the
// offset of its range (A-Z, a-z, 0-9, "+", "/"), looked up by a shuffle.
// Decoding: each character's high and low nibbles index two tables whose
// AND is non-zero exactly for the octets outside the alphabet; valid
// characters become sextets by adding an offset chosen by the high nibble
// ("/" apart), and the sextets are packed by two multiply-adds and a
// shuffle.

#ifdef CERTPICK_BASE64_X86

#define CERTPICK_SSSE3 __attribute__((target("ssse3")))
#define CERTPICK_AVX2 __attribute__((target("avx2")))

CERTPICK_SSSE3 inline __m128i sextetsOfGroups128(__m128i octets) {
    const __m128i spread =
        _mm_shuffle_epi8(octets, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)),
                                         _mm_set1_epi32(0x04000040));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)),
                                        _mm_set1_epi32(0x01000010));
    return _mm_or_si128(high, low);
}

CERTPICK_SSSE3 inline __m128i charactersOfSextets128(__m128i sextets) {
    // 0-25 -> 13, 26-51 -> 0, 52-61 -> 1-10, 62 -> 11, 63 -> 12.
    __m128i range = _mm_subs_epu8(sextets, _mm_set1_epi8(51));
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), sextets);
    range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                          '/' - 63, 'A', 0, 0);
    return _mm_add_epi8(sextets, _mm_shuffle_epi8(offsets, range));
}

// Encodes whole groups four at a time while 16 octets can be loaded;
// returns the number of groups done.
CERTPICK_SSSE3 int32_t encodeGroupsSsse3(const uint8_t* in, int32_t groups, char* out) {
    int32_t g = 0;
    for (; g + 6 <= groups; g += 4) {  // 12 octets used, 16 loaded
        const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g),
                         charactersOfSextets128(sextetsOfGroups128(octets)));
    }
    return g;
}

CERTPICK_AVX2 int32_t encodeGroupsAvx2(const uint8_t* in, int32_t groups, char* out) {
    const __m256i spreadOrder = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                                 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63,
        'A', 0, 0);
    int32_t g = 0;
    for (; g + 10 <= groups; g += 8) {  // 24 octets used, 12 + 16 loaded
        const uint8_t* p = in + 3 * g;
        const __m256i octets = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        const __m256i spread = _mm256_shuffle_epi8(octets, spreadOrder);
        const __m256i high = _mm256_mulhi_epu16(
            _mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
        const __m256i low = _mm256_mullo_epi16(
            _mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
        const __m256i sextets = _mm256_or_si256(high, low);
        __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * g),
                            _mm256_add_epi8(sextets, _mm256_shuffle_epi8(offsets, range)));
    }
    return g + encodeGroupsSsse3(in + 3 * g, groups - g, out + 4 * g);
}

// The three octets of each group, packed into the low 12 octets.
CERTPICK_SSSE3 inline __m128i octetsOfSextets128(__m128i sextets) {
    const __m128i pairs = _mm_maddubs_epi16(sextets, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

// The 12 octets of a decoded block, no more.
CERTPICK_SSSE3 inline void storeTwelve(uint8_t* out, __m128i octets) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), octets);
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(octets, 8)));
    std::memcpy(out + 8, &tail, 4);
}

// Decodes whole groups four at a time; stops before a block of four with a
// character outside the alphabet and returns the number of groups done.
CERTPICK_SSSE3 int32_t decodeGroupsSsse3(const char* in, int32_t groups, uint8_t* out) {
    const __m128i lowTable = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                           0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highTable = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    int32_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * g));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
        const __m128i low = _mm_and_si128(text, nibble);
        const __m128i invalid =
            _mm_and_si128(_mm_shuffle_epi8(lowTable, low), _mm_shuffle_epi8(highTable, high));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(invalid, _mm_setzero_si128())) != 0xFFFF) break;
        const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
        const __m128i sextets =
            _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
        storeTwelve(out + 3 * g, octetsOfSextets128(sextets));
    }
    return g;
}

CERTPICK_AVX2 int32_t decodeGroupsAvx2(const char* in, int32_t groups, uint8_t* out) {
    const __m256i lowTable = _mm256_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable = _mm256_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i packOrder =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    int32_t g = 0;
    for (; g + 8 <= groups; g += 8) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * g));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        const __m256i invalid = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low),
                                                 _mm256_shuffle_epi8(highTable, high));
        if (!_mm256_testz_si256(invalid, invalid)) break;
        const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
        const __m256i sextets =
            _mm256_add_epi8(text, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(slash, high)));
        const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
        const __m256i packed = _mm256_shuffle_epi8(
            _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000)), packOrder);
        uint8_t* o = out + 3 * g;
        // Twelve octets from each half: the first half's four spare octets
        // are overwritten by the second half at once.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
        storeTwelve(o + 12, _mm256_extracti128_si256(packed, 1));
    }
    return g + decodeGroupsSsse3(in + 4 * g, groups - g, out + 3 * g);
}

#endif  // CERTPICK_BASE64_X86

bool cpuHas(Base64Path path) {
#ifdef CERTPICK_BASE64_X86
    __builtin_cpu_init();
    switch (path) {
        case BASE64_PORTABLE: return true;
        case BASE64_SSSE3: return __builtin_cpu_supports("ssse3");
        case BASE64_AVX2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3");
    }
    return false;
#else
    return path == BASE64_PORTABLE;
#endif
}

Base64Path fastestPath() {
    if (cpuHas(BASE64_AVX2)) return BASE64_AVX2;
    if (cpuHas(BASE64_SSSE3)) return BASE64_SSSE3;
    return BASE64_PORTABLE;
}

void encodeWholeGroups(Base64Path path, const uint8_t* in, int32_t groups, char* out) {
    int32_t done = 0;
#ifdef CERTPICK_BASE64_X86
    if (path == BASE64_AVX2) done = encodeGroupsAvx2(in, groups, out);
    if (path == BASE64_SSSE3) done = encodeGroupsSsse3(in, groups, out);
#else
    (void)path;
#endif
    encodeGroups(in + 3 * done, groups - done, out + 4 * done);
}

// True when all `groups` were decoded.
bool decodeWholeGroups(Base64Path path, const char* in, int32_t groups, uint8_t* out) {
    int32_t done = 0;
#ifdef CERTPICK_BASE64_X86
    if (path == BASE64_AVX2) done = decodeGroupsAvx2(in, groups, out);
    if (path == BASE64_SSSE3) done = decodeGroupsSsse3(in, groups, out);
#else
    (void)path;
#endif
    return decodeGroups(in + 4 * done, groups - done, out + 3 * done) == groups - done;
}

}  // namespace

bool base64PathAvailable(Base64Path path) { return cpuHas(path); }

int32_t encodeBase64On(Base64Path path, const uint8_t* in, int32_t n, char* out,
                       int32_t* inOutLength) {
    // Four characters for every started group of three octets. A negative
    // length names no octets and is refused like a capacity that cannot fit.
    if (n < 0) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    const int64_t required = int64_t{4} * (n / 3) + (n % 3 != 0 ? 4 : 0);
    if (required > *inOutLength) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    if (!cpuHas(path)) path = BASE64_PORTABLE;

    const int32_t whole = n - n % 3;
    encodeWholeGroups(path, in, whole / 3, out);
    if (n % 3 != 0) {
        // One or two octets left: two or three characters, then padding.
        char* o = out + 4 * (whole / 3);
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

int32_t decodeBase64On(Base64Path path, const char* in, int32_t n, uint8_t* out,
                       int32_t* inOutLength) {
    // Three octets for every started group of four characters, padding not
    // subtracted: the capacity test needs nothing but the text's length.
    if (n < 0) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    const int64_t required = int64_t{3} * (n / 4) + (n % 4 != 0 ? 3 : 0);
    if (required > *inOutLength) return CERTPICK_ERR_BUFFER_TOO_SMALL;
    if (n == 0) {
        *inOutLength = 0;
        return CERTPICK_OK;
    }
    if (!cpuHas(path)) path = BASE64_PORTABLE;

    // The last group is what follows the last whole group before it: four
    // characters, or the one to three that a text of another length ends
    // with. Every group before it is decoded whole.
    const int32_t lastSize = (n % 4 != 0) ? n % 4 : 4;
    const int32_t lastStart = n - lastSize;
    if (!decodeWholeGroups(path, in, lastStart / 4, out)) return CERTPICK_ERR_BASE64;
    uint8_t* o = out + 3 * (lastStart / 4);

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

int32_t encodeBase64(const uint8_t* in, int32_t n, char* out, int32_t* inOutLength) {
    return encodeBase64On(fastestPath(), in, n, out, inOutLength);
}

int32_t decodeBase64(const char* in, int32_t n, uint8_t* out, int32_t* inOutLength) {
    return decodeBase64On(fastestPath(), in, n, out, inOutLength);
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

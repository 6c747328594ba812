// Both digests pad the message the same way: a 1 bit, zeros up to 56 octets
// modulo 64, then the message length in bits as a big-endian 64-bit number;
// each then compresses 64-octet blocks into its state.
//
// Two engines compress the blocks. On x86 processors with the SHA
// extensions, functions compiled for them (and only those) run the rounds
// with the SHA instructions; the processor is asked once, by CPUID, so the
// program itself still runs on any x86. Elsewhere, portable code runs the
// rounds fully unrolled over a rolling window of 16 message words.
#include "digest.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CERTPICK_DIGEST_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace inspect {

namespace {

// Compresses `count` 64-octet blocks at `blocks` into `state`.
using CompressBlocks = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);

// Compresses the whole blocks of the message where they lie, then the last
// n % 64 octets with the padding, one or two blocks copied aside.
void compressMessage(uint32_t* state, const uint8_t* data, size_t n, CompressBlocks compress) {
    const size_t full = n / 64;
    if (full) compress(state, data, full);
    uint8_t tail[128] = {};
    const size_t rest = n % 64;
    if (rest) std::memcpy(tail, data + 64 * full, rest);
    tail[rest] = 0x80;
    const size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(state, tail, tailSize / 64);
}

// Takes N octets from the state words, high octet first: octet 5 is state[1] shifted right by 16.
// N must not exceed 4 * W.
template <size_t N, size_t W>
std::array<uint8_t, N> bigEndianOctets(const uint32_t (&state)[W]) {
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

const uint32_t SHA1_INITIAL[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
const uint32_t SHA256_INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

alignas(16) const uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// ---- Portable engine ----------------------------------------------------------

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The message words live in a window of 16: word t replaces word t - 16 in
// w[t % 16], and t - 3, t - 8, t - 14 are w[(t + 13) % 16], w[(t + 8) % 16],
// w[(t + 2) % 16]. Unrolled, every index is a constant and the five working
// words are renamed instead of moved.
void sha1Portable(uint32_t* state, const uint8_t* p, size_t count) {
    for (; count; --count, p += 64) {
        uint32_t w[16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 80
        for (int t = 0; t < 80; ++t) {
            if (t < 16) {
                w[t] = bigEndian32(p + 4 * t);
            } else {
                w[t & 15] = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
            }
            uint32_t f, k;
            if (t < 20) {
                f = d ^ (b & (c ^ d));
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (d & (b | c));
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t next = rotl(a, 5) + f + e + k + w[t & 15];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

// The same window: t - 2, t - 7 and t - 15 are w[(t + 14) % 16],
// w[(t + 9) % 16] and w[(t + 1) % 16].
void sha256Portable(uint32_t* state, const uint8_t* p, size_t count) {
    for (; count; --count, p += 64) {
        uint32_t w[16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int t = 0; t < 64; ++t) {
            if (t < 16) {
                w[t] = bigEndian32(p + 4 * t);
            } else {
                const uint32_t x = w[(t + 1) & 15], y = w[(t + 14) & 15];
                const uint32_t s0 = rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3);
                const uint32_t s1 = rotr(y, 17) ^ rotr(y, 19) ^ (y >> 10);
                w[t & 15] += s0 + w[(t + 9) & 15] + s1;
            }
            const uint32_t t1 =
                h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + SHA256_K[t] + w[t & 15];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// ---- SHA instructions -------------------------------------------------------

#ifdef CERTPICK_DIGEST_X86

#define CERTPICK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#define CERTPICK_SHA_INLINE CERTPICK_SHA_TARGET __attribute__((always_inline)) inline
// On 32-bit x86 a caller's stack may be aligned to 4 octets only (threads
// that Windows starts); the entry points realign it for their 16-octet
// spills of vector registers.
#ifdef __i386__
#define CERTPICK_SHA_ENTRY CERTPICK_SHA_TARGET __attribute__((force_align_arg_pointer))
#else
#define CERTPICK_SHA_ENTRY CERTPICK_SHA_TARGET
#endif

bool processorHasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

CERTPICK_SHA_INLINE __m128i loadBlockPart(const uint8_t* p, __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
}

// Four SHA-1 rounds, group G of 20. The message words of groups G - 4 to
// G - 1 are in m[(G - 4) % 4] to m[(G - 1) % 4], the first word of each in
// its top lane; group G's replace those of G - 4. `e` holds what gives E:
// before group 0 the state's E in the top lane, afterwards the working
// words before the previous group, whose A turned by 30 is E now.
template <int G>
CERTPICK_SHA_INLINE void sha1Groups(__m128i& abcd, __m128i& e, __m128i (&m)[4]) {
    __m128i& own = m[G % 4];
    if (G >= 4) {
        own = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(own, m[(G + 1) % 4]), m[(G + 2) % 4]),
                                 m[(G + 3) % 4]);
    }
    const __m128i withE = G == 0 ? _mm_add_epi32(e, own) : _mm_sha1nexte_epu32(e, own);
    e = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, withE, G / 5);
    if constexpr (G < 19) sha1Groups<G + 1>(abcd, e, m);
}

CERTPICK_SHA_ENTRY void sha1Instructions(uint32_t* state, const uint8_t* p, size_t count) {
    // Each lane's four octets in big-endian order, the first word on top.
    const __m128i order = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i abcd = _mm_set_epi32(static_cast<int>(state[0]), static_cast<int>(state[1]),
                                 static_cast<int>(state[2]), static_cast<int>(state[3]));
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count; --count, p += 64) {
        const __m128i abcdBefore = abcd, eBefore = e;
        __m128i m[4] = {loadBlockPart(p, order), loadBlockPart(p + 16, order), loadBlockPart(p + 32, order),
                        loadBlockPart(p + 48, order)};
        sha1Groups<0>(abcd, e, m);
        abcd = _mm_add_epi32(abcd, abcdBefore);
        e = _mm_sha1nexte_epu32(e, eBefore);
    }
    state[0] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 3));
    state[1] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 2));
    state[2] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 1));
    state[3] = static_cast<uint32_t>(_mm_extract_epi32(abcd, 0));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

// Four SHA-256 rounds, group G of 16, two per instruction. The message
// words as for SHA-1 but with the first word of a group in its bottom lane;
// m[G % 4] becomes words 4G to 4G + 3 from those of groups G - 4 to G - 1.
// The instructions keep the working words as (A, B, E, F) and (C, D, G, H),
// A and C in the top lanes; two rounds make the first pair the second.
template <int G>
CERTPICK_SHA_INLINE void sha256Groups(__m128i& abef, __m128i& cdgh, __m128i (&m)[4]) {
    __m128i& own = m[G % 4];
    if (G >= 4) {
        const __m128i last = m[(G + 3) % 4];
        own = _mm_add_epi32(_mm_sha256msg1_epu32(own, m[(G + 1) % 4]), _mm_alignr_epi8(last, m[(G + 2) % 4], 4));
        own = _mm_sha256msg2_epu32(own, last);
    }
    const __m128i words = _mm_add_epi32(own, _mm_load_si128(reinterpret_cast<const __m128i*>(SHA256_K + 4 * G)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(words, 0x0E));
    if constexpr (G < 15) sha256Groups<G + 1>(abef, cdgh, m);
}

CERTPICK_SHA_ENTRY void sha256Instructions(uint32_t* state, const uint8_t* p, size_t count) {
    // Each lane's four octets in big-endian order, the first word at the bottom.
    const __m128i order = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    __m128i abef = _mm_set_epi32(static_cast<int>(state[0]), static_cast<int>(state[1]),
                                 static_cast<int>(state[4]), static_cast<int>(state[5]));
    __m128i cdgh = _mm_set_epi32(static_cast<int>(state[2]), static_cast<int>(state[3]),
                                 static_cast<int>(state[6]), static_cast<int>(state[7]));
    for (; count; --count, p += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i m[4] = {loadBlockPart(p, order), loadBlockPart(p + 16, order), loadBlockPart(p + 32, order),
                        loadBlockPart(p + 48, order)};
        sha256Groups<0>(abef, cdgh, m);
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    state[0] = static_cast<uint32_t>(_mm_extract_epi32(abef, 3));
    state[1] = static_cast<uint32_t>(_mm_extract_epi32(abef, 2));
    state[2] = static_cast<uint32_t>(_mm_extract_epi32(cdgh, 3));
    state[3] = static_cast<uint32_t>(_mm_extract_epi32(cdgh, 2));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(abef, 1));
    state[5] = static_cast<uint32_t>(_mm_extract_epi32(abef, 0));
    state[6] = static_cast<uint32_t>(_mm_extract_epi32(cdgh, 1));
    state[7] = static_cast<uint32_t>(_mm_extract_epi32(cdgh, 0));
}

#else

bool processorHasShaInstructions() { return false; }

#endif

// The engine the digests take when none is named, chosen once.
DigestEngine preferredEngine() {
    static const DigestEngine engine = hasShaInstructions() ? DigestEngine::shaInstructions : DigestEngine::portable;
    return engine;
}

}  // namespace

bool hasShaInstructions() {
    static const bool has = processorHasShaInstructions();
    return has;
}

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t n, DigestEngine engine) {
    CompressBlocks compress = sha1Portable;
#ifdef CERTPICK_DIGEST_X86
    if (engine == DigestEngine::shaInstructions && hasShaInstructions()) compress = sha1Instructions;
#else
    (void)engine;
#endif
    uint32_t state[5];
    std::memcpy(state, SHA1_INITIAL, sizeof state);
    compressMessage(state, data, n, compress);
    return bigEndianOctets<20>(state);
}

std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n, DigestEngine engine) {
    CompressBlocks compress = sha256Portable;
#ifdef CERTPICK_DIGEST_X86
    if (engine == DigestEngine::shaInstructions && hasShaInstructions()) compress = sha256Instructions;
#else
    (void)engine;
#endif
    uint32_t state[8];
    std::memcpy(state, SHA256_INITIAL, sizeof state);
    compressMessage(state, data, n, compress);
    return bigEndianOctets<32>(state);
}

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t n) { return sha1(data, n, preferredEngine()); }

std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n) { return sha256(data, n, preferredEngine()); }

char* writeFingerprint(char* out, const uint8_t* digest, size_t n) {
    static const char DIGITS[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        if (i) *out++ = ':';
        *out++ = DIGITS[digest[i] >> 4];
        *out++ = DIGITS[digest[i] & 15];
    }
    return out;
}

std::string fingerprintText(const uint8_t* digest, size_t n) {
    std::string s(n ? 3 * n - 1 : 0, '\0');
    writeFingerprint(&s[0], digest, n);
    return s;
}

}  // namespace inspect

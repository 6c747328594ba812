// Both digests pad the message the same way: a 1 bit, zeros up to 56 octets
// modulo 64, then the message length in bits as a big-endian 64-bit number;
// each then compresses 64-octet blocks into its state.
#include "digest.h"

#include <cstring>

namespace inspect {

namespace {

// The count n has to stay between 1 and 31, since at 0 the opposite shift would be by 32, which is
// undefined for a 32-bit value. The calls below use fixed counts from 1 to 30.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Octets are widened to uint32_t before the shift: a plain uint8_t promotes to signed int, where
// 0x80 shifted by 24 would run into the sign bit.
uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Runs `compress` over every block of the padded message.
template <typename Compress>
void forEachBlock(const uint8_t* data, size_t n, Compress compress) {
    size_t full = n / 64;
    for (size_t i = 0; i < full; ++i) compress(data + 64 * i);
    uint8_t tail[128] = {};
    const size_t rest = n % 64;
    // An empty message may come with a null pointer, which memcpy must not be given even for zero
    // octets.
    if (rest) std::memcpy(tail, data + 64 * full, rest);
    tail[rest] = 0x80;
    // The 0x80 octet and the 8 length octets must fit behind the rest. With 55 octets left they
    // fill one block exactly; with 56 the length moves to the end of a second block. A 64-octet
    // message leaves no rest and still gets a whole block of padding.
    const size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    // Written from the last octet backwards: a message of 3 octets has 24 bits, so the final octet
    // is 0x18 and the seven before it are 0.
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(tail);
    if (tailSize == 128) compress(tail + 64);
}

// Takes N octets from the state words, high octet first: octet 5 is state[1] shifted right by 16.
// N must not exceed 4 * W.
template <size_t N, size_t W>
std::array<uint8_t, N> bigEndianOctets(const uint32_t (&state)[W]) {
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

// One constant for each of the 64 rounds, indexed by the round number, so the order matters.
const uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t n) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // The state is captured by reference, so each block starts from what the one before it left.
    forEachBlock(data, n, [&h](const uint8_t* block) {
        uint32_t w[80];
        for (int t = 0; t < 16; ++t) w[t] = bigEndian32(block + 4 * t);
        for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t next = rotl(a, 5) + f + e + k + w[t];
            // The shift runs from the last variable to the first so that each takes its
            // neighbour's old value; next is computed beforehand because it reads all five.
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    });
    return bigEndianOctets<20>(h);
}

std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n) {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    forEachBlock(data, n, [&h](const uint8_t* block) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = bigEndian32(block + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            // Sums wrap modulo 2^32, as the algorithm requires; unsigned arithmetic gives that
            // without masking.
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        // The eighth working variable is called k because h already names the state.
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                SHA256_K[t] + w[t];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += k;
    });
    return bigEndianOctets<32>(h);
}

// Colons go between octets, not after the last, so n octets give 3n - 1 characters: 59 for SHA-1,
// 95 for SHA-256. No octets give an empty string.
std::string fingerprintText(const uint8_t* digest, size_t n) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ':';
        s += DIGITS[digest[i] >> 4];
        s += DIGITS[digest[i] & 15];
    }
    return s;
}

}  // namespace inspect

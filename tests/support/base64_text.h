// Base64 written and read by the test code itself, apart from the library's
// own coder, so that no test relies on the code it tests to make or read
// its fixtures, and the reference models share one alphabet. Header only:
// the benchmarks and the build comparison take the support files they need
// one by one.
#ifndef CERTPICK_TESTS_BASE64_TEXT_H
#define CERTPICK_TESTS_BASE64_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// The 64 characters in the order of their values.
inline constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value (0 to 63) of a character of the alphabet; -1 for any other
// octet, '=' included.
inline int base64Sextet(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64 of `octets`, '=' padded, in one run without line ends.
inline std::string encodeBase64Text(const Bytes& octets) {
    std::string out;
    const size_t n = octets.size();
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t b0 = octets[i];
        const uint32_t b1 = i + 1 < n ? octets[i + 1] : 0;
        const uint32_t b2 = i + 2 < n ? octets[i + 2] : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out += BASE64_ALPHABET[(v >> 18) & 63];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += i + 1 < n ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
        out += i + 2 < n ? BASE64_ALPHABET[v & 63] : '=';
    }
    return out;
}

// The octets of Base64 text: characters outside the alphabet (line ends,
// '=' padding) are passed over, and bits short of an octet are dropped.
inline Bytes decodeBase64Text(const std::string& text) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        const int v = base64Sextet(static_cast<uint8_t>(ch));
        if (v < 0) continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

}  // namespace fixture

#endif

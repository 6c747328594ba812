// The inspector's SHA-1 and SHA-256, with each engine (the SHA instructions
// where this processor has them, and the portable code): the published test
// vectors, every length around the padding boundaries at every alignment,
// and OpenSSL's digests of the CA bundle's certificates.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "der_builder.h"
#include "der_walk.h"
#include "digest.h"

namespace {

using inspect::DigestEngine;

// Digests are compared as lower-case hexadecimal text, the form of the published vectors, so a
// mismatch prints both values readably.
std::string hexOf(const uint8_t* p, size_t n) { return fixture::toHex(fixture::Bytes(p, p + n)); }

struct Engine {
    const char* name;
    DigestEngine engine;
};

// The engines this processor runs: the SHA instructions only where it has
// them (elsewhere asking for them gives the portable code again).
std::vector<Engine> engines() {
    std::vector<Engine> out{{"portable", DigestEngine::portable}};
    if (inspect::hasShaInstructions()) out.push_back({"SHA instructions", DigestEngine::shaInstructions});
    return out;
}

struct Vector {
    const char* name;
    std::string message;
    const char* sha1;
    const char* sha256;
};

TEST(Digest, PublishedVectors) {
    const Vector VECTORS[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks of padding", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : VECTORS) {
        const auto* data = reinterpret_cast<const uint8_t*>(v.message.data());
        for (const Engine& e : engines()) {
            const auto one = inspect::sha1(data, v.message.size(), e.engine);
            const auto two = inspect::sha256(data, v.message.size(), e.engine);
            EXPECT_EQ(hexOf(one.data(), one.size()), v.sha1) << v.name << ", " << e.name;
            EXPECT_EQ(hexOf(two.data(), two.size()), v.sha256) << v.name << ", " << e.name;
        }
        // The digests without an engine named take the processor's best.
        const auto one = inspect::sha1(data, v.message.size());
        const auto two = inspect::sha256(data, v.message.size());
        EXPECT_EQ(hexOf(one.data(), one.size()), v.sha1) << v.name;
        EXPECT_EQ(hexOf(two.data(), two.size()), v.sha256) << v.name;
    }
}

// Every length from 0 to 300 octets crosses the 55/56/64-octet edges of the
// padding of the first four blocks; each message starts at another offset
// modulo 16 of its buffer, as a certificate inside a file does. OpenSSL
// gives the expected digests.
TEST(Digest, EveryShortLengthAtEveryAlignmentAgreesWithOpenSsl) {
    std::vector<uint8_t> buffer(300 + 16);
    uint32_t seed = 1;
    for (uint8_t& o : buffer) {
        seed = seed * 1664525u + 1013904223u;
        o = static_cast<uint8_t>(seed >> 24);
    }
    for (size_t n = 0; n <= 300; ++n) {
        const uint8_t* data = buffer.data() + n % 16;
        uint8_t one[SHA_DIGEST_LENGTH], two[SHA256_DIGEST_LENGTH];
        SHA1(data, n, one);
        SHA256(data, n, two);
        for (const Engine& e : engines()) {
            const auto mine1 = inspect::sha1(data, n, e.engine);
            const auto mine256 = inspect::sha256(data, n, e.engine);
            EXPECT_EQ(hexOf(mine1.data(), mine1.size()), hexOf(one, sizeof one)) << n << ", " << e.name;
            EXPECT_EQ(hexOf(mine256.data(), mine256.size()), hexOf(two, sizeof two)) << n << ", " << e.name;
        }
    }
}

TEST(Digest, CaBundleFingerprintsAgreeWithOpenSsl) {
    const auto certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle";
    for (const fixture::Bytes& der : certs) {
        uint8_t one[SHA_DIGEST_LENGTH], two[SHA256_DIGEST_LENGTH];
        SHA1(der.data(), der.size(), one);
        SHA256(der.data(), der.size(), two);
        for (const Engine& e : engines()) {
            const auto mine1 = inspect::sha1(der.data(), der.size(), e.engine);
            const auto mine256 = inspect::sha256(der.data(), der.size(), e.engine);
            ASSERT_EQ(hexOf(mine1.data(), mine1.size()), hexOf(one, sizeof one)) << e.name;
            ASSERT_EQ(hexOf(mine256.data(), mine256.size()), hexOf(two, sizeof two)) << e.name;
        }
    }
}

// CPUID as the digests read it agrees with the flags the kernel reports for
// this processor (sha_ni, sse4_1, ssse3), so a machine with the instructions
// tests both engines above.
TEST(Digest, ShaInstructionsFoundWhereTheKernelReportsThem) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    std::istringstream words(line);
    bool sha = false, sse41 = false, ssse3 = false;
    for (std::string w; words >> w;) {
        sha = sha || w == "sha_ni";
        sse41 = sse41 || w == "sse4_1";
        ssse3 = ssse3 || w == "ssse3";
    }
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(inspect::hasShaInstructions(), sha && sse41 && ssse3) << line;
#else
    EXPECT_FALSE(inspect::hasShaInstructions());
#endif
}

TEST(Digest, FingerprintTextIsColonSeparatedUpperCase) {
    const uint8_t digest[] = {0x0A, 0xBC, 0xFF};
    EXPECT_EQ(inspect::fingerprintText(digest, 3), "0A:BC:FF");
    EXPECT_EQ(inspect::fingerprintText(digest, 0), "");
}

// The hexadecimal text, sixteen octets at a time where the processor has
// the vector instructions: every octet value, every length around the
// block size, after text already written.
TEST(Digest, HexTextOfEveryOctetAtEveryLength) {
    std::vector<uint8_t> octets(300);
    for (size_t i = 0; i < octets.size(); ++i) octets[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t n = 0; n <= octets.size(); ++n) {
        std::string expected = "x";
        for (size_t i = 0; i < n; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", octets[i]);
            expected += pair;
        }
        std::string text = "x";
        inspect::appendHexText(&text, {octets.data(), n});
        ASSERT_EQ(text, expected) << n << " octets";
    }
}

}  // namespace

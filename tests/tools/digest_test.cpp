// The inspector's SHA-1 and SHA-256: the published test vectors, every
// length around the padding boundaries, and OpenSSL's digests of the CA
// bundle's certificates.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>

#include "ca_bundle.h"
#include "der_builder.h"
#include "digest.h"

namespace {

// Digests are compared as lower-case hexadecimal text, the form of the published vectors, so a
// mismatch prints both values readably.
std::string hexOf(const uint8_t* p, size_t n) { return fixture::toHex(fixture::Bytes(p, p + n)); }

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
    // The empty row hands over the string's non-null data pointer with size 0, so a digest must be
    // produced from the padding alone.
    for (const Vector& v : VECTORS) {
        const auto* data = reinterpret_cast<const uint8_t*>(v.message.data());
        const auto one = inspect::sha1(data, v.message.size());
        const auto two = inspect::sha256(data, v.message.size());
        EXPECT_EQ(hexOf(one.data(), one.size()), v.sha1) << v.name;
        EXPECT_EQ(hexOf(two.data(), two.size()), v.sha256) << v.name;
    }
}

// Every length from 0 to 200 octets crosses the 55/56/64-octet edges of
// the padding; OpenSSL gives the expected digests.
TEST(Digest, EveryShortLengthAgreesWithOpenSsl) {
    std::string message;
    // The message grows at the bottom of each pass, so it holds exactly n octets at the top: none
    // for n = 0, and 56 when the padding first needs a second block.
    for (size_t n = 0; n <= 200; ++n) {
        // Fetched anew in each pass, because appending to the string may move its storage.
        const auto* data = reinterpret_cast<const uint8_t*>(message.data());
        uint8_t one[SHA_DIGEST_LENGTH], two[SHA256_DIGEST_LENGTH];
        SHA1(data, n, one);
        SHA256(data, n, two);
        const auto mine1 = inspect::sha1(data, n);
        const auto mine256 = inspect::sha256(data, n);
        EXPECT_EQ(hexOf(mine1.data(), mine1.size()), hexOf(one, sizeof one)) << n;
        EXPECT_EQ(hexOf(mine256.data(), mine256.size()), hexOf(two, sizeof two)) << n;
        // A period of 53 does not divide 64, so successive blocks differ: octet 0 is 'A' while
        // octet 64 is 'A' + 11 = 'L'. Blocks taken in the wrong order would change the digest.
        message += static_cast<char>('A' + n % 53);
    }
}

TEST(Digest, CaBundleFingerprintsAgreeWithOpenSsl) {
    const auto certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle";
    for (const fixture::Bytes& der : certs) {
        uint8_t two[SHA256_DIGEST_LENGTH];
        SHA256(der.data(), der.size(), two);
        const auto mine = inspect::sha256(der.data(), der.size());
        ASSERT_EQ(hexOf(mine.data(), mine.size()), hexOf(two, sizeof two));
    }
}

TEST(Digest, FingerprintTextIsColonSeparatedUpperCase) {
    // 0x0A shows that a small octet keeps its leading zero, and the last octet shows that no colon
    // follows it.
    const uint8_t digest[] = {0x0A, 0xBC, 0xFF};
    EXPECT_EQ(inspect::fingerprintText(digest, 3), "0A:BC:FF");
}

}  // namespace

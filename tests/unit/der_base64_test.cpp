// Base64 inside the library: reads stay inside the text, writes inside the
// capacity, and the two directions agree on every length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base64_text.h"
#include "ca_bundle.h"
#include "certpick.h"
#include "der/base64.h"
#include "der_builder.h"
#include "exact_block.h"

using fixture::Bytes;

namespace {

// Deterministic octets for a given length.
Bytes sample(size_t n, uint32_t seed) {
    // Same length and seed give the same octets on each run, so a failing length can be replayed.
    // The unsigned arithmetic wraps modulo 2^32, and the octet comes from bits 16 to 23 because
    // the low bits of such a generator repeat after short periods.
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// Padded text size: each started group of three octets costs four characters, so 4 octets need 4 +
// 4 = 8 and 0 octets need 0.
int32_t requiredText(size_t n) { return static_cast<int32_t>(4 * (n / 3) + (n % 3 ? 4 : 0)); }
// An upper bound on the decoded size, not the exact one: padding is not subtracted and a short
// last group counts as three. 28 characters give 21 even if the last one is "=", and 5 characters
// give 6.
int32_t requiredOctets(size_t n) { return static_cast<int32_t>(3 * (n / 4) + (n % 4 ? 3 : 0)); }

TEST(Base64, RoundTripOfEveryLengthUpTo200InExactBuffers) {
    for (size_t n = 0; n <= 200; ++n) {
        SCOPED_TRACE(n);
        const Bytes data = sample(n, static_cast<uint32_t>(n));
        fixture::ExactBlock in(data);
        std::vector<char> text(static_cast<size_t>(requiredText(n)));
        // The length argument works both ways: it carries the capacity in and the number of
        // characters written out. Here both are the same number, so the encoder gets no spare
        // room.
        int32_t textLength = requiredText(n);
        ASSERT_EQ(certpick::encodeBase64(in.data(), static_cast<int32_t>(n), text.data(), &textLength), 0);
        ASSERT_EQ(textLength, requiredText(n));

        fixture::ExactBlock textBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // Up to two octets larger than the data because of padding: for n = 1 the text has 4
        // characters and this block has 3 octets, of which one is decoded.
        std::vector<uint8_t> back(static_cast<size_t>(requiredOctets(text.size())));
        int32_t backLength = static_cast<int32_t>(back.size());
        ASSERT_EQ(certpick::decodeBase64(reinterpret_cast<const char*>(textBlock.data()), textLength, back.data(),
                                         &backLength),
                  0);
        // Only the first backLength octets are compared, since the block may be longer than the
        // data. The comparison of sizes also catches a wrong length.
        EXPECT_EQ(Bytes(back.begin(), back.begin() + backLength), data);
    }
}

TEST(Base64, EveryPrefixOfATextIsDecodedInsideItsBounds) {
    // Each prefix sits in a block of exactly its size; lengths that are not a
    // multiple of four decode their last characters as far as they go.
    const std::string text = "TWFuIGlzIGRpc3Rpbmd1aXNoZWQ=";
    const Bytes whole = fixture::text("Man is distinguished");
    fixture::forEachPrefix(text, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& block) {
        const size_t n = block.size();
        std::vector<uint8_t> out(static_cast<size_t>(requiredOctets(n)));
        int32_t length = static_cast<int32_t>(out.size());
        ASSERT_EQ(certpick::decodeBase64(reinterpret_cast<const char*>(block.data()), static_cast<int32_t>(n),
                                         out.data(), &length),
                  0);
        // Each character carries 6 bits and only complete octets count: 5 characters give 30 / 8 =
        // 3, 6 give 4, 7 give 5. The whole text of 28 gives 21, less one for the padding, which is
        // the 20 octets of the sentence.
        const size_t full = n * 6 / 8 - (n == text.size() ? 1 : 0);  // the last "=" decodes nothing
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), fixture::truncated(whole, full));
    });
}

TEST(Base64, EveryOctetOutsideTheAlphabetStopsAtItsGroup) {
    for (int octet = 0; octet < 256; ++octet) {
        if (fixture::base64Sextet(static_cast<uint8_t>(octet)) >= 0) continue;
        for (size_t position = 0; position < 8; ++position) {
            // Two whole groups then the last; the bad octet in group one or two.
            std::string text = "TWFuTWFuTWFu";
            // Octets from 128 up become negative where char is signed, so the decoder has to treat
            // characters as unsigned values to reject these.
            text[position] = static_cast<char>(octet);
            uint8_t out[9];
            std::memset(out, 0xEE, sizeof out);
            int32_t length = sizeof out;
            EXPECT_EQ(certpick::decodeBase64(text.data(), 12, out, &length), CERTPICK_ERR_BASE64)
                << "octet " << octet << " at " << position;
            // After the failure the length still reads 9, the full size for 12 characters, and not
            // the number of octets written before the stop.
            EXPECT_EQ(length, 9);
            // Groups ahead of the bad one are already decoded: an octet at position 5 leaves the
            // three octets of "Man", one at position 2 leaves nothing.
            const size_t written = position < 4 ? 0 : 3;
            EXPECT_EQ(Bytes(out, out + written), fixture::truncated(fixture::text("Man"), written));
            // The first octet of the failing group's place still holds the fill value, so the
            // group is checked before it is stored.
            EXPECT_EQ(out[written], 0xEE);
        }
        // In the last group it stops before anything of that group is written.
        std::string text = "TWFuTWE=";
        // Position 5 is the second character of the padded group, so the 3 octets of the first
        // group come out and out[3] must keep its fill.
        text[5] = static_cast<char>(octet);
        uint8_t out[6];
        std::memset(out, 0xEE, sizeof out);
        int32_t length = sizeof out;
        EXPECT_EQ(certpick::decodeBase64(text.data(), 8, out, &length), CERTPICK_ERR_BASE64);
        EXPECT_EQ(out[3], 0xEE);
    }
}

TEST(Base64, NegativeLengthsAreRefusedWithNothingWritten) {
    // The initialiser sets only the first element and the rest are zero, which is why the checks
    // below look at element 0 alone.
    char text[8] = {'x'};
    uint8_t octets[8] = {0xEE};
    // One variable serves both calls, as both arrays hold 8 elements. It must still be 8 after the
    // two refusals.
    int32_t length = sizeof text;
    EXPECT_EQ(certpick::encodeBase64(octets, -1, text, &length), CERTPICK_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(certpick::decodeBase64("TWFu", -4, octets, &length), CERTPICK_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(octets[0], 0xEE);
}

TEST(Base64, RealCertificatesDecodeAndEncodeBackToTheirText) {
    if (!fixture::caBundlePath()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    int certs = 0;
    for (const std::string& text : fixture::caBundleTexts()) {
        // Four characters hold at most three octets, so a block as long as the text has room to
        // spare.
        Bytes der(text.size());
        int32_t length = static_cast<int32_t>(der.size());
        ASSERT_EQ(certpick::decodeBase64(text.data(), static_cast<int32_t>(text.size()), der.data(), &length), 0);
        ASSERT_GT(length, 0);
        // 0x30 is the DER tag of a SEQUENCE, the outermost element of a certificate.
        EXPECT_EQ(der[0], 0x30);
        std::vector<char> again(text.size());
        int32_t againLength = static_cast<int32_t>(again.size());
        ASSERT_EQ(certpick::encodeBase64(der.data(), length, again.data(), &againLength), 0);
        // Equality holds only if the bundle texts come without line breaks and with their padding,
        // as the encoder writes them.
        EXPECT_EQ(std::string(again.data(), static_cast<size_t>(againLength)), text);
        ++certs;
    }
    // Guards against a bundle that yields few or no texts, where the loop would pass without
    // testing much.
    EXPECT_GT(certs, 100);
}

}  // namespace

// ---- The vector paths against the portable one ----------------------------

const certpick::Base64Path PATHS[] = {certpick::BASE64_SSSE3, certpick::BASE64_AVX2};

const char* pathName(certpick::Base64Path path) {
    return path == certpick::BASE64_AVX2 ? "AVX2" : path == certpick::BASE64_SSSE3 ? "SSSE3" : "portable";
}

// Both results and the whole output block, octet for octet (guard octets
// around it included), of one decoding on a path and on the portable one.
void expectSameDecoding(certpick::Base64Path path, const std::string& text, int32_t capacity) {
    // The output starts 32 octets in, leaving 32 guard octets on each side. That is the width of
    // one AVX2 register, so a store running one register too far lands in the guard and shows up
    // as a difference.
    std::vector<uint8_t> expected(static_cast<size_t>(capacity) + 64, 0xEE);
    std::vector<uint8_t> actual(expected.size(), 0xEE);
    int32_t expectedLength = capacity, actualLength = capacity;
    fixture::ExactBlock in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const char* chars = reinterpret_cast<const char*>(in.data());
    const int32_t n = static_cast<int32_t>(text.size());
    // The portable result is the reference whatever it is, an error included, so callers can pass
    // malformed text too.
    const int32_t want = certpick::decodeBase64On(certpick::BASE64_PORTABLE, chars, n, expected.data() + 32,
                                                  &expectedLength);
    // A fatal assertion leaves only this helper; the loops of the calling test go on with their
    // next case.
    ASSERT_EQ(certpick::decodeBase64On(path, chars, n, actual.data() + 32, &actualLength), want);
    EXPECT_EQ(actualLength, expectedLength);
    // Comparing whole blocks also covers octets past the reported length, so a path that stores
    // more than the portable one before it fails is caught.
    EXPECT_EQ(actual, expected);
}

TEST(Base64Paths, ThePortablePathIsAlwaysThere) {
    EXPECT_TRUE(certpick::base64PathAvailable(certpick::BASE64_PORTABLE));
    for (certpick::Base64Path path : PATHS) {
        // An absent path is no failure, but the tests below skip it, so the output records which
        // ones were really compared.
        std::printf("%s path: %s\n", pathName(path), certpick::base64PathAvailable(path) ? "available" : "absent");
    }
}

TEST(Base64Paths, EncodingOfRandomOctetsOfEveryLengthUpTo300IsTheSameOnEveryPath) {
    for (certpick::Base64Path path : PATHS) {
        if (!certpick::base64PathAvailable(path)) continue;
        SCOPED_TRACE(pathName(path));
        for (size_t n = 0; n <= 300; ++n) {
            SCOPED_TRACE(n);
            const Bytes data = sample(n, static_cast<uint32_t>(7 * n + 1));
            fixture::ExactBlock in(data);
            const int32_t capacity = requiredText(n);
            // "#" is outside the Base64 alphabet and is not the padding character, so any encoded
            // character written into the guards changes them.
            std::vector<char> expected(static_cast<size_t>(capacity) + 64, '#');
            std::vector<char> actual(expected.size(), '#');
            int32_t expectedLength = capacity, actualLength = capacity;
            ASSERT_EQ(certpick::encodeBase64On(certpick::BASE64_PORTABLE, in.data(), static_cast<int32_t>(n),
                                               expected.data() + 32, &expectedLength),
                      0);
            ASSERT_EQ(certpick::encodeBase64On(path, in.data(), static_cast<int32_t>(n), actual.data() + 32,
                                               &actualLength),
                      0);
            EXPECT_EQ(actualLength, expectedLength);
            EXPECT_EQ(actual, expected);
        }
    }
}

TEST(Base64Paths, DecodingOfEveryTextLengthUpTo300IsTheSameOnEveryPath) {
    for (certpick::Base64Path path : PATHS) {
        if (!certpick::base64PathAvailable(path)) continue;
        SCOPED_TRACE(pathName(path));
        for (size_t n = 0; n <= 300; ++n) {
            SCOPED_TRACE(n);
            // Texts of every length: encoded octets cut anywhere, so that
            // the last group is whole, padded or short.
            const Bytes data = sample(n, static_cast<uint32_t>(3 * n + 5));
            std::vector<char> text(static_cast<size_t>(requiredText(n)));
            int32_t length = static_cast<int32_t>(text.size());
            ASSERT_EQ(certpick::encodeBase64On(certpick::BASE64_PORTABLE, data.data(), static_cast<int32_t>(n),
                                               text.data(), &length),
                      0);
            const std::string whole(text.begin(), text.end());
            expectSameDecoding(path, whole, requiredOctets(whole.size()));
            // The cut never reaches the padding, and its length runs through all remainders of
            // four: for n = 10 the 16 characters are cut to two whole groups and two characters,
            // with room for 9 octets.
            expectSameDecoding(path, whole.substr(0, n), requiredOctets(n));
        }
    }
}

TEST(Base64Paths, EveryOctetOutsideTheAlphabetAtEveryPositionStopsEveryPathAtTheSameGroup) {
    // 150 is a multiple of three, so the text has no padding and each of its positions holds an
    // alphabet character to be replaced.
    const Bytes data = sample(150, 99);
    std::vector<char> encoded(static_cast<size_t>(requiredText(data.size())));
    int32_t length = static_cast<int32_t>(encoded.size());
    ASSERT_EQ(certpick::encodeBase64On(certpick::BASE64_PORTABLE, data.data(), 150, encoded.data(), &length), 0);
    const std::string clean(encoded.begin(), encoded.end());  // 200 characters
    for (certpick::Base64Path path : PATHS) {
        if (!certpick::base64PathAvailable(path)) continue;
        SCOPED_TRACE(pathName(path));
        for (int octet = 0; octet < 256; ++octet) {
            if (fixture::base64Sextet(static_cast<uint8_t>(octet)) >= 0) continue;
            for (size_t position = 0; position < clean.size(); ++position) {
                // A fresh copy each time keeps exactly one foreign octet in the text.
                std::string text = clean;
                text[position] = static_cast<char>(octet);
                SCOPED_TRACE(testing::Message() << "octet " << octet << " at " << position);
                expectSameDecoding(path, text, requiredOctets(text.size()));
            }
        }
    }
}

TEST(Base64Paths, EveryAlphabetCharacterAtEveryPositionOfAVectorBlockDecodesAlike) {
    // All 64 characters in each of the 32 positions of a block, and the
    // characters around the alphabet's ranges.
    for (certpick::Base64Path path : PATHS) {
        if (!certpick::base64PathAvailable(path)) continue;
        SCOPED_TRACE(pathName(path));
        for (size_t position = 0; position < 32; ++position) {
            for (int octet = 0; octet < 256; ++octet) {
                // "A" stands for the value 0, so only the character under test contributes set
                // bits: "/" at position 0 turns the first octet into 0xFC. 68 characters are two
                // blocks of 32 plus one group, which leaves text after the block being tested.
                std::string text(68, 'A');
                text[position] = static_cast<char>(octet);
                expectSameDecoding(path, text, requiredOctets(text.size()));
            }
        }
    }
}

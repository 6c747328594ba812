// getcertlen, getTVL, encodeTVL, the four Base64 exports, CerExpand,
// GetUsrPubKey and GetPreCertVerified against their reference models, over
// the CA bundle certificates, their mutations and deterministic short
// inputs. A case is compared only where the model stayed within the octets
// it was given; the exports that take no length are called only then.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "ca_bundle.h"
#include "certpick.h"
#include "der_builder.h"
#include "der_model.h"

namespace {

using refmodel::Bounds;
using refmodel::Bytes;
using refmodel::View;

// Runs library exports beside their reference models on the same input and compares codes, lengths
// and octets. The model goes first with a fresh Bounds, and a marked case is skipped; for exports
// that take no input length this also keeps the library's reads inside the vector. Output buffers
// start as 0xEE or '#' and decoded lengths as -7, so an overrun or a missing write shows. Inputs
// are the bundle certificates, loaded once and shared, altered copies of them, and numbers from
// seeded generators. Several tests also demand a minimum of compared cases, so that skipping
// cannot empty them unnoticed.
const std::vector<Bytes>& certificates() {
    static const std::vector<Bytes> certs = fixture::caBundleCertificates();
    return certs;
}

// The View only borrows the octets and the Bounds: both have to outlive it, so b must not be a
// temporary that ends before the model runs.
View viewOf(const Bytes& b, Bounds* bounds) { return View{b.data(), static_cast<int64_t>(b.size()), bounds}; }

// The certificate variants one change away: length and tag octets of the
// first elements replaced, octets near the end replaced, truncations.
std::vector<Bytes> certificateMutations(const Bytes& cert) {
    std::vector<Bytes> out;
    const size_t n = cert.size();
    // The first 24 octets and the last 160 are changed one by one, where the outer headers and the
    // end of the signature lie; between them every 97th is enough to keep the number of variants
    // down.
    for (size_t i = 0; i < n; i += (i < 24 || i + 160 > n) ? 1 : 97) {
        // The neighbours shift a length or tag by one. The others are length markers on both sides
        // of the accepted 0x81, 0x82 and 0x84, and the tags of SEQUENCE and BIT STRING.
        for (int v : {cert[i] + 1, cert[i] - 1, 0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x30, 0x03}) {
            // The value is masked because 0xFF + 1 is 256, which is stored as 0. A value equal to
            // the present octet would be no mutation.
            if ((v & 0xFF) == cert[i]) continue;
            Bytes m = cert;
            m[i] = static_cast<uint8_t>(v);
            out.push_back(m);
        }
    }
    // The subtraction is unsigned, so the certificate has to be at least 160 octets long.
    for (size_t cut : {n - 1, n - 2, n - 10, n - 160}) out.push_back(fixture::truncated(cert, cut));
    return out;
}

TEST(DerModel, ElementReadsAgreeAtEveryOffsetOfTheBundle) {
    int compared = 0;
    for (const Bytes& cert : certificates()) {
        // Offsets in the middle of an element count too: whatever octets stand there are read as
        // tag and length, which gives far more shapes than the real elements do.
        for (size_t at = 0; at < cert.size(); ++at) {
            // A copy that ends where the certificate ends, so that the model's limit is the true
            // end of the memory the library gets.
            const Bytes rest(cert.begin() + static_cast<long>(at), cert.end());
            Bounds b;
            const int64_t size = refmodel::getcertlen(viewOf(rest, &b), 0);
            const refmodel::TVL tvl = refmodel::getTVL(viewOf(rest, &b));
            // getcertlen reads only header octets, so its size has to be compared with the input
            // separately.
            if (b.outside || size > static_cast<int64_t>(rest.size())) continue;
            ++compared;
            ASSERT_EQ(getcertlen(rest.data()), size) << "offset " << at;
            // The spare octet leaves a place for the overrun check below even if a value filled
            // the rest.
            Bytes value(rest.size() + 1, 0xEE);
            int32_t valueLength = -7, elementSize = -7, nullLength = -7, nullSize = -7;
            ASSERT_EQ(getTVL(rest.data(), value.data(), &valueLength, &elementSize), 0);
            // Without a destination the call still has to report both lengths.
            ASSERT_EQ(getTVL(rest.data(), nullptr, &nullLength, &nullSize), 0);
            ASSERT_EQ(valueLength, tvl.valueLength) << "offset " << at;
            ASSERT_EQ(elementSize, tvl.elementSize) << "offset " << at;
            ASSERT_EQ(nullLength, tvl.valueLength);
            ASSERT_EQ(nullSize, tvl.elementSize);
            ASSERT_TRUE(std::equal(tvl.value.begin(), tvl.value.end(), value.begin())) << "offset " << at;
            ASSERT_EQ(value[tvl.value.size()], 0xEE) << "written past the value at offset " << at;
        }
    }
    // Guards against a change in the model or the bundle that would mark nearly every case and let
    // the test pass without comparing.
    EXPECT_GT(compared, 10000);
}

TEST(DerModel, ShortElementsAgree) {
    // A fixed seed gives the same sequence in each run, so a failing element comes back.
    std::mt19937 random(20240601);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        // Between 2 and 11 octets: short enough that a random length often points past the end and
        // the case is skipped.
        Bytes e(2 + random() % 10);
        for (auto& o : e) o = static_cast<uint8_t>(random());
        // Plain random octets would seldom meet the special cases. Every third round therefore
        // takes tag 02 or 03, every fourth a length octet from 0x80 to 0x85, every fifth a zero at
        // index 2; round 60 gets all three. In a two-octet element index 2 wraps to the tag.
        if (round % 3 == 0) e[0] = static_cast<uint8_t>(0x02 + random() % 2);
        if (round % 4 == 0) e[1] = static_cast<uint8_t>(0x80 + random() % 6);
        if (round % 5 == 0) e[2 % e.size()] = 0x00;
        Bounds b;
        const int64_t size = refmodel::getcertlen(viewOf(e, &b), 0);
        const refmodel::TVL tvl = refmodel::getTVL(viewOf(e, &b));
        if (b.outside || size > static_cast<int64_t>(e.size())) continue;
        ++compared;
        Bytes value(e.size(), 0xEE);
        int32_t valueLength = -7, elementSize = -7;
        ASSERT_EQ(getcertlen(e.data()), size);
        ASSERT_EQ(getTVL(e.data(), value.data(), &valueLength, &elementSize), 0);
        ASSERT_EQ(valueLength, tvl.valueLength) << fixture::toHex(e);
        ASSERT_EQ(elementSize, tvl.elementSize) << fixture::toHex(e);
        ASSERT_TRUE(std::equal(tvl.value.begin(), tvl.value.end(), value.begin())) << fixture::toHex(e);
    }
    EXPECT_GT(compared, 200);
}

TEST(DerModel, EncodingsAgree) {
    std::mt19937 random(7);
    // The last three do not fit one octet and are cut to 02, 03 and FF, so the first two of them
    // must also follow the padding rules of INTEGER and BIT STRING.
    for (int32_t tag : {0x02, 0x03, 0x04, 0x05, 0x30, 0x102, 0x1703, -1}) {
        // Lengths on both sides of each change of header size. A padding octet moves the edge: 127
        // becomes 128 and takes the 0x81 form.
        for (int32_t n : {0, 1, 2, 126, 127, 128, 254, 255, 256, 65534, 65535, 65536, 70000}) {
            Bytes value(static_cast<size_t>(n));
            for (auto& o : value) o = static_cast<uint8_t>(random());
            // Sets the top bit in about half the cases, so that INTEGER values with and without
            // padding both occur.
            if (n > 0 && random() % 2) value[0] |= 0x80;
            for (bool hasValue : {true, false}) {
                // With unlimited room the model tells the exact size, from which the capacities
                // around the limit are taken.
                const refmodel::Encoded roomy = refmodel::encodeTVL(tag, hasValue, value, n, INT32_MAX);
                for (int32_t capacity : {roomy.length + 1, roomy.length, roomy.length - 1, 2, 0}) {
                    const refmodel::Encoded model = refmodel::encodeTVL(tag, hasValue, value, n, capacity);
                    // Sized by the full encoding, not by the capacity, so an export that ignored
                    // its capacity would show up in the octets instead of running off the buffer.
                    Bytes out(static_cast<size_t>(roomy.length) + 8, 0xEE);
                    int32_t length = capacity;
                    const int32_t code =
                        encodeTVL(tag, hasValue ? value.data() : nullptr, n, out.data(), &length);
                    ASSERT_EQ(code, model.code) << "tag " << tag << " n " << n << " capacity " << capacity;
                    ASSERT_EQ(length, model.length);
                    ASSERT_TRUE(std::equal(model.out.begin(), model.out.end(), out.begin()));
                    // After a refusal model.out is empty, so this demands that not even the first
                    // octet was touched.
                    ASSERT_EQ(out[model.out.size()], 0xEE) << "written past the encoding";
                }
            }
        }
    }
}

TEST(DerModel, Base64AgreesWithTheModel) {
    std::mt19937 random(99);
    // The first 64 characters are the Base64 symbols. Four '=' make padding more likely, and the
    // rest are invalid.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/====\r\n \x80-";
    for (int round = 0; round < 4000; ++round) {
        Bytes in(random() % 80);
        for (auto& o : in) o = static_cast<uint8_t>(random());
        const refmodel::Encoded roomy = refmodel::encodeBase64(in, INT32_MAX);
        // For an empty input the needed room is 0, so -1 is tried as well and has to be refused
        // with 2.
        for (int32_t capacity : {roomy.length, roomy.length - 1, roomy.length + 3, 0}) {
            const refmodel::Encoded model = refmodel::encodeBase64(in, capacity);
            // Both exports must behave alike although they take their arguments in a different
            // order.
            for (bool block : {false, true}) {
                std::string out(static_cast<size_t>(roomy.length) + 4, '#');
                int32_t length = capacity;
                const int32_t code = block ? EncodePEMBlock(out.data(), &length, in.data(), static_cast<int32_t>(in.size()))
                                           : DerToPem(in.data(), static_cast<int32_t>(in.size()), out.data(), &length);
                ASSERT_EQ(code, model.code);
                ASSERT_EQ(length, model.length);
                ASSERT_EQ(out.substr(0, model.out.size()), std::string(model.out.begin(), model.out.end()));
                ASSERT_EQ(out[model.out.size()], '#');
            }
        }
        // Decoding: the encoding itself, and random texts of the alphabet,
        // padding and a few characters outside it.
        std::string text(roomy.out.begin(), roomy.out.end());
        // Even rounds decode the encoding just made, odd rounds a random text of up to 39
        // characters.
        if (round % 2) {
            text.resize(random() % 40);
            // Rounds 1, 5, 9 and so on draw only Base64 symbols, so longer texts get through to
            // the end; rounds 3, 7, 11 draw from the whole set and mostly stop with 12.
            const size_t pool = round % 4 == 1 ? 64 : alphabet.size();
            for (auto& c : text) c = alphabet[random() % pool];
        }
        const Bytes t(text.begin(), text.end());
        const int32_t n = static_cast<int32_t>(t.size());
        const int32_t required = 3 * (n / 4) + (n % 4 ? 3 : 0);
        for (int32_t capacity : {required, required - 1, required + 5}) {
            Bounds b;
            const refmodel::Encoded model = refmodel::decodeBase64(viewOf(t, &b), n, capacity);
            // Drops texts whose length is no positive multiple of four, but only when the room
            // sufficed; with one octet less they are compared, as code 2.
            if (b.outside) continue;
            for (bool block : {false, true}) {
                Bytes out(static_cast<size_t>(required) + 6, 0xEE);
                int32_t length = capacity;
                const int32_t code = block ? DecodePEMBlock(out.data(), &length, text.data(), n)
                                           : PemToDer(text.data(), n, out.data(), &length);
                ASSERT_EQ(code, model.code) << text;
                ASSERT_EQ(length, model.length) << text;
                // Covers the partial output of a decoding that stopped with 12 too.
                ASSERT_TRUE(std::equal(model.out.begin(), model.out.end(), out.begin())) << text;
                // Checked on success only: after a 12 the octets behind the partial output are
                // left open.
                if (model.code == 0) ASSERT_EQ(out[model.out.size()], 0xEE) << text;
            }
        }
    }
}

// CerExpand on one input that the model split within bounds.
bool compareSplit(const Bytes& cert, int* compared) {
    Bounds b;
    const refmodel::Split model = refmodel::cerExpand(viewOf(cert, &b));
    // A skipped case is no failure, hence true, but it is not counted either.
    if (b.outside) return true;
    ++*compared;
    // The algorithm length is a single octet, at most 255, so 256 leaves one octet for the overrun
    // check. Body and signature cannot be longer than the certificate.
    Bytes body(cert.size() + 32, 0xEE), algorithm(256, 0xEE), signature(cert.size() + 1, 0xEE);
    int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
    const int32_t code = CerExpand(cert.data(), body.data(), &bodyLength, algorithm.data(), &algorithmLength,
                                   signature.data(), &signatureLength);
    EXPECT_EQ(code, model.code);
    auto same = [](const Bytes& got, int32_t length, bool written, const Bytes& want) {
        // A part the split did not reach must be untouched in both outputs, so a code 11 after the
        // body is checked for each part separately.
        if (!written) return length == -7 && got[0] == 0xEE;
        return length == static_cast<int32_t>(want.size()) && std::equal(want.begin(), want.end(), got.begin()) &&
               got[want.size()] == 0xEE;
    };
    EXPECT_TRUE(same(body, bodyLength, model.bodyWritten, model.body)) << "body";
    EXPECT_TRUE(same(algorithm, algorithmLength, model.algorithmWritten, model.algorithm)) << "algorithm";
    EXPECT_TRUE(same(signature, signatureLength, model.signatureWritten, model.signature)) << "signature";
    // EXPECT does not stop the test, so the result is handed back for the caller's ASSERT_TRUE.
    // HasFailure also counts failures from earlier in the same test.
    return !::testing::Test::HasFailure();
}

TEST(DerModel, CerExpandAgreesOnTheBundleAndItsMutations) {
    int compared = 0;
    for (const Bytes& cert : certificates()) {
        ASSERT_TRUE(compareSplit(cert, &compared));
        // A failing variant is shown by its first 16 octets, so each one has to be at least that
        // long.
        for (const Bytes& m : certificateMutations(cert)) ASSERT_TRUE(compareSplit(m, &compared)) << fixture::toHex(Bytes(m.begin(), m.begin() + 16));
    }
    EXPECT_GT(compared, 1000);
}

TEST(DerModel, GetUsrPubKeyAgreesWithItsComposition) {
    int compared = 0;
    for (const Bytes& cert : certificates()) {
        std::vector<Bytes> inputs = {cert};
        // Mutations inside the key: its SEQUENCE and modulus length octets.
        for (size_t at = 0; at + 8 < cert.size(); ++at) {
            // Looks for a BIT STRING with a two-octet length, no unused bits and a SEQUENCE
            // inside: 03 82 .. .. 00 30. A certificate without this pattern is tested unchanged
            // only.
            if (!(cert[at] == 0x03 && cert[at + 1] == 0x82 && cert[at + 4] == 0x00 && cert[at + 5] == 0x30)) continue;
            // Seven octets from the SEQUENCE tag on, with four changes each, give 28 variants.
            // With 30 82 .. .. 02 82 .. they cover both tags, the outer length and the start of
            // the modulus length.
            for (size_t k = at + 5; k < at + 12; ++k)
                for (int d : {1, -1, 2, 0x80}) {
                    Bytes m = cert;
                    m[k] = static_cast<uint8_t>(m[k] + d);
                    inputs.push_back(m);
                }
            // Only the first match is changed; later ones would multiply the variants.
            break;
        }
        // The model has to run first: it marks a variant whose stated length exceeds the vector,
        // and GetUsrPubKey has no length argument to stop it.
        for (const Bytes& input : inputs) {
            Bounds b;
            const refmodel::Modulus model = refmodel::getUsrPubKey(input, &b);
            if (b.outside) continue;
            ++compared;
            Bytes modulus(1025, 0xEE);
            int32_t length = -7;
            const int32_t code = GetUsrPubKey(input.data(), modulus.data(), &length);
            // Variant 0 is the unchanged certificate; higher numbers follow the order of the
            // mutations.
            ASSERT_EQ(code, model.code) << "variant " << (&input - inputs.data()) << " modulus of "
                                        << model.modulus.size() << " octets";
            // When the model reports an error code there is no modulus, and the code is all that
            // is compared.
            if (!model.written) continue;
            ASSERT_EQ(length, static_cast<int32_t>(model.modulus.size()));
            ASSERT_TRUE(std::equal(model.modulus.begin(), model.modulus.end(), modulus.begin()));
        }
    }
    EXPECT_GT(compared, 100);
}

TEST(DerModel, GetPreCertVerifiedAgreesAroundTheValidityEnds) {
    int compared = 0;
    for (const Bytes& cert : certificates()) {
        // The pair 50 and 49 lies on both sides of the century change, read as 1950 and 2049. The
        // last moment has a letter among its digits and must give 13.
        std::vector<std::string> moments = {"000101000000", "991231235959", "260101120000",
                                            "500101000000", "491231235959", "2601011200X0"};
        for (uint32_t item : {ITEM_NOT_BEFORE, ITEM_NOT_AFTER}) {
            uint8_t date[101] = {};
            int32_t integer = 0, length = 100;
            if (GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), item, &integer, &length, date) != 0 ||
                length < 12)
                continue;
            // The date's own moment as a caller gives it (when its century
            // can be said so), and the seconds around it.
            if (length < 14) continue;
            // Drops the two century digits: 20300131120000 becomes 300131120000. The model puts a
            // century back by the first digit, so a date outside 1950 to 2049 comes back as
            // another year.
            std::string tail(reinterpret_cast<char*>(date) + 2, 12);
            moments.push_back(tail);
            std::string before = tail, after = tail;
            // This changes the character, not the time: seconds 00 become "0/" and, one line down,
            // 59 become "5:". Such moments are no longer digits and both sides must answer 13.
            before[11] = static_cast<char>(before[11] - 1);
            after[11] = static_cast<char>(after[11] + 1);
            moments.push_back(before);
            moments.push_back(after);
        }
        for (const std::string& moment : moments) {
            Bounds b;
            const refmodel::Verified model =
                refmodel::getPreCertVerified(cert, static_cast<int32_t>(cert.size()), moment, &b);
            if (b.outside) continue;
            ++compared;
            // The export takes the moment as a whole UTCTime element: tag 17, length 0D for the
            // twelve digits and the Z. The model gets the bare digits.
            const std::string utc = "\x17\x0D" + moment + "Z";
            Bytes body(cert.size() + 32, 0xEE), algorithm(256, 0xEE), signature(cert.size(), 0xEE);
            int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
            const int32_t code = GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(),
                                                    reinterpret_cast<const uint8_t*>(utc.data()), &bodyLength,
                                                    body.data(), &algorithmLength, algorithm.data(),
                                                    &signatureLength, signature.data());
            ASSERT_EQ(code, model.code) << moment;
            if (code != 0) {
                // A refusal, whether from the dates or from the split, must leave the body length
                // as the caller set it.
                ASSERT_EQ(bodyLength, -7);
                continue;
            }
            ASSERT_EQ(bodyLength, static_cast<int32_t>(model.split.body.size()));
            ASSERT_TRUE(std::equal(model.split.body.begin(), model.split.body.end(), body.begin()));
            ASSERT_EQ(algorithmLength, static_cast<int32_t>(model.split.algorithm.size()));
            ASSERT_TRUE(std::equal(model.split.algorithm.begin(), model.split.algorithm.end(), algorithm.begin()));
            ASSERT_EQ(signatureLength, static_cast<int32_t>(model.split.signature.size()));
            ASSERT_TRUE(std::equal(model.split.signature.begin(), model.split.signature.end(), signature.begin()));
        }
    }
    // Each certificate offers up to twelve moments, six fixed and three around each end, so this
    // floor also needs a bundle of some size.
    EXPECT_GT(compared, 500);
}

}  // namespace

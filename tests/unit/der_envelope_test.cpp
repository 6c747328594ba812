// The bounded certificate split: every read inside the certificate, every
// copy inside its output, and the order in which the outputs are written.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "cert/envelope.h"
#include "certpick.h"
#include "der_builder.h"
#include "exact_block.h"

using fixture::Bytes;
using fixture::cat;
using fixture::hex;
using namespace certpick;

namespace {

// A length is never negative, so finding this value shows that the split stored none.
const int32_t UNSET = -7;

// Outputs filled with a marker, so that a test sees which were written.
struct Split {
    Bytes body, algorithm, signature;
    int32_t bodyLength = UNSET, algorithmLength = UNSET, signatureLength = UNSET;

    Split(size_t bodyCapacity, size_t algorithmCapacity, size_t signatureCapacity)
        : body(bodyCapacity, 0xEE), algorithm(algorithmCapacity, 0xEE), signature(signatureCapacity, 0xEE) {}

    // The cursor reads from a block that lives only for this call, while the outputs point into
    // the members, so results can be examined after it returns. Markers and lengths are not reset,
    // so each run needs a fresh Split.
    int32_t run(const Bytes& cert) {
        fixture::ExactBlock block(cert);
        return expandCertificate(cursorOver(block.data(), static_cast<int32_t>(block.size())),
                                 OctetOutput{body.data(), static_cast<int32_t>(body.size()), &bodyLength},
                                 OctetOutput{algorithm.data(), static_cast<int32_t>(algorithm.size()),
                                             &algorithmLength},
                                 OctetOutput{signature.data(), static_cast<int32_t>(signature.size()),
                                             &signatureLength});
    }
    // The three getters need a length that run has stored; with UNSET the end would lie before the
    // beginning. Call them only for outputs that the case expects to be written.
    Bytes bodyOut() const { return Bytes(body.begin(), body.begin() + bodyLength); }
    Bytes algorithmOut() const { return Bytes(algorithm.begin(), algorithm.begin() + algorithmLength); }
    Bytes signatureOut() const { return Bytes(signature.begin(), signature.begin() + signatureLength); }
    bool untouched(const Bytes& b) const { return b == Bytes(b.size(), 0xEE); }
};

// The algorithm output carries only the content of the OID, here nine octets from 2A to 05,
// without tag, length or parameters.
const Bytes SHA1_RSA = fixture::oidContent("1.2.840.113549.1.1.5");

Bytes smallBody() { return fixture::tbsCertificate(fixture::CertFields{}); }

Bytes sha1RsaAlgorithm() { return fixture::seq({fixture::oid("1.2.840.113549.1.1.5"), hex("05 00")}); }

// A certificate from its three parts, the outer length as DER has it.
Bytes certOf(const Bytes& body, const Bytes& algorithm, const Bytes& signature) {
    return fixture::tlv(0x30, cat({body, algorithm, signature}));
}

// The expected outputs differ in what they keep: the body has its own tag and length, the
// algorithm is bare OID content, and the signature is content without its leading zero octets, the
// unused-bits octet being one of them when it is zero.
struct SplitRow {
    const char* name;
    Bytes cert;
    Bytes body, algorithm, signature;
};

std::vector<SplitRow> splitRows() {
    const Bytes body = smallBody();
    const Bytes alg = sha1RsaAlgorithm();
    // The first octet is not zero, so only the unused-bits octet in front of it is dropped: 82 01
    // 01 says 257, of which 256 come out. The row after that puts two zeros and 255 octets behind
    // the same length, and 255 come out.
    const Bytes big = cat({Bytes{0x7A}, fixture::repeat(0x5B, 255)});
    // The rows with odd lengths fix where the cursor goes. With 30 01 06 02 03 AA BB CC the OID
    // read gives 03 AA, but the step from the start of the algorithm's content moves by its length
    // 1 and lands on 02. That becomes the signature's tag, 03 its length and AA BB CC its content.
    // The outer length is stepped over without being used, which lets other rows write 30 00
    // instead of working it out.
    return {
        {"small certificate", fixture::certificate(fixture::CertFields{}), body, SHA1_RSA, hex("5A 5A 5A 5A")},
        {"256-octet signature behind a zero unused-bits octet",
         certOf(body, alg, fixture::tlvRaw(0x03, hex("82 01 01"), cat({Bytes{0x00}, big}))), body, SHA1_RSA, big},
        {"first signature octet zero is dropped with the unused-bits octet",
         certOf(body, alg, fixture::tlvRaw(0x03, hex("82 01 01"), cat({hex("00 00"), fixture::repeat(0x5B, 255)}))),
         body, SHA1_RSA, fixture::repeat(0x5B, 255)},
        {"ECDSA signature value", certOf(body, alg, fixture::bitString(fixture::tlv(0x30, fixture::repeat(0x01, 68)))),
         body, SHA1_RSA, fixture::tlv(0x30, fixture::repeat(0x01, 68))},
        {"unused-bits octet not zero is copied", certOf(body, alg, hex("03 03 07 AB CD")), body, SHA1_RSA,
         hex("07 AB CD")},
        {"signature of zero octets only is empty", certOf(body, alg, hex("03 03 00 00 00")), body, SHA1_RSA, {}},
        {"signature without content is empty", certOf(body, alg, hex("03 00")), body, SHA1_RSA, {}},
        {"signature tag is not examined", certOf(body, alg, hex("04 03 00 AB CD")), body, SHA1_RSA, hex("AB CD")},
        {"OID tag is not examined", certOf(body, hex("30 05 13 03 2A 03 04"), hex("03 02 00 77")), body,
         hex("2A 03 04"), hex("77")},
        {"parameters are stepped over by the algorithm length",
         certOf(body, hex("30 08 06 02 2A 03 04 02 01 02"), hex("03 02 00 77")), body, hex("2A 03"), hex("77")},
        {"algorithm length shorter than its OID moves by that length",
         certOf(body, hex("30 01 06 02 03 AA"), hex("BB CC")), body, hex("03 AA"), hex("AA BB CC")},
        {"outer first length octet 0x83 is one octet",
         cat({hex("30 83"), body, alg, hex("03 02 00 77")}), body, SHA1_RSA, hex("77")},
        {"outer length value is not compared", cat({hex("30 00"), body, alg, hex("03 02 00 77")}), body,
         SHA1_RSA, hex("77")},
        {"outer four-octet length beyond 32 bits is stepped over",
         cat({hex("30 84 FF FF FF FF"), body, alg, hex("03 02 00 77")}), body, SHA1_RSA, hex("77")},
        {"anything after the signature is ignored", cat({certOf(body, alg, hex("03 02 00 77")), hex("FF FF")}),
         body, SHA1_RSA, hex("77")},
    };
}

TEST(ExpandCertificate, SplitsIntoBodyAlgorithmAndSignature) {
    for (const SplitRow& row : splitRows()) {
        SCOPED_TRACE(row.name);
        // Each output has room to spare, so the octet after its end exists and can be checked for
        // the marker below. The body is a part of the certificate, and the longest algorithm and
        // signature here have 9 and 256 octets.
        Split s(row.cert.size() + 32, 255, 1024);
        ASSERT_EQ(s.run(row.cert), CERTPICK_OK);
        EXPECT_EQ(s.bodyOut(), row.body);
        EXPECT_EQ(s.algorithmOut(), row.algorithm);
        EXPECT_EQ(s.signatureOut(), row.signature);
        EXPECT_EQ(s.body[static_cast<size_t>(s.bodyLength)], 0xEE);
        EXPECT_EQ(s.algorithm[static_cast<size_t>(s.algorithmLength)], 0xEE);
        EXPECT_EQ(s.signature[static_cast<size_t>(s.signatureLength)], 0xEE);
    }
}

// How far a failing split got: which outputs it had written.
enum Written { NOTHING, BODY, BODY_AND_ALGORITHM };

// The last field names the last output completed before the failure. The order is body, algorithm,
// signature, and a failing run never writes the signature.
struct FailRow {
    const char* name;
    Bytes cert;
    Written written;
};

std::vector<FailRow> failRows() {
    const Bytes body = smallBody();
    const Bytes alg = sha1RsaAlgorithm();
    const Bytes sig = hex("03 02 00 77");
    // Each row breaks one element and leaves those before it whole, so the outputs show how far
    // the split got. In 30 7F 06 01 2A the OID can be read, yet the algorithm must stay unwritten:
    // the step over the declared 127 octets has to succeed before the copy. The signature 03 05 00
    // 01 claims five octets and has two.
    return {
        {"empty input", {}, NOTHING},
        {"outer tag is a SET", certOf(body, alg, sig), NOTHING},  // tag patched below
        {"outer first length octet 0x85", cat({hex("30 85"), body, alg, sig}), NOTHING},
        {"outer length octets missing", hex("30"), NOTHING},
        {"outer length octets cut short", hex("30 82 01"), NOTHING},
        {"nothing after the outer header", hex("30 00"), NOTHING},
        {"body is a SET", cat({hex("30 00 31"), Bytes(body.begin() + 1, body.end()), alg, sig}), NOTHING},
        {"body length claims more than the certificate holds",
         cat({hex("30 00 30 82 7F 00"), Bytes(body.begin() + 2, body.end()), alg, sig}), NOTHING},
        {"body length beyond 32 bits", cat({hex("30 00 30 84 80 00 00 00"), alg, sig}), NOTHING},
        {"nothing after the body", cat({hex("30 00"), body}), BODY},
        {"algorithm is a SET", cat({hex("30 00"), body, hex("31 05 06 03 2A 03 04"), sig}), BODY},
        {"algorithm length octet missing", cat({hex("30 00"), body, hex("30")}), BODY},
        {"OID missing", cat({hex("30 00"), body, hex("30 00")}), BODY},
        {"OID length beyond the certificate", cat({hex("30 00"), body, hex("30 04 06 7F 2A 03")}), BODY},
        {"algorithm length beyond the certificate", cat({hex("30 00"), body, hex("30 7F 06 01 2A")}), BODY},
        {"signature missing", cat({hex("30 00"), body, alg}), BODY_AND_ALGORITHM},
        {"signature length octets missing", cat({hex("30 00"), body, alg, hex("03")}), BODY_AND_ALGORITHM},
        {"signature length beyond the certificate", cat({hex("30 00"), body, alg, hex("03 05 00 01")}),
         BODY_AND_ALGORITHM},
        {"signature length beyond 32 bits", cat({hex("30 00"), body, alg, hex("03 84 FF FF FF FF 00")}),
         BODY_AND_ALGORITHM},
    };
}

TEST(ExpandCertificate, MalformedOrOverlongGives11AndWritesNothingMore) {
    // The row is taken by value because the SET case is patched in place: certOf writes 0x30 as
    // the outer tag for whatever parts it is given.
    for (FailRow row : failRows()) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "outer tag is a SET") row.cert[0] = 0x31;
        Split s(row.cert.size() + 32, 255, 1024);
        EXPECT_EQ(s.run(row.cert), CERTPICK_ERR_MALFORMED);
        if (row.written == NOTHING) {
            EXPECT_EQ(s.bodyLength, UNSET);
            EXPECT_TRUE(s.untouched(s.body));
        } else {
            EXPECT_EQ(s.bodyOut(), smallBody());
        }
        if (row.written == BODY_AND_ALGORITHM) {
            EXPECT_EQ(s.algorithmOut(), SHA1_RSA);
        } else {
            EXPECT_EQ(s.algorithmLength, UNSET);
            EXPECT_TRUE(s.untouched(s.algorithm));
        }
        EXPECT_EQ(s.signatureLength, UNSET);
        EXPECT_TRUE(s.untouched(s.signature));
    }
}

TEST(ExpandCertificate, EachOutputFitsExactlyAndRefusesOneOctetLess) {
    const Bytes body = smallBody();
    const Bytes sigValue = fixture::repeat(0x42, 40);
    const Bytes cert = certOf(body, sha1RsaAlgorithm(), fixture::bitString(sigValue));
    const size_t b = body.size(), a = SHA1_RSA.size(), g = sigValue.size();
    struct CapacityRow {
        const char* name;
        size_t body, algorithm, signature;
        int32_t code;
        Written written;
    };
    // An output one octet short gives the same code as malformed input, and the outputs before it
    // stay written. The length of the refused output remains UNSET, so no partial copy is
    // reported.
    const CapacityRow rows[] = {
        {"all exact", b, a, g, CERTPICK_OK, BODY_AND_ALGORITHM},
        {"body one less", b - 1, a, g, CERTPICK_ERR_MALFORMED, NOTHING},
        {"algorithm one less", b, a - 1, g, CERTPICK_ERR_MALFORMED, BODY},
        {"signature one less", b, a, g - 1, CERTPICK_ERR_MALFORMED, BODY_AND_ALGORITHM},
    };
    for (const CapacityRow& row : rows) {
        SCOPED_TRACE(row.name);
        Split s(row.body, row.algorithm, row.signature);
        EXPECT_EQ(s.run(cert), row.code);
        EXPECT_EQ(s.bodyLength, row.written == NOTHING ? UNSET : static_cast<int32_t>(b));
        EXPECT_EQ(s.algorithmLength, row.written == BODY_AND_ALGORITHM ? static_cast<int32_t>(a) : UNSET);
        // BODY_AND_ALGORITHM stands both for full success and for a refused signature, so the
        // result code decides here.
        EXPECT_EQ(s.signatureLength, row.code == CERTPICK_OK ? static_cast<int32_t>(g) : UNSET);
        if (row.code == CERTPICK_OK) EXPECT_EQ(s.signatureOut(), sigValue);
    }
}

TEST(ExpandCertificate, EveryPrefixOfAValidCertificateGives11) {
    fixture::CertFields large;
    // 300 characters and a 256-octet signature need lengths of the form 82 01 xx, so the cuts of
    // this certificate also fall between the octets of long lengths.
    large.subject = fixture::name({fixture::rdn("2.5.4.3", fixture::utf8(std::string(300, 'n')))});
    large.signature = fixture::bitString(fixture::repeat(0x99, 256));
    const std::vector<Bytes> certs = {fixture::certificate(fixture::CertFields{}), fixture::certificate(large)};
    for (const Bytes& cert : certs) {
        fixture::forEachPrefix(cert, fixture::Prefixes::Proper, [&](const fixture::ExactBlock& prefix) {
            // The capacities come from the full certificate, so a refusal can only be due to the
            // cut.
            Split s(cert.size() + 32, 255, 1024);
            EXPECT_EQ(s.run(fixture::bytesOf(prefix)), CERTPICK_ERR_MALFORMED);
        });
        Split whole(cert.size() + 32, 255, 1024);
        EXPECT_EQ(whole.run(cert), CERTPICK_OK);
    }
}

// ---- Real certificates -------------------------------------------------------

TEST(ExpandCertificate, RealCertificatesSplitAtTheirElementBoundaries) {
    const std::vector<Bytes> certs = fixture::caBundleCertificates();
    if (certs.empty()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    for (const Bytes& cert : certs) {
        // Independent of the split: walk the three elements with the cursor.
        DerCursor c = cursorOver(cert.data(), static_cast<int32_t>(cert.size()));
        // Each take moves its cursor past what it took, so outer yields body, algorithm and
        // signature only in this order. The body is taken as a whole element with tag and length,
        // the others as content. The algorithm has a cursor of its own, so reading the OID from it
        // does not disturb outer.
        DerCursor outer, body, algorithm, oid, signature;
        ASSERT_TRUE(takeTag(c, 0x30) && takeContent(c, &outer));
        ASSERT_TRUE(takeOctets(outer, peekElementSize(outer), &body));
        ASSERT_TRUE(takeTag(outer, 0x30) && takeContent(outer, &algorithm));
        ASSERT_TRUE(takeTag(algorithm, 0x06) && takeContent(algorithm, &oid));
        // takeOctet drops the unused-bits octet whatever its value, and the loop after it drops
        // further zeros. The split keeps an unused-bits octet that is not zero, so the two results
        // agree only where it is zero.
        ASSERT_TRUE(takeTag(outer, 0x03) && takeContent(outer, &signature) && takeOctet(signature));
        while (peekIs(signature, 0x00)) skipOctets(signature, 1);

        Split s(cert.size() + 32, 255, 1024);
        ASSERT_EQ(s.run(cert), CERTPICK_OK);
        EXPECT_EQ(s.bodyOut(), Bytes(body.at, body.at + body.left));
        EXPECT_EQ(s.algorithmOut(), Bytes(oid.at, oid.at + oid.left));
        EXPECT_EQ(s.signatureOut(), Bytes(signature.at, signature.at + signature.left));
    }
    EXPECT_GT(certs.size(), 100u) << "the bundle holds far more roots than this";
}

}  // namespace

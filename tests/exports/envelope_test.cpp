// CerExpand through the shipped library: a certificate split into its body,
// signature algorithm OID and signature value, with the lengths it declares.
#include <gtest/gtest.h>

#include <vector>

#include "certpick.h"
#include "der_builder.h"
#include "exact_block.h"

using fixture::Bytes;
using fixture::cat;
using fixture::hex;

namespace {

// No length can be negative, so a length that still holds this value was not written by the call.
// The 0xEE fill of the buffers does the same job for octets.
const int32_t UNSET = -7;

struct Split {
    // Each buffer is larger than the biggest part a test puts in it, which leaves filled octets
    // behind the part to show where the writing ended. The longest body here is 909 octets and the
    // longest signature 256.
    Bytes body = Bytes(70000, 0xEE), algorithm = Bytes(255, 0xEE), signature = Bytes(1024, 0xEE);
    int32_t bodyLength = UNSET, algorithmLength = UNSET, signatureLength = UNSET;

    // The call gets no certificate length, so CerExpand has to take the extent of the input from
    // the outer header alone. Use a fresh Split for each call, because old lengths and octets
    // would pass for new ones.
    int32_t run(const Bytes& cert) {
        return CerExpand(cert.data(), body.data(), &bodyLength, algorithm.data(), &algorithmLength,
                         signature.data(), &signatureLength);
    }
    // Valid only once the body length was written. With UNSET the end would lie 7 octets before
    // the beginning, so the tests check the return code or the row's flag first.
    Bytes bodyOut() const { return Bytes(body.begin(), body.begin() + bodyLength); }
    Bytes algorithmOut() const { return Bytes(algorithm.begin(), algorithm.begin() + algorithmLength); }
    Bytes signatureOut() const { return Bytes(signature.begin(), signature.begin() + signatureLength); }
};

// 30 82 03 89 and 905 content octets.
Bytes largeBody() { return cat({hex("30 82 03 89"), fixture::repeat(0x11, 0x389)}); }

// The length 0D counts 13 octets: 06 09 and nine OID octets make 11, the NULL parameters 05 00
// make 2.
const Bytes SHA1_RSA_ALGORITHM = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00");
const Bytes SHA1_RSA_OID = hex("2A 86 48 86 F7 0D 01 01 05");

// The outer length 0x4A1 is 1185: body 909, algorithm 15, signature header with its unused-bits
// octet 5, signature value 256.
TEST(CerExpand, SplitsACertificateWithTwoOctetLengths) {
    // The value starts with a non-zero octet so that the dropping of leading zeros ends at the
    // unused-bits octet and all 256 octets come back.
    const Bytes signatureValue = cat({hex("9F"), fixture::repeat(0x22, 255)});
    const Bytes cert = cat({hex("30 82 04 A1"), largeBody(), SHA1_RSA_ALGORITHM,
                            hex("03 82 01 01 00"), signatureValue});
    ASSERT_EQ(cert.size(), 0x4A1u + 4);
    Split s;
    ASSERT_EQ(s.run(cert), 0);
    // 905 content octets and their four header octets: the body is copied with its own tag and
    // length, while the algorithm and the signature come back as bare content.
    EXPECT_EQ(s.bodyLength, 909);
    EXPECT_EQ(s.bodyOut(), largeBody());
    EXPECT_EQ(s.algorithmOut(), SHA1_RSA_OID) << "the NULL parameters are not copied";
    EXPECT_EQ(s.signatureLength, 256);
    EXPECT_EQ(s.signatureOut(), signatureValue);
    // The octet right behind each part keeps its fill, so no closing zero is added and callers
    // have to rely on the lengths.
    EXPECT_EQ(s.body[909], 0xEE);
    EXPECT_EQ(s.algorithm[9], 0xEE);
    EXPECT_EQ(s.signature[256], 0xEE);
}

struct SignatureRow {
    const char* name;
    Bytes signatureElement;
    Bytes value;
};

TEST(CerExpand, SignatureValueLosesItsLeadingZeroOctets) {
    // Two header octets and 68 content octets make 70. With the unused-bits octet the element
    // holds 71, the 0x47 of its row.
    const Bytes ecdsa = cat({hex("30 44"), fixture::repeat(0x01, 68)});
    const SignatureRow rows[] = {
        {"first value octet zero is dropped too", cat({hex("03 82 01 01 00 00"), fixture::repeat(0x33, 255)}),
         fixture::repeat(0x33, 255)},
        {"ECDSA value", cat({hex("03 47 00"), ecdsa}), ecdsa},
        {"unused-bits octet not zero is copied", hex("03 03 07 AB CD"), hex("07 AB CD")},
        {"zeros after a non-zero octet stay", hex("03 04 00 AB 00 00"), hex("AB 00 00")},
        {"zero octets only give an empty value", hex("03 03 00 00 00"), {}},
        {"tag is not examined", hex("04 02 00 AB"), hex("AB")},
    };
    for (const SignatureRow& row : rows) {
        SCOPED_TRACE(row.name);
        Split s;
        // The builder computes the outer length from the parts, so it fits whatever signature
        // element the row brings.
        ASSERT_EQ(s.run(fixture::tlv(0x30, {largeBody(), SHA1_RSA_ALGORITHM, row.signatureElement})), 0);
        EXPECT_EQ(s.signatureOut(), row.value);
        // For the row with an empty value this looks at the first octet of the buffer, so there it
        // shows that nothing was copied.
        EXPECT_EQ(s.signature[row.value.size()], 0xEE);
    }
}

struct FailRow {
    const char* name;
    Bytes cert;
    // Parts are written as they are read. A failure at the algorithm therefore leaves the body and
    // its length already with the caller, although the call returns an error.
    bool bodyWritten;
};

TEST(CerExpand, StructureNotAsRequiredGives11) {
    const Bytes sig = hex("03 02 00 77");
    const Bytes body = largeBody();
    const FailRow rows[] = {
        {"outer tag is a SET", cat({hex("31 82 04 A1"), body, SHA1_RSA_ALGORITHM, sig}), false},
        {"first outer length octet 0x85", cat({hex("30 85"), body, SHA1_RSA_ALGORITHM, sig}), false},
        {"body tag other than SEQUENCE", cat({hex("30 82 04 A1 31 82 03 89"), fixture::repeat(0x11, 0x389),
                                              SHA1_RSA_ALGORITHM, sig}),
         false},
        {"body length beyond what a signed 32-bit size holds", hex("30 00 30 84 7F FF FF FF"), false},
        {"algorithm tag other than SEQUENCE", cat({hex("30 82 04 A1"), body, hex("31 0D"),
                                                   Bytes(SHA1_RSA_ALGORITHM.begin() + 2, SHA1_RSA_ALGORITHM.end()),
                                                   sig}),
         true},
    };
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.name);
        Split s;
        EXPECT_EQ(s.run(row.cert), CERTPICK_ERR_MALFORMED);
        // The body can be compared only where its length was written. In the other rows both
        // length and buffer must be as they were before the call.
        if (row.bodyWritten) {
            EXPECT_EQ(s.bodyOut(), body);
        } else {
            EXPECT_EQ(s.bodyLength, UNSET);
            EXPECT_EQ(s.body[0], 0xEE);
        }
        EXPECT_EQ(s.algorithmLength, UNSET);
        EXPECT_EQ(s.signatureLength, UNSET);
        EXPECT_EQ(s.algorithm[0], 0xEE);
        EXPECT_EQ(s.signature[0], 0xEE);
    }
}

// In the last row the algorithm states one content octet, yet its OID is read by its own header as
// 03 AA. The next element starts one octet after 30 01, at 02 03 AA BB CC, so the signature value
// is AA BB CC and shares an octet with the OID.
TEST(CerExpand, ReadsByPositionNotByDeclaredStructure) {
    struct Row {
        const char* name;
        Bytes algorithm;
        Bytes signature;
        Bytes oid;
        Bytes value;
    } rows[] = {
        {"OID tag not examined", hex("30 05 13 03 2A 03 04"), hex("03 02 00 77"), hex("2A 03 04"), hex("77")},
        {"parameters stepped over by the algorithm length", hex("30 09 06 02 2A 03 30 03 02 01 05"),
         hex("03 02 00 77"), hex("2A 03"), hex("77")},
        {"algorithm length shorter than its OID", hex("30 01 06 02 03 AA"), hex("BB CC"), hex("03 AA"),
         hex("AA BB CC")},
    };
    const Bytes body = hex("30 03 02 01 05");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 0x83 is a one-octet outer length: 131 content octets, the parts
        // and octets after them that are not looked at.
        Bytes content = cat({body, row.algorithm, row.signature});
        // The longest row has 20 content octets, so this pads and does not cut.
        content.resize(0x83, 0x5A);
        Split s;
        ASSERT_EQ(s.run(cat({hex("30 83"), content})), 0);
        EXPECT_EQ(s.algorithmOut(), row.oid);
        EXPECT_EQ(s.signatureOut(), row.value);
    }
}

TEST(CerExpand, BuiltCertificateSplitsIntoItsParts) {
    const fixture::CertFields fields;
    Split s;
    ASSERT_EQ(s.run(fixture::certificate(fields)), 0);
    // The expected parts are built from the same fields as the certificate, so a change of the
    // fixture's defaults moves both sides together, except for the signature value written out
    // below.
    EXPECT_EQ(s.bodyOut(), fixture::tbsCertificate(fields));
    EXPECT_EQ(s.algorithmOut(), fixture::oidContent("1.2.840.113549.1.1.5"));
    EXPECT_EQ(s.signatureOut(), hex("5A 5A 5A 5A"));
}

}  // namespace

// The split reads inside the element the first header states: each input
// lies in a block of exactly its own size, so a read past it is caught.
TEST(CerExpand, ReadsNothingOutsideTheStatedElement) {
    const Bytes body = hex("30 00");
    const Bytes algorithm = hex("30 03 06 01 2A");
    const Bytes signature = hex("03 02 00 AB");
    const Bytes whole = fixture::tlv(0x30, {body, algorithm, signature});
    Bytes cut = whole;  // outer length one short: the signature runs past it
    // The whole element has 11 content octets, so its length is the single octet at index 1. Here
    // it becomes 10 and the last octet goes too, which keeps the header and the block in step.
    cut[1] -= 1;
    cut.pop_back();
    struct Row {
        const char* name;
        Bytes cert;
        int32_t code;
        int parts;  // how many parts are written, in the order body, algorithm, signature
    } rows[] = {
        {"a SEQUENCE of two SEQUENCEs and no signature", hex("30 08 30 02 05 00 30 02 06 00"), 11, 2},
        {"body claims more than the element", hex("30 06 30 10 00 00 00 00"), 11, 0},
        {"algorithm's OID claims more than the element", hex("30 08 30 00 30 04 06 09 2A 86"), 11, 1},
        {"algorithm length steps past the element", hex("30 09 30 00 30 7F 06 01 2A 03 00"), 11, 1},
        {"signature claims more than the element", hex("30 0B 30 00 30 03 06 01 2A 03 05 00 AB"), 11, 2},
        {"outer length one short of its parts", cut, 11, 2},
        {"indefinite form: parts read by their own lengths",
         cat({hex("30 80"), body, algorithm, signature, hex("00 00")}), 0, 3},
        {"outer length of 2^31: parts read by their own lengths",
         cat({hex("30 84 80 00 00 00"), body, algorithm, signature}), 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fixture::ExactBlock block(row.cert);
        Split s;
        EXPECT_EQ(CerExpand(block.data(), s.body.data(), &s.bodyLength, s.algorithm.data(), &s.algorithmLength,
                            s.signature.data(), &s.signatureLength),
                  row.code);
        // A part counts as written when its length changed, even to 0. The first row needs this:
        // its algorithm 30 02 06 00 holds an empty OID, which is written with length 0 before the
        // missing signature fails the call.
        const int32_t lengths[] = {s.bodyLength, s.algorithmLength, s.signatureLength};
        for (int part = 0; part < 3; ++part)
            EXPECT_EQ(lengths[part] != UNSET, part < row.parts) << "part " << part;
    }
    Split s;
    ASSERT_EQ(s.run(whole), 0);
    EXPECT_EQ(s.bodyOut(), body);
    EXPECT_EQ(s.algorithmOut(), hex("2A"));
    EXPECT_EQ(s.signatureOut(), hex("AB"));
}

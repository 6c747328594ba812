// The inspector gives the exports that take no input length (CerExpand,
// GetUsrPubKey, getcertlen) only certificates whose octets hold the whole
// element their first header states: the check in every length form, the
// refusal of the input, and the exports left uncalled for octets that do
// not pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64_text.h"
#include "der_builder.h"
#include "input.h"
#include "library.h"

namespace {

using fixture::Bytes;
using fixture::hex;

struct FaultCase {
    const char* name;
    Bytes der;
    std::string fault;    // "" when the input holds the element
    int32_t element = 0;  // then what getcertlen gives
};

TEST(WholeElement, EveryLengthFormIsMeasuredAgainstTheOctetsHeld) {
    const std::vector<FaultCase> CASES = {
        {"a ten-octet certificate in exactly ten octets", hex("30 08 30 02 05 00 30 02 06 00"), "", 10},
        {"octets after the element", hex("30 03 02 01 05 FF FF"), "", 5},
        {"short form one octet short", hex("30 08 30 02 05 00 30 02 06"),
         "truncated: the element claims 10 octets, the input holds 9"},
        {"0x81 form", fixture::cat({hex("30 81 80"), Bytes(127, 0)}),
         "truncated: the element claims 131 octets, the input holds 130"},
        {"0x82 form", hex("30 82 01 00 30 03 02 01 01"), "truncated: the element claims 260 octets, the input holds 9"},
        {"0x83 is a one-octet length of 131", hex("30 83 01 02 03"),
         "truncated: the element claims 133 octets, the input holds 5"},
        {"0x84 form", hex("30 84 00 01 00 00 30 00"), "truncated: the element claims 65542 octets, the input holds 8"},
        {"0x84 form of 2^31, which wraps getcertlen", hex("30 84 80 00 00 00 30 00"),
         "truncated: the element claims 2147483654 octets, the input holds 8"},
        {"0x84 form of 2^32 - 1", hex("30 84 FF FF FF FF 30 00"),
         "truncated: the element claims 4294967301 octets, the input holds 8"},
        {"0xFF is a one-octet length of 255", hex("30 FF 00"),
         "truncated: the element claims 257 octets, the input holds 3"},
        {"a header cut inside its length octets", hex("30 82 01"),
         "truncated: the element claims 260 octets, the input holds 3"},
        {"a tag alone", hex("30"), "truncated: the element claims 2 octets, the input holds 1"},
        {"the indefinite form", hex("30 80 30 02 05 00 30 02 06 00 03 01 00 00 00"),
         "indefinite length: the first header (length octet 0x80) states no size"},
    };
    for (const FaultCase& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspect::wholeElementFault(c.der), c.fault);
        // The fault is the certificate's, and no export without a length is called for it.
        const inspect::LibraryCertificate library(c.der);
        EXPECT_EQ(library.fault(), c.fault);
        const inspect::LibraryCertificate::Split split = library.split();
        EXPECT_EQ(split.refused, c.fault);
        EXPECT_EQ(library.modulus().refused, c.fault);
        EXPECT_EQ(library.elementSize(), c.element);
        if (!c.fault.empty()) EXPECT_TRUE(split.body.empty());
    }
}

// The ten-octet certificate held exactly: the split is called and ends with
// 11 at the missing signature, inside the ten octets.
TEST(WholeElement, AnExactlyHeldCertificateIsSplitWithinItsOctets) {
    const inspect::LibraryCertificate library(hex("30 08 30 02 05 00 30 02 06 00"));
    EXPECT_EQ(library.elementSize(), 10);
    const inspect::LibraryCertificate::Split split = library.split();
    EXPECT_EQ(split.refused, "");
    EXPECT_EQ(split.result, CERTPICK_ERR_MALFORMED);
}

// A certificate that does not hold its element is a failed input with the
// reason alone, in DER and in each PEM block; the other blocks of the file
// are read as before, and a request is not measured so.
TEST(WholeElement, InputsThatDoNotHoldTheirElementFail) {
    const Bytes whole = fixture::certificate({});
    const Bytes cut = fixture::truncated(whole, whole.size() - 1);
    const std::string claim = "truncated: the element claims " + std::to_string(whole.size()) +
                              " octets, the input holds " + std::to_string(cut.size());

    const std::vector<inspect::Input> der = inspect::inputsOf("cut.der", std::string(cut.begin(), cut.end()));
    ASSERT_EQ(der.size(), 1u);
    EXPECT_EQ(der[0].kind, inspect::InputKind::FAILURE);
    EXPECT_EQ(der[0].failure, claim);

    auto block = [](const std::string& label, const Bytes& octets) {
        return "-----BEGIN " + label + "-----\n" + fixture::encodeBase64Text(octets) + "\n-----END " + label +
               "-----\n";
    };
    const Bytes indefinite = hex("30 80 30 02 05 00 30 02 06 00 03 01 00 00 00");
    const std::vector<inspect::Input> pem = inspect::inputsOf(
        "bundle.pem", block("CERTIFICATE", whole) + block("CERTIFICATE", cut) + block("CERTIFICATE", indefinite) +
                          block("CERTIFICATE REQUEST", fixture::truncated(whole, 40)));
    ASSERT_EQ(pem.size(), 4u);
    EXPECT_EQ(pem[0].kind, inspect::InputKind::CERTIFICATE);
    EXPECT_EQ(pem[1].source, "bundle.pem#2");
    EXPECT_EQ(pem[1].kind, inspect::InputKind::FAILURE);
    EXPECT_EQ(pem[1].failure, claim);
    EXPECT_EQ(pem[2].kind, inspect::InputKind::FAILURE);
    EXPECT_EQ(pem[2].failure, "indefinite length: the first header (length octet 0x80) states no size");
    EXPECT_EQ(pem[3].kind, inspect::InputKind::REQUEST) << "the request exports take the text's length";
}

}  // namespace

// The fuzzers' DER mutator: reading an input as a tree gives the input back
// when nothing is changed, and a change to one element leaves every
// enclosing length true to what it encloses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ca_bundle.h"
#include "data_files.h"
#include "der_builder.h"
#include "der_mutator.h"

namespace {

using fixture::Bytes;

Bytes fileOctets(const char* name) {
    const std::string text = fixture::readFileText(fixture::dataPath(name));
    return Bytes(text.begin(), text.end());
}

// The header size and the length an element's header declares (short and
// 0x81 to 0x84 forms), or false.
bool header(const Bytes& e, size_t at, size_t* size, size_t* length) {
    if (e.size() < at + 2) return false;
    const uint8_t first = e[at + 1];
    if (first < 0x80) {
        *size = 2;
        *length = first;
        return true;
    }
    const size_t n = first - 0x80u;
    if (n < 1 || n > 4 || e.size() < at + 2 + n) return false;
    *length = 0;
    for (size_t i = 0; i < n; ++i) *length = *length << 8 | e[at + 2 + i];
    *size = 2 + n;
    return true;
}

// Leaves the input as it is: the byte-level fallback out of the way.
size_t unchanged(uint8_t*, size_t size, size_t) { return size; }

}  // namespace

TEST(DerMutator, TreeOfARealCertificateEncodesBackToItsOctets) {
    std::vector<Bytes> inputs = {fileOctets("services/rsa2048.der"), fileOctets("services/ec-p256.der"),
                                 fileOctets("ext/all.der")};
    const std::vector<Bytes> bundle = fixture::caBundleCertificates();
    inputs.insert(inputs.end(), bundle.begin(), bundle.end());
    for (const Bytes& cert : inputs) {
        ASSERT_FALSE(cert.empty());
        derfuzz::Tree tree;
        ASSERT_TRUE(derfuzz::parseTree(cert.data(), cert.size(), &tree));
        // One certificate: body, algorithm and signature, the body read as
        // its fields.
        ASSERT_EQ(tree.elements.size(), 1u);
        ASSERT_EQ(tree.elements[0].children.size(), 3u);
        EXPECT_GE(tree.elements[0].children[0].children.size(), 6u);
        EXPECT_TRUE(tree.tail.empty());
        EXPECT_EQ(derfuzz::encodeTree(tree), cert);
    }
}

TEST(DerMutator, NonMinimalLengthsAndTrailingOctetsAreKept) {
    using namespace fixture;
    const Bytes input = {0x30, 0x81, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0xAB, 0xCD};
    derfuzz::Tree tree;
    ASSERT_TRUE(derfuzz::parseTree(input.data(), input.size(), &tree));
    EXPECT_EQ(tree.tail, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(derfuzz::encodeTree(tree), input);
}

TEST(DerMutator, ChangedElementsKeepEveryEnclosingLengthTrue) {
    const Bytes cert = fileOctets("services/rsa2048.der");
    derfuzz::Tree tree;
    ASSERT_TRUE(derfuzz::parseTree(cert.data(), cert.size(), &tree));
    derfuzz::Node& body = tree.elements[0].children[0];
    // The serial number's length becomes an invalid first octet, and the
    // version's content grows by 300 octets.
    body.children[1].lengthOctets = {0x85};
    derfuzz::Node& version = body.children[0];
    ASSERT_TRUE(version.nested);
    version.children[0].content.resize(version.children[0].content.size() + 300, 0x11);

    const Bytes out = derfuzz::encodeTree(tree);
    size_t h = 0, length = 0;
    ASSERT_TRUE(header(out, 0, &h, &length));
    EXPECT_EQ(h + length, out.size());
    size_t bh = 0, blength = 0;
    ASSERT_TRUE(header(out, h, &bh, &blength));
    // The body grew by the 300 octets and by two length octets in each of
    // the version's [0] and INTEGER headers (short form to 0x82); the
    // serial's header keeps one length octet, whatever it had.
    size_t oh = 0, olength = 0;
    ASSERT_TRUE(header(cert, 0, &oh, &olength));
    size_t obh = 0, oblength = 0;
    ASSERT_TRUE(header(cert, oh, &obh, &oblength));
    const size_t serialLengthOctets = cert[oh + obh + 5 + 1] < 0x80 ? 1 : 1 + (cert[oh + obh + 5 + 1] - 0x80u);
    EXPECT_EQ(blength + (serialLengthOctets - 1), oblength + 300 + 4);
    // The signature algorithm and value after the body are unchanged.
    const size_t after = h + bh + blength;
    const size_t oafter = oh + obh + oblength;
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(after), out.end()),
              Bytes(cert.begin() + static_cast<std::ptrdiff_t>(oafter), cert.end()));
}

TEST(DerMutator, RequestTextIsMutatedInsideItsArmour) {
    const std::string text = fixture::readFileText(fixture::dataPath("request/rsa_subject.pem"));
    ASSERT_FALSE(text.empty());
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(text.data());
    Bytes header, der, footer;
    ASSERT_TRUE(derfuzz::dearmour(octets, text.size(), &header, &der, &footer));
    EXPECT_EQ(derfuzz::armour(header, der, footer), Bytes(text.begin(), text.end()));

    int changed = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Bytes data(text.begin(), text.end());
        data.resize(8192);
        const size_t n = derfuzz::mutate(data.data(), text.size(), data.size(), seed, 0,
                                         derfuzz::DerForm::Pem, unchanged);
        ASSERT_LE(n, data.size());
        Bytes h, d, f;
        ASSERT_TRUE(derfuzz::dearmour(data.data(), n, &h, &d, &f)) << seed;
        EXPECT_EQ(h, header);
        EXPECT_EQ(f, footer);
        if (d != der) ++changed;
    }
    // A quarter of the calls go to the byte mutator (here: no change).
    EXPECT_GT(changed, 150);
}

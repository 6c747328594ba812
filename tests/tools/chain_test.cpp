// --chain's reading of a bundle: which certificate issued which, by issuer
// name (compared as text, whatever the string type) and, where both carry
// one, key identifier; and the verdict on order, gaps and the root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain.h"
#include "der_builder.h"

namespace {

using fixture::Bytes;

// Takes the commonName already encoded, so the caller picks its string type. Certificate 1 below
// names its issuer "Root" as UTF8String while certificate 0 has it as PrintableString, and the two
// must still match.
Bytes name(const Bytes& commonName) { return fixture::name({fixture::rdn("2.5.4.3", commonName)}); }

// A certificate from issuer to subject with the key identifiers given ("" none).
Bytes certificate(const Bytes& issuer, const Bytes& subject, const std::string& ski, const std::string& aki) {
    fixture::CertFields f;
    f.issuer = issuer;
    f.subject = subject;
    // Each identifier comes as hex digits. The subject's is an OCTET STRING of its own, the
    // authority's sits in a SEQUENCE under context tag 0 (0x80), so the two need different
    // wrapping.
    if (!ski.empty()) f.extensions.push_back(fixture::extension("2.5.29.14", fixture::octetString(fixture::hex(ski))));
    if (!aki.empty())
        f.extensions.push_back(fixture::extension("2.5.29.35", fixture::seq({fixture::tlv(0x80, fixture::hex(aki))})));
    // X.509 allows no empty extension list, so a certificate without either identifier gets an
    // empty basicConstraints instead.
    if (f.extensions.empty()) f.extensions.push_back(fixture::extension("2.5.29.19", fixture::seq({})));
    return fixture::certificate(f);
}

struct ChainCase {
    const char* name;
    std::vector<int> order;   // indices into the certificates below; -1 a block that is no certificate
    // The values are positions in `order`, not indices into the certificates, and -1 means that no
    // issuer is found. For the order {2, 1, 0} the expected {1, 2, -2} says that the leaf at 0 was
    // issued by the block at 1, that one by the block at 2, and the last by itself.
    std::vector<int> issuer;  // the expected issuer index of each block (in the order), -2 self-issued
    bool outOfOrder, broken, noRoot;
};

TEST(Chain, IssuersByNameAndKeyIdentifierAndTheVerdict) {
    const std::vector<Bytes> certs = {
        certificate(name(fixture::printable("Root")), name(fixture::printable("Root")), "01", "01"),  // 0 root
        certificate(name(fixture::utf8("Root")), name(fixture::printable("Inter")), "02", "01"),      // 1 intermediate
        certificate(name(fixture::printable("Inter")), name(fixture::printable("Leaf")), "", "02"),    // 2 leaf
        certificate(name(fixture::printable("Inter")), name(fixture::printable("Other")), "", "09"),   // 3 another key
        certificate(name(fixture::printable("Inter")), name(fixture::printable("Bare")), "", ""),      // 4 no AKI
        certificate(name(fixture::printable("Root")), name(fixture::printable("Root")), "01", "07"),  // 5 self-named, AKI differs
    };
    // With a request at position 1 the leaf's issuer is still found, at position 2, yet the chain
    // counts as out of order and broken. In the last case certificate 5 bears the same name twice,
    // but its authority identifier 07 is not its own 01, so it is neither self-issued nor a root;
    // it still issues the intermediate, which asks for 01.
    const std::vector<ChainCase> CASES = {
        {"leaf, intermediate, root", {2, 1, 0}, {1, 2, -2}, false, false, false},
        {"the root first", {0, 2, 1}, {-2, 2, 0}, true, false, true},
        {"the intermediate missing", {2, 0}, {-1, -2}, false, true, false},
        {"no root at the end", {2, 1}, {1, -1}, false, false, true},
        {"the issuer's key identifier differs", {3, 1, 0}, {-1, 2, -2}, false, true, false},
        {"no key identifier: the name decides", {4, 1, 0}, {1, 2, -2}, false, false, false},
        {"a request among them", {2, -1, 1, 0}, {2, -1, 3, -2}, true, true, false},
        {"the key identifiers of a self-named one disagree", {1, 5}, {1, -1}, false, false, true},
    };
    // Sized once and not grown afterwards, because the chains below hold pointers into this
    // vector.
    std::vector<inspect::Certificate> read(certs.size());
    for (size_t i = 0; i < certs.size(); ++i) {
        std::string error;
        ASSERT_TRUE(inspect::readCertificate({certs[i].data(), certs[i].size()}, &read[i], &error)) << error;
    }
    for (const ChainCase& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<const inspect::Certificate*> chain;
        for (int k : c.order) chain.push_back(k < 0 ? nullptr : &read[static_cast<size_t>(k)]);
        const std::vector<inspect::ChainLink> links = inspect::chainLinks(chain);
        // Has to stop the test on a mismatch, since the loop indexes `order` and `issuer` by the
        // position of the link.
        ASSERT_EQ(links.size(), c.order.size());
        for (size_t i = 0; i < links.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(links[i].certificate, c.order[i] >= 0);
            EXPECT_EQ(links[i].selfIssued, c.issuer[i] == -2);
            // The -2 exists only in this table. A self-issued link reports issuer -1 and is told
            // from one without an issuer by its selfIssued flag.
            EXPECT_EQ(links[i].issuer, c.issuer[i] == -2 ? -1 : c.issuer[i]);
        }
        const inspect::ChainVerdict v = inspect::chainVerdict(links);
        EXPECT_EQ(v.outOfOrder, c.outOfOrder);
        EXPECT_EQ(v.broken, c.broken);
        EXPECT_EQ(v.noRoot, c.noRoot);
    }
}

TEST(Chain, KeyIdentifiersAreReadFromTheirExtensions) {
    // The two identifiers differ in length and content, so a reader that took one extension for
    // the other would fail both comparisons.
    const Bytes der = certificate(name(fixture::printable("A")), name(fixture::printable("B")), "0A0B", "0C0D0E");
    inspect::Certificate cert;
    std::string error;
    ASSERT_TRUE(inspect::readCertificate({der.data(), der.size()}, &cert, &error)) << error;
    inspect::View ski, aki;
    ASSERT_TRUE(inspect::subjectKeyId(cert, &ski));
    ASSERT_TRUE(inspect::authorityKeyId(cert, &aki));
    EXPECT_EQ(inspect::hexText(ski), "0A0B");
    EXPECT_EQ(inspect::hexText(aki), "0C0D0E");
    const Bytes bare = certificate(name(fixture::printable("A")), name(fixture::printable("B")), "", "");
    inspect::Certificate bareCert;
    ASSERT_TRUE(inspect::readCertificate({bare.data(), bare.size()}, &bareCert, &error)) << error;
    // Absence is told by the return value alone; the views still hold what the first certificate
    // gave them and are not looked at again.
    EXPECT_FALSE(inspect::subjectKeyId(bareCert, &ski));
    EXPECT_FALSE(inspect::authorityKeyId(bareCert, &aki));
}

}  // namespace

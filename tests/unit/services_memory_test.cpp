// The certificate services take no working memory from the heap: the
// queries they make read nothing but the certificate's own fields, which
// the query decodes in its frame whatever the certificate's size. Every
// allocation is watched (a failing one would be reported by the run).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "allocation_failures.h"
#include "certpick.h"
#include "der_builder.h"
#include "support/memory.h"

using namespace fixture;

namespace {

// A certificate with names, a critical extension and alternative names,
// and one that also carries an unknown extension of 5,000 octets, larger
// than the pool room of the query's frame.
std::vector<CertFields> certificates() {
    CertFields rich;
    rich.extensions = {extension("2.5.29.19", seq({tlv(0x01, Bytes{0xFF})}), true),
                       extension("2.5.29.17", seq({tlv(0x82, text("example.test"))}))};
    CertFields large = rich;
    large.extensions.push_back(extension("1.2.3.4", tlv(0x04, Bytes(5000, 0x41))));
    return {rich, large};
}

TEST(ServicesMemory, ValidityCheckTakesNoHeap) {
    const Bytes moment = cat({Bytes{0x17, 0x0D}, text("260615120000Z")});
    for (const CertFields& fields : certificates()) {
        const Bytes cert = certificate(fields);
        std::vector<uint8_t> body(cert.size() + 32, 0xEE), algorithm(255, 0xEE), signature(cert.size(), 0xEE);
        int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
        int32_t result = -7;
        const int allocations = fixture::forEachFailingAllocation(
            [&] {
                return result = GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(), moment.data(),
                                                   &bodyLength, body.data(), &algorithmLength, algorithm.data(),
                                                   &signatureLength, signature.data());
            },
            [](const fixture::AllocationRun& run, int32_t) { EXPECT_FALSE(run.failed); });
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(result, CERTPICK_OK);
        EXPECT_EQ(Bytes(body.begin(), body.begin() + bodyLength), tbsCertificate(fields));
    }
}

TEST(ServicesMemory, ModulusTakesNoHeap) {
    for (const CertFields& fields : certificates()) {
        const Bytes cert = certificate(fields);
        std::vector<uint8_t> modulus(1024, 0xEE);
        int32_t length = -7;
        int32_t result = -7;
        const int allocations = fixture::forEachFailingAllocation(
            [&] { return result = GetUsrPubKey(cert.data(), modulus.data(), &length); },
            [](const fixture::AllocationRun& run, int32_t) { EXPECT_FALSE(run.failed); });
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(result, CERTPICK_OK);
        EXPECT_EQ(length, 2);
        EXPECT_EQ(Bytes(modulus.begin(), modulus.begin() + 2), Bytes({0xC1, 0x02}));
    }
}

}  // namespace

// The certificate services when working memory runs out: every allocation
// the queries make is failed in turn; the query's code comes back unchanged,
// nothing is written and nothing is left allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "allocation_failures.h"
#include "certpick.h"
#include "der_builder.h"
#include "support/memory.h"

using namespace fixture;

namespace {

// The codes a query reports when memory runs out: a record, the pool or a
// scratch copy, the latter also through the name and extension stages.
bool isMemoryCode(int32_t r) { return r == -1 || r == 10 || r == 16 + 10 || r == 32 + 10; }

CertFields richFields() {
    CertFields fields;
    fields.extensions = {extension("2.5.29.19", seq({tlv(0x01, Bytes{0xFF})}), true),
                       extension("2.5.29.17", seq({tlv(0x82, text("example.test"))}))};
    return fields;
}

TEST(ServicesMemory, ValidityCheckReportsEveryFailedAllocation) {
    const Bytes cert = certificate(richFields());
    const Bytes moment = cat({Bytes{0x17, 0x0D}, text("260615120000Z")});
    std::vector<uint8_t> body, algorithm, signature;
    int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
    const int allocations = fixture::forEachFailingAllocation(
        [&] {
            body.assign(cert.size() + 32, 0xEE);
            algorithm.assign(255, 0xEE);
            signature.assign(cert.size(), 0xEE);
            bodyLength = algorithmLength = signatureLength = -7;
            return GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(), moment.data(), &bodyLength,
                                      body.data(), &algorithmLength, algorithm.data(), &signatureLength,
                                      signature.data());
        },
        [&](const fixture::AllocationRun& run, int32_t r) {
            if (!run.failed) {
                EXPECT_EQ(r, CERTPICK_OK);
                EXPECT_EQ(Bytes(body.begin(), body.begin() + bodyLength), tbsCertificate(richFields()));
                return;
            }
            EXPECT_TRUE(isMemoryCode(r)) << "result " << r;
            EXPECT_EQ(bodyLength, -7);
            EXPECT_EQ(algorithmLength, -7);
            EXPECT_EQ(signatureLength, -7);
        },
        64);
    EXPECT_GT(allocations, 0);
}

TEST(ServicesMemory, ModulusReportsEveryFailedAllocation) {
    const Bytes cert = certificate(richFields());
    std::vector<uint8_t> modulus;
    int32_t length = -7;
    const int allocations = fixture::forEachFailingAllocation(
        [&] {
            modulus.assign(1024, 0xEE);
            length = -7;
            return GetUsrPubKey(cert.data(), modulus.data(), &length);
        },
        [&](const fixture::AllocationRun& run, int32_t r) {
            if (!run.failed) {
                EXPECT_EQ(r, CERTPICK_OK);
                EXPECT_EQ(length, 2);
                EXPECT_EQ(Bytes(modulus.begin(), modulus.begin() + 2), Bytes({0xC1, 0x02}));
                return;
            }
            EXPECT_TRUE(isMemoryCode(r)) << "result " << r;
            EXPECT_EQ(length, -7);
        },
        64);
    EXPECT_GT(allocations, 0);
}

}  // namespace
